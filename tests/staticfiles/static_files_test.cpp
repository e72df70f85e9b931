#include "staticfiles/static_files.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "fileproviders/physical_file_provider.h"
#include "http/header_names.h"
#include "staticfiles/body_pull.h"
#include "testing/request_headers.h"
#include "testing/pattern_text.h"
#include "testing/temp_folder.h"

namespace Orvane::StaticFiles {
namespace {

namespace fs = std::filesystem;
namespace Names = Http::HeaderNames;
using namespace std::chrono;
using Lines = Testing::HeaderLines;

// The site's files, all last written at 2018-12-21 00:00:00.5 UTC: their tags are the time
// 0x1d498c01db30000 (in 100-ns ticks since 1601) XOR their lengths.
constexpr std::string_view kLastModified = "Fri, 21 Dec 2018 00:00:00 GMT";
constexpr std::string_view kSecondBefore = "Thu, 20 Dec 2018 23:59:59 GMT";
constexpr std::string_view kSecondAfter = "Fri, 21 Dec 2018 00:00:01 GMT";
constexpr std::string_view kFuture = "Sat, 01 Jan 2201 00:00:00 GMT";
constexpr std::string_view kTag1234 = "\"1d498c01db304d2\"";  // t.txt, 1,234 bytes
constexpr std::string_view kTag1000 = "\"1d498c01db303e8\"";  // k.txt, 1,000 bytes
constexpr std::string_view kTag0 = "\"1d498c01db30000\"";     // empty.txt

// The response's header fields, one "name: value" line each, in the order they were set,
// then the typed length that the server writes after them.
std::string HeadOf(const Http::HttpResponse& response) {
  std::string head;
  for (const auto& field : response.Headers) {
    head += field.Name + ": " + field.Value + "\n";
  }
  if (response.ContentLength) {
    head += std::string(Names::ContentLength) + ": " + std::to_string(*response.ContentLength) + "\n";
  }
  return head;
}

std::string Field(std::string_view name, std::string_view value) {
  return std::string(name) + ": " + std::string(value) + "\n";
}

// The type and validators that 200, 206 and 304 carry.
std::string FileFields(std::string_view type, std::string_view tag) {
  return Field(Names::ContentType, type) + Field(Names::LastModified, kLastModified) + Field(Names::ETag, tag) +
         Field(Names::AcceptRanges, "bytes");
}

std::string Whole(std::string_view type, std::string_view tag, std::string_view length) {
  return FileFields(type, tag) + Field(Names::ContentLength, length);
}

std::string Part(std::string_view range, std::string_view length) {
  return Field(Names::ContentRange, range) + FileFields("text/plain", kTag1000) + Field(Names::ContentLength, length);
}

// A file view that runs a step right after each lookup, as if another process acted between
// the lookup and the opening.
class ActingView final : public FileProviders::IFileProvider {
 public:
  ActingView(std::shared_ptr<const FileProviders::IFileProvider> view, std::function<void()> afterLookup)
      : view_(std::move(view)), afterLookup_(std::move(afterLookup)) {}
  std::unique_ptr<FileProviders::IFileInfo> GetFileInfo(std::string_view subpath) const override {
    auto info = view_->GetFileInfo(subpath);
    afterLookup_();
    return info;
  }
  std::unique_ptr<FileProviders::IDirectoryContents> GetDirectoryContents(std::string_view subpath) const override {
    return view_->GetDirectoryContents(subpath);
  }

 private:
  std::shared_ptr<const FileProviders::IFileProvider> view_;
  std::function<void()> afterLookup_;
};

// A file view whose files report a length of their own instead of theirs: the largest
// lengths a file system may report, without a disk that large.
class LengthView final : public FileProviders::IFileProvider {
 public:
  LengthView(std::shared_ptr<const FileProviders::IFileProvider> view, std::int64_t length)
      : view_(std::move(view)), length_(length) {}
  std::unique_ptr<FileProviders::IFileInfo> GetFileInfo(std::string_view subpath) const override {
    return std::make_unique<Entry>(view_->GetFileInfo(subpath), length_);
  }
  std::unique_ptr<FileProviders::IDirectoryContents> GetDirectoryContents(std::string_view subpath) const override {
    return view_->GetDirectoryContents(subpath);
  }

