/*
 * Runs the server side of a TLS connection on Schannel without ever waiting: encrypted bytes come
 * from and go to a channel, and a call that cannot go on returns WantRead or WantWrite and is
 * repeated later. Input collects in Incoming, is decrypted there and moves to Plain until the
 * caller has read it; tokens and records to send wait in Outgoing. The handshake must be done
 * before Read, Write or Shutdown work. A failure sets Fatal, after which these four calls only
 * report Failed.
 */
#include "server/tls_session.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "server/asio_includes.h"

#include "server/windows/schannel_handles.h"

namespace Orvane::Server {

namespace {

using Status = TlsSession::Status;
using Result = TlsSession::Result;

// ALPN's protocol name of HTTP/1.1 (RFC 7301, 6), in its wire form: length, then the name.
constexpr unsigned char kHttp11Wire[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};

// Among the client's protocols only "http/1.1" is taken; without it the server answers with no
// ALPN extension (RFC 7301, 3.2).
class AlpnList {
 public:
  // Builds in raw bytes what the system declares as nested structures of variable length. With a
  // 4-byte head, a 6-byte list header and the 9 bytes of the name, the list size is 15 and Size()
  // gives 19.
  AlpnList() noexcept {
    auto* protocols = reinterpret_cast<SEC_APPLICATION_PROTOCOLS*>(bytes_);
    protocols->ProtocolListsSize = static_cast<unsigned long>(kListSize);
    SEC_APPLICATION_PROTOCOL_LIST& list = protocols->ProtocolLists[0];
    list.ProtoNegoExt = SecApplicationProtocolNegotiationExt_ALPN;
    list.ProtocolListSize = sizeof kHttp11Wire;
    std::memcpy(bytes_ + kHead + offsetof(SEC_APPLICATION_PROTOCOL_LIST, ProtocolList), kHttp11Wire,
                sizeof kHttp11Wire);
  }
  void* Data() noexcept { return bytes_; }
  unsigned long Size() const noexcept { return static_cast<unsigned long>(kHead + kListSize); }

