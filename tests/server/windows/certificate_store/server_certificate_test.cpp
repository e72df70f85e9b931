// The development certificate from the current user's "My" store: the extension, both ends of
// the validity period and the exportable key decide; the first certificate that fits is taken.

#include "server/server_certificate.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "server/windows/certificate_store/store_certificates.h"

namespace Orvane::Server {
namespace {

using Orvane::Testing::FromFileTime;
using Orvane::Testing::StoreCertificateOptions;
using Orvane::Testing::StoreCertificates;
using std::chrono::hours;

// An absent certificate becomes an empty string, so a row compares one value for both outcomes and
// the null pointer is not dereferenced.
std::string FoundThumbprint(std::chrono::system_clock::time_point now) {
  const ServerCertificatePtr found = FindDevelopmentCertificate(now);
  return found ? found->Thumbprint() : "";
}

TEST(StoreDevelopmentCertificate, AnUnfitCertificateIsPassedOverForTheOneThatFits) {
  const struct {
    const char* name;
    StoreCertificateOptions options;
  } rows[] = {
      {"no development extension", {false, true, hours(-24), hours(24)}},
      {"key not exportable", {true, false, hours(-24), hours(24)}},
      {"expired", {true, true, hours(-48), hours(-24)}},
      {"not yet valid", {true, true, hours(24), hours(48)}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The store object lives for one row only. Its destructor takes the row's certificates out
    // again, otherwise the fitting one would still be found when the next row expects nothing.
    StoreCertificates store;
    ASSERT_NE(store.Add(row.options), nullptr);
    EXPECT_EQ(FoundThumbprint(std::chrono::system_clock::now()), "");
    // Default options give a certificate that fits: extension, exportable key, valid from 24 hours
    // ago. The unfit one stays beside it in the store, so the search has to step past it.
    PCCERT_CONTEXT fit = store.Add({});
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(FoundThumbprint(std::chrono::system_clock::now()), StoreCertificates::Thumbprint(fit));
  }
}

TEST(StoreDevelopmentCertificate, BothEndsOfTheValidityPeriodCount) {
  StoreCertificates store;
  PCCERT_CONTEXT certificate = store.Add({});
  ASSERT_NE(certificate, nullptr);
  // The bounds are read back from the certificate because signing takes its own clock reading, cut
  // to whole seconds. Bounds computed here could be off by a second, which is the very step the
  // rows test.
  const auto notBefore = FromFileTime(certificate->pCertInfo->NotBefore);
  const auto notAfter = FromFileTime(certificate->pCertInfo->NotAfter);
  const std::string thumbprint = StoreCertificates::Thumbprint(certificate);
  const struct {
    const char* name;
    std::chrono::system_clock::time_point now;
    bool found;
  } rows[] = {
      {"a second before not-before", notBefore - std::chrono::seconds(1), false},
      {"at not-before", notBefore, true},
      {"at not-after", notAfter, true},
      {"a second after not-after", notAfter + std::chrono::seconds(1), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FoundThumbprint(row.now), row.found ? thumbprint : "");
  }
}

}  // namespace
}  // namespace Orvane::Server
