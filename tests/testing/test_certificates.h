#pragma once
// Certificates for the TLS tests (Linux and macOS), made with the openssl command line in a
// folder of the test's own: with or without the development extension, with their own key, no
// key, another certificate's key or an encrypted key.

#include <stdio.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Orvane::Testing {

enum class KeyPart { Own, None, Other, Encrypted };

struct CertificateOptions {
  bool developmentExtension = true;
  int days = 30;
  KeyPart key = KeyPart::Own;
};

struct MadeCertificate {
  std::string thumbprint;  // SHA-1, upper-case hexadecimal, no separators
  std::chrono::system_clock::time_point notBefore;
  std::chrono::system_clock::time_point notAfter;
  std::string certificateFile;  // the certificate alone, for a client's trust
};

// Runs a shell command and returns its standard output; "" when it fails.
inline std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    output += buffer;
  }
  return ::pclose(pipe) == 0 ? output : std::string();
}

// "notBefore=2026-12-30 00:02:35Z" as a point in time.
inline std::chrono::system_clock::time_point ParseIsoDate(const std::string& text) {
  std::tm parts{};
  if (::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &parts) == nullptr) {
    return {};
  }
  return std::chrono::system_clock::from_time_t(::timegm(&parts));
}

inline std::string ValueAfter(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key + "=");
  if (at == std::string::npos) {
    return {};
  }
  const std::size_t start = at + key.size() + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// Writes the PEM file `file`: the certificate followed by the key that `options` names. The work
// files go to `scratch`, a folder of the test's own.
inline MadeCertificate MakeCertificate(const std::string& scratch, const std::string& file,
                                       const CertificateOptions& options = {}) {
  static int counter = 0;
  const std::string base = scratch + "/made-" + std::to_string(++counter);
  const std::string key = base + ".key";
  const std::string certificate = base + ".crt";
  std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + key +
                        " -out " + certificate + " -days " + std::to_string(options.days) +
                        " -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1";
  if (options.developmentExtension) {
    command += " -addext 1.3.6.1.4.1.311.84.1.1=DER:02";
  }
  Shell(command);
  std::string keyText;
  switch (options.key) {
    case KeyPart::Own:
      keyText = Shell("cat " + key);
      break;
    case KeyPart::None:
      break;
    case KeyPart::Other:
      keyText = Shell("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1");
      break;
    case KeyPart::Encrypted:
      keyText = Shell("openssl pkey -in " + key + " -aes256 -passout pass:secret");
      break;
  }
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file, std::ios::binary) << Shell("cat " + certificate) << keyText;
  // It holds a private key: for its owner's eyes alone, as the key file that openssl wrote.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  MadeCertificate made;
  made.certificateFile = certificate;
  std::string fingerprint =
      ValueAfter(Shell("openssl x509 -in " + certificate + " -noout -fingerprint -sha1"), "sha1 Fingerprint");
  for (const char c : fingerprint) {
    if (c != ':') {
      made.thumbprint += c;
    }
  }
  const std::string dates = Shell("openssl x509 -in " + certificate + " -noout -startdate -enddate -dateopt iso_8601");
  made.notBefore = ParseIsoDate(ValueAfter(dates, "notBefore"));
  made.notAfter = ParseIsoDate(ValueAfter(dates, "notAfter"));
  return made;
}

}  // namespace Orvane::Testing
