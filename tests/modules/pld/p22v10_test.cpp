// P22V10 against the ATF22V10B model under "atf22v10b": .JED round trips on
// firmware 5 and 6 (our pin map), the byte engine's address bytes and samples
// pinned by planted cells, protect, the erase read-back, refusals and a weak
// supply. The model's pins, row addresses, register, erase, security and
// signature row are documented; its levels and times are ours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "modules/pld/gal_session.h"
#include "shell/jedec.h"
#include "shell/operations.h"
#include "sim/chips/atf22v10.h"
#include "support/temp_folder.h"

namespace {

class P22v10Session : public GalSession {
 public:
  explicit P22v10Session(const char* firmware = "6.00") : GalSession(firmware) {}

  std::shared_ptr<Atf22v10> Insert22v10(const char* part) {
    const Atf22v10Part* found = FindAtf22v10Part(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Atf22v10>(*found);
    sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    return chip;
  }
};

constexpr int kFuses = 5828;
constexpr int kJedecFuses = 5892;
constexpr int kRowEnd = 5948;  // buffer fuse after row 44's last position

// Array fuses in a pattern that tells rows and positions apart, the
// architecture fuses mixed, a user signature.
std::string Pattern(uint32_t seed) {
  std::string fuses(kJedecFuses, '1');
  uint32_t x = seed;
  for (int f = 0; f < kJedecFuses; ++f) {
    x = x * 1664525u + 1013904223u;
    fuses[size_t(f)] = (x >> 27) % 3 == 0 ? '0' : '1';
  }
  return fuses;
}

// The whole model programmed, as a chip written elsewhere would come.
void Programmed(Atf22v10& chip) { chip.fuses.Load(std::string(size_t(chip.fuses.FuseCount()), '0')); }

struct Part {
  const char* name;
  const char* tail;
  const char* firmware;
};
constexpr Part kParts[] = {
    {"ATF22V10B", "P22V10 2", "5.00"},
    {"ATF22V10B", "P22V10 3", "6.00"},
};

TEST(P22v10, AJedFileGoesThroughTheChipAndBack) {
  for (const Part& p : kParts) {
    SCOPED_TRACE(std::string(p.name) + " " + p.firmware);
    P22v10Session session(p.firmware);
    TempFolder folder;
    auto chip = session.Insert22v10(p.name);
    ASSERT_TRUE(chip);
    Programmed(*chip);
    ASSERT_TRUE(session.Select(p.name, p.tail));
    EXPECT_EQ(FuseMap.fuseCount, kFuses);
    EXPECT_EQ(FuseMap.fusesPerRow, 44);
    EXPECT_EQ(FuseMap.rowCount, 133);
    EXPECT_EQ(ChipInfo[lastCodeAddress], kFuses);

    const std::string fuses = Pattern(7);
    ASSERT_EQ(ReadJedecFile(FuseMap, folder.Write("in.jed", JedecFile(fuses, 44))), LoadResult::kLoaded);
    ASSERT_EQ(GalSession::Fuses(kJedecFuses), fuses);

    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(chip->LastProgramAddress(), kAtf22v10EraseAddress);  // documented: RA 61 erases
    for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify}) EXPECT_EQ(session.Run(op), 0) << op;
    const std::string cells = chip->fuses.Fuses();
    EXPECT_EQ(cells.substr(0, kJedecFuses), fuses);
    std::memset(CodeBuffer, 0, 6000);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(GalSession::Fuses(kJedecFuses), fuses);
    EXPECT_EQ(session.Run(kOpVerify), 0);  // what was read is what the chip holds

