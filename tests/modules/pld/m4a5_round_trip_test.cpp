// LATTICEJTAG against the M4A5 model, in the PLCC44 adapter and on the cable:
// a text made by the text view's own writer goes through erase, blank check,
// write, verify and read and comes back line for line; a cell that never
// programs, a written chip's blank check, protection, another part's code.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "modules/pld/jtag_session.h"
#include "modules/pld/m4a5_text.h"
#include "sim/chips/m4a5.h"
#include "sim/config_jtag_scan.h"

namespace {

using Texts = std::vector<std::string>;

struct Place {
  const char* name;  // in its list
  bool cable;
  const char* configuration;
};
constexpr Place kPlaces[] = {
    {"M4A5-32/32*P44", false, "jtagM4a5P44to44"},
    {"M4A5-32/32", true, "jtag2"},
};

std::shared_ptr<M4a5> Insert(JtagSession& session, const Place& p) {
  auto chip = std::make_shared<M4a5>();
  session.sim.InsertChip(p.cable ? JtagOnBoard(chip, p.configuration, 5000) : JtagOnBoard(chip, p.configuration), 1);
  return chip;
}

// The first cell (row, bit) the text programs in `row`, from bit `from`.
int ProgrammedCell(const M4a5Text& text, int row, int from) {
  for (int bit = from; bit < 378; ++bit)
    if (!M4a5Cell(text.image, row, bit)) return bit;
  return -1;
}

TEST(M4a5RoundTrip, ATextComesBackLineForLine) {
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.name);
    JtagSession session;
    ASSERT_TRUE(session.Choose(p.name, p.cable));
    EXPECT_EQ(session.sim.ConfigurationName(), p.configuration);
    auto chip = Insert(session, p);
    chip->SetCell(4, 9, false);  // something for the erase to clear
    const M4a5Text text = MakeM4a5Text(p.cable ? 41 : 17);

    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_TRUE(chip->Cell(4, 9));
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    JedecTextLines = text.lines;
    EXPECT_EQ(session.Run(kOpWrite), 0);
    for (int row : {0, 37, 79})
      for (int bit : {0, 100, 375}) EXPECT_EQ(chip->Cell(row, bit), M4a5Cell(text.image, row, bit)) << row << "/" << bit;
    EXPECT_EQ(session.Run(kOpVerify), 0);

    JedecTextLines = {"L0000 an older text"};
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(JedecTextLines, text.lines);
    // A written chip is not blank: the first byte of row 0 holding a 0.
    int first = 0;
    while (text.image[size_t(first)] == 0xFF) ++first;
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, uint32_t(first));
    EXPECT_EQ(ErrorValue, text.image[size_t(first)]);
  }
}

// A cell that never programs, in the middle of row 75 and among the last two
// of rows 0 and 79: write reads it back and verify finds it, both naming its
// byte, 48 i + j, and the byte read.
TEST(M4a5RoundTrip, WriteAndVerifyFindAStuckCellAtItsByte) {
  const struct {
    int row, from;
  } cases[] = {{75, 200}, {0, 376}, {79, 377}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "/" + std::to_string(c.from));
    JtagSession session;
    ASSERT_TRUE(session.Choose("M4A5-32/32*P44", false));
    auto chip = Insert(session, kPlaces[0]);
    M4a5Text text = MakeM4a5Text(5);
    // The cell programmed by the text, the rest of the row as it comes.
    text.image[size_t(48 * c.row + c.from / 8)] &= uint8_t(~(1u << (c.from % 8)));
    TLargePldFileW file;
    FormatCpldJedec(file, text.lines, text.image, kM4a5TextRowBits, kM4a5TextRows);
    const int bit = ProgrammedCell(text, c.row, c.from);
    ASSERT_EQ(bit, c.from);
    chip->stuckCells.insert({c.row, bit});
    JedecTextLines = text.lines;
    const uint32_t offset = uint32_t(48 * c.row + bit / 8);
    for (int32_t op : {kOpWrite, kOpVerify}) {
      SCOPED_TRACE(op);
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(ErrorAddress, offset);
      EXPECT_EQ(ErrorValue, uint8_t(text.image[offset] | 1u << (bit % 8)));
    }
  }
}

// The write starts with a bulk erase of its own: a text written over another
// leaves only itself, every cell. An erase the chip needs longer for than the
// write waits leaves the first text's cleared cells: the read-back finds the
// first byte of that at its offset.
TEST(M4a5RoundTrip, AWriteOverAnotherTextLeavesOnlyThatText) {
  const M4a5Text first = MakeM4a5Text(21);
  const M4a5Text second = MakeM4a5Text(22);
  for (const bool eraseCutShort : {false, true}) {
    SCOPED_TRACE(eraseCutShort ? "erase cut short" : "erase whole");
    JtagSession session;
    ASSERT_TRUE(session.Choose("M4A5-32/32*P44", false));
    auto chip = Insert(session, kPlaces[0]);
    JedecTextLines = first.lines;
    ASSERT_EQ(session.Run(kOpWrite), 0);
    JedecTextLines = second.lines;
    if (!eraseCutShort) {
      EXPECT_EQ(session.Run(kOpWrite), 0);
      int wrong = 0;
      for (int row = 0; row < kM4a5TextRows; ++row)
        for (int bit = 0; bit < kM4a5TextRowBits; ++bit) wrong += chip->Cell(row, bit) != M4a5Cell(second.image, row, bit);
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(session.Run(kOpVerify), 0);
      continue;
    }
    chip->eraseNs = 4 * kM4a5EraseNs;
    size_t offset = 0;  // the first byte the two texts leave different
    while ((first.image[offset] & second.image[offset]) == second.image[offset]) ++offset;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, offset);
    EXPECT_EQ(ErrorValue, uint8_t(first.image[offset] & second.image[offset]));
    char line[48];
    std::snprintf(line, sizeof line, "Ошибка записи! %05X: %02X", unsigned(offset), ErrorValue);
    EXPECT_EQ(session.Log(), Texts{line});
  }
}

