// The stage's own work allocates nothing once a thread is warm: the validators go into fixed
// buffers, the response's header slots keep their room, and a body source takes the memory
// of the last one. The file view's lookups and the opening are done before counting: they are
// the view's and the system's, not the stage's.
// This binary's operator new counts while a test asks it to (testing/allocation_count.h).

#include "staticfiles/static_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "fileproviders/physical_file_provider.h"
#include "staticfiles/body_pull.h"
#include "testing/allocation_count.h"
#include "testing/request_headers.h"
#include "testing/temp_folder.h"

namespace Orvane::StaticFiles {
namespace {

// A real entry, already opened: the stage's lookup and opening then cost it nothing.
class OpenedEntry final : public FileProviders::IFileInfo {
 public:
  explicit OpenedEntry(std::unique_ptr<FileProviders::IFileInfo> entry)
      : entry_(std::move(entry)), stream_(entry_->CreateReadStream()) {}
  bool Exists() const noexcept override { return entry_->Exists(); }
  std::int64_t Length() const noexcept override { return entry_->Length(); }
  const std::string& PhysicalPath() const noexcept override { return entry_->PhysicalPath(); }
  const std::string& Name() const noexcept override { return entry_->Name(); }
  Platform::FileTimeUtc LastModified() const noexcept override { return entry_->LastModified(); }
  bool IsDirectory() const noexcept override { return entry_->IsDirectory(); }
  Platform::ReadStream CreateReadStream() const override { return std::move(*stream_); }

 private:
  std::unique_ptr<FileProviders::IFileInfo> entry_;
  mutable std::optional<Platform::ReadStream> stream_;
};

// Hands out the entries made beforehand, one per lookup.
class PreparedView final : public FileProviders::IFileProvider {
 public:
  void Prepare(std::unique_ptr<FileProviders::IFileInfo> entry) { entries_.push_back(std::move(entry)); }
  std::unique_ptr<FileProviders::IFileInfo> GetFileInfo(std::string_view) const override {
    auto entry = std::move(entries_.back());
    entries_.pop_back();
    return entry;
  }
  std::unique_ptr<FileProviders::IDirectoryContents> GetDirectoryContents(std::string_view) const override {
    return nullptr;
  }

 private:
  mutable std::vector<std::unique_ptr<FileProviders::IFileInfo>> entries_;
};

TEST(StaticFilesAllocationTest, AWarmAnswerAllocatesNothingInTheStage) {
  Testing::TempFolder temp;
  temp.WriteFile("plix/some-longer-file-name.txt", std::string(100'000, 'x'));
  const FileProviders::PhysicalFileProvider files(temp.Path("plix"));
  const auto view = std::make_shared<PreparedView>();
  const StaticFilesStage stage([](Http::HttpContext&) {}, view);
  std::vector<std::byte> block(65'536);
  struct Row {
    const char* Name;
    const char* Method;
    Testing::HeaderLines Headers;
  };
  const Row rows[] = {
      {"200", "GET", {}},
      {"HEAD", "HEAD", {}},
      {"206", "GET", {{"Range", "bytes=10-5000"}, {"If-Range", "Fri, 01 Jan 2100 00:00:00 GMT"}}},
      {"304", "GET", {{"If-None-Match", "\"a\", *"}}},
      {"412", "GET", {{"If-Unmodified-Since", "Fri, 21 Dec 2018 00:00:00 GMT"}}},
      {"416", "GET", {{"Range", "bytes=200000-"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Http::HttpContext context;
    long counted = -1;
    for (const bool measured : {false, true}) {  // the first pass warms up
      view->Prepare(std::make_unique<OpenedEntry>(files.GetFileInfo("/some-longer-file-name.txt")));
      context.Reset();
      context.Request.Method = row.Method;
      context.Request.Path.assign("/some-longer-file-name.txt");
      for (const auto& [name, value] : row.Headers) {
        context.Request.Headers.Add(name, value);
      }
      std::optional<Testing::CountAllocations> counter;
      if (measured) {
        counter.emplace();
      }
      stage.Invoke(context);
      if (Http::IBodySource* body = context.Response.Body().get()) {
        std::size_t count = 0;
        do {
          Testing::BodyReadWaiter waiter;
          count = body->Read(std::span(block).first(body->ReadSize()), waiter);
          if (count == Http::IBodySource::kPending) {
            waiter.Wait();
            count = waiter.count_;
          }
        } while (count != 0);
      }
      context.Response.Reset();  // the body source goes, its memory stays for the next
      counted = counter ? counter->Count() : -1;
    }
    EXPECT_EQ(counted, 0);
  }
}

}  // namespace
}  // namespace Orvane::StaticFiles