 private:
  static constexpr std::size_t kHead = offsetof(SEC_APPLICATION_PROTOCOLS, ProtocolLists);
  static constexpr std::size_t kListSize = offsetof(SEC_APPLICATION_PROTOCOL_LIST, ProtocolList) + sizeof kHttp11Wire;
  // The additional room keeps the whole declared list structure inside the array when it is
  // accessed through a reference.
  alignas(
      SEC_APPLICATION_PROTOCOLS) unsigned char bytes_[kHead + kListSize + sizeof(SEC_APPLICATION_PROTOCOL_LIST)] = {};
};

// ASC_REQ_ALLOCATE_MEMORY makes the system allocate the output tokens, which is why they are
// released with FreeContextBuffer.
constexpr unsigned long kAcceptFlags = ASC_REQ_SEQUENCE_DETECT | ASC_REQ_REPLAY_DETECT | ASC_REQ_CONFIDENTIALITY |
                                       ASC_REQ_EXTENDED_ERROR | ASC_REQ_ALLOCATE_MEMORY | ASC_REQ_STREAM;

// The largest TLS record with its header (RFC 5246, 6.2.3): 5 + 2^14 + 2048.
constexpr std::size_t kRecordRoom = 5 + kRecordPlaintext + 2048;

bool WouldBlock(const std::error_code& error) {
  return error == asio::error::would_block || error == asio::error::try_again;
}

// Done once everything in Outgoing is written.
Result Flush(TlsSession::Native& native) {
  // A partial write keeps its place: with 100 bytes waiting and 60 taken before the channel
  // blocks, the next call offers the last 40, starting at offset 60.
  while (native.OutgoingSent < native.Outgoing.size()) {
    std::error_code error;
    const std::size_t written =
        native.Records->WriteSome(std::span<const std::byte>(native.Outgoing).subspan(native.OutgoingSent), error);
    if (WouldBlock(error)) {
      return {Status::WantWrite, 0};
    }
    if (error) {
      native.Fatal = true;
      return {Status::Failed, 0};
    }
    native.OutgoingSent += written;
  }
  native.Outgoing.clear();
  native.OutgoingSent = 0;
  return {Status::Done, 0};
}

// Appends what the channel has; Done with a count above 0, Closed at the end of the stream.
Result Fill(TlsSession::Native& native) {
  const std::size_t old = native.Incoming.size();
  // Room for a full record is added behind the bytes already held, then cut back to what was read.
  // The vector may move, so no pointer into Incoming may be kept across this call.
  native.Incoming.resize(old + kRecordRoom);
  std::error_code error;
  const std::size_t read = native.Records->ReadSome(std::span<std::byte>(native.Incoming).subspan(old), error);
  native.Incoming.resize(old + (error ? 0 : read));
  if (WouldBlock(error)) {
    return {Status::WantRead, 0};
  }
  if (error) {
    native.Fatal = true;
    return {Status::Failed, 0};
  }
  if (read == 0) {
    return {Status::Closed, 0};
  }
  // Cleared only when new bytes have arrived; after WantRead the mark stays, and the next call
  // reads again instead of retrying the same partial record.
  native.IncomingIncomplete = false;
  return {Status::Done, read};
}

// Keeps the last `extra` bytes of Incoming: the start of the next records.
void KeepExtra(TlsSession::Native& native, std::size_t extra) {
  // With 500 bytes held and 120 extra, the first 380 go. The limit keeps the erase range inside
  // the vector, and an extra of 0 empties it.
  extra = std::min(extra, native.Incoming.size());
  native.Incoming.erase(native.Incoming.begin(), native.Incoming.end() - static_cast<std::ptrdiff_t>(extra));
}

// Appends the token to whatever still waits, so the order of sending is kept, and frees the
// system's buffer. An absent token changes nothing.
void TakeToken(TlsSession::Native& native, SecBuffer& token) {
  if (token.pvBuffer != nullptr) {
    const auto* bytes = static_cast<const std::byte*>(token.pvBuffer);
    native.Outgoing.insert(native.Outgoing.end(), bytes, bytes + token.cbBuffer);
    ::FreeContextBuffer(token.pvBuffer);
    token.pvBuffer = nullptr;
  }
}

// A session that has failed sends the alert it was given, if the channel takes it now, and is
// not used again.
Result Fail(TlsSession::Native& native, SECURITY_STATUS status) {
  native.LastStatus = status;
  native.Fatal = true;
  (void)Flush(native);
  return {Status::Failed, 0};
}

// Protocol stays empty unless ALPN has settled on a name.
void TakeProtocol(TlsSession::Native& native) {
  SecPkgContext_ApplicationProtocol protocol{};
  if (::QueryContextAttributesW(&native.Context, SECPKG_ATTR_APPLICATION_PROTOCOL, &protocol) == SEC_E_OK &&
      protocol.ProtoNegoStatus == SecApplicationProtocolNegotiationStatus_Success &&
      protocol.ProtoNegoExt == SecApplicationProtocolNegotiationExt_ALPN) {
    native.Protocol.assign(reinterpret_cast<const char*>(protocol.ProtocolId), protocol.ProtocolIdSize);
  }
}

// With 100 bytes in Plain, 70 of them read, and a buffer of 50, this copies 30 and then clears
// Plain. Clearing matters because the other methods take a non-empty Plain to mean unread bytes.
Result CopyPlain(TlsSession::Native& native, std::span<std::byte> buffer) {
  const std::size_t count = std::min(buffer.size(), native.Plain.size() - native.PlainRead);
  std::memcpy(buffer.data(), native.Plain.data() + native.PlainRead, count);
  native.PlainRead += count;
  if (native.PlainRead == native.Plain.size()) {
    native.Plain.clear();
    native.PlainRead = 0;
  }
  return {Status::Done, count};
}

}  // namespace

TlsSession::TlsSession(const TlsServerContext& context, Channel& channel) : native_(std::make_unique<Native>()) {
  native_->Records = &channel;
  // Only pointers are kept, so the context and the channel must outlive the session. The cast is
  // needed because the system's calls take a non-const credentials handle.
  native_->Credentials = const_cast<CredHandle*>(&context.Handles().Credentials);
}

TlsSession::~TlsSession() = default;

// Each round sends what is waiting, gets input if needed and gives it to the system, until the
// handshake ends or the channel blocks. All progress is in Native, so a repeated call resumes
// where the last one stopped.
TlsSession::Result TlsSession::Handshake() {
  Native& native = *native_;
  if (native.Fatal) {
    return {Status::Failed, 0};
  }
  for (;;) {
    // The peer may be waiting for this token before it sends more, so it goes out before any read.
    // Testing Done only afterwards also means that the handshake is not reported as done while its
    // last token is unsent.
    if (const Result flushed = Flush(native); flushed.status != Status::Done) {
      return flushed;
    }
    if (native.Done) {
      return {Status::Done, 0};
    }
    if (native.Incoming.empty() || native.IncomingIncomplete) {
      if (const Result filled = Fill(native); filled.status != Status::Done) {
        return filled;
      }
    }
    AlpnList alpn;
    // The system may turn the empty second buffer into SECBUFFER_EXTRA, whose size tells how many
    // bytes at the end of Incoming it did not use.
    SecBuffer input[3] = {
        {static_cast<unsigned long>(native.Incoming.size()), SECBUFFER_TOKEN, native.Incoming.data()},
        {0, SECBUFFER_EMPTY, nullptr},
        {alpn.Size(), SECBUFFER_APPLICATION_PROTOCOLS, alpn.Data()},
    };
    SecBuffer output[2] = {{0, SECBUFFER_TOKEN, nullptr}, {0, SECBUFFER_ALERT, nullptr}};
    SecBufferDesc inputDesc{SECBUFFER_VERSION, 3, input};
    SecBufferDesc outputDesc{SECBUFFER_VERSION, 2, output};
    // The first call passes no existing context and has the new one stored in native.Context;
    // later calls continue that one.
    const bool first = !IsValidHandle(native.Context);
    unsigned long attributes = 0;
    TimeStamp expiry;
    const SECURITY_STATUS status =
        ::AcceptSecurityContext(native.Credentials, first ? nullptr : &native.Context, &inputDesc, kAcceptFlags, 0,
                                &native.Context, &outputDesc, &attributes, &expiry);
    if (output[1].pvBuffer != nullptr) {
      ::FreeContextBuffer(output[1].pvBuffer);
    }
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      if (output[0].pvBuffer != nullptr) {
        ::FreeContextBuffer(output[0].pvBuffer);
      }
      // The bytes stay in Incoming, and the mark makes the next round read more behind them.
      native.IncomingIncomplete = true;
      continue;
    }
    // Also a failure's token goes out: it is the alert that tells the client why.
    TakeToken(native, output[0]);
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
      return Fail(native, status);
    }
    // Bytes after the last handshake message may already be application data, so they are kept for
    // Read.
    KeepExtra(native, input[1].BufferType == SECBUFFER_EXTRA ? input[1].cbBuffer : 0);
    if (status == SEC_E_OK) {
      // Write lays out its records by these sizes, so they must be known before Done is set. The
      // loop then runs once more to flush the final token.
      const SECURITY_STATUS sizes = ::QueryContextAttributesW(&native.Context, SECPKG_ATTR_STREAM_SIZES, &native.Sizes);
      if (sizes != SEC_E_OK) {
        return Fail(native, sizes);
      }
      TakeProtocol(native);
      native.Done = true;
    }
  }
}