    // A written chip is not blank: the first '0' fuse, row 0 first.
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    int32_t first = -1;
    for (int r = 0; r < 44 && first < 0; ++r)
      for (int j = 0; j < 132 && first < 0; ++j)
        if (fuses[size_t(44 * j + r)] == '0') first = 44 * j + r;
    EXPECT_EQ(ErrorAddress, first);
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_TRUE(session.sim.errors.empty());
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// Writes `fuses` into a fresh chip and returns it, verified.
std::shared_ptr<Atf22v10> Written(P22v10Session& session, const std::string& fuses) {
  auto chip = session.Insert22v10("ATF22V10B");
  EXPECT_TRUE(session.Select("ATF22V10B", "P22V10 2"));
  // As a .JED load leaves it: the bytes past the map take the F field's '0'.
  GalSession::Load(fuses + std::string(kRowEnd - kJedecFuses, '0'));
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  return chip;
}

// The row address goes out reversed through the engine, and the samples land
// on their positions: a cell planted at row 1, position 5 and 131 is found at
// its fuse.
TEST(P22v10, VerifyFindsAPlantedCellAtItsFuse) {
  const struct {
    int fuse;
    const char* log;
  } cases[] = {{221, "Ошиб. на: L0221"}, {5765, "Ошиб. на: L5765"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fuse);
    P22v10Session session;
    const std::string fuses = Pattern(3);
    auto chip = Written(session, fuses);
    chip->fuses.StickCell(c.fuse, fuses[size_t(c.fuse)] == '1' ? 0 : 1);
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, c.fuse);
    EXPECT_EQ(ErrorValue, fuses[size_t(c.fuse)] == '1' ? 0 : 1);
    EXPECT_EQ(session.ui.LastLog(), c.log);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

TEST(P22v10, RowAddressesGoOutBitReversed) {
  P22v10Session session;
  Written(session, Pattern(1));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpRead), 0);
  const auto shifted = session.sim.TraceWith("shift out");
  ASSERT_EQ(shifted.size(), 45u);  // the array rows, then row 44
  EXPECT_NE(shifted[1].find("0x80"), std::string::npos) << shifted[1];
  EXPECT_NE(shifted[43].find("0xD4"), std::string::npos) << shifted[43];
  EXPECT_NE(shifted[44].find("0x34"), std::string::npos) << shifted[44];
}

// The architecture register comes out S1 first: a map whose only '0' is fuse
// 5808 reads back there; a difference there fails verify with its own line.
TEST(P22v10, ArchitectureFusesKeepTheirNumbers) {
  P22v10Session session;
  std::string fuses(kJedecFuses, '1');
  fuses[5808] = '0';
  auto chip = Written(session, fuses);
  EXPECT_EQ(chip->fuses.Cell(5808), 0);
  EXPECT_EQ(chip->fuses.Cell(5809), 1);
  std::memset(CodeBuffer, 0, 6000);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(CodeBuffer[5808], '0');
  EXPECT_EQ(CodeBuffer[5809], '1');

  CodeBuffer[5827] = '0';
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 5827);
  const std::vector<std::string> logs = session.ui.LogTexts();
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(logs[logs.size() - 2], "Ошиб.конфиг.!");
  EXPECT_EQ(LastLine(logs), "Ошиб. на: L5827");
  EXPECT_TRUE(session.PowerIsOff());
}

// Documented: row 44 holds 68 fill positions, then the signature; the write
// sends the fill as ones, verify reads the signature back.
TEST(P22v10, ABadCellInTheSignatureRowFailsVerify) {
  P22v10Session session;
  const std::string fuses = Pattern(9);
  auto chip = Written(session, fuses);
  for (int p = 0; p < 68; ++p) EXPECT_EQ(chip->fuses.Cell(Atf22v10RowCell(kAtf22v10SignatureRow, p)), 1) << p;
  const int position = 76;  // signature fuse 5836
  const int cell = Atf22v10RowCell(kAtf22v10SignatureRow, position);
  ASSERT_GE(cell, 0);
  EXPECT_EQ(chip->fuses.Cell(cell), fuses[5836] - '0');
  chip->fuses.StickCell(cell, fuses[5836] == '1' ? 0 : 1);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 5836);
  EXPECT_EQ(session.ui.LastLog(), "Ошиб. на: L5836");
  EXPECT_TRUE(session.PowerIsOff());
}

