// The command-register flash module SST28VF040 against the 28SF040 model in
// the simulated socket: erase by chip and by sector, blank check, write,
// verify and read back on a chip shipped protected; a stuck bit found at its
// address; a chip never ready and a weak supply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "modules/memory/wrong_chip.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/flash_28sf.h"

namespace {

bool AllFF(const std::vector<uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

class CommandFlashTest : public testing::Test {
 protected:
  std::shared_ptr<Flash28SF> Start28SF040(int32_t eraseItem, const std::string& firmware = "6.00") {
    session.scope.Assume(2009, firmware);
    session.sim.SetIdentity(2009, firmware);
    auto chip = std::make_shared<Flash28SF>(Flash28SF040());
    chip->worstCase = true;
    session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    EXPECT_TRUE(session.Select("SST28SF040A", "SST28VF040 6 #BF 04 00 00"));  // as the list has it
    Options[128] = eraseItem;
    session.sim.recording = false;
    return chip;
  }

  MemorySession session;
};

constexpr int32_t kWholeChip = 0;
constexpr int32_t kBySector = 1;

// The chip holds old data and its protection is on before every operation:
// the release reads must precede each erase and write for them to take. The
// sector erase must reach every one of the 2048 sectors. The by-sector case
// writes the chip's top 8 KiB only.
TEST_F(CommandFlashTest, SST28SF040RoundTripsByChipAndBySector) {
  const struct {
    int32_t item;
    const char* firmware;
    uint32_t writeStart;
  } cases[] = {{kWholeChip, "6.00", 0}, {kBySector, "4.00", 0x7E000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item == kBySector ? "by sector" : "whole chip") + " on firmware " + c.firmware);
    auto chip = Start28SF040(c.item, c.firmware);
    const uint32_t size = uint32_t(chip->memory.size());
    chip->memory = TestPattern(size, 9);
    chip->SetDataProtected(true);
    std::vector<uint8_t> data = TestPattern(size, 21);
    std::fill(data.begin(), data.begin() + c.writeStart, 0xFF);
    std::copy(data.begin(), data.end(), CodeBuffer);

    ErrorFlag = 1;
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_TRUE(AllFF(chip->memory));
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    chip->SetDataProtected(true);
    session.Range(c.writeStart, size - 1, c.writeStart);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_TRUE(chip->memory == data);
    session.Range(0, size - 1, 0);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, size);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// A bit that will not program is found by the write's read-back of its block
// and by verify, at its chip address with the chip's byte; only the range's
// bytes are written.
TEST_F(CommandFlashTest, AStuckBitIsFoundAtItsChipAddress) {
  auto chip = Start28SF040(kWholeChip);
  std::vector<uint8_t> data = TestPattern(chip->memory.size(), 4);
  data[0x12345] = 0x58;
  std::copy(data.begin(), data.end(), CodeBuffer);
  chip->faults.StickBits(0x12345, 0x02);
  session.Range(0x12000, 0x12FFF, 0x12000);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 0x12345);
  EXPECT_EQ(ErrorValue, 0x5A);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0x12345);
  EXPECT_EQ(ErrorValue, 0x5A);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.begin() + 0x12000, [](uint8_t b) { return b == 0xFF; }));
}

// Another part in the socket (another device byte) is neither erased nor
// written: its read-ID answer is compared first and both are named.
TEST_F(CommandFlashTest, EraseAndWriteRefuseAnotherChip) {
  session.scope.Assume(2009, "6.00");
  Flash28SFDescription other = Flash28SF040();
  other.deviceId = 0x05;
  auto chip = std::make_shared<Flash28SF>(other);
  chip->SetDataProtected(false);
  chip->memory.assign(chip->memory.size(), 0x5A);
  session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
  ASSERT_TRUE(session.Select("SST28SF040A", "SST28VF040 6 #BF 04 00 00"));
  Options[128] = kWholeChip;
  session.sim.recording = false;
  std::fill(CodeBuffer, CodeBuffer + chip->memory.size(), 0x00);
  ExpectAnotherChipRefused(session, "Не та микросхема: ожидается ID BF 04, прочитано BF 05", [&] {
    return std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0x5A; });
  });
  EXPECT_TRUE(session.sim.errors.empty());
}

// A chip that never ends an erase fails it with its own message; a weak supply
// ends every operation before anything reaches the chip. No pin stays powered.
TEST_F(CommandFlashTest, ANeverReadyChipAndAWeakSupplyFail) {
  {
    SimulatorFaultsExpected busy("the chip still erasing when its supply goes off");
    for (int32_t item : {kWholeChip, kBySector}) {
      auto chip = Start28SF040(item);
      chip->neverReady = true;
      session.ui.log.clear();
      EXPECT_EQ(session.Run(kOpErase), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС занята: время ожидания истекло!"});
      EXPECT_TRUE(session.PowerIsOff());
      session.sim.RemoveChip();
    }
  }
  auto chip = Start28SF040(kWholeChip);
  session.sim.weakSupply = true;
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
    EXPECT_TRUE(session.PowerIsOff());
  }
  session.sim.weakSupply = false;
}

}  // namespace
