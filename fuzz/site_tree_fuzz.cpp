// The default-document stage and the static-file stage over a real tree of files, made once
// under the temporary folder: a secret file and a folder named like the web root with a
// suffix beside the web root, dot files, a dot folder holding index.html, folders named like
// files, names with spaces, "%" and non-ASCII letters, and, on Linux and macOS, a symbolic
// link to a folder outside the web root and one to a file there. Links are followed like any
// other name, so what is bound is the request path, not the link's target.
//
// Whatever the method and the request path (taken as the server decoded it, or decoded here
// from a raw request target), every answer that serves a file serves one whose path lies
// under the web root, whose own name does not begin with "." and that is not marked hidden or
// system, with that file's bytes as its body; by its real path the file is inside the web
// root, or, only when the request path goes through one of the links, inside the folder they
// point to; the secret is never served. A redirect answers a GET or HEAD of a folder path
// without "/" with a "Location" that a header may hold; other methods reach the end of the
// pipeline.
//
// Input: one control byte (bits 0 to 2: the method; bit 3: a "Range" from the second byte on;
// bit 4: the rest is a raw request target), then the path after its "/", or the raw target. A
// decoded path ends at the first line break, after which comes the query.

#if defined(_WIN32)
#include <windows.h>
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "core/errors.h"
#include "core/text.h"
#include "fileproviders/physical_file_provider.h"
#include "fuzz_input.h"
#include "http/header_names.h"
#include "http/http_context.h"
#include "platform/file_status.h"
#include "platform/path.h"
#include "server/request_path.h"
#include "staticfiles/body_pull.h"
#include "staticfiles/default_files.h"
#include "staticfiles/static_files.h"
#include "testing/unique_folder.h"

