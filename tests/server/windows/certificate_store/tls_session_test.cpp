// The server's TLS session with a certificate from the store, against the system's own TLS
// client over byte queues: the handshake and its ALPN answer, data both ways, close_notify out
// and in, the quiet end, and the refused older version. Where the system has no TLS server side
// (Wine 8 answers AcceptSecurityContext with SEC_E_UNSUPPORTED_FUNCTION) the tests skip.

#include "server/tls_session.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/queue_channel.h"
#include "server/windows/certificate_store/store_certificates.h"
#include "server/windows/schannel_handles.h"

namespace Orvane::Server {
namespace {

using Status = TlsSession::Status;
using Orvane::Testing::StoreCertificates;

// The system's TLS client, without certificate checks, offering `protocols` by ALPN.
class Client {
 public:
  // Prepares the credentials and the ALPN buffer; no bytes move until Step. An empty `protocols`
  // leaves `alpn_` empty, which Step takes as "send no ALPN extension".
  Client(DWORD versions, const std::vector<std::string>& protocols) {
    // Both handles are plain structs without an initial value. Marking them invalid first lets the
    // destructor skip what was not acquired and lets Step recognise its first call.
    InvalidateHandle(credentials_);
    InvalidateHandle(context_);
    SCHANNEL_CRED settings{};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.grbitEnabledProtocols = versions;
    settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    wchar_t package[] = UNISP_NAME_W;
    TimeStamp expiry;
    if (::AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &settings, nullptr, nullptr,
                                    &credentials_, &expiry) != SEC_E_OK) {
      InvalidateHandle(credentials_);
    }
    std::string wire;
    // ALPN's wire form puts one length byte before each name, so a name may have at most 255
    // bytes. For "h2" and "http/1.1" that is 1 + 2 + 1 + 8 = 12 bytes.
    for (const std::string& protocol : protocols) {
      wire += static_cast<char>(protocol.size());
      wire += protocol;
    }
    if (!wire.empty()) {
      // Offsets are added up instead of struct sizes, because both structs end in a placeholder
      // array whose real length is known only here. With 12 bytes of names this makes 4 + 6 + 12 =
      // 22 bytes.
      alpn_.resize(offsetof(SEC_APPLICATION_PROTOCOLS, ProtocolLists) +
                   offsetof(SEC_APPLICATION_PROTOCOL_LIST, ProtocolList) + wire.size());
      auto* list = reinterpret_cast<SEC_APPLICATION_PROTOCOLS*>(alpn_.data());
      // This size counts the list's own header but not the field itself: 6 + 12 = 18 in the same
      // example. ProtocolListSize below counts the names alone, 12.
      list->ProtocolListsSize =
          static_cast<unsigned long>(offsetof(SEC_APPLICATION_PROTOCOL_LIST, ProtocolList) + wire.size());
      list->ProtocolLists[0].ProtoNegoExt = SecApplicationProtocolNegotiationExt_ALPN;
      list->ProtocolLists[0].ProtocolListSize = static_cast<unsigned short>(wire.size());
      std::copy(wire.begin(), wire.end(),
                alpn_.begin() + offsetof(SEC_APPLICATION_PROTOCOLS, ProtocolLists) +
                    offsetof(SEC_APPLICATION_PROTOCOL_LIST, ProtocolList));
    }
  }
  ~Client() {
    if (IsValidHandle(context_)) {
      ::DeleteSecurityContext(&context_);
    }
    if (IsValidHandle(credentials_)) {
      ::FreeCredentialsHandle(&credentials_);
    }
  }
  // A copy would hold the same two handles and release them a second time.
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // One handshake step over what the server sent; the records go to `channel.incoming`.
  SECURITY_STATUS Step(QueueChannel& channel) {
    // Empties the server's output queue behind what earlier steps left over, so a record that
    // arrives in pieces is completed here.
    in_ += std::exchange(channel.outgoing, {});
    // The context handle becomes valid through the first InitializeSecurityContextW call, so its
    // state tells the opening step from the later ones.
    const bool first = !IsValidHandle(context_);
    // The second, empty buffer is room for Schannel to report bytes it did not use: it comes back
    // as SECBUFFER_EXTRA.
    SecBuffer input[2] = {{static_cast<unsigned long>(in_.size()), SECBUFFER_TOKEN, in_.data()},
                          {0, SECBUFFER_EMPTY, nullptr}};
    SecBuffer alpn{static_cast<unsigned long>(alpn_.size()), SECBUFFER_APPLICATION_PROTOCOLS, alpn_.data()};
    // The opening call has no server bytes yet and carries the ALPN offer alone, or no input at
    // all when nothing is offered. Later calls carry the server's token.
    SecBufferDesc inputDesc =
        first ? SecBufferDesc{SECBUFFER_VERSION, 1, &alpn} : SecBufferDesc{SECBUFFER_VERSION, 2, input};
    SecBuffer output{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outputDesc{SECBUFFER_VERSION, 1, &output};
    unsigned long attributes = 0;
    wchar_t target[] = L"localhost";
    const SECURITY_STATUS status = ::InitializeSecurityContextW(
        &credentials_, first ? nullptr : &context_, target, kFlags, 0, 0, first && alpn_.empty() ? nullptr : &inputDesc,
        0, &context_, &outputDesc, &attributes, nullptr);
    // ISC_REQ_ALLOCATE_MEMORY makes Schannel allocate the token, hence the null buffer going in
    // and the FreeContextBuffer after the copy.
    if (output.pvBuffer != nullptr) {
      channel.incoming.append(static_cast<const char*>(output.pvBuffer), output.cbBuffer);
      ::FreeContextBuffer(output.pvBuffer);
    }
    // An incomplete message consumed nothing, so all of `in_` has to stay for the next step.
    // Otherwise only the unused tail is kept: of 100 bytes with 30 extra, the first 70 go. The
    // opening call was not given `in_` at all.
    if (status != SEC_E_INCOMPLETE_MESSAGE && !first) {
      in_.erase(0, in_.size() - (input[1].BufferType == SECBUFFER_EXTRA ? input[1].cbBuffer : 0));
    }
    done_ = status == SEC_E_OK;
    return status;
  }
  bool Done() const { return done_; }

  // Encrypts `text` as one record and queues it for the server. It needs a finished handshake,
  // since the stream sizes exist only then, and a text that fits into a single record.
  void Send(QueueChannel& channel, std::string text) {
    SecPkgContext_StreamSizes sizes{};
    ASSERT_EQ(::QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes), SEC_E_OK);
    // EncryptMessage works in place and expects header, data and trailer next to each other, so
    // the text is copied in behind room for the header.
    std::string record(sizes.cbHeader + text.size() + sizes.cbTrailer, '\0');
    std::copy(text.begin(), text.end(), record.begin() + sizes.cbHeader);
    SecBuffer buffers[4] = {{sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                            {static_cast<unsigned long>(text.size()), SECBUFFER_DATA, record.data() + sizes.cbHeader},
                            {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes.cbHeader + text.size()},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    ASSERT_EQ(::EncryptMessage(&context_, 0, &desc, 0), SEC_E_OK);
    // The sizes are taken from the buffers after the call, because the trailer may turn out
    // shorter than the maximum reserved for it.
    channel.incoming.append(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
  }

  // Decrypts what the server sent into `text`; the last status, SEC_I_CONTEXT_EXPIRED at its
  // close_notify.
  SECURITY_STATUS Receive(QueueChannel& channel, std::string& text) {
    in_ += std::exchange(channel.outgoing, {});
    SECURITY_STATUS status = SEC_E_OK;
    // Each pass decrypts one record, and the server may have queued several. With nothing queued
    // the loop does not run and the status is SEC_E_OK.
    while (!in_.empty()) {
      SecBuffer buffers[4] = {{static_cast<unsigned long>(in_.size()), SECBUFFER_DATA, in_.data()},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
      status = ::DecryptMessage(&context_, &desc, 0, nullptr);
      if (status != SEC_E_OK) {
        // `in_` is left uncut here, so a record that is still incomplete can be finished by a
        // later call.
        return status;
      }
      std::size_t extra = 0;
      for (const SecBuffer& part : buffers) {
        if (part.BufferType == SECBUFFER_DATA) {
          text.append(static_cast<const char*>(part.pvBuffer), part.cbBuffer);
        } else if (part.BufferType == SECBUFFER_EXTRA) {
          extra = part.cbBuffer;
        }
      }
      // The decrypted text lies inside `in_` itself, so the record may be erased only after the
      // copying above. Without an extra buffer everything goes and the loop ends.
      in_.erase(0, in_.size() - extra);
    }
    return status;
  }

  // close_notify to the server.
  void Close(QueueChannel& channel) {
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer control{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc controlDesc{SECBUFFER_VERSION, 1, &control};
    // The control token only switches the context to shutting down. The InitializeSecurityContextW
    // call that follows then produces the close_notify record, so the order matters.
    ASSERT_EQ(::ApplyControlToken(&context_, &controlDesc), SEC_E_OK);
    SecBuffer output{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outputDesc{SECBUFFER_VERSION, 1, &output};
    unsigned long attributes = 0;
    wchar_t target[] = L"localhost";
    ::InitializeSecurityContextW(&credentials_, &context_, target, kFlags, 0, 0, nullptr, 0, &context_, &outputDesc,
                                 &attributes, nullptr);
    ASSERT_NE(output.pvBuffer, nullptr);
    channel.incoming.append(static_cast<const char*>(output.pvBuffer), output.cbBuffer);
    ::FreeContextBuffer(output.pvBuffer);
  }

 private:
  static constexpr unsigned long kFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                          ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;
  CredHandle credentials_;
  CtxtHandle context_;
  std::vector<unsigned char> alpn_;  // SEC_APPLICATION_PROTOCOLS and its list
  // Server bytes not yet consumed. Step and Receive share them, so data that arrives right behind
  // the last handshake message is not lost.
  std::string in_;
  bool done_ = false;
};

// Gives each test a store with one fitting certificate and a server session over `channel_`. The
// session writes to `channel_.outgoing` and reads from `channel_.incoming`; the client does the
// reverse, all on one thread, so neither side ever blocks.
class StoreTlsSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(store_.Add({}), nullptr);
    // The certificate is fetched by the server's own search instead of using the context that Add
    // returns, so the session works with a key opened from the store.
    const ServerCertificatePtr certificate = FindDevelopmentCertificate(std::chrono::system_clock::now());
    ASSERT_NE(certificate, nullptr);
    context_ = std::make_unique<TlsServerContext>(TlsServerSettings{certificate});
    session_ = std::make_unique<TlsSession>(*context_, channel_);
  }

  // Both sides' handshakes until both are done or one fails: Done, or Failed with the client's
  // or the server's code in `code`.
  Status Connect(Client& client, SECURITY_STATUS& code) {
    // The limit keeps a handshake that makes no progress from hanging the test. Running out of
    // rounds returns WantRead, which callers see as not Done.
    for (int round = 0; round < 50; ++round) {
      // The client steps first, and then only on the server's answer.
      if (!client.Done() && (round == 0 || !channel_.outgoing.empty())) {
        code = client.Step(channel_);
        // SEC_E_INCOMPLETE_MESSAGE has the failure bit set but only asks for more bytes, so it
        // must not end the handshake.
        if (FAILED(code) && code != SEC_E_INCOMPLETE_MESSAGE) {
          return Status::Failed;
        }
      }
      const TlsSession::Result result = session_->Handshake();
      if (result.status == Status::Failed || result.status == Status::Closed) {
        // The server's code replaces the client's here. SKIP_WITHOUT_TLS_SERVER depends on it to
        // see what AcceptSecurityContext answered.
        code = session_->Handles().LastStatus;
        return Status::Failed;
      }
      // One side can finish a round before the other, as when the server's last message still
      // waits in the queue, so both have to be done.
      if (result.status == Status::Done && client.Done()) {
        return Status::Done;
      }
    }
    return Status::WantRead;
  }

  // The session is built over the channel and the context, so it is declared after them and
  // destroyed before them.
  QueueChannel channel_;
  StoreCertificates store_;
  std::unique_ptr<TlsServerContext> context_;
  std::unique_ptr<TlsSession> session_;
};

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// body. It belongs between Connect and the check for Done, or an unsupported system would count as
// a failure.
#define SKIP_WITHOUT_TLS_SERVER(code)                                                        \
  if ((code) == SEC_E_UNSUPPORTED_FUNCTION) {                                                \
    GTEST_SKIP() << "the system's TLS has no server side here: AcceptSecurityContext gives " \
                    "0x80090302 (SEC_E_UNSUPPORTED_FUNCTION)";                               \
  }

// Only "http/1.1" is ever chosen. A client that offers just "h2" still gets its connection, with
// no protocol agreed.
TEST_F(StoreTlsSession, HandshakeAlpnAndDataBothWays) {
  const struct {
    const char* name;
    std::vector<std::string> offered;
    std::string chosen;
  } rows[] = {
      {"h2 and http/1.1 offered", {"h2", "http/1.1"}, "http/1.1"},
      {"only h2 offered", {"h2"}, ""},
      {"no ALPN", {}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Bytes left from the previous row, such as its close_notify, would be read as the start of
    // the new handshake, so the queues are replaced before the session.
    channel_ = QueueChannel{};
    session_ = std::make_unique<TlsSession>(*context_, channel_);
    Client client(SP_PROT_TLS1_2_CLIENT, row.offered);
    SECURITY_STATUS code = SEC_E_OK;
    const Status connected = Connect(client, code);
    SKIP_WITHOUT_TLS_SERVER(code);
    ASSERT_EQ(connected, Status::Done) << std::hex << code;
    EXPECT_EQ(session_->NegotiatedProtocol(), row.chosen);

    const std::string answer = "HTTP/1.1 200 OK\r\n\r\n";
    const TlsSession::Result written = session_->Write(std::as_bytes(std::span(answer)));
    ASSERT_EQ(written.status, Status::Done);
    // The count is in plain bytes, not in the longer encrypted record.
    EXPECT_EQ(written.count, answer.size());
    std::string received;
    EXPECT_EQ(client.Receive(channel_, received), SEC_E_OK);
    EXPECT_EQ(received, answer);

    client.Send(channel_, "GET / HTTP/1.1\r\n\r\n");
    std::string request;
    std::byte buffer[64];
    // Reads until the status is no longer Done, which happens once the queued record is used up.
    // The request has 18 bytes and the buffer 64.
    for (TlsSession::Result read; (read = session_->Read(buffer)).status == Status::Done;) {
      request.append(reinterpret_cast<const char*>(buffer), read.count);
    }
    EXPECT_EQ(request, "GET / HTTP/1.1\r\n\r\n");

    ASSERT_EQ(session_->Shutdown().status, Status::Done);
    // Only the status matters here; `received` still holds the answer from before.
    EXPECT_EQ(client.Receive(channel_, received), SEC_I_CONTEXT_EXPIRED) << "close_notify";
  }
}

TEST_F(StoreTlsSession, ThePeersEndIsAQuietClose) {
  for (const bool closeNotify : {true, false}) {
    SCOPED_TRACE(closeNotify ? "with close_notify" : "without close_notify");
    channel_ = QueueChannel{};
    session_ = std::make_unique<TlsSession>(*context_, channel_);
    Client client(SP_PROT_TLS1_2_CLIENT, {"http/1.1"});
    SECURITY_STATUS code = SEC_E_OK;
    const Status connected = Connect(client, code);
    SKIP_WITHOUT_TLS_SERVER(code);
    ASSERT_EQ(connected, Status::Done) << std::hex << code;
    if (closeNotify) {
      client.Close(channel_);
    } else {
      // The transport ends without any TLS record, and the session must report that as Closed too,
      // not as Failed.
      channel_.ended = true;
    }
    std::byte buffer[16];
    EXPECT_EQ(session_->Read(buffer).status, Status::Closed);
  }
}

TEST_F(StoreTlsSession, Tls11IsRefused) {
  Client client(SP_PROT_TLS1_1_CLIENT, {});
  SECURITY_STATUS code = SEC_E_OK;
  const Status connected = Connect(client, code);
  SKIP_WITHOUT_TLS_SERVER(code);
  // Either side may be the one to refuse, so no particular code is expected, only that the
  // handshake did not complete.
  EXPECT_NE(connected, Status::Done);
  EXPECT_FALSE(session_->HandshakeDone());
}

}  // namespace
}  // namespace Orvane::Server
