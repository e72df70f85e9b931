#include "staticfiles/content_type_table.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text.h"
#include "staticfiles/extension_table.h"

namespace Orvane::StaticFiles {
namespace {

TEST(ContentTypeTableTest, FindsTheTypeOfThePathsExtension) {
  struct Row {
    std::string_view Path;
    std::string_view Expected;  // empty: no content type, the stage hands the request on
  };
  const Row rows[] = {
      {"/index.html", "text/html"},
      {"/INDEX.HTML", "text/html"},
      {"/Index.Html", "text/html"},
      {"/notes.csv", "application/octet-stream"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/.txt", "text/plain"},
      {".txt", "text/plain"},
      {"/archive.tar.gz", "application/x-gzip"},
      // the one row spelled with capitals matches in any case
      {"/clip.IVF", "application/octet-stream"},
      {"/clip.ivf", "application/octet-stream"},
      {"/clip.iVf", "application/octet-stream"},
      // not in the table
      {"/app.mjs", ""},
      {"/site.webmanifest", ""},
      {"/data.7z", ""},
      // keys that another key begins with, and names that begin with a key
      {"/a.htm", "text/html"},
      {"/a.ht", ""},
      {"/a.htmlx", ""},
      {"/a.h", "text/plain"},
      {"/a.", ""},
      {"/a..", ""},
      // no "." at all
      {"/README", ""},
      {"/docs/", ""},
      {"/", ""},
      {"", ""},
      {"   ", ""},
      {"\t", ""},
      // the extension runs from the last "." to the end of the whole path
      {"/a.b/c.txt", "text/plain"},
      {"/a.b/c", ""},
      {"/docs.old/readme", ""},
      {"/x.html/", ""},
      {"/x.txt ", ""},
      {"/x.txt?a=1", ""},
      // only ASCII letters ignore case: other bytes compare as they are
      {"/x.t\xc3\xa9xt", ""},
      {"/x.\xc4\xb1vf", ""},  // dotless i
      {"/x.wKs", "application/vnd.ms-works"},
      {"/x.w\xe2\x84\xaas", ""},  // the Kelvin sign, not a "k"
      {std::string_view("/x.txt\0", 7), ""},
  };
  const ContentTypeTable table;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Path);
    EXPECT_EQ(table.Find(row.Path), row.Expected);
  }
}

TEST(ContentTypeTableTest, FindsEveryRowInAnyLetterCase) {
  const ContentTypeTable table;
  for (const ExtensionRow& row : ExtensionRows()) {
    SCOPED_TRACE(row.Extension);
    std::string upper(row.Extension);
    for (char& c : upper) {
      c = Core::ToUpperAscii(c);
    }
    EXPECT_EQ(table.Find("/site/file" + std::string(row.Extension)), row.ContentType);
    EXPECT_EQ(table.Find("/file" + Core::ToLowerAscii(row.Extension)), row.ContentType);
    EXPECT_EQ(table.Find("/FILE" + upper), row.ContentType);
    EXPECT_EQ(table.Find("/a.b/c" + upper), row.ContentType);
  }
}

}  // namespace
}  // namespace Orvane::StaticFiles
