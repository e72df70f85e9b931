#include "server/server_address.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/text.h"

namespace Orvane::Server {
namespace {

using Entries = std::vector<std::string>;

TEST(ServerAddressTest, EntriesFromSettings) {
  const struct {
    const char* name;
    std::optional<std::string> urls;
    std::optional<std::string> serverUrls;
    Entries expected;
  } cases[] = {
      {"neither", std::nullopt, std::nullopt, {}},
      {"both empty", "", "", {}},
      {"urls",
       "http://localhost:8080;http://127.0.0.1:9090",
       std::nullopt,
       {"http://localhost:8080", "http://127.0.0.1:9090"}},
      {"blank kept",
       "http://localhost:8080; http://localhost:9090",
       std::nullopt,
       {"http://localhost:8080", " http://localhost:9090"}},
      {"empty pieces dropped", "http://localhost:8080;;", std::nullopt, {"http://localhost:8080"}},
      {"only separators", ";;", "http://b:2", {}},
      {"server.urls when urls absent", std::nullopt, "http://b:2", {"http://b:2"}},
      {"server.urls when urls empty", "", "http://b:2", {"http://b:2"}},
      {"urls wins", "http://a:1", "http://b:2", {"http://a:1"}},
      {"blank entry kept", " ", std::nullopt, {" "}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AddressEntriesFromSettings(row.urls, row.serverUrls), row.expected);
  }
}

// Each value but Parsed stands for one exception type caught in the ParseEntry test.
enum class Outcome { Parsed, Format, InvalidOperation, PortOutOfRange };

constexpr std::string_view kPathBase = "A path base can only be configured using IApplicationBuilder.UsePathBase().";
constexpr std::string_view kDynamicPort =
    "Dynamic port binding is not supported when binding to localhost. You must either bind to 127.0.0.1:0 or "
    "[::1]:0, or both.";

struct ParseCase {
  std::string entry;
  Outcome outcome;
  std::string message;   // for errors: the exact text
  ServerAddress parsed;  // for Parsed
  std::string display;   // for Parsed: the display name built from the result
};

ParseCase Parsed(std::string entry, std::string scheme, std::string host, int port, EndpointKind kind,
                 std::string display = {}) {
  const bool isTls = Core::EqualsIgnoreCase(scheme, "https");
  return {std::move(entry),
          Outcome::Parsed,
          {},
          {std::move(scheme), std::move(host), port, isTls, kind},
          std::move(display)};
}

// The address and display stay empty, as nothing is parsed. Port rows leave the message empty too,
// because their catch block checks the parameter name instead.
ParseCase Fails(std::string entry, Outcome outcome, std::string_view message = {}) {
  return {std::move(entry), outcome, std::string(message), {}, {}};
}

// The entry is quoted as given, so an empty one expects "Invalid url: ''".
ParseCase FailsInvalidUrl(const std::string& entry) {
  return Fails(entry, Outcome::Format, "Invalid url: '" + entry + "'");
}

ParseCase FailsScheme(const std::string& entry) {
  return Fails(entry, Outcome::InvalidOperation,
               "Unrecognized scheme in server address '" + entry + "'. Only 'http://' is supported.");
}

std::string DisplayOf(const ServerAddress& address) {
  // Host holds an IPv6 literal without its brackets, so a colon is enough to recognise one. The
  // kind is tested as well because other hosts can contain a colon, such as "localhost:x" or
  // "unix:/tmp/s".
  const bool isIpv6 = address.Kind == EndpointKind::Ip && address.Host.find(':') != std::string::npos;
  const std::string host = address.Kind == EndpointKind::Localhost ? "localhost" : address.Host;
  return DisplayName(address.Scheme, host, address.Port, isIpv6);
}

TEST(ServerAddressTest, ParseEntry) {
  using K = EndpointKind;
  const ParseCase cases[] = {
      Parsed("http://localhost:8080", "http", "localhost", 8080, K::Localhost, "http://localhost:8080"),
      Parsed("HTTP://LOCALHOST:8080", "HTTP", "LOCALHOST", 8080, K::Localhost, "http://localhost:8080"),
      Parsed("http://localhost", "http", "localhost", 80, K::Localhost, "http://localhost:80"),
      Parsed("http://localhost:8080/", "http", "localhost", 8080, K::Localhost),
      Parsed("http://*:8080", "http", "*", 8080, K::AnyAddress),
      Parsed("http://+:8080", "http", "+", 8080, K::AnyAddress),
      Parsed("http://myhost:8080", "http", "myhost", 8080, K::AnyAddress),
      Parsed("http://127.0.0.1:0", "http", "127.0.0.1", 0, K::Ip, "http://127.0.0.1:0"),
      Parsed("http://127.0.0.1:9090", "http", "127.0.0.1", 9090, K::Ip, "http://127.0.0.1:9090"),
      Parsed("http://[::1]:8080", "http", "::1", 8080, K::Ip, "http://[::1]:8080"),
      Parsed("http://[::]:5000", "http", "::", 5000, K::Ip, "http://[::]:5000"),
      Parsed("http://[::1]", "http", "::1", 80, K::Ip),
      Parsed("http://localhost: 8080 ", "http", "localhost", 8080, K::Localhost),
      Parsed("http://localhost:+80", "http", "localhost", 80, K::Localhost),
      Parsed("http://localhost:65535", "http", "localhost", 65535, K::Localhost),
      Parsed("http://localhost:x", "http", "localhost:x", 80, K::AnyAddress),
      // Not strict literals: any-address endpoints whose name is not looked up.
      Parsed("http://127.1:80", "http", "127.1", 80, K::AnyAddress),
      Parsed("http://256.0.0.1:80", "http", "256.0.0.1", 80, K::AnyAddress),
      Parsed("http://::1:80", "http", "::1", 80, K::AnyAddress),
      Parsed("http://[zz]:80", "http", "[zz]", 80, K::AnyAddress),
      Parsed("http://[.:]:80", "http", "[.:]", 80, K::AnyAddress),
      Parsed("http://[:]:80", "http", "[:]", 80, K::AnyAddress),
      Parsed("http://[1::2::3]:80", "http", "[1::2::3]", 80, K::AnyAddress),
      Parsed("http://[1:2:3:4:5:6:7:8:9]:80", "http", "[1:2:3:4:5:6:7:8:9]", 80, K::AnyAddress),
      Parsed("http://[::1.2.3.256]:80", "http", "[::1.2.3.256]", 80, K::AnyAddress),
      Parsed("http://[::1%]:80", "http", "[::1%]", 80, K::AnyAddress),
      Parsed("http://[]:80", "http", "[]", 80, K::AnyAddress),
      Parsed("http://[::ffff:127.0.0.1]:80", "http", "::ffff:127.0.0.1", 80, K::Ip, "http://[::ffff:127.0.0.1]:80"),
      Parsed("http://[2001:DB8::8:800:200C:417A]:80", "http", "2001:DB8::8:800:200C:417A", 80, K::Ip),
      Parsed("http://[fe80::1%eth0]:80", "http", "fe80::1%eth0", 80, K::Ip),
      Parsed("http://unix:/tmp/s", "http", "unix:/tmp/s", 80, K::UnixSocket),
      Parsed("http://unix:/tmp/a/b:8080", "http", "unix:/tmp/a/b:8080", 80, K::UnixSocket),

      FailsInvalidUrl("localhost:8080"),
      FailsInvalidUrl(""),
      FailsInvalidUrl("http://"),
      FailsInvalidUrl("http://:80"),
      FailsInvalidUrl("http:///site"),
      FailsInvalidUrl("ftp://"),
      FailsScheme(" http://localhost:9090"),
      FailsScheme("ftp://x"),
      FailsScheme("://x"),
      FailsScheme("ftp://x/site"),  // the scheme is checked before the path base
      Fails("http://localhost:8080/site", Outcome::InvalidOperation, kPathBase),
      Fails("http://localhost:8080/site/", Outcome::InvalidOperation, kPathBase),
      Fails("http://localhost//", Outcome::InvalidOperation, kPathBase),
      Fails("http://localhost:0", Outcome::InvalidOperation, kDynamicPort),
      Fails("http://LocalHost:0/", Outcome::InvalidOperation, kDynamicPort),
      Fails("http://[::1]:99999", Outcome::PortOutOfRange),
      Fails("http://localhost:65536", Outcome::PortOutOfRange),
      Fails("http://127.0.0.1:-1", Outcome::PortOutOfRange),
      Fails("http://myhost:99999999999999999999999", Outcome::PortOutOfRange),
      Parsed("https://localhost:5001", "https", "localhost", 5001, K::Localhost, "https://localhost:5001"),
      Parsed("HTTPS://localhost", "HTTPS", "localhost", 443, K::Localhost, "https://localhost:443"),
      Parsed("https://127.0.0.1:0", "https", "127.0.0.1", 0, K::Ip, "https://127.0.0.1:0"),
      Fails("https://localhost:99999", Outcome::PortOutOfRange),
      Fails("https://localhost:0", Outcome::InvalidOperation, kDynamicPort),
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.entry);
    try {
      const ServerAddress address = ParseServerAddress(row.entry);
      ASSERT_EQ(row.outcome, Outcome::Parsed);
      EXPECT_EQ(address.Scheme, row.parsed.Scheme);
      EXPECT_EQ(address.Host, row.parsed.Host);
      EXPECT_EQ(address.Port, row.parsed.Port);
      EXPECT_EQ(address.Kind, row.parsed.Kind);
      EXPECT_EQ(address.IsTls, row.parsed.IsTls);
      if (!row.display.empty()) {
        EXPECT_EQ(DisplayOf(address), row.display);
      }
    } catch (const Core::FormatException& error) {
      EXPECT_EQ(row.outcome, Outcome::Format);
      EXPECT_EQ(error.Message(), row.message);
    } catch (const Core::ArgumentOutOfRangeException& error) {
      EXPECT_EQ(row.outcome, Outcome::PortOutOfRange);
      EXPECT_EQ(error.ParamName(), "port");
    } catch (const Core::InvalidOperationException& error) {
      EXPECT_EQ(row.outcome, Outcome::InvalidOperation);
      EXPECT_EQ(error.Message(), row.message);
    }
  }
}

// The scheme is put in lower case and the port is shown even when it is the usual one. Brackets
// depend on the flag, and the address is passed without them.
TEST(ServerAddressTest, DisplayName) {
  const struct {
    std::string_view scheme;
    std::string_view address;
    int port;
    bool isIpv6;
    std::string_view expected;
  } cases[] = {
      {"http", "localhost", 5000, false, "http://localhost:5000"},
      {"HTTP", "localhost", 8080, false, "http://localhost:8080"},
      {"http", "127.0.0.1", 8080, false, "http://127.0.0.1:8080"},
      {"http", "0.0.0.0", 5000, false, "http://0.0.0.0:5000"},
      {"http", "::1", 8080, true, "http://[::1]:8080"},
      {"http", "::", 5000, true, "http://[::]:5000"},
      {"Https", "localhost", 5001, false, "https://localhost:5001"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(DisplayName(row.scheme, row.address, row.port, row.isIpv6), row.expected);
  }
}

}  // namespace
}  // namespace Orvane::Server
