// A .JED file through the program and a GAL model: loaded, the chip erased,
// blank checked, written, verified and read into a cleared buffer, then saved;
// the saved file holds the fuses loaded and the chip's fuse count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ground/contract.h"
#include "link/link_state.h"
#include "modules/pld/gal_session.h"
#include "shell/jedec.h"
#include "support/temp_folder.h"

namespace {

TEST(GalJedec, AFileGoesThroughTheChipAndBack) {
  const struct {
    const char* part;
    const char* tail;
    const char* firmware;
  } cases[] = {
      {"GAL16V8", "GAL3M 1", "4.00"},  {"GAL16V8B", "GAL3M 3", "4.00"},         {"GAL20V8", "GAL3M 4", "4.00"},
      {"ATF16V8B", "GAL3M 8", "6.00"}, {"ATF16V8C", "ATF16V8CX 1", "6.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    GalSession session(c.firmware);
    TempFolder folder;
    auto chip = session.Insert(c.part);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    const GalDescription& d = chip->description();
    const std::string fuses = GalPattern(d, 5);
    const std::string loaded = folder.Write("in.jed", JedecFile(fuses, d.rows));
    ASSERT_EQ(ReadJedecFile(FuseMap, loaded), LoadResult::kLoaded);
    ASSERT_EQ(GalSession::Fuses(int(fuses.size())), fuses);

    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify}) EXPECT_EQ(session.Run(op), 0) << op;
    EXPECT_EQ(chip->fuses.Fuses(), fuses);
    std::memset(CodeBuffer, 0, 6000);
    EXPECT_EQ(session.Run(kOpRead), 0);
    ASSERT_TRUE(WriteJedecFile(FuseMap, folder.File("out.jed")));
    // The chip's own fuse count (2195 on the ATF16V8C, its power-down cell included).
    const std::string count = "\r\nQF" + std::to_string(GalFuseCount(d)) + "*\r\n";
    EXPECT_NE(ReadWholeFile(folder.File("out.jed")).find(count), std::string::npos);

    std::memset(CodeBuffer, 0, 6000);
    ASSERT_EQ(ReadJedecFile(FuseMap, folder.File("out.jed")), LoadResult::kLoaded);
    EXPECT_EQ(GalSession::Fuses(int(fuses.size())), fuses);
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_TRUE(session.PowerIsOff());
  }
}

}  // namespace
