/*
 * Pins down the extension table row by row: which extensions it holds and in what order, which
 * content types the listed rows have, and what form a row must take. The expected values are
 * blank-separated strings that Words splits, and RowOf looks up single rows. A new row has to be
 * entered in the ordered list here, and also in a group if its source is Listed.
 */
#include "staticfiles/extension_table.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.h"

namespace Orvane::StaticFiles {
namespace {

// Splits at any run of white space and yields no empty words. The long literals rely on this: each
// piece ends in a blank so that joining it to the next does not fuse two extensions.
std::vector<std::string> Words(std::string_view text) {
  // With parentheses in place of the braces this line would declare a function, not a stream.
  std::istringstream in{std::string(text)};
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

// Compares letter case too, so the row ".IVF" is not found as ".ivf". The loop variable is a
// reference, which makes the result point at the table's row and not at a local copy; the rows
// must outlive this call.
const ExtensionRow* RowOf(std::string_view extension) {
  for (const ExtensionRow& row : ExtensionRows()) {
    if (row.Extension == extension) {
      return &row;
    }
  }
  return nullptr;
}

TEST(ExtensionTableTest, HoldsTheServedExtensionsInOrder) {
  // ".IVF" stands between ".isp" and ".jar": the order ignores letter case. By byte value the
  // capitals would put it ahead of ".aac".
  const std::vector<std::string> expected = Words(
      ".323 .3g2 .3gp2 .3gp .3gpp .aac .aaf .aca .accdb .accde .accdt .acx .adt .adts .afm .ai .aif "
      ".aifc .aiff .appcache .application .art .asd .asf .asi .asm .asr .asx .atom .au .avi .axs .bas "
      ".bcpio .bin .bmp .c .cab .calx .cat .cdf .chm .class .clp .cmx .cnf .cod .cpio .cpp .crd .crl "
      ".crt .csh .css .csv .cur .dcr .deploy .der .dib .dir .disco .dlm .doc .docm .docx .dot .dotm "
      ".dotx .dsp .dtd .dvi .dvr-ms .dwf .dwp .dxr .eml .emz .eot .eps .etx .evy .fdf .fif .fla .flr "
      ".flv .gif .gtar .gz .h .hdf .hdml .hhc .hhk .hhp .hlp .hqx .hta .htc .htm .html .htt .hxt .ical "
      ".icalendar .ico .ics .ief .ifb .iii .inf .ins .isp .IVF .jar .java .jck .jcz .jfif .jpb .jpe "
      ".jpeg .jpg .js .json .jsx .latex .lit .lpk .lsf .lsx .lzh .m13 .m14 .m1v .m2ts .m3u .m4a .m4v "
      ".man .manifest .map .markdown .md .mdb .mdp .me .mht .mhtml .mid .midi .mix .mmf .mno .mny .mov "
      ".movie .mp2 .mp3 .mp4 .mp4v .mpa .mpe .mpeg .mpg .mpp .mpv2 .ms .msi .mso .mvb .mvc .nc .nsc "
      ".nws .ocx .oda .odc .ods .oga .ogg .ogv .ogx .one .onea .onetoc .onetoc2 .onetmp .onepkg .osdx "
      ".otf .p10 .p12 .p7b .p7c .p7m .p7r .p7s .pbm .pcx .pcz .pdf .pfb .pfm .pfx .pgm .pko .pma .pmc "
      ".pml .pmr .pmw .png .pnm .pnz .pot .potm .potx .ppam .ppm .pps .ppsm .ppsx .ppt .pptm .pptx "
      ".prf .prm .prx .ps .psd .psm .psp .pub .qt .qtl .qxd .ra .ram .rar .ras .rf .rgb .rm .rmi .roff "
      ".rpm .rtf .rtx .scd .sct .sea .setpay .setreg .sgml .sh .shar .sit .sldm .sldx .smd .smi .smx "
      ".smz .snd .snp .spc .spl .spx .src .ssm .sst .stl .sv4cpio .sv4crc .svg .svgz .swf .t .tar .tcl "
      ".tex .texi .texinfo .tgz .thmx .thn .tif .tiff .toc .tr .trm .ts .tsv .ttc .ttf .tts .txt .u32 "
      ".uls .ustar .vbs .vcf .vcs .vdx .vml .vsd .vss .vst .vsto .vsw .vsx .vtx .wasm .wav .wax .wbmp "
      ".wcm .wdb .webm .webp .wks .wm .wma .wmd .wmf .wml .wmlc .wmls .wmlsc .wmp .wmv .wmx .wmz .woff "
      ".woff2 .wps .wri .wrl .wrz .wsdl .wtv .wvx .x .xaf .xaml .xap .xbap .xbm .xdr .xht .xhtml .xla "
      ".xlam .xlc .xlm .xls .xlsb .xlsm .xlsx .xlt .xltm .xltx .xlw .xml .xof .xpm .xps .xsd .xsf .xsl "
      ".xslt .xsn .xtp .xwd .z .zip ");
  const auto rows = ExtensionRows();
  // Stops the test when the sizes differ, since the loop below would otherwise index past the end
  // of the shorter list.
  ASSERT_EQ(expected.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    // Compared by position, so one misplaced row makes its neighbours fail as well; the lowest
    // index reported is where the lists part.
    EXPECT_EQ(rows[i].Extension, expected[i]);
  }
}

TEST(ExtensionTableTest, ListedRowsKeepTheirContentTypes) {
  struct Group {
    const char* Extensions;
    const char* ContentType;
  };
  const Group groups[] = {
      {".htm .html .hxt", "text/html"},
      {".css", "text/css"},
      {".js", "application/javascript"},
      {".jsx", "text/jscript"},
      {".json", "application/json"},
      {".map .txt .asm .bas .c .cnf .cpp .h .vcs .xdr", "text/plain"},
      {".xml .xsl .xslt .xsd .dtd .disco .mno .vml .wsdl .xsf", "text/xml"},
      {".xhtml .xht", "application/xhtml+xml"},
      {".md .markdown", "text/markdown"},
      {".tsv", "text/tab-separated-values"},
      {".appcache", "text/cache-manifest"},
      {".manifest", "application/x-ms-manifest"},
      {".atom", "application/atom+xml"},
      {".ics", "text/calendar"},
      {".png", "image/png"},
      {".jpg .jpeg .jpe", "image/jpeg"},
      {".jfif", "image/pjpeg"},
      {".gif", "image/gif"},
      {".svg .svgz", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".bmp", "image/bmp"},
      {".webp", "image/webp"},
      {".tif .tiff", "image/tiff"},
      {".wasm", "application/wasm"},
      {".woff", "application/font-woff"},
      {".woff2", "font/woff2"},
      {".ttf .ttc", "application/x-font-ttf"},
      {".otf", "font/otf"},
      {".eot", "application/vnd.ms-fontobject"},
      {".mp4 .m4v .mp4v", "video/mp4"},
      {".webm", "video/webm"},
      {".ogg .ogv", "video/ogg"},
      {".oga", "audio/ogg"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".m4a", "audio/mp4"},
      {".aac", "audio/aac"},
      {".pdf", "application/pdf"},
      {".zip", "application/x-zip-compressed"},
      {".gz", "application/x-gzip"},
      {".tar", "application/x-tar"},
      {".aaf .aca .afm .asd .asi .bin .chm .csv .cur .deploy .dsp .dwp .emz .fla .hhk .hhp .inf .java .jpb .lpk .lzh "
       ".mdp .mix .msi .mso .ocx .pcx .pcz .pfb .pfm .prm .prx .psd .psm .psp .qxd .rar .sea .smi .snp .thn .toc .u32 "
       ".xsn .xtp",
       "application/octet-stream"},
  };
  // Holds views, not strings, so what goes in must outlive the loops below.
  std::set<std::string_view> listed;
  for (const Group& group : groups) {
    for (const std::string& extension : Words(group.Extensions)) {
      SCOPED_TRACE(extension);
      const ExtensionRow* row = RowOf(extension);
      // Ends the test on a missing row, because the next lines read through the pointer.
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->ContentType, group.ContentType);
      EXPECT_EQ(row->Source, ContentTypeSource::Listed);
      // Takes the table's own text; a view of the loop's word would dangle once the list of words
      // is gone.
      listed.insert(row->Extension);
    }
  }
  // Every other row takes its type from a source, and is marked so.
  for (const ExtensionRow& row : ExtensionRows()) {
    SCOPED_TRACE(row.Extension);
    // Works in both directions: a row marked Listed but absent from the groups fails, and so does
    // a grouped row with another mark.
    EXPECT_EQ(listed.contains(row.Extension), row.Source == ContentTypeSource::Listed);
  }
}

TEST(ExtensionTableTest, EveryRowIsOneExtensionAndOneBareMediaType) {
  // The set's order ignores case, so ".IVF" and ".ivf" would count as one key and the second
  // insert would report false.
  std::set<std::string, Core::LessIgnoreCase> seen;
  for (const ExtensionRow& row : ExtensionRows()) {
    SCOPED_TRACE(row.Extension);
    // one leading ".", then a name without separators
    ASSERT_GE(row.Extension.size(), 2u);
    EXPECT_EQ(row.Extension[0], '.');
    // The search starts after the leading dot. A second dot would make a row useless, as a lookup
    // takes only what follows the last one: "/archive.tar.gz" is looked up as ".gz".
    EXPECT_EQ(row.Extension.find_first_of("./\\ ", 1), std::string_view::npos);
    EXPECT_TRUE(seen.insert(std::string(row.Extension)).second) << "differs from another row only in case";
    // type "/" subtype, without parameters or white space
    const std::size_t slash = row.ContentType.find('/');
    // Must end the test here: npos + 1 wraps to 0, so the subtype check below would pass for a
    // type without any slash.
    ASSERT_NE(slash, std::string_view::npos);
    EXPECT_GT(slash, 0u);
    // Requires a subtype: for "text/" the slash is at 4 and the size is 5, and 5 < 5 fails.
    EXPECT_LT(slash + 1, row.ContentType.size());
    EXPECT_EQ(row.ContentType.find_first_of("; \t", 0), std::string_view::npos);
    // Holds one way only: rows marked Listed may have this type too, as the last group above
    // shows.
    if (row.Source == ContentTypeSource::None) {
      EXPECT_EQ(row.ContentType, "application/octet-stream");
    }
  }
}

}  // namespace
}  // namespace Orvane::StaticFiles
