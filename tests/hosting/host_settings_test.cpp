/*
 * Table-driven checks of how host settings are read from a set of environment variables, and how
 * setting texts become booleans, seconds and lists. The environment rows pass their variables in
 * as data, build a settings object with FromEnvironment and read one key back through Get. The
 * parser rows need no settings object: they hand an optional text straight to the function and
 * compare the result.
 */
#include "hosting/host_settings.h"

#include <gtest/gtest.h>

namespace Orvane::Hosting {
namespace {

// One lookup: the variables present, the key asked for and the value it should give. An expected
// nullopt means that the key is absent, which differs from a variable that is present but empty
// and expects "".
struct SettingCase {
  const char* name;
  // Order matters where two names differ only in case: ASPNETCORE_URLS "first" followed by
  // aspnetcore_urls "second" must read as "second".
  EnvironmentSnapshot environment;
  std::string_view key;
  std::optional<std::string> expected;
};

// Emptiness is treated in two ways here. An empty ASPNETCORE_ENVIRONMENT counts as unset and lets
// the older names answer, but among those the choice goes by presence: an empty
// Hosting:Environment still wins over ASPNET_ENV "Staging" and gives "".
TEST(HostSettingsTest, FromEnvironment) {
  // Double underscores are replaced from the left: ASPNETCORE_A___B loses its prefix, the first
  // two of the three underscores become a colon, and the key is "A:_B".
  const SettingCase cases[] = {
    {"no variables", {}, HostSettingKeys::Environment, std::nullopt},
    {"prefix and key in any case", {{"aspnetcore_environment", "Staging"}}, "ENVIRONMENT", "Staging"},
    {"value kept untrimmed", {{"ASPNETCORE_URLS", " http://a:1 "}}, "urls", " http://a:1 "},
    {"empty value kept", {{"ASPNETCORE_DETAILEDERRORS", ""}}, "detailedErrors", ""},
    {"other variables ignored", {{"PATH", "/bin"}, {"ASPNETCOREURLS", "x"}}, "urls", std::nullopt},
    {"double underscore after the prefix word", {{"ASPNETCORE__URLS", "http://a:1"}}, "urls", std::nullopt},
    {"double underscore becomes colon", {{"ASPNETCORE_A__B", "v"}}, "a:b", "v"},
    {"triple underscore", {{"ASPNETCORE_A___B", "v"}}, "A:_B", "v"},
    {"later key wins when only case differs",
     {{"ASPNETCORE_URLS", "first"}, {"aspnetcore_urls", "second"}},
     "urls",
     "second"},
    {"legacy Hosting:Environment", {{"Hosting:Environment", "Development"}}, "environment", "Development"},
    {"legacy ASPNET_ENV", {{"ASPNET_ENV", "Staging"}}, "environment", "Staging"},
    {"Hosting:Environment before ASPNET_ENV",
     {{"ASPNET_ENV", "Staging"}, {"Hosting:Environment", "Development"}},
     "environment",
     "Development"},
    {"empty Hosting:Environment still chosen",
     {{"Hosting:Environment", ""}, {"ASPNET_ENV", "Staging"}},
     "environment",
     ""},
    {"environment variable beats legacy",
     {{"ASPNETCORE_ENVIRONMENT", "Production"}, {"ASPNET_ENV", "Staging"}},
     "environment",
     "Production"},
    {"empty environment takes legacy",
     {{"ASPNETCORE_ENVIRONMENT", ""}, {"ASPNET_ENV", "Staging"}},
     "environment",
     "Staging"},
#if !defined(_WIN32)
    {"legacy names match case-sensitively", {{"aspnet_env", "Staging"}}, "environment", std::nullopt},
    {"legacy Hosting:Environment case-sensitive", {{"hosting:environment", "X"}}, "environment", std::nullopt},
    {"legacy server urls case-sensitive", {{"aspnetcore_server.urls", "http://a:1"}}, "urls", std::nullopt},
#endif
    {"legacy server urls", {{"ASPNETCORE_SERVER.URLS", "http://a:1"}}, "urls", "http://a:1"},
    {"legacy server urls also its own key", {{"ASPNETCORE_SERVER.URLS", "http://a:1"}}, "server.urls", "http://a:1"},
    {"urls beats legacy server urls",
     {{"ASPNETCORE_SERVER.URLS", "http://a:1"}, {"ASPNETCORE_URLS", "http://b:2"}},
     "urls",
     "http://b:2"},
    {"empty urls takes legacy server urls",
     {{"ASPNETCORE_URLS", ""}, {"ASPNETCORE_SERVER.URLS", "http://a:1"}},
     "urls",
     "http://a:1"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(HostSettings::FromEnvironment(row.environment).Get(row.key), row.expected);
  }
}

// Keys are held without regard to case, so Set("webroot") replaces the value that came from
// ASPNETCORE_WEBROOT instead of adding a second entry beside it.
TEST(HostSettingsTest, SetReplacesEnvironmentValueIgnoringCase) {
  auto settings = HostSettings::FromEnvironment({{"ASPNETCORE_WEBROOT", "other"}});
  settings.Set("webroot", "plix");
  EXPECT_EQ(settings.Get("WebRoot"), "plix");

  // Setting nullopt on a key that has no value is allowed and leaves it absent; a later Set in
  // another spelling still takes effect.
  settings.Set("ContentRoot", std::nullopt);
  EXPECT_EQ(settings.Get("contentroot"), std::nullopt);
  settings.Set("contentRoot", "/srv");
  EXPECT_EQ(settings.Get("CONTENTROOT"), "/srv");
}

// The accepted texts are "true" in any case and exactly "1". Nothing is trimmed, so " true" is
// false, and so is an absent value.
TEST(HostSettingsTest, ParseBoolean) {
  const struct {
    std::optional<std::string> value;
    bool expected;
  } cases[] = {
      {"true", true}, {"TRUE", true},   {"True", true},   {"1", true},    {std::nullopt, false},
      {"", false},    {" true", false}, {"true ", false}, {"yes", false}, {"on", false},
      {"0", false},   {"01", false},    {"false", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.value.value_or("(no value)"));
    EXPECT_EQ(ParseBoolean(row.value), row.expected);
  }
}

// The second argument, 5, is the fallback. A text counts if it consists of digits and fits an int:
// 2147483647 is read, 2147483648 falls back. A bad character refuses the whole text, so "10.5"
// gives 5 and not 10, while a plain "0" is a real value and gives 0.
TEST(HostSettingsTest, ParseSeconds) {
  const struct {
    std::optional<std::string> value;
    int expected;
  } cases[] = {
      {"10", 10},   {"0", 0},          {"2147483647", 2147483647},
      {"007", 7},   {std::nullopt, 5}, {"", 5},
      {"+10", 5},   {"-1", 5},         {" 10", 5},
      {"10 ", 5},   {"10.5", 5},       {"1e3", 5},
      {"1,000", 5}, {"2147483648", 5}, {"99999999999999999999", 5},
      {"0x10", 5},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.value.value_or("(no value)"));
    EXPECT_EQ(ParseSeconds(row.value, 5), row.expected);
  }
}

// Pieces are split at semicolons, empty ones are dropped and the rest keep their spaces. A text of
// nothing but white space is an empty list, yet " ; " holds a separator and so gives two pieces of
// one space.
TEST(HostSettingsTest, ParseList) {
  using List = std::vector<std::string>;
  const struct {
    std::optional<std::string> value;
    List expected;
  } cases[] = {
      {std::nullopt, {}},
      {"", {}},
      {" \t ", {}},
      {";;", {}},
      {"A", {"A"}},
      {"A;B", {"A", "B"}},
      {"A;;B;", {"A", "B"}},
      {";A", {"A"}},
      {" A ; B", {" A ", " B"}},
      {" ; ", {" ", " "}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.value.value_or("(no value)"));
    EXPECT_EQ(ParseList(row.value), row.expected);
  }
}

}  // namespace
}  // namespace Orvane::Hosting