TEST(P22v10, ProtectIsCheckedByReadingTheChipBack) {
  {
    P22v10Session session;
    auto chip = Written(session, Pattern(4));
    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_TRUE(chip->fuses.Secured());
    EXPECT_EQ(session.Run(kOpVerify), 1);  // the chip now reads erased
    // Verified against what the read took, it passes, and says what that may be.
    std::memset(CodeBuffer, 0, 6000);
    EXPECT_EQ(session.Run(kOpRead), 1);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpVerify), 0);
    ReportResult(ErrorFlag);
    EXPECT_EQ(session.ui.LogTexts(),
              (std::vector<std::string>{"Возможно не снята защита ИМС!", "Сделано. Возможно не снята защита ИМС!"}));
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_FALSE(chip->fuses.Secured());
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_TRUE(session.sim.errors.empty());
    EXPECT_TRUE(session.PowerIsOff());
  }
  {
    P22v10Session session;
    auto chip = Written(session, Pattern(4));
    chip->fuses.securityNeverSets = true;
    EXPECT_EQ(session.Run(kOpProtect), 1);
    EXPECT_EQ(session.ui.LastLog(), "加密失败!!!");
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// The write gives no status: it reads the chip back and fails at a cell that
// did not take, by its fuse. Protect on a chip that already reads erased
// (blank, or nothing in the socket) could not show the security take: it is
// refused, and the chip is not secured.
TEST(P22v10, WriteAndProtectAreReadBack) {
  {
    P22v10Session session;
    auto chip = session.Insert22v10("ATF22V10B");
    ASSERT_TRUE(session.Select("ATF22V10B", "P22V10 2"));
    const std::string fuses = Pattern(5);
    const int fuse = int(fuses.find('0', 44 * 7));
    chip->fuses.StickCell(fuse, 1);
    GalSession::Load(fuses + std::string(kRowEnd - kJedecFuses, '0'));
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, fuse);
    char line[32];
    std::snprintf(line, sizeof line, "Ошиб. на: L%04d", fuse);
    EXPECT_EQ(session.ui.LastLog(), line);
    EXPECT_TRUE(session.PowerIsOff());
  }
  {
    P22v10Session session;
    auto chip = session.Insert22v10("ATF22V10B");
    ASSERT_TRUE(session.Select("ATF22V10B", "P22V10 2"));
    EXPECT_EQ(session.Run(kOpProtect), 1);
    EXPECT_EQ(session.ui.LastLog(), "Защиту не проверить: ИМС чистая, уже защищена или её нет в панели!");
    EXPECT_FALSE(chip->fuses.Secured());
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.ui.LastLog(), "Возможно не снята защита ИМС!");
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// The erase gives no status: a register that stays programmed (a stuck
// architecture cell, an erase that never ends) fails it.
TEST(P22v10, AnEraseThatDidNotTakeFails) {
  for (int plant : {0, 1}) {
    SCOPED_TRACE(plant);
    P22v10Session session;
    auto chip = Written(session, Pattern(2));
    if (plant == 0) chip->fuses.StickCell(5810, 0);
    if (plant == 1) chip->fuses.eraseNeverEnds = true;
    EXPECT_EQ(session.Run(kOpErase), 1);
    EXPECT_EQ(session.ui.LastLog(), "Ошибка очистки!");
    EXPECT_TRUE(session.PowerIsOff());
  }
}

TEST(P22v10, RefusedFilesAndLinesChangeNothing) {
  P22v10Session session;
  TempFolder folder;
  session.Insert22v10("ATF22V10B");
  session.sim.ClearRecord();
  session.Select("ATF22V10B", "P22V10 4");
  // Only the shell's own reset of the selection; nothing of the module's.
  for (const std::string& line : session.sim.trace) EXPECT_EQ(line, "param 0x10 = 0x00");
  ASSERT_EQ(session.ui.messages.size(), 1u);
  session.sim.ClearRecord();
  for (int32_t op : {kOpErase, kOpWrite, kOpRead}) {
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LastLog(), session.ui.messages.front());
  }
  EXPECT_TRUE(session.sim.trace.empty());

  ASSERT_TRUE(session.Select("ATF22V10B", "P22V10 2"));
  std::memset(CodeBuffer, 'x', 6000);
  const std::string gal(2194, '0');
  const std::string path = folder.Write("gal.jed", JedecFile(gal, 32));
  EXPECT_EQ(ReadJedecFile(FuseMap, path), LoadResult::kFailed);
  EXPECT_EQ(session.ui.messages.back(), "JEDEC-файл для другой ИМС!\n" + path);
  EXPECT_EQ(GalSession::Fuses(6000), std::string(6000, 'x'));
  EXPECT_TRUE(session.PowerIsOff());
}

// Below firmware 5 lines 7 to 9 do not exist: pins 6, 7 and 9 (RA2, RA3, RA5)
// are then left to the pull-ups, every row would be addressed at RA 44 and the
// register at RA 60. The module is refused there and sends nothing.
TEST(P22v10, BelowFirmware5ItIsRefusedAndSendsNothing) {
  P22v10Session session("4.00");
  session.Insert22v10("ATF22V10B");
  session.sim.ClearRecord();
  session.Select("ATF22V10B", "P22V10 2");
  const std::string tooOld = "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры.";
  EXPECT_EQ(session.ui.messages, std::vector<std::string>{tooOld});
  for (int32_t op : {kOpErase, kOpWrite, kOpProtect, kOpRead}) {
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LastLog(), tooOld);
  }
  for (const std::string& line : session.sim.trace) EXPECT_EQ(line, "param 0x10 = 0x00");
}

// A weak supply ends every operation before VPP reaches the chip, power off.
TEST(P22v10, AWeakSupplyEndsEveryOperationBeforeVpp) {
  P22v10Session session;
  auto chip = session.Insert22v10("ATF22V10B");
  Programmed(*chip);
  ASSERT_TRUE(session.Select("ATF22V10B", "P22V10 2"));
  session.sim.weakSupply = true;
  std::memset(CodeBuffer, '1', 6000);
  const std::string before = chip->fuses.Fuses();
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
    SCOPED_TRACE(op);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_FALSE(RoutesVpp(session.sim.trace));
    ASSERT_FALSE(session.ui.LogTexts().empty());
    EXPECT_EQ(session.ui.LastLog(), "Питание слабое!");
    EXPECT_TRUE(session.PowerIsOff());
  }
  EXPECT_EQ(chip->fuses.Fuses(), before);
}

}  // namespace