bool TlsSession::HandshakeDone() const noexcept { return native_->Done; }

// Hands out decrypted bytes first and touches the channel only when neither they nor the records
// already held can serve the call. A record larger than the buffer is spread over several calls.
TlsSession::Result TlsSession::Read(std::span<std::byte> buffer) {
  Native& native = *native_;
  if (native.Fatal || !native.Done) {
    return {Status::Failed, 0};
  }
  if (!native.Plain.empty()) {
    return CopyPlain(native, buffer);
  }
  if (native.PeerClosed) {
    return {Status::Closed, 0};
  }
  // A record that carries no data leaves Plain empty, and the loop goes on to the next one.
  for (;;) {
    if (native.Incoming.empty() || native.IncomingIncomplete) {
      // The end of the stream without close_notify is a quiet end like any other close.
      if (const Result filled = Fill(native); filled.status != Status::Done) {
        return filled;
      }
    }
    // Decryption works in place and rewrites these four entries to describe the parts it found, in
    // positions that are not assumed below: the parts are recognised by type.
    SecBuffer buffers[4] = {
        {static_cast<unsigned long>(native.Incoming.size()), SECBUFFER_DATA, native.Incoming.data()},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr},
    };
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = ::DecryptMessage(&native.Context, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      native.IncomingIncomplete = true;
      continue;
    }
    if (status == SEC_I_CONTEXT_EXPIRED) {
      native.PeerClosed = true;  // close_notify
      return {Status::Closed, 0};
    }
    if (status != SEC_E_OK) {
      // Renegotiation is not offered, so SEC_I_RENEGOTIATE is a failure as well.
      return Fail(native, status);
    }
    std::size_t extra = 0;
    for (const SecBuffer& part : buffers) {
      if (part.BufferType == SECBUFFER_DATA && part.pvBuffer != nullptr) {
        const auto* bytes = static_cast<const std::byte*>(part.pvBuffer);
        native.Plain.insert(native.Plain.end(), bytes, bytes + part.cbBuffer);
      } else if (part.BufferType == SECBUFFER_EXTRA) {
        extra = part.cbBuffer;
      }
    }
    // The data lies inside Incoming: it is copied out before Incoming moves.
    KeepExtra(native, extra);
    if (!native.Plain.empty()) {
      return CopyPlain(native, buffer);
    }
  }
}

