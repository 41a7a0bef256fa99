/*
 * Table-driven checks of three helpers that the parallel memory modules share: zero padding, the
 * start alignment check and the bus mode selection. Two of them are judged by the bytes they leave
 * in the global command queue, which depend on the global firmware string, so a case sets the
 * firmware, empties the queue, calls the helper and compares. The alignment check is judged by its
 * return value, ErrorFlag and the logged text together.
 */
#include "modules/memory/parallel_shared.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ground/texts.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "support/recording_ui.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ParallelSharedTest : public testing::Test {
 protected:
  void SetUp() override { ResetCommandQueue(); }
  void TearDown() override { ResetCommandQueue(); }
  void Firmware(const char* version) {
    // strncpy below copies four characters such as "6.00" and adds no terminator, so any bytes
    // after them are zero only because of this clearing.
    std::memset(FirmwareVersion, 0, sizeof FirmwareVersion);
    std::strncpy(FirmwareVersion, version, 4);
  }
  Bytes Queued() const { return Bytes(CommandBuffer, CommandBuffer + CommandLength); }
  RecordingUiScope scope;
};

TEST_F(ParallelSharedTest, PadZeroBytesAddsTwoFromFirmwareThree) {
  // The count and the firmware's two extra bytes add up: 3 on "3.00" gives 5. A negative count
  // adds nothing of its own, so -4 on "4.00" still leaves 2.
  const struct {
    const char* firmware;
    int n;
    size_t queued;
  } cases[] = {{"2.00", 3, 3}, {"3.00", 3, 5}, {"6.00", 0, 2}, {"2.00", 0, 0}, {"4.00", -4, 2}};
  for (const auto& c : cases) {
    Firmware(c.firmware);
    ResetCommandQueue();
    PadZeroBytes(c.n);
    EXPECT_EQ(Queued(), Bytes(c.queued, 0x00)) << c.firmware << " " << c.n;
  }
}

TEST_F(ParallelSharedTest, CheckStartAlignmentRefusesAStartOffTheUnit) {
  // The buffer start matters for unit 2, where 1 is refused, but not for unit 0x100, where 3
  // passes with start 0x200.
  const struct {
    int32_t start, bufferStart;
    int unit;
    bool ok;
    const char* logged;  // nullptr: nothing
  } cases[] = {
      {0x100, 0, 2, true, nullptr},
      {0x100, 1, 2, false, "Стартовый адрес должен быть четным!"},
      {0x101, 0, 2, false, "Стартовый адрес должен быть четным!"},
      {0x180, 3, 0x100, false, "Старт. адрес должен быть кратен сектору  (0x100)!"},
      {0x200, 3, 0x100, true, nullptr},
      {-0x200, 0, 0x100, true, nullptr},
      {0x10, 0, 0x20, false, "Старт. адрес должен быть кратен сектору  (0x20)!"},
      {int32_t(0x80000000), 0, -1, true, nullptr},  // no overflow on the remainder
      {0x100, 0, 0, false, nullptr},                // no unit: nothing to write, and no success either
  };
  for (const auto& c : cases) {
    const int32_t range[3] = {c.start, 0x7FFF, c.bufferStart};
    scope.ui.log.clear();
    // A refusal leaves the flag at 1, which would fail the next accepted case.
    ErrorFlag = 0;
    EXPECT_EQ(CheckStartAlignment(range, c.unit), c.ok) << c.start << " " << c.unit;
    EXPECT_EQ(ErrorFlag, c.ok ? 0 : 1) << c.start << " " << c.unit;
    EXPECT_EQ(scope.ui.LogTexts(), c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{})
        << c.start << " " << c.unit;
  }
}

TEST_F(ParallelSharedTest, TheSectorMessageHasItsChineseHalf) {
  LanguageFlag = 1;
  const int32_t range[3] = {0x180, 0x7FFF, 0};
  EXPECT_FALSE(CheckStartAlignment(range, 0x100));
  EXPECT_EQ(scope.ui.LogTexts(), std::vector<std::string>{"起始地址设置必须为扇区的整倍数(0x100)！"});
}

TEST_F(ParallelSharedTest, SelectBusModeSendsNothingForCodeZeroFromFirmwareFive) {
  // The low nibble of the code becomes the high nibble of the second byte, over a fixed 7: 2 gives
  // 0x27, and 0x11 gives 0x17.
  const struct {
    const char* firmware;
    uint8_t code;
    Bytes queued;
  } cases[] = {
      {"4.00", 0, {0x12, 0x07, 0x0A, 0x12, 0x04, 0x0A, 0x12, 0x84}},
      {"6.00", 0, {}},
      {"6.00", 2, {0x12, 0x27, 0x0A, 0x12, 0x04, 0x0A, 0x12, 0x84}},
      {"5.00", 0x11, {0x12, 0x17, 0x0A, 0x12, 0x04, 0x0A, 0x12, 0x84}},  // the code's low nibble
  };
  for (const auto& c : cases) {
    Firmware(c.firmware);
    ResetCommandQueue();
    SelectBusMode(c.code);
    EXPECT_EQ(Queued(), c.queued) << c.firmware << " " << int(c.code);
  }
}

}  // namespace
