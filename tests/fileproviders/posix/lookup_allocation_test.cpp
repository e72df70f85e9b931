// The file view's lookups allocate nothing once a thread is warm: the path rule writes into
// the entry's own text, the status query takes the path from the stack, and released entries
// are kept for the thread's next lookups. (The system's normalisation on Windows allocates.)
// This binary's operator new counts while a test asks it to (testing/allocation_count.h).

#include <gtest/gtest.h>

#include <string>

#include "fileproviders/physical_file_provider.h"
#include "testing/allocation_count.h"
#include "testing/temp_folder.h"

namespace Orvane::FileProviders {
namespace {

TEST(LookupAllocationTest, WarmLookupsAllocateNothing) {
  Testing::TempFolder temp;
  temp.WriteFile("plix/a-folder-with-a-longer-name/index-with-a-longer-name.html", "x");
  const PhysicalFileProvider view(temp.Path("plix"));
  // What the default-document and static-file stages ask of the view for one request each.
  const auto lookups = [&view] {
    int found = 0;
    found += view.GetDirectoryContents("/a-folder-with-a-longer-name/")->Exists() ? 1 : 0;
    found += view.GetDirectoryContents("/a-folder-with-a-longer-name/index-with-a-longer-name.html/")->Exists() ? 1 : 0;
    found += view.GetFileInfo("/a-folder-with-a-longer-name/default-with-a-longer-name.htm")->Exists() ? 1 : 0;
    found += view.GetFileInfo("/a-folder-with-a-longer-name/index-with-a-longer-name.html")->Exists() ? 1 : 0;
    return found;
  };
  ASSERT_EQ(lookups(), 2);  // warms the thread's entries
  const Testing::CountAllocations count;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(lookups(), 2);
  }
  EXPECT_EQ(count.Count(), 0);
}

}  // namespace
}  // namespace Orvane::FileProviders
