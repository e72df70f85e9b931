/*
 * Converts between time points and the text of HTTP dates. Writing splits the time into a day and
 * a time of day and fills a fixed buffer that is appended in one go. Reading tries three parsers
 * in turn; each walks the text with its own Reader and hands the numbers to Compose, which checks
 * them and builds the time point. The name tables serve both directions, so their order is part of
 * the logic. A mismatch or an impossible date comes back as an empty optional.
 */
#include "http/http_date.h"

#include <array>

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

  // A failed match leaves `at` where it was, so another reading can be tried from the same place.
  // `at` grows only over characters that matched and so stays within the text, which substr needs
  // in order not to throw.
  bool Literal(std::string_view expected) {
    if (text.substr(at, expected.size()) != expected) {
      return false;
    }
    at += expected.size();
    return true;
  }
  // Takes exactly `count` digits and leaves any further digit for the next reader to reject.
  // Unlike Literal and Name, a failure can leave `at` partly advanced, so the parse has to be
  // given up then.
  bool Digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
      if (at >= text.size() || text[at] < '0' || text[at] > '9') {
        return false;
      }
      value = value * 10 + (text[at] - '0');
    }
    return true;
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
  bool Time(int& hour, int& minute, int& second) {
    return Digits(2, hour) && Literal(":") && Digits(2, minute) && Literal(":") && Digits(2, second);
  }
  bool End() const { return at == text.size(); }
};

// Checks ranges before any conversion: date.ok() refuses day 0 or 30 February, and a seconds value
// of 60 is refused too. The numbers come from Digits and so cannot be negative, which is why upper
// bounds are enough for the time.
std::optional<system_clock::time_point> Compose(int weekday, int yearValue, int monthIndex, int dayValue, int hour,
                                                int minute, int second) {
  const year_month_day date{year{yearValue}, month{static_cast<unsigned>(monthIndex + 1)},
                            day{static_cast<unsigned>(dayValue)}};
  // Only years that a time point can hold whole (nanosecond ticks reach 1677 to 2262).
  if (yearValue < kFirstYear || yearValue > kLastYear || !date.ok() || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  const sys_days days{date};
  // The weekday is worked out from the date and compared with the one read: 6 November 1994 is a
  // Sunday, index 0, so "Mon" with that date is refused.
  if (static_cast<int>(std::chrono::weekday{days}.c_encoding()) != weekday) {
    return std::nullopt;
  }
  return system_clock::time_point{days + hours{hour} + minutes{minute} + seconds{second}};
}

// IMF-fixdate = day-name "," SP date1 SP time-of-day SP GMT; date1 = day SP month SP year.
std::optional<system_clock::time_point> ParseImfFixdate(std::string_view text) {
  Reader r{text};
  int weekday = 0, dayValue = 0, monthIndex = 0, yearValue = 0, h = 0, m = 0, s = 0;
  if (r.Name(kDays, weekday) && r.Literal(", ") && r.Digits(2, dayValue) && r.Literal(" ") &&
      r.Name(kMonths, monthIndex) && r.Literal(" ") && r.Digits(4, yearValue) && r.Literal(" ") && r.Time(h, m, s) &&
      r.Literal(" GMT") && r.End()) {
    return Compose(weekday, yearValue, monthIndex, dayValue, h, m, s);
  }
  return std::nullopt;
}

// rfc850-date = day-name-l "," SP date2 SP time-of-day SP GMT; date2 = day "-" month "-" 2DIGIT.
std::optional<system_clock::time_point> ParseRfc850(std::string_view text, system_clock::time_point now) {
  Reader r{text};
  int weekday = 0, dayValue = 0, monthIndex = 0, shortYear = 0, h = 0, m = 0, s = 0;
  if (!(r.Name(kLongDays, weekday) && r.Literal(", ") && r.Digits(2, dayValue) && r.Literal("-") &&
        r.Name(kMonths, monthIndex) && r.Literal("-") && r.Digits(2, shortYear) && r.Literal(" ") &&
        r.Time(h, m, s) && r.Literal(" GMT") && r.End())) {
    return std::nullopt;
  }
  // RFC 7231, 7.1.1.1: more than 50 years in the future means the most recent past year with
  // the same last two digits.
  const int currentYear = static_cast<int>(year_month_day{floor<days>(now)}.year());
  // Starts in the current century and moves by one century if needed, giving a year from 49 before
  // to 50 after the current one. In 2018, "68" stays 2068, while "94" gives 2094, beyond 2068, and
  // becomes 1994. In 2080, "10" gives 2010, not after 2030, and becomes 2110.
  int yearValue = currentYear - currentYear % 100 + shortYear;
  if (yearValue > currentYear + 50) {
    yearValue -= 100;
  } else if (yearValue <= currentYear - 50) {
    yearValue += 100;
  }
  return Compose(weekday, yearValue, monthIndex, dayValue, h, m, s);
}

// asctime-date = day-name SP month SP ( 2DIGIT / ( SP DIGIT ) ) SP time-of-day SP year.
std::optional<system_clock::time_point> ParseAsctime(std::string_view text) {
  Reader r{text};
  int weekday = 0, dayValue = 0, monthIndex = 0, yearValue = 0, h = 0, m = 0, s = 0;
  if (!(r.Name(kDays, weekday) && r.Literal(" ") && r.Name(kMonths, monthIndex) && r.Literal(" "))) {
    return std::nullopt;
  }
  // The separating space is already consumed, so a second space means a padded one-digit day, as
  // in "Nov  6". Otherwise Literal has not moved and two digits are read.
  const bool dayOk = r.Literal(" ") ? r.Digits(1, dayValue) : r.Digits(2, dayValue);
  if (dayOk && r.Literal(" ") && r.Time(h, m, s) && r.Literal(" ") && r.Digits(4, yearValue) && r.End()) {
    return Compose(weekday, yearValue, monthIndex, dayValue, h, m, s);
  }
  return std::nullopt;
}

}  // namespace

void AppendHttpDate(std::string& out, system_clock::time_point time) {
  // floor rounds towards the past, so a time before 1970 falls on the right day and leaves a time
  // of day that is not negative; a plain cast would round towards 1970.
  const auto days = floor<std::chrono::days>(time);
  const year_month_day date{days};
  const hh_mm_ss clock{floor<seconds>(time - days)};
  // The pieces below add up to 29 characters: 5 for the day name and comma, 12 for the date with
  // its spaces, 8 for the time and 4 for " GMT". Nothing checks the bound while writing, so a
  // change of format must change kHttpDateLength too. There is no terminating NUL.
  char buffer[kHttpDateLength];
  char* p = buffer;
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
  out.append(buffer, kHttpDateLength);
}

std::string FormatHttpDate(system_clock::time_point time) {
  std::string text;
  text.reserve(kHttpDateLength);
  AppendHttpDate(text, time);
  return text;
}

// The forms part right after the day name (a comma after the short name, the long name, or a
// space), so no text fits two of them and the order does not affect the result. `now` matters just
// for the two-digit year.
std::optional<system_clock::time_point> ParseHttpDate(std::string_view text, system_clock::time_point now) {
  if (auto t = ParseImfFixdate(text)) {
    return t;
  }
  if (auto t = ParseRfc850(text, now)) {
    return t;
  }
  return ParseAsctime(text);
}

}  // namespace Orvane::Http