 private:
  class Entry final : public FileProviders::IFileInfo {
   public:
    Entry(std::unique_ptr<FileProviders::IFileInfo> entry, std::int64_t length)
        : entry_(std::move(entry)), length_(length) {}
    bool Exists() const noexcept override { return entry_->Exists(); }
    std::int64_t Length() const noexcept override { return length_; }
    const std::string& PhysicalPath() const noexcept override { return entry_->PhysicalPath(); }
    const std::string& Name() const noexcept override { return entry_->Name(); }
    Platform::FileTimeUtc LastModified() const noexcept override { return entry_->LastModified(); }
    bool IsDirectory() const noexcept override { return entry_->IsDirectory(); }
    Platform::ReadStream CreateReadStream() const override { return entry_->CreateReadStream(); }

   private:
    std::unique_ptr<FileProviders::IFileInfo> entry_;
    std::int64_t length_;
  };

  std::shared_ptr<const FileProviders::IFileProvider> view_;
  std::int64_t length_;
};

struct Answer {
  bool HandedOn = false;
  int Status = 0;
  std::string Head;
  bool HasBody = false;
  Testing::PulledBody Body;
};

class StaticFilesStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.MakeFolder("plix/folder.txt");
    Write("t.txt", Testing::PatternText(1234));
    Write("k.txt", Testing::PatternText(1000));
    Write("empty.txt", "");
    for (const char* name : {"index.html", "notes.csv", "app.mjs", "site.webmanifest", "README", "a.b/c.txt",
                             "docs.old/readme", "docs/x.txt"}) {
      Write(name, "x");
    }
    view_ = std::make_shared<FileProviders::PhysicalFileProvider>(temp_.Path("plix"));
  }

  void Write(const std::string& name, const std::string& content) {
    const std::string path = temp_.WriteFile("plix/" + name, content);
    fs::last_write_time(path, file_clock::from_sys(sys_days{2018y / 12 / 21} + milliseconds{500}));
  }

  // `target`: the path, and the query from its "?" on.
  Answer Send(std::string_view method, std::string_view target, const Lines& headers = {},
              std::shared_ptr<const FileProviders::IFileProvider> view = nullptr) {
    Answer answer;
    const StaticFilesStage stage([&answer](Http::HttpContext&) { answer.HandedOn = true; },
                                 view ? std::move(view) : view_);
    Http::HttpContext context;
    context.Request.Method = method;
    const std::size_t query = std::min(target.find('?'), target.size());
    context.Request.Path = target.substr(0, query);
    context.Request.QueryString = target.substr(query);
    context.Request.Headers = Testing::HeadersOf(headers);
    stage.Invoke(context);
    answer.Status = context.Response.StatusCode;
    answer.Head = HeadOf(context.Response);
    answer.HasBody = context.Response.Body() != nullptr;
    if (answer.HasBody) {
      answer.Body = Testing::Pull(*context.Response.Body());
    }
    return answer;
  }

  Testing::TempFolder temp_;
  std::shared_ptr<const FileProviders::IFileProvider> view_;
};