// Sends at most one record per call and returns how many of the caller's bytes it carried: with a
// maximum message of 16384, a buffer of 40000 gives 16384, and the rest needs further calls. After
// WantWrite the caller must offer the same bytes again, because they are already encrypted in
// Outgoing and are not looked at a second time.
TlsSession::Result TlsSession::Write(std::span<const std::byte> buffer) {
  Native& native = *native_;
  if (native.Fatal || !native.Done) {
    return {Status::Failed, 0};
  }
  if (buffer.empty()) {
    return {Status::Done, 0};
  }
  // A record that waits for the channel carries the first bytes of this retried call.
  if (native.Outgoing.empty()) {
    const std::size_t count = std::min<std::size_t>(buffer.size(), native.Sizes.cbMaximumMessage);
    const std::size_t header = native.Sizes.cbHeader;
    native.Outgoing.resize(header + count + native.Sizes.cbTrailer);
    std::memcpy(native.Outgoing.data() + header, buffer.data(), count);
    // Header, data and trailer lie next to each other in Outgoing, so the encrypted record can be
    // written as one run of bytes.
    SecBuffer buffers[4] = {
        {static_cast<unsigned long>(header), SECBUFFER_STREAM_HEADER, native.Outgoing.data()},
        {static_cast<unsigned long>(count), SECBUFFER_DATA, native.Outgoing.data() + header},
        {native.Sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, native.Outgoing.data() + header + count},
        {0, SECBUFFER_EMPTY, nullptr},
    };
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = ::EncryptMessage(&native.Context, 0, &desc, 0);
    if (status != SEC_E_OK) {
      // Outgoing still holds the copied plaintext here, and Fail flushes Outgoing, so it must be
      // emptied first.
      native.Outgoing.clear();
      return Fail(native, status);
    }
    // The trailer can come out shorter than the room reserved for it; only the bytes really made
    // are sent.
    native.Outgoing.resize(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    native.OutgoingSent = 0;
    native.OutgoingCovers = count;
  }
  const Result flushed = Flush(native);
  if (flushed.status != Status::Done) {
    return flushed;
  }
  return {Status::Done, std::exchange(native.OutgoingCovers, 0)};
}

// Makes close_notify once and sends it. CloseMade is set before the final flush, so a call
// repeated after WantWrite only writes the remaining bytes and makes no second notification.
TlsSession::Result TlsSession::Shutdown() {
  Native& native = *native_;
  if (native.Fatal || !native.Done) {
    return {Status::Failed, 0};
  }
  if (!native.CloseMade) {
    // A record still waiting goes first; close_notify follows it.
    if (const Result flushed = Flush(native); flushed.status != Status::Done) {
      return flushed;
    }
    // The flushed record's count will not be returned by any Write, so it is dropped.
    native.OutgoingCovers = 0;
    // The control token only puts the context into its closing state; the following call without
    // input produces the bytes to send.
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer control{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc controlDesc{SECBUFFER_VERSION, 1, &control};
    if (const SECURITY_STATUS status = ::ApplyControlToken(&native.Context, &controlDesc); status != SEC_E_OK) {
      return Fail(native, status);
    }
    SecBuffer output{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outputDesc{SECBUFFER_VERSION, 1, &output};
    unsigned long attributes = 0;
    TimeStamp expiry;
    const SECURITY_STATUS status = ::AcceptSecurityContext(native.Credentials, &native.Context, nullptr, kAcceptFlags,
                                                           0, nullptr, &outputDesc, &attributes, &expiry);
    TakeToken(native, output);
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED && status != SEC_I_CONTEXT_EXPIRED) {
      return Fail(native, status);
    }
    native.CloseMade = true;
  }
  // The peer's close_notify is not waited for.
  return Flush(native);
}

// Tells whether to read before waiting for the channel, which need not become readable again for
// bytes already taken from it. Leftover bytes count until a decryption has found them incomplete,
// so WantRead can still follow a true answer.
bool TlsSession::HasBufferedInput() const noexcept {
  // Whole records already read wait as much as decrypted bytes do.
  return !native_->Plain.empty() || (native_->Done && !native_->Incoming.empty() && !native_->IncomingIncomplete);
}

std::string TlsSession::NegotiatedProtocol() const { return native_->Protocol; }

}  // namespace Orvane::Server
