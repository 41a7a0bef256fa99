// XC95X against the XC9500 model, through the shipped device lines: erase,
// blank check, write, verify and read of a whole JEDEC text in the socket
// adapters and on the cable; a cell that never programs, too short an erase
// budget, read protection until an erase; texts refused before anything is
// sent; no chip, a weak supply; the identification.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "modules/pld/jtag_session.h"
#include "shell/jedec.h"
#include "shell/operations.h"
#include "support/supply_invariant.h"

namespace {

using Texts = std::vector<std::string>;

// The log holds the Russian half of each text.
constexpr const char* kNotFound = "Устр-во не найдено!";
constexpr const char* kBadText = "文件格式错误!";
constexpr const char* kNoRows = "JEDEC格式不对!";

std::string FuseLine(int32_t fuse) {
  char text[32];
  std::snprintf(text, sizeof text, "Ошиб. на: L%07d", int(fuse));
  return text;
}

struct Place {
  const char* name;  // in its list
  bool cable;
  const char* part;
  const char* board;
  int jbs;
};
const Place kPlaces[] = {
    {"XC9536*P44", false, "XC9536", "jtag95p44to44", 32},
    {"XC9572 PLCC44/40", false, "XC9572", "jtag95p44to40", 64},
    {"XC95108 PLCC84", false, "XC95108", "jtag2", 96},
    {"XC95288", true, "XC95288", "jtag2", 256},
};

// Erase, blank check, write (every cell as the text says), verify, and a read
// that gives the text's rows and nothing else; a written chip is not blank,
// and blank check says at which row.
TEST(Xc95x, RoundTripsAJedecText) {
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.name);
    JtagSession session;
    ASSERT_TRUE(session.Choose(p.name, p.cable));
    EXPECT_TRUE(session.ui.messages.empty());
    auto chip = session.Insert(p.part, p.board);
    ASSERT_TRUE(chip);
    ASSERT_EQ(chip->FuseCount(), uint32_t(1458 * p.jbs));
    const Xc95Text text = MakeXc95Text(p.jbs, 7u + uint32_t(p.jbs));
    ASSERT_EQ(text.fuses.size(), chip->FuseCount());
    for (uint32_t f = 0; f < chip->FuseCount(); f += 97) chip->SetFuse(f, true);  // something to erase

    ErrorFlag = 1;  // an earlier failure is none of these operations'
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(chip->erases(), 2);  // the erase, then the bulk erase
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);

    JedecTextLines = text.lines;
    EXPECT_EQ(session.Run(kOpWrite), 0);
    size_t wrong = 0;
    for (uint32_t f = 0; f < chip->FuseCount(); ++f) wrong += chip->Fuse(f) != (text.fuses[f] == '1');
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(chip->blocksProgrammed(), kXc95Blocks);
    EXPECT_EQ(session.Run(kOpVerify), 0);

    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    const int32_t firstSet = Xc95RowStart(p.jbs, int32_t(text.fuses.find('1')));
    EXPECT_EQ(ErrorAddress, firstSet);
    EXPECT_NE(ErrorValue, 0);
    EXPECT_EQ(session.Log(), Texts{FuseLine(firstSet)});

    JedecTextLines = {"L0000 an older text", "L0008 above the rows"};
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(JedecTextLines, text.rows);
    // What was read verifies.
    EXPECT_EQ(session.Run(kOpVerify), 0);
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// A cell that never programs: the write's own read-back, and verify after it,
// name its row's first fuse and the byte read, with the two frames in the log.
TEST(Xc95x, VerifyFindsACellThatNeverPrograms) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("XC9536*P44", false));
  auto chip = session.Insert("XC9536", "jtag95p44to44");
  const Xc95Text text = MakeXc95Text(32, 99);
  // A programmed fuse in a narrow row of a middle block.
  const int32_t stuck = int32_t(text.fuses.find('1', size_t(40 * 108 * 4 + 72 * 4 + 13)));
  chip->stuckFuses.insert(uint32_t(stuck));
  JedecTextLines = text.lines;
  const int32_t row = Xc95RowStart(32, stuck);
  for (int32_t op : {kOpWrite, kOpVerify}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_FALSE(chip->Fuse(uint32_t(stuck)));
    EXPECT_EQ(ErrorAddress, row);
    const Texts log = session.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0], log[1]);  // read, then expected
    EXPECT_EQ(log[2], FuseLine(row));
  }
}