TEST_F(StaticFilesStageTest, AnswersByTheRulesOfEachOutcome) {
  const std::string t = Testing::PatternText(1234);
  const std::string k = Testing::PatternText(1000);
  struct Row {
    const char* Name;
    const char* Method;
    const char* Path;
    Lines Headers;
    int Status;  // 0: handed on
    std::string Head;
    std::string Body;
  };
  const std::string whole = Whole("text/plain", kTag1234, "1234");
  const std::string wholeK = Whole("text/plain", kTag1000, "1000");
  const std::string notModified = FileFields("text/plain", kTag1234);
  const Row rows[] = {
      {"GET", "GET", "/t.txt", {}, 200, whole, t},
      {"HEAD", "HEAD", "/t.txt", {}, 200, whole, ""},
      {"HEAD in lower case", "head", "/t.txt", {}, 200, whole, ""},
      {"HEAD ignores a range", "HEAD", "/t.txt", {{"Range", "bytes=0-9"}}, 200, whole, ""},
      {"GET in lower case", "get", "/t.txt", {}, 200, whole, t},
      {"POST to an existing file", "POST", "/t.txt", {}, 0, "", ""},
      {"DELETE", "DELETE", "/t.txt", {}, 0, "", ""},
      {"the query plays no part", "GET", "/t.txt?x=1.html", {}, 200, whole, t},
      {"html has no charset", "GET", "/index.html", {}, 200, Whole("text/html", "\"1d498c01db30001\"", "1"), "x"},
      {"csv", "GET", "/notes.csv", {}, 200, Whole("application/octet-stream", "\"1d498c01db30001\"", "1"), "x"},
      {"extension after a dotted folder",
       "GET",
       "/a.b/c.txt",
       {},
       200,
       Whole("text/plain", "\"1d498c01db30001\"", "1"),
       "x"},
      {"unknown extension .mjs", "GET", "/app.mjs", {}, 0, "", ""},
      {"unknown extension .webmanifest", "GET", "/site.webmanifest", {}, 0, "", ""},
      {"no extension", "GET", "/README", {}, 0, "", ""},
      {"extension across a folder", "GET", "/docs.old/readme", {}, 0, "", ""},
      {"folder path", "GET", "/docs/", {}, 0, "", ""},
      {"no such file", "GET", "/missing.txt", {}, 0, "", ""},
      {"a folder named like a file", "GET", "/folder.txt", {}, 0, "", ""},
      {"empty file", "GET", "/empty.txt", {}, 200, Whole("text/plain", kTag0, "0"), ""},

      {"INM the tag", "GET", "/t.txt", {{"If-None-Match", kTag1234}}, 304, notModified, ""},
      {"INM *", "GET", "/t.txt", {{"If-None-Match", "*"}}, 304, notModified, ""},
      {"INM on HEAD", "HEAD", "/t.txt", {{"If-None-Match", kTag1234}}, 304, notModified, ""},
      {"INM the tag marked weak", "GET", "/t.txt", {{"If-None-Match", "W/\"1d498c01db304d2\""}}, 200, whole, t},
      {"INM an unquoted word", "GET", "/t.txt", {{"If-None-Match", "1d498c01db304d2"}}, 200, whole, t},
      {"IM another tag", "GET", "/t.txt", {{"If-Match", "\"abc\""}}, 412, "", ""},
      {"IM *", "GET", "/t.txt", {{"If-Match", "*"}}, 200, whole, t},
      {"IM the tag", "GET", "/t.txt", {{"If-Match", kTag1234}}, 200, whole, t},
      {"IMS at Last-Modified", "GET", "/t.txt", {{"If-Modified-Since", kLastModified}}, 304, notModified, ""},
      {"IMS a second before", "GET", "/t.txt", {{"If-Modified-Since", kSecondBefore}}, 200, whole, t},
      {"IMS in the future", "GET", "/t.txt", {{"If-Modified-Since", kFuture}}, 200, whole, t},
      {"INM the tag, IMS a second before: the larger state wins",
       "GET",
       "/t.txt",
       {{"If-None-Match", kTag1234}, {"If-Modified-Since", kSecondBefore}},
       200,
       whole,
       t},
      {"IUS a second before", "GET", "/t.txt", {{"If-Unmodified-Since", kSecondBefore}}, 412, "", ""},
      {"IM the tag, IUS a second before",
       "GET",
       "/t.txt",
       {{"If-Match", kTag1234}, {"If-Unmodified-Since", kSecondBefore}},
       412,
       "",
       ""},
      {"IUS at Last-Modified", "GET", "/t.txt", {{"If-Unmodified-Since", kLastModified}}, 200, whole, t},

      {"range 0-99", "GET", "/k.txt", {{"Range", "bytes=0-99"}}, 206, Part("bytes 0-99/1000", "100"), k.substr(0, 100)},
      {"suffix 100", "GET", "/k.txt", {{"Range", "bytes=-100"}}, 206, Part("bytes 900-999/1000", "100"), k.substr(900)},
      {"from 900", "GET", "/k.txt", {{"Range", "bytes=900-"}}, 206, Part("bytes 900-999/1000", "100"), k.substr(900)},
      {"900 to beyond the end",
       "GET",
       "/k.txt",
       {{"Range", "bytes=900-5000"}},
       206,
       Part("bytes 900-999/1000", "100"),
       k.substr(900)},
      {"the last byte",
       "GET",
       "/k.txt",
       {{"Range", "bytes=999-999"}},
       206,
       Part("bytes 999-999/1000", "1"),
       k.substr(999)},
      {"a suffix longer than the file",
       "GET",
       "/k.txt",
       {{"Range", "bytes=-5000"}},
       206,
       Part("bytes 0-999/1000", "1000"),
       k},
      {"from the length",
       "GET",
       "/k.txt",
       {{"Range", "bytes=1000-"}},
       416,
       Field(Names::ContentRange, "bytes */1000"),
       ""},
      {"suffix 0", "GET", "/k.txt", {{"Range", "bytes=-0"}}, 416, Field(Names::ContentRange, "bytes */1000"), ""},
      {"two ranges", "GET", "/k.txt", {{"Range", "bytes=0-9,20-29"}}, 200, wholeK, k},
      {"first after last", "GET", "/k.txt", {{"Range", "bytes=5-2"}}, 200, wholeK, k},
      {"another unit", "GET", "/k.txt", {{"Range", "items=0-9"}}, 206, Part("bytes 0-9/1000", "10"), k.substr(0, 10)},
      {"two Range lines", "GET", "/k.txt", {{"Range", "bytes=0-9"}, {"Range", "bytes=0-9"}}, 200, wholeK, k},
      {"an empty file's range",
       "GET",
       "/empty.txt",
       {{"Range", "bytes=0-"}},
       416,
       Field(Names::ContentRange, "bytes */0"),
       ""},
      {"an empty file's suffix",
       "GET",
       "/empty.txt",
       {{"Range", "bytes=-5"}},
       416,
       Field(Names::ContentRange, "bytes */0"),
       ""},
      {"INM the tag before a range",
       "GET",
       "/k.txt",
       {{"Range", "bytes=0-9"}, {"If-None-Match", kTag1000}},
       304,
       FileFields("text/plain", kTag1000),
       ""},
      {"IM another tag before a range",
       "GET",
       "/k.txt",
       {{"Range", "bytes=0-9"}, {"If-Match", "\"abc\""}},
       412,
       "",
       ""},

      {"If-Range the tag",
       "GET",
       "/k.txt",
       {{"Range", "bytes=0-9"}, {"If-Range", kTag1000}},
       206,
       Part("bytes 0-9/1000", "10"),
       k.substr(0, 10)},
      {"If-Range another tag", "GET", "/k.txt", {{"Range", "bytes=0-9"}, {"If-Range", "\"abc\""}}, 200, wholeK, k},
      {"If-Range the tag marked weak",
       "GET",
       "/k.txt",
       {{"Range", "bytes=0-9"}, {"If-Range", "W/\"1d498c01db303e8\""}},
       200,
       wholeK,
       k},
      {"If-Range at Last-Modified",
       "GET",
       "/k.txt",
       {{"Range", "bytes=0-9"}, {"If-Range", kLastModified}},
       206,
       Part("bytes 0-9/1000", "10"),
       k.substr(0, 10)},
      {"If-Range a second after",
       "GET",
       "/k.txt",
       {{"Range", "bytes=0-9"}, {"If-Range", kSecondAfter}},
       206,
       Part("bytes 0-9/1000", "10"),
       k.substr(0, 10)},
      {"If-Range a second before",
       "GET",
       "/k.txt",
       {{"Range", "bytes=0-9"}, {"If-Range", kSecondBefore}},
       200,
       wholeK,
       k},
      {"If-Range before an unsatisfiable range",
       "GET",
       "/k.txt",
       {{"Range", "bytes=1000-"}, {"If-Range", kSecondBefore}},
       200,
       wholeK,
       k},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const Answer answer = Send(row.Method, row.Path, row.Headers);
    EXPECT_EQ(answer.HandedOn, row.Status == 0);
    if (row.Status == 0) {
      EXPECT_EQ(answer.Status, 200) << "untouched";
      EXPECT_EQ(answer.Head, "");
      EXPECT_FALSE(answer.HasBody);
      continue;
    }
    EXPECT_EQ(answer.Status, row.Status);
    EXPECT_EQ(answer.Head, row.Head);
    EXPECT_FALSE(answer.Body.Error);
    EXPECT_EQ(answer.Body.Bytes, row.Body);
    EXPECT_EQ(answer.HasBody, !row.Body.empty());
  }
}

