/*
 * Finds, in the current user's personal certificate store, a development certificate that a server
 * can use, and wraps certificate contexts in an owning object. The search walks the store and
 * takes the first context that carries the development extension, is valid at the given moment and
 * has a private key that can be exported. The helpers answer these three questions without taking
 * over the context they are given. The result holds its own duplicate, so it outlives both the
 * enumeration and the store handle.
 */
#include "server/server_certificate.h"

#include <string>

#include "server/windows/schannel_handles.h"

#include <ncrypt.h>

namespace Orvane::Server {

namespace {

FILETIME ToFileTime(std::chrono::system_clock::time_point now) {
  // FILETIME counts 100-nanosecond ticks from 1601-01-01, 11644473600 seconds before 1970.
  using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;
  // The Unix epoch itself gives 0 + 116444736000000000 ticks, which is 0x019DB1DED53E8000: the
  // high half becomes 0x019DB1DE and the low half 0xD53E8000.
  const long long ticks =
      std::chrono::duration_cast<Ticks>(now.time_since_epoch()).count() + 11'644'473'600LL * 10'000'000LL;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32);
  return time;
}

bool CarriesDevelopmentExtension(PCCERT_CONTEXT context) {
  // CertFindExtension takes a zero-terminated string, which the std::string provides.
  const std::string oid(kDevelopmentCertificateOid);
  const CERT_INFO& info = *context->pCertInfo;
  return ::CertFindExtension(oid.c_str(), info.cExtension, info.rgExtension) != nullptr;
}

// Both ends count: not-before at or before now, not-after at or after now.
bool ValidAt(PCCERT_CONTEXT context, const FILETIME& now) {
  const CERT_INFO& info = *context->pCertInfo;
  return ::CompareFileTime(&info.NotBefore, &now) <= 0 && ::CompareFileTime(&info.NotAfter, &now) >= 0;
}

// Whether the certificate's private key is there and may leave its provider, asked of the
// key's own provider (CNG or CryptoAPI) without any prompt.
bool HasExportableKey(PCCERT_CONTEXT context) {
  // The system says through mustFree whether the caller owns the key handle; when it does not, the
  // handle must be left alone.
  HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
  DWORD keySpec = 0;
  BOOL mustFree = FALSE;
  if (!::CryptAcquireCertificatePrivateKey(context, CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG | CRYPT_ACQUIRE_SILENT_FLAG,
                                           nullptr, &key, &keySpec, &mustFree)) {
    return false;
  }
  bool exportable = false;
  // The key spec tells which of the two APIs the handle belongs to, and so which calls may query
  // and free it.
  if (keySpec == CERT_NCRYPT_KEY_SPEC) {
    DWORD policy = 0;
    DWORD size = 0;
    // Either export flag is enough, and a failed query counts as not exportable.
    exportable = ::NCryptGetProperty(key, NCRYPT_EXPORT_POLICY_PROPERTY, reinterpret_cast<PBYTE>(&policy),
                                     sizeof policy, &size, 0) == ERROR_SUCCESS &&
                 (policy & (NCRYPT_ALLOW_EXPORT_FLAG | NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG)) != 0;
    if (mustFree) {
      ::NCryptFreeObject(key);
    }
  } else {
    HCRYPTKEY userKey = 0;
    if (::CryptGetUserKey(key, keySpec, &userKey)) {
      DWORD permissions = 0;
      DWORD size = sizeof permissions;
      exportable = ::CryptGetKeyParam(userKey, KP_PERMISSIONS, reinterpret_cast<BYTE*>(&permissions), &size, 0) &&
                   (permissions & CRYPT_EXPORT) != 0;
      ::CryptDestroyKey(userKey);
    }
    if (mustFree) {
      ::CryptReleaseContext(key, 0);
    }
  }
  return exportable;
}

}  // namespace

ServerCertificate::ServerCertificate(std::unique_ptr<Native> native) noexcept : native_(std::move(native)) {}

ServerCertificate::~ServerCertificate() = default;

// Upper-case hex of the SHA-1 hash, two digits for each byte: 0xA5 gives "A5", so 20 bytes give 40
// characters. Empty when the system cannot supply the hash.
std::string ServerCertificate::Thumbprint() const {
  BYTE hash[20];
  DWORD size = sizeof hash;
  if (!::CertGetCertificateContextProperty(native_->Context, CERT_SHA1_HASH_PROP_ID, hash, &size)) {
    return {};
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (DWORD i = 0; i < size; ++i) {
    text += kHex[hash[i] >> 4];
    text += kHex[hash[i] & 0xF];
  }
  return text;
}

// Null when the store cannot be opened or holds no match; with several matches the store's order
// decides.
ServerCertificatePtr FindDevelopmentCertificate(std::chrono::system_clock::time_point now) {
  const HCERTSTORE store =
      ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                      CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG | CERT_STORE_READONLY_FLAG, L"My");
  if (store == nullptr) {
    return nullptr;
  }
  const FILETIME moment = ToFileTime(now);
  ServerCertificatePtr found;
  // Each step frees the context it was given; the one kept is a duplicate.
  for (PCCERT_CONTEXT context = ::CertEnumCertificatesInStore(store, nullptr); context != nullptr;
       context = ::CertEnumCertificatesInStore(store, context)) {
    // The key is checked last, since it means asking the key's provider.
    if (CarriesDevelopmentExtension(context) && ValidAt(context, moment) && HasExportableKey(context)) {
      found = std::make_shared<const ServerCertificate>(
          std::make_unique<ServerCertificate::Native>(::CertDuplicateCertificateContext(context)));
      ::CertFreeCertificateContext(context);
      break;
    }
  }
  ::CertCloseStore(store, 0);
  return found;
}

}  // namespace Orvane::Server