// An erase budget shorter than the part's erase fails with the first phase's
// text (the part, still erasing when its supply goes off, keeps its cells); a
// part that never finishes fails the same within the default budget; the
// default budget erases.
TEST(Xc95x, AnEraseThatDoesNotEndInTheBudgetFails) {
  JtagSession session;
  ASSERT_TRUE(session.Select("XC9536", "XC95X 2 vcc=5000 jbs=32 edt=10"));
  auto chip = session.Insert("XC9536", "jtag95p44to44");
  chip->SetFuse(5, true);
  session.ui.log.clear();
  {
    SimulatorFaultsExpected faults("the supply goes off while the part still erases");
    EXPECT_EQ(session.Run(kOpErase), 1);
  }
  EXPECT_EQ(session.Log(), Texts{"擦除失败!"});
  ASSERT_EQ(session.sim.errors.size(), 1u);
  EXPECT_NE(session.sim.errors[0].find("supply lost"), std::string::npos) << session.sim.errors[0];
  session.sim.errors.clear();
  EXPECT_TRUE(chip->Fuse(5));

  ASSERT_TRUE(session.Choose("XC9536*P44", false));
  chip->neverReady = true;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.Log(), Texts{"擦除失败!"});

  chip = session.Insert("XC9536", "jtag95p44to44");
  chip->SetFuse(5, true);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_FALSE(chip->Fuse(5));
}

// Protection: verify fails and read gives zeros, which both say may be the
// protection, as does a verify that passes over those zeros, until an erase;
// then the part takes the text again.
TEST(Xc95x, ProtectionHoldsUntilErase) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("XC9572*P44", false));
  auto chip = session.Insert("XC9572", "jtag95p44to44");
  const Xc95Text text = MakeXc95Text(64, 5);
  JedecTextLines = text.lines;
  ASSERT_EQ(session.Run(kOpWrite), 0);
  ASSERT_EQ(session.Run(kOpVerify), 0);

  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_TRUE(chip->ReadProtected());
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(session.Log().back(), "Возможно не снята защита ИМС!");
  ASSERT_EQ(session.Run(kOpRead), 1);
  EXPECT_EQ(session.Log().back(), "Возможно не снята защита ИМС!");
  ASSERT_EQ(JedecTextLines.size(), text.rows.size());
  for (const std::string& row : JedecTextLines)
    EXPECT_EQ(row.find('1', row.find(' ')), std::string::npos) << row;
  // Verified against the rows read, it passes, and says what they may be.
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpVerify), 0);
  ReportResult(ErrorFlag);
  EXPECT_EQ(session.Log(), (Texts{"Возможно не снята защита ИМС!", "Сделано. Возможно не снята защита ИМС!"}));

  ASSERT_EQ(session.Run(kOpErase), 0);
  EXPECT_FALSE(chip->ReadProtected());
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  JedecTextLines = text.lines;
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpVerify), 0);
}

// A part that reads zeros already (blank, or none there) could not show the
// protection take: refused, nothing programmed.
TEST(Xc95x, ProtectOnABlankPartIsRefused) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("XC9536*P44", false));
  auto chip = session.Insert("XC9536", "jtag95p44to44");
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(session.Log(), Texts{"Защиту не проверить: ИМС чистая, уже защищена или её нет в панели!"});
  EXPECT_FALSE(chip->ReadProtected());
  EXPECT_EQ(chip->blocksProgrammed(), 0);
}

// A protection that does not take is no success: a part whose protection cells
// never program still reads its data back.
TEST(Xc95x, ProtectionThatDoesNotTakeFails) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("XC9536*P44", false));
  auto chip = session.Insert("XC9536", "jtag95p44to44");
  const Xc95Text text = MakeXc95Text(32, 3);
  JedecTextLines = text.lines;
  ASSERT_EQ(session.Run(kOpWrite), 0);
  // Block 11, row 3: its data bits 8k - 2 are the protection cells.
  const int32_t row = Xc95RowStart(32, 11 * 108 * 4 + 3 * 32);
  for (int k = 0; k < 4; ++k) chip->stuckFuses.insert(uint32_t(row + 8 * k + 6));
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_FALSE(chip->ReadProtected());
  EXPECT_EQ(session.Log(), Texts{"Ошибка защиты!"});
}

