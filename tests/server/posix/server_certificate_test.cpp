/*
 * Checks how the development certificate is found on disk: which folder the environment selects,
 * which file in it is taken and what is passed over. The lookup tests point XDG_DATA_HOME or HOME
 * into a temporary folder, and where a certificate is wanted they make it there and compare
 * thumbprints with the one found. The environment belongs to the whole process, so the scoped
 * variables must stay alive until the lookup has run.
 */
#include "server/server_certificate.h"

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/posix/certificate_store.h"
#include "testing/scoped_environment.h"
#include "testing/temp_folder.h"
#include "testing/test_certificates.h"

namespace Orvane::Server {
namespace {

using namespace std::chrono_literals;
using Testing::CertificateOptions;
using Testing::KeyPart;
using Testing::ScopedEnvironmentVariable;
using Testing::TempFolder;

TEST(CertificateStoreTest, FolderFollowsXdgDataHomeThenHome) {
  const struct {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;
  } rows[] = {
      {"XDG_DATA_HOME set", "/data", "/home/u", "/data/orvane/certificates"},
      {"XDG_DATA_HOME empty", "", "/home/u", "/home/u/.local/share/orvane/certificates"},
      {"XDG_DATA_HOME unset", std::nullopt, "/home/u", "/home/u/.local/share/orvane/certificates"},
      {"neither", std::nullopt, std::nullopt, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty optional means unset, which differs from set but empty; both must fall back to
    // HOME.
    ScopedEnvironmentVariable xdg("XDG_DATA_HOME", row.xdg);
    ScopedEnvironmentVariable home("HOME", row.home);
    EXPECT_EQ(CertificateStoreFolder(), row.expected);
  }
}

// Which moment the lookup is asked about, against the validity period of the file's certificate.
enum class Moment { Now, JustBeforeStart, AtStart, AtEnd, JustAfterEnd };

// A file to create in the store before the lookup; default options give a certificate that fits.
struct StoreFile {
  std::string name;
  CertificateOptions options;
};

TEST(DevelopmentCertificateTest, FirstFittingFileOfTheStoreInNameOrder) {
  const struct {
    const char* name;
    std::vector<StoreFile> files;
    Moment moment;
    // The index follows the order of creation, not of names: with b.pem made before a.pem, the
    // winner a.pem is 1. In the byte-order row "B" (0x42) sorts before "a" (0x61), and 0xc3 comes
    // last only if bytes compare as unsigned.
    int expected;  // index into files, -1 for none
  } rows[] = {
      {"one development certificate", {{"dev.pem", {}}}, Moment::Now, 0},
      {"without the extension", {{"dev.pem", {false}}}, Moment::Now, -1},
      {"without its key", {{"dev.pem", {true, 30, KeyPart::None}}}, Moment::Now, -1},
      {"with another certificate's key", {{"dev.pem", {true, 30, KeyPart::Other}}}, Moment::Now, -1},
      {"with an encrypted key", {{"dev.pem", {true, 30, KeyPart::Encrypted}}}, Moment::Now, -1},
      {"not yet valid", {{"dev.pem", {}}}, Moment::JustBeforeStart, -1},
      {"valid from its not-before on", {{"dev.pem", {}}}, Moment::AtStart, 0},
      {"valid up to its not-after", {{"dev.pem", {}}}, Moment::AtEnd, 0},
      {"expired", {{"dev.pem", {}}}, Moment::JustAfterEnd, -1},
      {"two: the first name wins", {{"b.pem", {}}, {"a.pem", {}}}, Moment::Now, 1},
      {"names compare as bytes", {{"a.pem", {}}, {"B.pem", {}}, {"\xc3\xa9.pem", {}}}, Moment::Now, 1},
      {"a file that does not fit is passed over",
       {{"a.pem", {false}}, {"b.pem", {true, 30, KeyPart::None}}, {"c.pem", {}}},
       Moment::Now,
       2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder home;
    ScopedEnvironmentVariable xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnvironmentVariable homeVariable("HOME", home.Path());
    const std::string store = home.Path() + "/.local/share/orvane/certificates";
    const std::string scratch = home.MakeFolder("scratch");
    std::vector<Testing::MadeCertificate> made;
    for (const auto& file : row.files) {
      made.push_back(Testing::MakeCertificate(scratch, store + "/" + file.name, file.options));
      // Without this check, a row that expects no certificate could pass merely because its file
      // was never made.
      ASSERT_FALSE(made.back().thumbprint.empty());
    }
    const auto& first = made.front();
    // Indexed by the value of Moment, so both must keep the same order. The period comes from the
    // first file alone, which suffices because rows with several files all use Now. Both ends
    // count as valid: notAfter itself still finds the certificate, one second later does not.
    const std::chrono::system_clock::time_point moments[] = {std::chrono::system_clock::now(), first.notBefore - 1s,
                                                             first.notBefore, first.notAfter, first.notAfter + 1s};
    const ServerCertificatePtr found = FindDevelopmentCertificate(moments[static_cast<int>(row.moment)]);
    // Handles -1 first, so the cast to an unsigned index below never sees a negative number.
    if (row.expected < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->Thumbprint(), made[static_cast<std::size_t>(row.expected)].thumbprint);
    }
  }
}

TEST(DevelopmentCertificateTest, WhatIsNoCertificateFileIsPassedOver) {
  TempFolder home;
  ScopedEnvironmentVariable xdg("XDG_DATA_HOME", home.Path("data"));
  const std::string store = home.Path() + "/data/orvane/certificates";
  home.WriteFile("data/orvane/certificates/a.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n");
  home.WriteFile("data/orvane/certificates/b.pem", "");
  // A folder whose name looks like a certificate file must be skipped as well.
  home.MakeFolder("data/orvane/certificates/c.pem");
  EXPECT_EQ(FindDevelopmentCertificate(std::chrono::system_clock::now()), nullptr);
  // The name d.pem sorts after the three unusable entries, so the lookup must get past them all.
  // It is also added after a lookup that found nothing, so remembering that earlier result would
  // fail the test.
  const auto made = Testing::MakeCertificate(home.MakeFolder("scratch"), store + "/d.pem");
  const ServerCertificatePtr found = FindDevelopmentCertificate(std::chrono::system_clock::now());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Thumbprint(), made.thumbprint);
}

TEST(DevelopmentCertificateTest, NoStoreFindsNothing) {
  TempFolder home;
  // The folder is never created. Since the variable is set and not empty, HOME is not consulted,
  // and a certificate in the real home folder cannot affect the result.
  ScopedEnvironmentVariable xdg("XDG_DATA_HOME", home.Path("missing"));
  EXPECT_EQ(FindDevelopmentCertificate(std::chrono::system_clock::now()), nullptr);
}

}  // namespace
}  // namespace Orvane::Server
