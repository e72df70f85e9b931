/*
 * Turns an environment snapshot into the settings map and parses the text values kept there.
 * FromEnvironment copies the prefixed variables first and consults the legacy names only for keys
 * still without text, so a current name beats a legacy one. The parsers work on the optional that
 * Get returns and answer unusable text with false, the default or an empty list instead of
 * throwing.
 */
#include "hosting/host_settings.h"

#include <cstdint>

#include "core/split.h"
#include "platform/environment.h"

namespace Orvane::Hosting {

namespace {

constexpr std::string_view kPrefix = "ASPNETCORE_";
constexpr std::string_view kLegacyEnvironment = "Hosting:Environment";
constexpr std::string_view kLegacyEnvironmentShort = "ASPNET_ENV";
constexpr std::string_view kLegacyServerUrls = "ASPNETCORE_SERVER.URLS";

// "__" stands for ":" in variable names, since some shells cannot write ":" in a name.
std::string WithColons(std::string_view name) {
  std::string result;
  result.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Pairs are taken from left to right, so "A___B" becomes "A:_B"; a single or final "_" is
    // kept.
    if (name[i] == '_' && i + 1 < name.size() && name[i + 1] == '_') {
      result += ':';
      ++i;
    } else {
      result += name[i];
    }
  }
  return result;
}

// The value of the variable with this name, matched as the system matches names. Should the
// snapshot hold the name twice, the later entry wins, as it does for the keys.
std::optional<std::string> FindVariable(const EnvironmentSnapshot& environment, std::string_view name) {
  std::optional<std::string> found;
  for (const auto& [variableName, value] : environment) {
    if (Platform::EnvironmentNamesEqual(variableName, name)) {
      found = value;
    }
  }
  return found;
}

bool HasText(const std::optional<std::string>& value) { return value.has_value() && !value->empty(); }

constexpr bool IsWhiteSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

HostSettings HostSettings::FromEnvironment(const EnvironmentSnapshot& environment) {
  HostSettings settings;
  for (const auto& [name, value] : environment) {
    const std::string converted = WithColons(name);
    // The prefix is tested after the conversion: "ASPNETCORE__X" has become "ASPNETCORE:X" by now
    // and does not match.
    if (Core::StartsWithIgnoreCase(converted, kPrefix)) {
      // Assigning through the case-insensitive map lets a later "ASPNETCORE_urls" replace an
      // earlier "ASPNETCORE_URLS", which Linux allows side by side.
      settings.Set(std::string_view(converted).substr(kPrefix.size()), value);
    }
  }

  // A variable that is present but empty counts as unset here, so the legacy names still get their
  // turn.
  if (!HasText(settings.Get(HostSettingKeys::Environment))) {
    auto legacy = FindVariable(environment, kLegacyEnvironment);
    // The short name is tried only when the first is absent; a first one that is present but empty
    // still wins.
    if (!legacy) {
      legacy = FindVariable(environment, kLegacyEnvironmentShort);
    }
    if (legacy) {
      settings.Set(HostSettingKeys::Environment, std::move(legacy));
    }
  }
  if (!HasText(settings.Get(HostSettingKeys::Urls))) {
    // This name carries the prefix too, so the loop above has already stored its value under
    // "server.urls"; here it also becomes "urls".
    if (auto legacy = FindVariable(environment, kLegacyServerUrls)) {
      settings.Set(HostSettingKeys::Urls, std::move(legacy));
    }
  }
  return settings;
}

std::optional<std::string> HostSettings::Get(std::string_view key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) {
    return std::nullopt;
  }
  return found->second;
}

void HostSettings::Set(std::string_view key, std::optional<std::string> value) {
  const auto found = values_.find(key);
  if (found != values_.end()) {
    // Only the value is replaced; the key keeps the spelling it was first stored with.
    found->second = std::move(value);
  } else {
    values_.emplace(std::string(key), std::move(value));
  }
}

bool ParseBoolean(const std::optional<std::string>& value) {
  return value.has_value() && (Core::EqualsIgnoreCase(*value, "true") || *value == "1");
}

int ParseSeconds(const std::optional<std::string>& value, int defaultSeconds) {
  constexpr std::int64_t kMax = 2147483647;
  if (!value || value->empty()) {
    return defaultSeconds;
  }
  std::int64_t seconds = 0;
  for (const char c : *value) {
    if (c < '0' || c > '9') {
      return defaultSeconds;
    }
    seconds = seconds * 10 + (c - '0');
    // Checking after each digit keeps the 64-bit sum far from overflow: it never exceeds
    // 2147483647 * 10 + 9.
    if (seconds > kMax) {
      return defaultSeconds;
    }
  }
  return static_cast<int>(seconds);
}

std::vector<std::string> ParseList(const std::optional<std::string>& value) {
  if (!value) {
    return {};
  }
  bool blank = true;
  for (const char c : *value) {
    if (!IsWhiteSpace(c)) {
      blank = false;
      break;
    }
  }
  // Without this test a value of two spaces would come back as one piece, since pieces are not
  // trimmed.
  if (blank) {
    return {};
  }
  return Core::SplitDroppingEmpty(*value, ';');
}

}  // namespace Orvane::Hosting
