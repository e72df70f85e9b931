/*
 * Checks what becomes of a request that may name a folder: the path is rewritten to a default
 * document, answered with a redirect to the same path plus a slash, or handed on as it came. The
 * redirect target is first tested alone as text. The fixture then builds a real folder tree, and
 * Run sends one request through a new stage whose next stage notes in an Outcome what reached it.
 * The stages share one view of the disk, so a test can change the tree between two requests.
 */
#include "staticfiles/default_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/errors.h"
#include "fileproviders/physical_file_provider.h"
#include "http/header_names.h"
#include "testing/temp_folder.h"

namespace Orvane::StaticFiles {
namespace {

// A "%" stays only when two hex digits follow it: "/a%41" is kept, while "/a%4" becomes "/a%254/".
// A path base ending in a slash adds no second one: "/base/" with "/x" gives "/base/x/".
TEST(DefaultFilesRedirectTarget, UriFormOfThePathThenSlashThenTheQuery) {
  const struct Row {
    const char* pathBase;
    const char* path;
    const char* query;
    const char* target;
  } rows[] = {
      {"", "/docs", "", "/docs/"},
      {"", "/docs", "?x=1&y=2", "/docs/?x=1&y=2"},
      {"", "/My Docs", "", "/My%20Docs/"},
      {"", "/caf\xC3\xA9", "", "/caf%C3%A9/"},
      {"", "/a%41", "", "/a%41/"},
      {"", "/100%", "", "/100%25/"},
      {"", "/a%4", "", "/a%254/"},
      {"", "/a", "?q=#x#", "/a/?q=%23x%23"},
      {"", "/a", "?", "/a/?"},
      // The query as received: nothing but "#" is touched.
      {"", "/a", "?a b=%zz&c=\xC3\xA9", "/a/?a b=%zz&c=\xC3\xA9"},
      {"/base/", "/x", "", "/base/x/"},
      {"/base", "/x", "", "/base/x/"},
      {"/my base", "/x y", "", "/my%20base/x%20y/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pathBase) + row.path + row.query);
    EXPECT_EQ(DefaultFilesRedirectTarget(row.pathBase, row.path, row.query), row.target);
  }
}

// The view is checked on construction, so a missing one fails before there is any request.
TEST(DefaultFilesStage, WithoutAFileViewTheStageCannotBeCreated) {
  try {
    DefaultFilesStage stage([](Http::HttpContext&) {}, nullptr, DefaultFilesOptions{});
    // Reached only when the constructor returns; the catch below then has nothing to handle.
    FAIL() << "no error";
  } catch (const Core::InvalidOperationException& error) {
    EXPECT_EQ(error.Message(), "Missing FileProvider.");
  }
}

// A site with folders for every case of the stage, and a stage over it whose next stage
// records what reached it.
class DefaultFilesStageTest : public ::testing::Test {
 protected:
  DefaultFilesStageTest() {
    temp_.WriteFile("plix/index.html", "home");
    // Two default names in one folder make the order of preference visible: default.htm must win
    // over index.html here, and default.html over index.htm in the next folder.
    temp_.WriteFile("plix/both/default.htm");
    temp_.WriteFile("plix/both/index.html");
    temp_.WriteFile("plix/html/default.html");
    temp_.WriteFile("plix/html/index.htm");
    temp_.WriteFile("plix/docs/index.htm");
    temp_.WriteFile("plix/My Docs/index.html");
    temp_.WriteFile("plix/caf\xC3\xA9/index.html");
    // The folder's name holds the characters "%41" themselves, so a stage that decoded the path
    // once more would look for "aA" and miss it.
    temp_.WriteFile("plix/a%41/index.html");
    temp_.WriteFile("plix/.dot/index.html");
    // Not a folder without files, but one without a default document.
    temp_.WriteFile("plix/empty/page.html");
    temp_.MakeFolder("plix/holder/index.html");
    // Request paths start at plix, the root of this view. "/../plix/docs" would therefore reach an
    // existing folder if ".." were followed, and its row expects that it is not.
    view_ = std::make_shared<FileProviders::PhysicalFileProvider>(temp_.Path("plix"));
  }

  // The initial values stand for a next stage that was never called; the last three fields are
  // filled in after the stage has returned.
  struct Outcome {
    bool handedOn = false;
    std::string path;  // as the next stage saw it
    int status = 0;
    std::string location;
    bool hasLocation = false;
  };

  // The next stage keeps a reference to the outcome, so the outcome must outlive each Invoke of
  // the returned stage.
  DefaultFilesStage Stage(Outcome& outcome) const {
    return DefaultFilesStage(
        [&outcome](Http::HttpContext& context) {
          outcome.handedOn = true;
          outcome.path = context.Request.Path;
        },
        view_, DefaultFilesOptions{});
  }

  static void Fill(Http::HttpContext& context, std::string_view method, std::string_view path, std::string_view query) {
    context.Request.Method = method;
    context.Request.Path = path;
    context.Request.QueryString = query;
  }

  // Context and stage are new for each call, so a different result for the same request can come
  // only from the folder tree.
  Outcome Run(std::string_view method, std::string_view path, std::string_view query = {}) const {
    Outcome outcome;
    Http::HttpContext context;
    Fill(context, method, path, query);
    Stage(outcome).Invoke(context);
    // The recording stage sets no status, so a request handed on should still show 200 here.
    outcome.status = context.Response.StatusCode;
    outcome.hasLocation = context.Response.Headers.Contains(Http::HeaderNames::Location);
    outcome.location = context.Response.Headers.Get(Http::HeaderNames::Location);
    // Checked here so that it holds for each request sent through Run, redirects included.
    EXPECT_EQ(context.Response.Body(), nullptr) << "the stage writes no body";
    EXPECT_EQ(context.Request.QueryString, query) << "the query is not touched";
    return outcome;
  }

  // Declared before the view, so the folder is removed only after the fixture has let go of the
  // view.
  Testing::TempFolder temp_;
  std::shared_ptr<FileProviders::PhysicalFileProvider> view_;
};

TEST_F(DefaultFilesStageTest, RewritesRedirectsOrHandsOn) {
  constexpr const char* kRedirect = nullptr;  // in `seen`: answered with 301, not handed on
  const struct Row {
    const char* method;
    const char* path;
    const char* query;
    const char* seen;  // the path that the next stage sees
    const char* location;
  } rows[] = {
      {"GET", "/", "?t=638713296000000000", "/index.html", ""},
      {"GET", "/both/", "", "/both/default.htm", ""},
      {"GET", "/html/", "", "/html/default.html", ""},
      {"GET", "/docs/", "", "/docs/index.htm", ""},
      {"GET", "/docs", "", kRedirect, "/docs/"},
      {"GET", "/docs", "?x=1&y=2", kRedirect, "/docs/?x=1&y=2"},
      {"GET", "/docs", "?a#b#", kRedirect, "/docs/?a%23b%23"},
      {"GET", "/My Docs", "", kRedirect, "/My%20Docs/"},
      {"GET", "/My Docs/", "", "/My Docs/index.html", ""},
      {"GET", "/caf\xC3\xA9", "", kRedirect, "/caf%C3%A9/"},
      {"GET", "/caf\xC3\xA9/", "", "/caf\xC3\xA9/index.html", ""},
      {"GET", "/a%41", "", kRedirect, "/a%41/"},
      {"GET", "/.dot", "", kRedirect, "/.dot/"},
      {"GET", "/.dot/", "", "/.dot/index.html", ""},
      {"HEAD", "/docs", "", kRedirect, "/docs/"},
      {"HEAD", "/docs/", "", "/docs/index.htm", ""},
      {"get", "/docs", "", kRedirect, "/docs/"},
      {"hEaD", "/docs/", "", "/docs/index.htm", ""},
      // Everything else goes on unchanged.
      {"DELETE", "/docs", "", "/docs", ""},
      {"OPTIONS", "/docs/", "", "/docs/", ""},
      {"POST", "/", "", "/", ""},
      {"GETS", "/docs", "", "/docs", ""},
      {"GET", "/empty", "", "/empty", ""},
      {"GET", "/empty/", "", "/empty/", ""},
      {"GET", "/holder/", "", "/holder/", ""},  // a folder named index.html is no document
      {"GET", "/holder", "", "/holder", ""},
      {"GET", "/docs/index.htm", "", "/docs/index.htm", ""},
      {"GET", "/index.html", "", "/index.html", ""},
      {"GET", "/nothing", "", "/nothing", ""},
      {"GET", "/nothing/", "", "/nothing/", ""},
      {"GET", "/../plix/docs", "", "/../plix/docs", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " " + row.path + row.query);
    const Outcome outcome = Run(row.method, row.path, row.query);
    // Compares pointers, not text: only the null of kRedirect matches, as the other rows point to
    // literals.
    if (row.seen == kRedirect) {
      EXPECT_FALSE(outcome.handedOn);
      EXPECT_EQ(outcome.status, 301);
      EXPECT_EQ(outcome.location, row.location);
    } else {
      EXPECT_TRUE(outcome.handedOn);
      EXPECT_EQ(outcome.path, row.seen);
      EXPECT_EQ(outcome.status, 200);
      // The empty location of these rows is only a filler; what counts is that the header is
      // absent.
      EXPECT_FALSE(outcome.hasLocation);
    }
  }
}

TEST_F(DefaultFilesStageTest, ARedirectWhoseQueryIsNoHeaderValueFailsTheRequest) {
  // A header value holds only 0x20 to 0x7E; the server turns the failure into a 500.
  for (const char* query : {"?a=\x01", "?a=\x1F", "?a=\x7F", "?a=\tb", "?a=\xC3\xA9", "?\x80"}) {
    // Prints control bytes as escapes, so that a failure shows which query it was.
    SCOPED_TRACE(::testing::PrintToString(std::string(query)));
    Outcome outcome;
    Http::HttpContext context;
    // Run is no help here: the exception would leave it and take the context along, which is still
    // needed below to see that no Location was set.
    Fill(context, "GET", "/docs", query);
    EXPECT_THROW(Stage(outcome).Invoke(context), Core::InvalidOperationException);
    EXPECT_FALSE(outcome.handedOn);
    EXPECT_FALSE(context.Response.Headers.Contains(Http::HeaderNames::Location));
  }
  // The same query on a request that is rewritten or handed on is no header value of ours.
  EXPECT_EQ(Run("GET", "/docs/", "?a=\x01").path, "/docs/index.htm");
  // There is no default document in this folder, so no redirect is built and the query never
  // reaches a header.
  EXPECT_EQ(Run("GET", "/empty", "?a=\x01").path, "/empty");
}

// The three answers for "/empty/" follow the files: none, then index.htm, then default.htm, which
// is preferred once it exists. A remembered lookup would fail the second or third.
TEST_F(DefaultFilesStageTest, EveryRequestAsksTheViewAfresh) {
  EXPECT_EQ(Run("GET", "/empty/").path, "/empty/");
  temp_.WriteFile("plix/empty/index.htm");
  EXPECT_EQ(Run("GET", "/empty/").path, "/empty/index.htm");
  temp_.WriteFile("plix/empty/default.htm");
  EXPECT_EQ(Run("GET", "/empty/").path, "/empty/default.htm");

  // A web root removed while the program runs: no folder is found any more.
  std::filesystem::remove_all(temp_.Path("plix"));
  // Before the removal these paths gave a rewrite, a redirect and a rewrite; now each must be
  // handed on unchanged, without an error.
  for (const char* path : {"/", "/docs", "/docs/"}) {
    SCOPED_TRACE(path);
    const Outcome outcome = Run("GET", path);
    EXPECT_TRUE(outcome.handedOn);
    EXPECT_EQ(outcome.path, path);
  }
}

}  // namespace
}  // namespace Orvane::StaticFiles
