#pragma once
// The web host's settings: a map with case-insensitive keys, filled once from a snapshot of
// the process environment ("ASPNETCORE_" + key) with the legacy fall-backs, then changed only
// by the builder's UseSetting. Also the parsing of boolean, seconds and list values.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.h"

namespace Orvane::Hosting {

// One environment variable, name and value as the process has them, in environment order.
using EnvironmentVariable = std::pair<std::string, std::string>;
using EnvironmentSnapshot = std::vector<EnvironmentVariable>;

namespace HostSettingKeys {
inline constexpr std::string_view ApplicationName = "applicationName";
inline constexpr std::string_view StartupAssembly = "startupAssembly";
inline constexpr std::string_view HostingStartupAssemblies = "hostingStartupAssemblies";
inline constexpr std::string_view HostingStartupExcludeAssemblies = "hostingStartupExcludeAssemblies";
inline constexpr std::string_view DetailedErrors = "detailedErrors";
inline constexpr std::string_view Environment = "environment";
inline constexpr std::string_view WebRoot = "webroot";
inline constexpr std::string_view CaptureStartupErrors = "captureStartupErrors";
inline constexpr std::string_view Urls = "urls";
inline constexpr std::string_view ContentRoot = "contentRoot";
inline constexpr std::string_view PreferHostingUrls = "preferHostingUrls";
inline constexpr std::string_view PreventHostingStartup = "preventHostingStartup";
inline constexpr std::string_view SuppressStatusMessages = "suppressStatusMessages";
inline constexpr std::string_view ShutdownTimeoutSeconds = "shutdownTimeoutSeconds";
inline constexpr std::string_view ServerUrls = "server.urls";
}  // namespace HostSettingKeys

class HostSettings {
 public:
  // Fills the map from the snapshot as the builder does when it is created.
  static HostSettings FromEnvironment(const EnvironmentSnapshot& environment);

  // No value: the key is absent or present without a value.
  std::optional<std::string> Get(std::string_view key) const;
  // A missing value stores the key without a value.
  void Set(std::string_view key, std::optional<std::string> value);

 private:
  std::map<std::string, std::optional<std::string>, Core::LessIgnoreCase> values_;
};

// true exactly for "true" or "1" in any letter case; nothing is trimmed.
bool ParseBoolean(const std::optional<std::string>& value);
// Decimal digits only, 0 to 2147483647; anything else gives the default.
int ParseSeconds(const std::optional<std::string>& value, int defaultSeconds);
// Split at ";", empty pieces dropped, pieces not trimmed; absent, empty or blank: empty list.
std::vector<std::string> ParseList(const std::optional<std::string>& value);

}  // namespace Orvane::Hosting