namespace Orvane::Fuzz {
namespace {

namespace fs = std::filesystem;

// A path from UTF-8 text (a plain char text would be read in the system's code page on Windows).
fs::path Utf8Path(std::string_view text) {
  return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// Every file's bytes name the file, so that a body tells which file it came from.
constexpr std::array<const char*, 26> kSiteFiles = {
    "plix/index.html",
    "plix/a.txt",
    "plix/noext",
    "plix/.hidden.txt",
    "plix/.dot/index.html",
    "plix/.dot/.inner.css",
    "plix/.well-known/site.json",
    "plix/docs/index.htm",
    "plix/docs/default.htm",
    "plix/docs/readme.md",
    "plix/x.html/index.html",
    "plix/index.htm/default.html",
    "plix/My Docs/index.html",
    "plix/caf\xC3\xA9/index.html",
    "plix/a%41/index.html",
    "plix/a%2Fb.txt",
    "plix/sub/page.css",
    "plix/sub/deeper/app.js",
    "plix/sub/.git/config.txt",
    "plix/back\\slash.txt",
    "plix/hidden.txt",
    "plix/system.txt",
    "secret.txt",
    "plixsecret/leak.txt",
    "outside/linked.txt",
    "outside/index.html",
};
constexpr std::string_view kSecret = "secret.txt";

std::string ContentOf(std::string_view relative) { return Joined({"file ", relative, "\n"}); }

std::string Lower(std::string text) {
#if defined(_WIN32)
  return Core::ToLowerAscii(text);
#else
  return text;
#endif
}

// The real path, with every link resolved, as generic text; empty when there is none.
std::string RealPath(const fs::path& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  return error ? std::string() : Lower(real.generic_string());
}

bool IsUnder(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

class Site {
 public:
  Site() : folder_(Testing::MakeUniqueFolder("orvane-fuzz-")) {
    Check(!folder_.empty(), "a temporary folder can be made");
    for (const char* file : kSiteFiles) {
      const fs::path path = folder_ / Utf8Path(file);
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << ContentOf(file);
    }
    std::ofstream(folder_ / "plix" / "empty.txt", std::ios::binary).flush();
#if defined(_WIN32)
    // The marks exist on Windows only; elsewhere these two are plain files.
    Check(::SetFileAttributesW((folder_ / "plix" / "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN) != 0,
          "a file can be marked hidden");
    Check(::SetFileAttributesW((folder_ / "plix" / "system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM) != 0,
          "a file can be marked system");
#else
    fs::create_directory_symlink("../outside", folder_ / "plix" / "link");
    fs::create_symlink("../outside/linked.txt", folder_ / "plix" / "shortcut.txt");
#endif
    view_ = std::make_shared<FileProviders::PhysicalFileProvider>((folder_ / "plix").string());
    realRoot_ = RealPath(folder_ / "plix");
    realOutside_ = RealPath(folder_ / "outside");
    realSecret_ = RealPath(folder_ / Utf8Path(kSecret));
    Check(!realRoot_.empty() && !realOutside_.empty() && !realSecret_.empty(), "the tree's real paths are known");
  }
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;
  ~Site() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  const std::shared_ptr<FileProviders::PhysicalFileProvider>& View() const { return view_; }
  const std::string& RealRoot() const { return realRoot_; }
  const std::string& RealOutside() const { return realOutside_; }
  const std::string& RealSecret() const { return realSecret_; }

  // Whether the path, under the web root, goes through one of the links.
  bool ThroughLink(std::string_view path) const {
    const std::string& root = view_->Root();
    for (const char* link : {"link", "shortcut.txt"}) {
      const std::string linked = root + link;
      if (path == linked || (path.starts_with(linked) && Platform::IsDirectorySeparator(path[linked.size()]))) {
        return true;
      }
    }
    return false;
  }

 private:
  fs::path folder_;
  std::shared_ptr<FileProviders::PhysicalFileProvider> view_;
  std::string realRoot_;
  std::string realOutside_;
  std::string realSecret_;
};

// The web-root view as the static-file stage sees it, keeping the path of the last file it
// found there.
class RecordingView final : public FileProviders::IFileProvider {
 public:
  explicit RecordingView(std::shared_ptr<const FileProviders::IFileProvider> view) : view_(std::move(view)) {}

  std::unique_ptr<FileProviders::IFileInfo> GetFileInfo(std::string_view subpath) const override {
    auto info = view_->GetFileInfo(subpath);
    if (info->Exists()) {
      found_ = info->PhysicalPath();
    }
    return info;
  }
  std::unique_ptr<FileProviders::IDirectoryContents> GetDirectoryContents(std::string_view subpath) const override {
    return view_->GetDirectoryContents(subpath);
  }

  const std::string& Found() const { return found_; }
  void Forget() const { found_.clear(); }

 private:
  std::shared_ptr<const FileProviders::IFileProvider> view_;
  mutable std::string found_;
};

struct Pipeline {
  explicit Pipeline(const Site& site)
      : recording(std::make_shared<RecordingView>(site.View())),
        staticFiles(std::make_shared<StaticFiles::StaticFilesStage>(
            [this](Http::HttpContext& context) {
              reachedEnd = true;
              context.Response.StatusCode = Http::StatusCodes::Status404NotFound;
            },
            recording)),
        defaultFiles([files = staticFiles](Http::HttpContext& context) { files->Invoke(context); }, site.View(),
                     StaticFiles::DefaultFilesOptions{}) {}

  std::shared_ptr<RecordingView> recording;
  std::shared_ptr<StaticFiles::StaticFilesStage> staticFiles;
  StaticFiles::DefaultFilesStage defaultFiles;
  bool reachedEnd = false;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream file(Utf8Path(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool IsGetOrHead(std::string_view method) {
  return Core::EqualsIgnoreCase(method, "GET") || Core::EqualsIgnoreCase(method, "HEAD");
}

void CheckServedFile(const Site& site, const std::string& path) {
  Check(!path.empty(), "an answer with a file found one");
  Check(Lower(path).starts_with(Lower(site.View()->Root())), "a served file's path lies under the web root");
  Check(!Platform::FileName(path).starts_with('.'), "a served file's own name does not begin with a dot");
  const Platform::FileStatus status = Platform::QueryFileStatus(path);
  Check(status.IsRegularFile && !status.Hidden && !status.System, "a served file is a plain visible file");
  const std::string real = RealPath(Utf8Path(path));
  Check(real != site.RealSecret(), "the secret is never served");
  Check(IsUnder(real, site.RealRoot()) || (site.ThroughLink(path) && IsUnder(real, site.RealOutside())),
        "a served file is inside the web root, or behind a link of the tree");
}

void CheckAnswer(const Site& site, Pipeline& pipeline, std::string_view method, const std::string& path,
                 std::string_view query, std::string_view range) {
  Http::HttpContext context;
  context.Request.Method = method;
  context.Request.Path = path;
  context.Request.QueryString = query;
  if (!range.empty()) {
    context.Request.Headers.Add(Http::HeaderNames::Range, range);
  }
  pipeline.reachedEnd = false;
  pipeline.recording->Forget();
  try {
    pipeline.defaultFiles.Invoke(context);
  } catch (const Core::InvalidOperationException&) {
    // A redirect whose query is no header value fails the request (the server answers 500).
    bool visible = true;
    for (const char c : query) {
      visible = visible && c >= 0x20 && c <= 0x7E;
    }
    Check(!visible, "only a query that is no header value fails a redirect");
    return;
  }
  Http::HttpResponse& response = context.Response;
  for (const auto& field : response.Headers) {
    for (const char c : field.Value) {
      Check(c >= 0x20 && c <= 0x7E, "every header value holds visible ASCII and spaces");
    }
  }
  if (!IsGetOrHead(method)) {
    Check(pipeline.reachedEnd && response.StatusCode == 404, "other methods reach the end of the pipeline");
    return;
  }
  const int status = response.StatusCode;
  if (pipeline.reachedEnd) {
    Check(status == 404 && response.Body() == nullptr, "the end of the pipeline answers 404");
    return;
  }
  if (status == 301) {
    const std::string_view location = response.Headers.Get(Http::HeaderNames::Location);
    Check(!path.ends_with('/') && location.starts_with('/') && response.Body() == nullptr,
          "a folder path without / is redirected to a path on this server");
    return;
  }
  // Everything else was answered by the static-file stage from a file it found.
  Check(status == 200 || status == 206 || status == 416, "the static-file stage answers with a file");
  const std::string& found = pipeline.recording->Found();
  CheckServedFile(site, found);
  const std::string bytes = ReadWhole(found);
  Check(bytes != ContentOf(kSecret), "the secret's bytes are never sent");
  std::string body;
  if (response.Body() != nullptr) {
    const Testing::PulledBody pulled = Testing::Pull(*response.Body());
    Check(pulled.Error == nullptr, "a served file reads");
    body = pulled.Bytes;
  }
  if (status == 416) {
    Check(body.empty(), "an unsatisfiable range has no body");
  } else if (status == 206) {
    Check(bytes.size() > 1 && body == bytes.substr(1), "a range is the file's bytes from the range on");
  } else if (Core::EqualsIgnoreCase(method, "HEAD")) {
    Check(body.empty() && response.ContentLength == static_cast<std::int64_t>(bytes.size()),
          "a HEAD answer has the file's length and no body");
  } else {
    Check(body == bytes, "a GET answer's body is the file");
  }
}

}  // namespace
}  // namespace Orvane::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Orvane;
  static const Fuzz::Site site;
  static Fuzz::Pipeline pipeline(site);
  constexpr std::array<std::string_view, 8> kMethods = {"GET", "HEAD", "get", "hEaD", "GET", "HEAD", "POST", "DELETE"};

  Fuzz::FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  const std::string_view method = kMethods[control & 7];
  const std::string_view range = (control & 8) != 0 ? "bytes=1-" : "";
  const std::string_view text = input.Rest();
  std::string path;
  std::string query;
  if ((control & 16) != 0) {
    // As the server reads a request target: the path up to "?", decoded; the query as received.
    const std::size_t mark = text.find('?');
    const Fuzz::ExactText raw(text.substr(0, mark));
    if (!Server::DecodeRequestPath(raw.View(), path)) {
      return 0;  // the server answers 400
    }
    if (mark != std::string_view::npos) {
      query = text.substr(mark);
    }
  } else {
    // A request path as the server hands it on begins with "/"; the rest may be anything.
    const std::size_t end = text.find('\n');
    path = Fuzz::Joined({"/", text.substr(0, end)});
    if (end != std::string_view::npos) {
      query = Fuzz::Joined({"?", text.substr(end + 1)});
    }
  }
  Fuzz::CheckAnswer(site, pipeline, method, path, query, range);
  return 0;
}