// Texts write and verify refuse before the first byte goes out: the chip
// keeps what it had.
TEST(Xc95x, TextsThatDoNotFitAreRefusedBeforeAnythingIsSent) {
  const Xc95Text good = MakeXc95Text(32, 11);
  const size_t firstRow = 3;  // after the header
  struct Case {
    const char* what;
    Texts text;
    const char* message;
  };
  auto with = [&](auto change) {
    Texts t = good.lines;
    change(t);
    return t;
  };
  const Case cases[] = {
      {"no L0000 line", Texts(good.lines.begin(), good.lines.begin() + 3), kNoRows},
      {"a group too many", with([&](Texts& t) { t[firstRow + 20].insert(t[firstRow + 20].size() - 1, " 10101010"); }), kBadText},
      {"a group too short", with([&](Texts& t) { t[firstRow + 20].erase(10, 1); }), kBadText},
      {"a row of 8 where 6 belong", with([&](Texts& t) { t[firstRow + 9] = t[firstRow + 8]; }), kBadText},
      {"a flipped fuse under its checksum",
       with([&](Texts& t) {
         char& c = t[firstRow + 700][12];
         c = c == '0' ? '1' : '0';
       }),
       kBadText},
      {"a short text", with([&](Texts& t) { t.erase(t.begin() + firstRow + 1600, t.begin() + firstRow + 1620); }),
       kBadText},
      {"rows the chip has not got", with([&](Texts& t) { t.insert(t.end() - 2, "L0046656 00000000*"); }), kBadText},
  };
  for (int32_t op : {kOpWrite, kOpVerify}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (op == kOpWrite ? ", write" : ", verify"));
      JtagSession session;
      ASSERT_TRUE(session.Choose("XC9536*P44", false));
      auto chip = session.Insert("XC9536", "jtag95p44to44");
      JedecTextLines = c.text;
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.messages, Texts{c.message});
      EXPECT_TRUE(session.sim.writes.empty());
      EXPECT_EQ(chip->blocksProgrammed(), 0);
    }
  }
  // Without its C field the text is taken.
  JtagSession session;
  ASSERT_TRUE(session.Choose("XC9536*P44", false));
  auto chip = session.Insert("XC9536", "jtag95p44to44");
  JedecTextLines = good.rows;
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpVerify), 0);
}

// No chip, a weak supply: the operation fails with its text and leaves the
// socket unpowered (checked after every operation).
TEST(Xc95x, NoChipOrAWeakSupplyFails) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("XC9536*P44", false));
  for (int32_t op : {kOpReadId, kOpErase, kOpBlankCheck, kOpRead, kOpProtect}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.Log(), Texts{kNotFound}) << op;
  }
  JedecTextLines = MakeXc95Text(32, 1).lines;
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.Run(kOpVerify), 1);

  auto chip = session.Insert("XC9536", "jtag95p44to44");
  session.sim.weakSupply = true;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.Log(), Texts{"Питание слабое!"});
  EXPECT_EQ(chip->erases(), 0);
}

// The identification in capture order, lowest byte first, on configuration
// files and on pin maps; the description of the socket row.
TEST(Xc95x, IdentificationIsLoggedInCaptureOrder) {
  for (const char* firmware : {"4.00", "6.00"}) {
    SCOPED_TRACE(firmware);
    JtagSession session(firmware);
    ASSERT_TRUE(session.Choose("XC9536*P44", false));
    EXPECT_EQ(session.sim.ConfigurationName(), "jtag95p44to44");
    EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 6), (std::vector<int32_t>{13780, 0, 0, 2, 0, 21}));
    EXPECT_EQ(UnpackPinMask(ChipInfo), SocketPins(13, 15) | SocketPins(19, 19) | SocketPins(21, 21) | SocketPins(28, 28));
    session.Insert("XC9536", "jtag95p44to44");
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadId), 0);
    EXPECT_EQ(session.Log(), Texts{"93,20,50,09,"});
  }
  JtagSession session;
  ASSERT_TRUE(session.Choose("XC95216", true));
  EXPECT_EQ(session.sim.ConfigurationName(), "jtag2");
  session.Insert("XC95216", "jtag2");
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.Log(), Texts{"93,20,51,09,"});
  for (const std::string& line : session.sim.TraceWith("param 0x15 = "))
    EXPECT_EQ(line, "param 0x15 = 0x00") << "the board feeds the chip";
}

}  // namespace
