// The HTTP date reader and writer. Whatever the text, a date read is a whole second within the
// years a date may name (a zone offset of up to 99 hours moves it by up to five days), it is
// written in the fixed 29-character form, and that form reads back to the same moment; blanks
// around a text change nothing. Every moment the clock holds, taken from the input's first
// eight bytes, is written in that form and reads back to its whole second wherever the reader
// takes its year.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "http/http_date.h"

namespace Orvane::Fuzz {
namespace {

using namespace std::chrono;

// The years the reader takes whole.
constexpr int kFirstYear = 1678;
constexpr int kLastYear = 2261;

int YearOf(system_clock::time_point time) {
  return static_cast<int>(year_month_day{floor<days>(floor<seconds>(time))}.year());
}

// "Sun, 06 Nov 1994 08:49:37 GMT": "A" an ASCII letter, "0" a digit, everything else itself.
bool HasFixedForm(std::string_view text) {
  constexpr std::string_view kForm = "Aaa, 00 Aaa 0000 00:00:00 GMT";
  if (text.size() != kForm.size()) {
    return false;
  }
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if ((kForm[i] == 'A' || kForm[i] == 'a') ? !letter : kForm[i] == '0' ? !digit : c != kForm[i]) {
      return false;
    }
  }
  return true;
}

void CheckWritten(system_clock::time_point time, system_clock::time_point now) {
  const std::string text = Http::FormatHttpDate(time);
  Check(HasFixedForm(text), "a written date has the fixed form");
  std::array<char, Http::kHttpDateLength> buffer;
  Check(Http::FormatHttpDate(time, buffer) == text, "both writers agree");
  const int yearValue = YearOf(time);
  if (yearValue >= kFirstYear && yearValue <= kLastYear) {
    const ExactText exact(text);
    Check(Http::ParseHttpDate(exact.View(), now) == floor<seconds>(time), "a written date reads back");
  }
}

void CheckRead(std::string_view input, system_clock::time_point now) {
  const ExactText text(input);
  const std::optional<system_clock::time_point> date = Http::ParseHttpDate(text.View(), now);
  const ExactText padded(Joined({" \t", input, "\t "}));
  Check(Http::ParseHttpDate(padded.View(), now) == date, "blanks around the date change nothing");
  if (!date) {
    return;
  }
  Check(floor<seconds>(*date) == *date, "a date read is a whole second");
  Check(*date >= sys_days{year{kFirstYear - 1} / December / 27} && *date < sys_days{year{kLastYear + 1} / January / 6},
        "a date read lies within the years a date may name");
  CheckWritten(*date, now);
}

}  // namespace
}  // namespace Orvane::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::chrono;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A present-day clock, and one anywhere in its range, which places two-digit years.
  const system_clock::time_point today = sys_days{year{2025} / June / 15} + hours{12};
  Orvane::Fuzz::FuzzInput input(data, size);
  const system_clock::time_point anywhere{system_clock::duration{input.Signed()}};
  Orvane::Fuzz::CheckRead(text, today);
  Orvane::Fuzz::CheckRead(text, anywhere);
  Orvane::Fuzz::CheckWritten(anywhere, today);
  return 0;
}
