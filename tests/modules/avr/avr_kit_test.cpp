// What the AVR serial modules share: the grid-set lookup by header number and
// the calibration copy in either row order.
#include "modules/avr/avr_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_ui.h"

namespace {

TEST(AvrKit, GridSetsAreFoundByTheNumberTheirHeaderReads) {
  const char* const sets[] = {"0: (one)", "n=A,a=0,b=0", "n=B,a=1,b=3", "07", "n=C,a=3,b=5", "16",
                              "n=D,a=0,b=7", "$end", "n=E,a=0,b=1"};
  auto names = [&](int32_t number) {
    std::vector<std::string> found;
    for (const char* row : AvrGridSet(sets, number)) found.push_back(row);
    return found;
  };
  EXPECT_EQ(names(0), (std::vector<std::string>{"n=A,a=0,b=0", "n=B,a=1,b=3"}));
  EXPECT_EQ(names(7), std::vector<std::string>{"n=C,a=3,b=5"});
  EXPECT_EQ(names(16), std::vector<std::string>{"n=D,a=0,b=7"});
  EXPECT_TRUE(names(1).empty());  // "16" is not set 1
  EXPECT_TRUE(names(6).empty());
  EXPECT_TRUE(names(-1).empty());
  EXPECT_EQ(AvrGridBits(AvrGridSet(sets, 0), 0), 0x01u);
  EXPECT_EQ(AvrGridBits(AvrGridSet(sets, 0), 1), 0x08u);
  EXPECT_EQ(AvrGridBits(AvrGridSet(sets, 7), 3), 0x20u);
}

// Byte k goes to row n-1-k (the 8 MHz row first) or to row k, each to the
// address its row holds, when that lies inside the image.
TEST(AvrKit, CalibrationBytesGoToTheirRowsAddressesInEitherOrder) {
  RecordingUiScope scope;
  static uint8_t buffer[0x100];
  int32_t options[144] = {};
  FrameState s;
  s.buffer = buffer;
  s.arg = options;
  const uint8_t bytes[4] = {0xA1, 0xA2, 0xA4, 0xA8};  // 1, 2, 4, 8 MHz
  options[64] = 0x10;
  options[65] = 0x11;
  options[66] = 0x0FFFFF;  // the default: no copy
  options[67] = 0x100;     // past the image
  const char* const names[4] = {"r0", "r1", "r2", "r3"};

  AvrCopyCalibration(s, bytes, 4, 0x100, {true, "%s:%05X", names});
  EXPECT_EQ(buffer[0x10], 0xA8);
  EXPECT_EQ(buffer[0x11], 0xA4);
  EXPECT_EQ(scope.ui.LogTexts(), (std::vector<std::string>{"r1:00011", "r0:00010"}));

  scope.ui.log.clear();
  AvrCopyCalibration(s, bytes, 4, 0x100, {false, "%s:%05X", names});
  EXPECT_EQ(buffer[0x10], 0xA1);
  EXPECT_EQ(buffer[0x11], 0xA2);
  EXPECT_EQ(scope.ui.LogTexts(), (std::vector<std::string>{"r0:00010", "r1:00011"}));
}

}  // namespace