// The write ends with the special row and reads it back: a cell of it that
// never programs fails the write.
TEST(M4a5RoundTrip, AStuckCellOfTheSpecialRowFailsTheWrite) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("M4A5-32/32*P44", false));
  auto chip = Insert(session, kPlaces[0]);
  JedecTextLines = MakeM4a5Text(6).lines;
  EXPECT_EQ(session.Run(kOpWrite), 0);
  ASSERT_FALSE(chip->SpecialCell(1));  // programmed by the special row's data
  EXPECT_EQ(session.Run(kOpErase), 0);
  chip->stuckSpecialCells.insert(1);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.Log(), Texts{"Ошибка записи служебной строки!"});
}

// Verify compares what the write wrote, the special row too: a chip whose
// special row did not take fails verify as it failed the write.
TEST(M4a5RoundTrip, VerifyComparesTheSpecialRowToo) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("M4A5-32/32*P44", false));
  auto chip = Insert(session, kPlaces[0]);
  JedecTextLines = MakeM4a5Text(6).lines;
  chip->stuckSpecialCells.insert(1);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(session.Log(), Texts{"Ошибка сверки служебной строки!"});
  EXPECT_TRUE(session.PowerIsOff());
  chip->stuckSpecialCells.clear();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpVerify), 0);
}

// A compare that fails names the byte's offset and the chip's value in either
// language.
TEST(M4a5RoundTrip, AFailureNamesItsOffsetInEitherLanguage) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("M4A5-32/32*P44", false));
  auto chip = Insert(session, kPlaces[0]);
  const M4a5Text text = MakeM4a5Text(12);
  JedecTextLines = text.lines;
  ASSERT_EQ(session.Run(kOpWrite), 0);
  chip->SetCell(40, 100, !chip->Cell(40, 100));
  const uint32_t offset = 48 * 40 + 100 / 8;
  for (const int language : {0, 1}) {
    SCOPED_TRACE(language);
    LanguageFlag = language;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, offset);
    char line[64];
    std::snprintf(line, sizeof line, "%s %05X: %02X", language == 0 ? "Ошибка сверки!" : "校验错误!", offset,
                  ErrorValue);
    EXPECT_EQ(session.Log(), Texts{line});
  }
  LanguageFlag = 0;
}

// Protected, the chip reads erased: verify fails, read gives all '1' and says
// the chip may be protected, as does a verify against those rows, and only an
// erase clears the protection.
TEST(M4a5RoundTrip, ProtectionHidesTheCellsUntilErase) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("M4A5-32/32*P44", false));
  auto chip = Insert(session, kPlaces[0]);
  const M4a5Text text = MakeM4a5Text(9);
  JedecTextLines = text.lines;
  ASSERT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_TRUE(chip->Secured());
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(session.Log().back(), "Возможно не снята защита ИМС!");
  EXPECT_EQ(session.Run(kOpRead), 1);
  EXPECT_EQ(session.Log().back(), "Возможно не снята защита ИМС!");
  for (size_t k = 1; k + 1 < JedecTextLines.size(); ++k)
    EXPECT_EQ(JedecTextLines[k].substr(8, 80), std::string(80, '1')) << k;
  // Verified against the rows read, the cells match but the special row does
  // not: the failure says what the cells may be.
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(session.Log(), (Texts{"Ошибка сверки служебной строки!", "Возможно не снята защита ИМС!"}));
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_FALSE(chip->Secured());
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
}

// A blank chip already reads as a secured one: protect could not show its
// effect and is refused, the chip not secured.
TEST(M4a5RoundTrip, ProtectOnABlankChipIsRefused) {
  JtagSession session;
  ASSERT_TRUE(session.Choose("M4A5-32/32*P44", false));
  auto chip = Insert(session, kPlaces[0]);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(session.Log(), Texts{"Защиту не проверить: ИМС чистая, уже защищена или её нет в панели!"});
  EXPECT_FALSE(chip->Secured());
}

// The line's code is not the chip's: both codes said, nothing programmed;
// read identification logs both codes all the same.
TEST(M4a5RoundTrip, AnotherPartsCodeIsRefused) {
  JtagSession session;
  // A code of the test's own, one bit off the chip's.
  ASSERT_TRUE(session.Select("M4A5 test", "LATTICEJTAG 2 #57 61 48 18 vcc=5000"));
  auto chip = Insert(session, kPlaces[0]);
  JedecTextLines = MakeM4a5Text(3).lines;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(chip->rowsProgrammed(), 0);
  EXPECT_EQ(chip->erases(), 0);
  EXPECT_EQ(session.Log(), Texts{"Чужой ID: 57,61,48,17, ожидался 57,61,48,18!"});
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 1);
  ASSERT_EQ(session.Log().size(), 2u);
  EXPECT_EQ(session.Log()[1], "ID:(57,61,48,17)    User ID:(ff,ff,ff,ff)");

  ASSERT_TRUE(session.Choose("M4A5-32/32*P44", false));
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.Log(), Texts{"ID:(57,61,48,17)    User ID:(ff,ff,ff,ff)"});
}

}  // namespace
