// ATF16V8CX against the ATF16V8C model under its control-line configuration:
// a round trip on firmware 6 (our "atf16v8c" pin map), a planted fault, the
// power-down cell, and the refusal below firmware 6. The model's rows, strobes,
// security and power-down cell are documented; its levels and times ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "link/link_state.h"
#include "modules/pld/gal_session.h"
#include "shell/jedec.h"
#include "support/temp_folder.h"

namespace {

TEST(Atf16v8cx, ErasesWritesVerifiesAndReadsBackOnFirmware6) {
  GalSession session("6.00");
  auto chip = session.Insert("ATF16V8C");
  ASSERT_TRUE(chip);
  ASSERT_TRUE(session.Select("ATF16V8C", "ATF16V8CX 1"));
  EXPECT_EQ(FuseMap.fuseCount, 2195);
  EXPECT_EQ(ChipInfo[lastCodeAddress], 2240);
  const GalDescription& d = chip->description();
  const int count = GalFuseCount(d);
  chip->fuses.Load(std::string(size_t(count), '0'));
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  const std::string pattern = GalPattern(d, 11);
  GalSession::Load(pattern);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->fuses.Fuses(), pattern);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, 6000);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(GalSession::Fuses(count + 1), pattern + "1");
  EXPECT_TRUE(session.ui.messages.empty());

  // A stuck cell at row 5, position 2 and a secured chip.
  chip->fuses.StickCell(69, pattern[69] == '1' ? 0 : 1);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 69);
  EXPECT_EQ(session.ui.LastLog(), "Ошиб. на: L0069");
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_TRUE(chip->fuses.Secured());
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_FALSE(chip->fuses.Secured());
  EXPECT_TRUE(session.PowerIsOff());
}

// Write reads its rows back; protect needs a chip that shows the array hidden
// afterwards, not before (an empty socket reads as a blank chip).
TEST(Atf16v8cx, WriteAndProtectReadTheirEffectBack) {
  GalSession session("6.00");
  auto chip = session.Insert("ATF16V8C");
  ASSERT_TRUE(session.Select("ATF16V8C", "ATF16V8CX 1"));
  const GalDescription& d = chip->description();
  std::string pattern = GalPattern(d, 12);
  const int fuse = GalArrayFuse(d, 20, 40);
  pattern[size_t(fuse)] = '0';
  chip->fuses.StickCell(fuse, 1);
  GalSession::Load(pattern);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, fuse);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{FailedFuseLine(fuse)});

  session.sim.RemoveChip();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(session.ui.LogTexts(),
            std::vector<std::string>{"Защиту не проверить: ИМС чистая, уже защищена или её нет в панели!"});
  EXPECT_TRUE(session.PowerIsOff());
}

// Documented: the power-down cell (row 59, fuse 2194) takes a 0 to disable
// power-down. A map that disables it reaches the chip and reads back; one that
// leaves it enabled leaves the cell erased; a cell that did not take fails the
// write and verify at its fuse.
TEST(Atf16v8cx, ThePowerDownFuseIsWrittenVerifiedAndRead) {
  const struct {
    char fuse;      // in the map
    int stuck;      // -1: none
    int32_t write;  // the write's result
  } cases[] = {{'0', -1, 0}, {'1', -1, 0}, {'0', 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.fuse) + " stuck " + std::to_string(c.stuck));
    GalSession session("6.00");
    auto chip = session.Insert("ATF16V8C");
    ASSERT_TRUE(session.Select("ATF16V8C", "ATF16V8CX 1"));
    if (c.stuck >= 0) chip->fuses.StickCell(2194, c.stuck);
    std::string pattern = GalPattern(chip->description(), 5);
    pattern[2194] = c.fuse;
    GalSession::Load(pattern);
    EXPECT_EQ(session.Run(kOpWrite), c.write);
    EXPECT_EQ(session.Run(kOpVerify), c.write);
    if (c.write != 0) {
      EXPECT_EQ(ErrorAddress, 2194);
      continue;
    }
    EXPECT_EQ(chip->fuses.Cell(2194), c.fuse - '0');
    std::memset(CodeBuffer, 0, 6000);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(CodeBuffer[2194], c.fuse);
    EXPECT_TRUE(session.sim.errors.empty());
  }
}

// A 16V8 design's file (QF2194) names no power-down cell: with F0 or without an
// F field it leaves the cell as the erased chip has it (power-down on). Only a
// file that names fuse 2194 sets it, and the write says when it turns
// power-down off.
TEST(Atf16v8cx, OnlyAFileThatNamesThePowerDownCellSetsIt) {
  const GalDescription& d = *FindGalPart("ATF16V8C");
  const std::string map16 = GalPattern(d, 9).substr(0, 2194);
  std::string withoutF = JedecFile(map16, d.rows);
  withoutF.erase(withoutF.find("F0*\r\n"), 5);
  const std::string logged = "Предохранитель 2194 = 0: режим пониженного потребления (power-down) ИМС выключается!";
  const struct {
    const char* what;
    std::string file;
    int cell;  // after erase and write
  } cases[] = {
      {"QF2194 with F0", JedecFile(map16, d.rows), 1},
      {"QF2194 without an F field", withoutF, 1},
      {"QF2195 naming the cell 0", JedecFile(map16 + "0", d.rows), 0},
      {"QF2195 naming the cell 1", JedecFile(map16 + "1", d.rows), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GalSession session("6.00");
    TempFolder folder;
    auto chip = session.Insert("ATF16V8C");
    ASSERT_TRUE(session.Select("ATF16V8C", "ATF16V8CX 1"));
    ASSERT_EQ(ReadJedecFile(FuseMap, folder.Write("design.jed", c.file)), LoadResult::kLoaded);
    EXPECT_EQ(GalSession::Fuses(2194), map16);
    EXPECT_EQ(session.Run(kOpErase), 0);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->fuses.Cell(2194), c.cell);
    EXPECT_EQ(chip->fuses.Fuses().substr(0, 2194), map16);
    const std::vector<std::string> log = session.ui.LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), logged), c.cell == 0 ? 1 : 0);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_TRUE(session.sim.errors.empty());
  }
}

// A weak supply ends every operation before VPP reaches the chip, power off.
TEST(Atf16v8cx, AWeakSupplyEndsEveryOperationBeforeVpp) {
  GalSession session("6.00");
  auto chip = session.Insert("ATF16V8C");
  ASSERT_TRUE(session.Select("ATF16V8C", "ATF16V8CX 1"));
  session.sim.weakSupply = true;
  std::memset(CodeBuffer, '1', 6000);
  const std::string before = chip->fuses.Fuses();
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
    SCOPED_TRACE(op);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_FALSE(RoutesVpp(session.sim.trace));
    EXPECT_TRUE(session.PowerIsOff());
  }
  EXPECT_EQ(chip->fuses.Fuses(), before);
}

TEST(Atf16v8cx, BelowFirmware6ItIsRefusedAndSendsNothing) {
  GalSession session("4.00");
  session.Insert("ATF16V8C");
  session.sim.ClearRecord();
  session.Select("ATF16V8C", "ATF16V8CX 1");
  EXPECT_TRUE(session.sim.trace.empty());
  const std::string tooOld = "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры.";
  EXPECT_EQ(session.ui.messages, std::vector<std::string>{tooOld});
  for (int32_t op : {kOpErase, kOpWrite, kOpRead}) {
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LastLog(), tooOld);
  }
  EXPECT_TRUE(session.sim.trace.empty());
}

}  // namespace
