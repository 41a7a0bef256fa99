// A .JED file through the program and a GAL model: loaded, the chip erased,
// blank checked, written, verified and read into a cleared buffer, then saved;
// the saved file holds the fuses loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/contract.h"
#include "link/link_state.h"
#include "modules/pld/gal_session.h"
#include "shell/jedec.h"
#include "support/temp_folder.h"

namespace {

// A JEDEC file of the fuses: QF, F0, one L field per R fuses, the fuse checksum.
std::string JedecFile(const std::string& fuses, int perLine) {
  std::string text = "\x02" "test map*\r\nQP20*\r\nQF" + std::to_string(fuses.size()) + "*\r\nF0*\r\n";
  for (size_t f = 0; f < fuses.size(); f += size_t(perLine)) {
    char label[32];
    std::snprintf(label, sizeof label, "L%04zu ", f);
    text += label + fuses.substr(f, size_t(perLine)) + "*\r\n";
  }
  unsigned sum = 0;
  for (size_t i = 0; i < fuses.size(); ++i)
    if (fuses[i] == '1') sum += 1u << (i % 8);
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "C%04X*\r\n", sum & 0xFFFF);
  return text + checksum + "\x03" "0000\r\n";
}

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

    std::memset(CodeBuffer, 0, 6000);
    ASSERT_EQ(ReadJedecFile(FuseMap, folder.File("out.jed")), LoadResult::kLoaded);
    EXPECT_EQ(GalSession::Fuses(int(fuses.size())), fuses);
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_TRUE(session.PowerIsOff());
  }
}

}  // namespace
