// "https" entries: they take the development certificate, asked for once and only when an
// entry needs it, and show "https" in the address list.
#include "server/kestrel_server.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/test_client.h"
#include "testing/scoped_environment.h"
#include "testing/temp_folder.h"
#include "testing/test_certificates.h"

namespace Orvane::Server {
namespace {

void NotFound(Http::HttpContext& context) { context.Response.StatusCode = 404; }

TEST(HttpsBindingTest, HttpsEntriesTakeTheCertificateAtTheFirstNeed) {
  Orvane::Testing::TempFolder home;
  ServerCertificatePtr certificate;
  {
    // The variable is set just for this block, so the lookup has to run inside it. Later the
    // servers get the loaded certificate through the callback below.
    Orvane::Testing::ScopedEnvironmentVariable xdg("XDG_DATA_HOME", home.Path("data"));
    Orvane::Testing::MakeCertificate(home.MakeFolder("scratch"), home.Path("data/orvane/certificates/dev.pem"));
    certificate = FindDevelopmentCertificate(std::chrono::system_clock::now());
  }
  ASSERT_NE(certificate, nullptr);
  // The localhost row names its port up front, so its expected text holds no "{}" and is compared
  // as it stands.
  const std::string free = std::to_string(Testing::FreeLoopbackPort());
  const struct {
    const char* name;
    std::vector<std::string> entries;
    int lookups;
    // Each entry's display name; "{}" stands for the port that the system chose.
    std::vector<std::string> shown;
  } rows[] = {
      {"no https entry: no lookup", {"http://127.0.0.1:0"}, 0, {"http://127.0.0.1:{}"}},
      {"https IP endpoint", {"https://127.0.0.1:0"}, 1, {"https://127.0.0.1:{}"}},
      {"two https entries, one lookup",
       {"HTTPS://127.0.0.1:0", "http://127.0.0.1:0", "https://127.0.0.1:0"},
       1,
       {"https://127.0.0.1:{}", "http://127.0.0.1:{}", "https://127.0.0.1:{}"}},
      {"https localhost", {"https://localhost:" + free}, 1, {"https://localhost:" + free}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    KestrelServerOptions options;
    options.IoQueueCount = 1;
    // Declared before the server because the callback holds a reference to it, and fresh in each
    // row so that counts do not add up across servers.
    int lookups = 0;
    options.CertificateSource = [&] {
      ++lookups;
      return certificate;
    };
    KestrelServer server(options);
    server.Addresses() = row.entries;
    server.Start(NotFound);
    const auto ports = server.ListeningPorts();
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < row.shown.size(); ++i) {
      std::string name = row.shown[i];
      if (const std::size_t at = name.find("{}"); at != std::string::npos) {
        name.replace(at, 2, std::to_string(ports.at(i)));
      }
      expected.push_back(name);
    }
    EXPECT_EQ(server.Addresses(), expected);
    // An exact count catches both a lookup that no entry needed and a second one for the third
    // row's other https entry.
    EXPECT_EQ(lookups, row.lookups);
    server.Stop(std::chrono::milliseconds(100));
  }
}

}  // namespace
}  // namespace Orvane::Server
