#pragma once
// Test certificates in the current user's "My" store: each with a fresh RSA key of its own,
// exportable or not, with or without the development extension, valid from `notBefore` to
// `notAfter`. Self-signed in place, since importing a PFX gives only a store in memory; the
// certificates and their keys are removed again with the object. Run these tests in a Wine
// prefix of their own: a certificate left behind would give another test's program an "https"
// endpoint.

#include <windows.h>
#include <wincrypt.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/server_certificate.h"

namespace Orvane::Testing {

inline FILETIME ToFileTime(std::chrono::system_clock::time_point time) {
  using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;
  const auto ticks = static_cast<unsigned long long>(
      std::chrono::duration_cast<Ticks>(time.time_since_epoch()).count() + 11'644'473'600LL * 10'000'000LL);
  return {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

inline std::chrono::system_clock::time_point FromFileTime(const FILETIME& time) {
  using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;
  const long long ticks =
      static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime) -
      11'644'473'600LL * 10'000'000LL;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(Ticks(ticks)));
}

struct StoreCertificateOptions {
  bool developmentExtension = true;
  bool exportableKey = true;
  std::chrono::hours notBefore{-24};  // from now
  std::chrono::hours notAfter{24 * 365};
};

class StoreCertificates {
 public:
  StoreCertificates() {
    store_ = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"My");
  }
  ~StoreCertificates() {
    for (PCCERT_CONTEXT added : added_) {
      ::CertDeleteCertificateFromStore(added);  // also frees it
    }
    if (store_ != nullptr) {
      ::CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    }
    for (const std::wstring& container : containers_) {
      HCRYPTPROV provider = 0;
      ::CryptAcquireContextW(&provider, container.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_DELETEKEYSET);
    }
    if (store_ != nullptr) {
      ::CertCloseStore(store_, 0);
    }
  }
  StoreCertificates(const StoreCertificates&) = delete;
  StoreCertificates& operator=(const StoreCertificates&) = delete;

  // The new certificate's context in the store (owned here), null with a test failure.
  PCCERT_CONTEXT Add(const StoreCertificateOptions& options) {
    if (store_ == nullptr) {
      ADD_FAILURE() << "the store \"My\" did not open: " << ::GetLastError();
      return nullptr;
    }
    std::wstring container =
        L"orvane-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(containers_.size());
    HCRYPTPROV provider = 0;
    if (!::CryptAcquireContextW(&provider, container.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_NEWKEYSET)) {
      ADD_FAILURE() << "no key container: " << ::GetLastError();
      return nullptr;
    }
    containers_.push_back(container);
    HCRYPTKEY key = 0;
    const DWORD keyFlags = (2048u << 16) | (options.exportableKey ? CRYPT_EXPORTABLE : 0u);
    const bool keyMade = ::CryptGenKey(provider, AT_KEYEXCHANGE, keyFlags, &key) != 0;
    if (keyMade) {
      ::CryptDestroyKey(key);
    }
    PCCERT_CONTEXT made = keyMade ? SelfSign(provider, container, options) : nullptr;
    ::CryptReleaseContext(provider, 0);
    if (made == nullptr) {
      ADD_FAILURE() << "no certificate: " << ::GetLastError();
      return nullptr;
    }
    PCCERT_CONTEXT added = nullptr;
    const bool ok = ::CertAddCertificateContextToStore(store_, made, CERT_STORE_ADD_NEW, &added) != 0;
    ::CertFreeCertificateContext(made);
    if (!ok) {
      ADD_FAILURE() << "not added to \"My\": " << ::GetLastError();
      return nullptr;
    }
    added_.push_back(added);
    // Some systems write a store's changes out only when asked or at its close: other handles
    // to the store see them only then.
    ::CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    return added;
  }

  static std::string Thumbprint(PCCERT_CONTEXT context) {
    BYTE hash[20];
    DWORD size = sizeof hash;
    std::string text;
    if (::CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, hash, &size)) {
      constexpr char kHex[] = "0123456789ABCDEF";
      for (DWORD i = 0; i < size; ++i) {
        text += kHex[hash[i] >> 4];
        text += kHex[hash[i] & 0xF];
      }
    }
    return text;
  }

 private:
  static PCCERT_CONTEXT SelfSign(HCRYPTPROV provider, std::wstring& container, const StoreCertificateOptions& options) {
    BYTE name[256];
    DWORD nameSize = sizeof name;
    if (!::CertStrToNameW(X509_ASN_ENCODING, L"CN=localhost", CERT_X500_NAME_STR, nullptr, name, &nameSize, nullptr)) {
      return nullptr;
    }
    CERT_NAME_BLOB subject{nameSize, name};
    CRYPT_KEY_PROV_INFO keyInfo{};
    keyInfo.pwszContainerName = container.data();
    wchar_t providerName[] = MS_ENH_RSA_AES_PROV_W;
    keyInfo.pwszProvName = providerName;
    keyInfo.dwProvType = PROV_RSA_AES;
    keyInfo.dwKeySpec = AT_KEYEXCHANGE;
    char signatureOid[] = szOID_RSA_SHA256RSA;
    CRYPT_ALGORITHM_IDENTIFIER signature{signatureOid, {0, nullptr}};
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    const FILETIME from = ToFileTime(now + options.notBefore);
    const FILETIME until = ToFileTime(now + options.notAfter);
    SYSTEMTIME start;
    SYSTEMTIME end;
    ::FileTimeToSystemTime(&from, &start);
    ::FileTimeToSystemTime(&until, &end);
    std::string oid(Server::kDevelopmentCertificateOid);
    BYTE value[] = {0x02, 0x01, 0x02};  // INTEGER 2: the extension's content is not read
    CERT_EXTENSION extension{oid.data(), FALSE, {sizeof value, value}};
    CERT_EXTENSIONS extensions{options.developmentExtension ? 1u : 0u, &extension};
    PCCERT_CONTEXT made =
        ::CertCreateSelfSignCertificate(provider, &subject, 0, &keyInfo, &signature, &start, &end, &extensions);
    if (made != nullptr) {
      ::CertSetCertificateContextProperty(made, CERT_KEY_PROV_INFO_PROP_ID, 0, &keyInfo);
    }
    return made;
  }

  HCERTSTORE store_ = nullptr;
  std::vector<std::wstring> containers_;
  std::vector<PCCERT_CONTEXT> added_;
};

}  // namespace Orvane::Testing