TEST_F(StaticFilesStageTest, ANameInAnotherCaseAsTheFileSystemHasIt) {
  // The type follows the path as asked; whether the file is found is the file system's matter.
  const Answer answer = Send("GET", "/INDEX.HTML");
  if (Testing::kWindows) {
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Head, Whole("text/html", "\"1d498c01db30001\"", "1"));
  } else {
    EXPECT_TRUE(answer.HandedOn);
  }
}

// Each read asks for at most 64 KiB of a whole file and 4 KiB of a range, however much
// room the connection lends.
TEST_F(StaticFilesStageTest, ReadsInPiecesOfTheirSize) {
  const std::string big = Testing::PatternText(200'000);
  Write("big.txt", big);
  struct Row {
    const char* Name;
    Lines Headers;
    std::string Body;
    std::vector<std::size_t> Reads;
  };
  const Row rows[] = {
      {"whole file", {}, big, {65'536, 65'536, 65'536, 3'392}},
      {"range", {{"Range", "bytes=1000-10999"}}, big.substr(1000, 10'000), {4'096, 4'096, 1'808}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const StaticFilesStage stage([](Http::HttpContext&) {}, view_);
    Http::HttpContext context;
    context.Request.Method = "GET";
    context.Request.Path = "/big.txt";
    context.Request.Headers = Testing::HeadersOf(row.Headers);
    stage.Invoke(context);
    ASSERT_NE(context.Response.Body(), nullptr);
    const Testing::PulledBody body = Testing::Pull(*context.Response.Body(), 1 << 20);
    std::vector<std::size_t> reads = row.Reads;
    reads.push_back(0);  // the end, once all that was announced is read
    EXPECT_EQ(body.Reads, reads);
    EXPECT_EQ(body.Bytes, row.Body);
  }
}

// Three numbers of 19 digits each, the most that a length can have, fit in "Content-Range".
TEST_F(StaticFilesStageTest, TheLargestLengthsFitTheirRangeHeaders) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  const auto view = std::make_shared<LengthView>(view_, kLargest);
  struct Row {
    const char* Range;
    int Status;
    const char* ContentRange;
  };
  const Row rows[] = {
      {"bytes=-1", 206, "bytes 9223372036854775806-9223372036854775806/9223372036854775807"},
      {"bytes=1000000000000000000-", 206, "bytes 1000000000000000000-9223372036854775806/9223372036854775807"},
      {"bytes=9223372036854775807-", 416, "bytes */9223372036854775807"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Range);
    Http::HttpContext context;
    context.Request.Method = "GET";
    context.Request.Path = "/t.txt";
    context.Request.Headers = Testing::HeadersOf({{"Range", row.Range}});
    const StaticFilesStage stage([](Http::HttpContext&) {}, view);
    stage.Invoke(context);
    EXPECT_EQ(context.Response.StatusCode, row.Status);
    EXPECT_EQ(context.Response.Headers.Get(Names::ContentRange), row.ContentRange);
  }
}

TEST_F(StaticFilesStageTest, AFileGoneBeforeTheOpeningIsHandedOnWithNothingSet) {
  const std::string file = temp_.Path("plix/t.txt");
  const auto view = std::make_shared<ActingView>(view_, [&file] { fs::remove(file); });
  for (const char* method : {"GET", "HEAD"}) {
    SCOPED_TRACE(method);
    Write("t.txt", "again");
    const Answer answer = Send(method, "/t.txt", {}, view);
    if (std::string_view(method) == "HEAD") {
      // HEAD opens nothing: it answers from the lookup.
      EXPECT_FALSE(answer.HandedOn);
      EXPECT_EQ(answer.Status, 200);
      continue;
    }
    EXPECT_TRUE(answer.HandedOn);
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Head, "");
    EXPECT_FALSE(answer.HasBody);
  }
}

#if !defined(_WIN32)
// A pipe put where the file was would hold an ordinary opening for good; it is refused.
TEST_F(StaticFilesStageTest, APipeInTheFilesPlaceIsAnOpenError) {
  const std::string file = temp_.Path("plix/t.txt");
  const auto view = std::make_shared<ActingView>(view_, [&file] {
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  });
  EXPECT_THROW(Send("GET", "/t.txt", {}, view), Core::UnauthorizedAccessException);
}
#endif

TEST(StaticFilesStage, NeedsAFileView) {
  try {
    StaticFilesStage stage([](Http::HttpContext&) {}, nullptr);
    FAIL() << "no error";
  } catch (const Core::InvalidOperationException& error) {
    EXPECT_EQ(error.Message(), "Missing FileProvider.");
  }
}

}  // namespace
}  // namespace Orvane::StaticFiles
