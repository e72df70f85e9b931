#include "server/server_certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "server/posix/certificate_store.h"
#include "server/posix/openssl_handles.h"

namespace Orvane::Server {

namespace {

using BioHandle = std::unique_ptr<BIO, OpenSslFree<BIO, BIO_free_all>>;
using ObjectHandle = std::unique_ptr<ASN1_OBJECT, OpenSslFree<ASN1_OBJECT, ASN1_OBJECT_free>>;

// Refuses every pass phrase: an encrypted key is no key here (and nothing ever prompts).
int NoPassphrase(char* /*buffer*/, int /*size*/, int /*rwflag*/, void* /*userData*/) { return -1; }

bool CarriesDevelopmentExtension(X509* certificate) {
  const ObjectHandle oid(OBJ_txt2obj(std::string(kDevelopmentCertificateOid).c_str(), 1));
  return oid && X509_get_ext_by_OBJ(certificate, oid.get(), -1) >= 0;
}

// Both ends count: not-before at or before now, not-after at or after now.
bool ValidAt(X509* certificate, std::time_t now) {
  const int fromNow = ASN1_TIME_cmp_time_t(X509_get0_notBefore(certificate), now);
  const int untilNow = ASN1_TIME_cmp_time_t(X509_get0_notAfter(certificate), now);
  return fromNow != -2 && untilNow != -2 && fromNow <= 0 && untilNow >= 0;
}

// A certificate and, behind it, its own private key; null for anything else.
std::unique_ptr<ServerCertificate::Native> ReadCertificateFile(const std::filesystem::path& file) {
  const BioHandle bio(BIO_new_file(file.c_str(), "rb"));
  if (!bio) {
    return nullptr;
  }
  auto native = std::make_unique<ServerCertificate::Native>();
  native->Certificate.reset(PEM_read_bio_X509(bio.get(), nullptr, NoPassphrase, nullptr));
  if (!native->Certificate) {
    return nullptr;
  }
  native->Key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr));
  if (!native->Key || X509_check_private_key(native->Certificate.get(), native->Key.get()) != 1) {
    return nullptr;
  }
  return native;
}

}  // namespace

ServerCertificate::ServerCertificate(std::unique_ptr<Native> native) noexcept : native_(std::move(native)) {}

ServerCertificate::~ServerCertificate() = default;

std::string ServerCertificate::Thumbprint() const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(native_->Certificate.get(), EVP_sha1(), digest, &length) != 1) {
    ERR_clear_error();
    return {};
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

ServerCertificatePtr FindDevelopmentCertificate(std::chrono::system_clock::time_point now) {
  const std::string folder = CertificateStoreFolder();
  if (folder.empty()) {
    return nullptr;
  }
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code entryError;
    if (it->is_regular_file(entryError)) {
      files.push_back(it->path());
    }
  }
  // std::string compares its characters as unsigned bytes.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.filename().native() < b.filename().native(); });
  const std::time_t moment = std::chrono::system_clock::to_time_t(now);
  ServerCertificatePtr found;
  for (const auto& file : files) {
    auto native = ReadCertificateFile(file);
    if (native && CarriesDevelopmentExtension(native->Certificate.get()) &&
        ValidAt(native->Certificate.get(), moment)) {
      found = std::make_shared<const ServerCertificate>(std::move(native));
      break;
    }
  }
  // Files passed over leave their parse errors behind; the TLS calls of this thread must not
  // read them as their own.
  ERR_clear_error();
  return found;
}

}  // namespace Orvane::Server
