#include "http/http_date.h"

#include <array>
#include <span>

namespace Orvane::Http {

namespace {

using namespace std::chrono;

// Sunday comes first because the index must equal weekday::c_encoding(), where Sunday is 0; both
// writing and the check in Compose rely on it.
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Same order as kDays, so an index from either table means the same weekday to Compose.
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
// The index is the month number less one: Compose adds the 1 and AppendHttpDate takes it off.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr int kFirstYear = 1678;
constexpr int kLastYear = 2261;

// Fills the field from its last digit backwards, padding with zeros: 7 with width 2 gives "07".
// Digits beyond the width are dropped, and the value must not be negative. The caller's pointer
// moves past the field.
void AppendDigits(char*& p, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  p += width;
}

void AppendText(char*& p, std::string_view text) {
  for (const char c : text) {
    *p++ = c;
  }
}

// A cursor over the text; every reader returns false once the text does not match.
struct Reader {
  std::string_view text;
  std::size_t at = 0;

  static bool IsWhite(char c) { return c == ' ' || c == '\t'; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  bool AtEnd() const { return at == text.size(); }
  bool Literal(std::string_view expected) {
    if (text.substr(at, expected.size()) != expected) {
      return false;
    }
    at += expected.size();
    return true;
  }
  // One or more blanks; false when there is none.
  bool White() {
    const std::size_t start = at;
    OptionalWhite();
    return at != start;
  }
  void OptionalWhite() {
    while (at < text.size() && IsWhite(text[at])) {
      ++at;
    }
  }
  // A run of digits that is `fewest` to `most` long; a longer run does not match. The count
  // read goes to `count` when asked for.
  bool Digits(int fewest, int most, int& value, int* count = nullptr) {
    value = 0;
    int n = 0;
    while (at < text.size() && IsDigit(text[at])) {
      if (++n > most) {
        return false;
      }
      value = value * 10 + (text[at++] - '0');
    }
    if (count != nullptr) {
      *count = n;
    }
    return n >= fewest;
  }
  // A name from the table, case-sensitive as RFC 7231 writes them; its index.
  template <std::size_t N>
  bool Name(const std::array<std::string_view, N>& names, int& index) {
    for (std::size_t i = 0; i < N; ++i) {
      if (text.substr(at, names[i].size()) == names[i]) {
        at += names[i].size();
        index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
  // hour ":" minute ":" second, each one or two digits.
  bool Time(int& hour, int& minute, int& second) {
    return Digits(1, 2, hour) && Literal(":") && Digits(1, 2, minute) && Literal(":") && Digits(1, 2, second);
  }
  // Two or four digits; a two-digit year is placed by FullYear.
  bool Year(int& value, bool& twoDigits) {
    int count = 0;
    if (!Digits(2, 4, value, &count) || count == 3) {
      return false;
    }
    twoDigits = count == 2;
    return true;
  }
  // The optional blanks that end the text.
  bool End() {
    OptionalWhite();
    return AtEnd();
  }
};

// RFC 7231, 7.1.1.1: a two-digit year more than 50 years in the future is the most recent past
// year with the same last two digits.
int FullYear(int shortYear, system_clock::time_point now) {
  const int currentYear = static_cast<int>(year_month_day{floor<days>(now)}.year());
  int yearValue = currentYear - currentYear % 100 + shortYear;
  if (yearValue > currentYear + 50) {
    yearValue -= 100;
  } else if (yearValue <= currentYear - 50) {
    yearValue += 100;
  }
  return yearValue;
}

// The day name is read but not checked against the date: every form decides by its shape.
// `offset` is the zone's difference from UTC (local time = UTC + offset).
std::optional<system_clock::time_point> Compose(int yearValue, int monthIndex, int dayValue, int hour, int minute,
                                                int second, minutes offset = minutes{0}) {
  const year_month_day date{year{yearValue}, month{static_cast<unsigned>(monthIndex + 1)},
                            day{static_cast<unsigned>(dayValue)}};
  // Only years that a time point can hold whole (nanosecond ticks reach 1677 to 2262).
  if (yearValue < kFirstYear || yearValue > kLastYear || !date.ok() || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  return system_clock::time_point{sys_days{date} + hours{hour} + minutes{minute} + seconds{second} - offset};
}

// IMF-fixdate (RFC 7231) and RFC 5322 dates:
//   [day-name "," ] day SP month SP year SP time-of-day [ SP zone ]
// with a one- or two-digit day, a two- or four-digit year, and the zone "GMT" or a numeric
// offset ("+" / "-" 4DIGIT); no zone means GMT.
std::optional<system_clock::time_point> ParseDayMonthYear(std::string_view text, system_clock::time_point now) {
  Reader r{text};
  int weekday = 0, dayValue = 0, monthIndex = 0, yearValue = 0, h = 0, m = 0, s = 0;
  bool twoDigitYear = false;
  r.OptionalWhite();
  const std::size_t start = r.at;
  if (r.Name(kDays, weekday) && r.Literal(",")) {
    r.OptionalWhite();
  } else {
    r.at = start;
  }
  if (!(r.Digits(1, 2, dayValue) && r.White() && r.Name(kMonths, monthIndex) && r.White() &&
        r.Year(yearValue, twoDigitYear) && r.White() && r.Time(h, m, s))) {
    return std::nullopt;
  }
  minutes offset{0};
  const bool spaced = r.White();
  if (!r.AtEnd()) {
    if (!spaced) {
      return std::nullopt;
    }
    if (text[r.at] == '+' || text[r.at] == '-') {
      const int sign = text[r.at++] == '-' ? -1 : 1;
      int hhmm = 0;
      if (!r.Digits(4, 4, hhmm) || hhmm % 100 > 59) {
        return std::nullopt;
      }
      offset = minutes{sign * (hhmm / 100 * 60 + hhmm % 100)};
    } else if (!r.Literal("GMT")) {
      return std::nullopt;
    }
    if (!r.End()) {
      return std::nullopt;
    }
  }
  if (twoDigitYear) {
    yearValue = FullYear(yearValue, now);
  }
  return Compose(yearValue, monthIndex, dayValue, h, m, s, offset);
}

// rfc850-date = day-name-l "," SP day "-" month "-" 2DIGIT SP time-of-day SP GMT, and the
// same with the short day name and a four-digit year.
std::optional<system_clock::time_point> ParseDashed(std::string_view text, system_clock::time_point now) {
  Reader r{text};
  int weekday = 0, dayValue = 0, monthIndex = 0, yearValue = 0, h = 0, m = 0, s = 0;
  r.OptionalWhite();
  const std::size_t start = r.at;
  int yearDigits = 2;
  if (!(r.Name(kLongDays, weekday) && r.Literal(","))) {
    r.at = start;
    if (!(r.Name(kDays, weekday) && r.Literal(","))) {
      return std::nullopt;
    }
    yearDigits = 4;
  }
  r.OptionalWhite();
  if (!(r.Digits(1, 2, dayValue) && r.Literal("-") && r.Name(kMonths, monthIndex) && r.Literal("-") &&
        r.Digits(yearDigits, yearDigits, yearValue) && r.White() && r.Time(h, m, s) && r.White() && r.Literal("GMT") &&
        r.End())) {
    return std::nullopt;
  }
  if (yearDigits == 2) {
    yearValue = FullYear(yearValue, now);
  }
  return Compose(yearValue, monthIndex, dayValue, h, m, s);
}

// asctime-date = day-name SP month SP day SP time-of-day SP year, the day one or two digits
// (RFC 7231 pads it with a blank).
std::optional<system_clock::time_point> ParseAsctime(std::string_view text) {
  Reader r{text};
  int weekday = 0, dayValue = 0, monthIndex = 0, yearValue = 0, h = 0, m = 0, s = 0;
  r.OptionalWhite();
  if (r.Name(kDays, weekday) && r.White() && r.Name(kMonths, monthIndex) && r.White() && r.Digits(1, 2, dayValue) &&
      r.White() && r.Time(h, m, s) && r.White() && r.Digits(4, 4, yearValue) && r.End()) {
    return Compose(yearValue, monthIndex, dayValue, h, m, s);
  }
  return std::nullopt;
}

}  // namespace

std::string_view FormatHttpDate(system_clock::time_point time, std::span<char, kHttpDateLength> buffer) noexcept {
  // Whole seconds first: the day that holds the clock's earliest moment begins before it, so
  // that day's start is not a time point of the clock's own resolution.
  const auto whole = floor<seconds>(time);
  const auto days = floor<std::chrono::days>(whole);
  const year_month_day date{days};
  const hh_mm_ss clock{whole - days};
  char* p = buffer.data();
  AppendText(p, kDays[weekday{days}.c_encoding()]);
  AppendText(p, ", ");
  AppendDigits(p, static_cast<int>(static_cast<unsigned>(date.day())), 2);
  *p++ = ' ';
  AppendText(p, kMonths[static_cast<unsigned>(date.month()) - 1]);
  *p++ = ' ';
  AppendDigits(p, static_cast<int>(date.year()), 4);
  *p++ = ' ';
  AppendDigits(p, static_cast<int>(clock.hours().count()), 2);
  *p++ = ':';
  AppendDigits(p, static_cast<int>(clock.minutes().count()), 2);
  *p++ = ':';
  AppendDigits(p, static_cast<int>(clock.seconds().count()), 2);
  AppendText(p, " GMT");
  return {buffer.data(), kHttpDateLength};
}

void AppendHttpDate(std::string& out, system_clock::time_point time) {
  char buffer[kHttpDateLength];
  out.append(FormatHttpDate(time, buffer));
}

std::string FormatHttpDate(system_clock::time_point time) {
  std::string text;
  text.reserve(kHttpDateLength);
  AppendHttpDate(text, time);
  return text;
}

std::optional<system_clock::time_point> ParseHttpDate(std::string_view text, system_clock::time_point now) noexcept {
  if (auto t = ParseDayMonthYear(text, now)) {
    return t;
  }
  if (auto t = ParseDashed(text, now)) {
    return t;
  }
  return ParseAsctime(text);
}

}  // namespace Orvane::Http
