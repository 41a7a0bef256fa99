#include "shell/jedec.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <sstream>

#include "ground/shell_state.h"
#include "platform/codepage.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"

namespace {

std::string FixturePath(const std::string& name) {
  return std::string(QUOLVENDER_FIXTURES) + "/buffer_files/" + name;
}

std::string Fuses(int64_t from, int64_t count) {
  return std::string(CodeBuffer + from, CodeBuffer + from + count);
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

// "Cxxxx*" of the JEDEC standard: the 16-bit sum of the fuses taken eight at a
// time, first fuse = bit 0.
std::string JedecChecksumField(const std::string& fuses) {
  unsigned sum = 0;
  for (size_t i = 0; i < fuses.size(); ++i)
    if (fuses[i] == '1') sum += 1u << (i % 8);
  char field[16];
  std::snprintf(field, sizeof field, "C%04X*", sum & 0xFFFF);
  return field;
}

class JedecTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    ResetJedec();
  }
  void TearDown() override { ResetShellState(); }

  void Geometry(int32_t fuses, int32_t perRow, int32_t rows) {
    FuseMap.fuseCount = fuses;
    FuseMap.fusesPerRow = perRow;
    FuseMap.rowCount = rows;
  }
  void ReadText(const std::string& text) {
    std::istringstream in(text);
    ReadJedec(FuseMap, in);
  }

  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
  TempFolder folder;
};

TEST_F(JedecTest, FuseViewShowsRowsUpToTheFuseCount) {
  // A fuse is bit 0 of its byte: 0x00 and '0' show '0', 0xFF and '1' show '1'.
  const uint8_t fuses[10] = {0x00, 0xFF, '1', '0', '1', '0', '0', '1', 0x31, 0x01};
  std::copy(std::begin(fuses), std::end(fuses), CodeBuffer);
  Geometry(10, 4, 2);
  ShowFuseMap(FuseMap, FuseViewLines);
  EXPECT_EQ(FuseViewLines, (TextLines{"L0000 0110", "L0004 1001", "L0008 11"}));

  Geometry(10, 4, -3);  // at most row count + 5 rows
  ShowFuseMap(FuseMap, FuseViewLines);
  EXPECT_EQ(FuseViewLines, (TextLines{"L0000 0110", "L0004 1001"}));

  Geometry(10, 0, 2);  // no fuses per row: nothing to show
  ShowFuseMap(FuseMap, FuseViewLines);
  EXPECT_TRUE(FuseViewLines.empty());
}

TEST_F(JedecTest, TypingZeroOrOneOnAFuseChangesItAndNothingElseDoes) {
  std::fill_n(CodeBuffer, 40, '0');
  Geometry(10, 4, 2);
  ShowFuseMap(FuseMap, FuseViewLines);  // "L0000 0000" / "L0004 0000" / "L0008 00"
  const int32_t line1 = 11;             // first character of line 1

  struct Case {
    const char* what;
    int32_t caret;
    char16_t key;
    bool changes;
    int32_t fuse;
  } cases[] = {
      {"a fuse column", line1 + 7, u'1', true, 5},
      {"the blank before the fuses", line1 + 5, u'1', false, 4},
      {"a key other than 0 or 1", line1 + 6, u'x', false, 4},
      {"past the last fuse of a short row", 2 * line1 + 8, u'1', false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FuseAtCaret(FuseMap, FuseViewLines, c.caret);
    EXPECT_EQ(FuseMap.caretFuse, c.fuse);
    char16_t key = c.key;
    ProjectChangeFlags = 0;
    FuseEdit edit = EditFuseKey(FuseMap, FuseViewLines, key);
    EXPECT_EQ(edit.changed, c.changes);
    EXPECT_EQ(ProjectChangeFlags, c.changes ? 1 : 0);  // an edited buffer is no longer the project's
  }
  EXPECT_EQ(Fuses(0, 10), "0000010000");
  EXPECT_EQ(FuseViewLines[1], "L0004 0100");
  EXPECT_EQ(FuseMap.caretLine, 2);
  EXPECT_EQ(FuseMap.caretColumn, 8);

  char16_t lower = u'a';
  EditFuseKey(FuseMap, FuseViewLines, lower);
  EXPECT_EQ(lower, u'A');
}

TEST_F(JedecTest, FuseNumbersOfFiveDigitsKeepTheCaretOnTheRightFuse) {
  std::fill_n(CodeBuffer, 20002, '0');
  Geometry(20002, 10001, 1);
  ShowFuseMap(FuseMap, FuseViewLines);
  ASSERT_EQ(FuseViewLines[1].substr(0, 7), "L10001 ");
  FuseAtCaret(FuseMap, FuseViewLines, int32_t(FuseViewLines[0].size() + 1 + 7));
  EXPECT_EQ(FuseMap.caretFuse, 10001);
  char16_t key = u'1';
  EXPECT_TRUE(EditFuseKey(FuseMap, FuseViewLines, key).changed);
  EXPECT_EQ(CodeBuffer[10001], '1');
  EXPECT_EQ(FuseViewLines[1][7], '1');
}

TEST_F(JedecTest, ChecksumSumsBytesOfEightFusesLeavingOutTheLastTwenty) {
  std::fill_n(CodeBuffer, 64, '0');
  CodeBuffer[0] = '1';   // group 0, bit 0
  CodeBuffer[9] = '1';   // group 1, bit 1
  CodeBuffer[10] = 0xFF; // only the character '1' counts
  CodeBuffer[24] = '1';  // group 3 starts at fuse count - 20: left out
  Geometry(44, 8, 6);
  EXPECT_EQ(FuseChecksum(FuseMap), 3);
  EXPECT_EQ(FuseMap.checksum, 3);

  std::fill_n(CodeBuffer, 2420, '1');
  Geometry(2420, 20, 121);  // 300 groups of 0xFF
  EXPECT_EQ(FuseChecksum(FuseMap), 76500 & 0xFFFF);
  EXPECT_EQ(FuseMap.checksum, 76500);
}

TEST_F(JedecTest, FuseMapWrittenAndReadBack) {
  std::mt19937 random(3);
  Geometry(2194, 32, 64);
  for (int i = 0; i < 2194; ++i) CodeBuffer[i] = (random() & 1) ? '1' : '0';
  const std::string fuses = Fuses(0, 2194);
  ASSERT_TRUE(WriteJedecFile(FuseMap, folder.File("gal.JED")));

  const std::vector<std::string> lines = SplitCrLf(ReadWholeFile(folder.File("gal.JED")));
  ASSERT_EQ(lines.size(), 3u + 69 + 1);
  EXPECT_EQ(lines[0], ToCodePage("Создано Quolvender ver.2*", kCodePageRussian));
  EXPECT_EQ(lines[1], "GAL16V8*");
  EXPECT_EQ(lines[2], "QF2194*");  // the chip's fuse count, which other tools read
  EXPECT_EQ(lines[3], "L000000 " + fuses.substr(0, 32) + "*");
  EXPECT_EQ(lines[71], "L002176 " + fuses.substr(2176) + "*");  // the last row holds 18 fuses
  EXPECT_EQ(lines[72], JedecChecksumField(fuses));  // the JEDEC fuse checksum, which other tools read

  std::fill_n(CodeBuffer, 4000, 'x');
  ReadJedecFile(FuseMap, folder.File("gal.JED"));
  EXPECT_EQ(Fuses(0, 2194), fuses);
  EXPECT_EQ(Fuses(2194, (64 + 6) * 32 - 2194), std::string((64 + 6) * 32 - 2194, '0'));
  EXPECT_EQ(CodeBuffer[(64 + 6) * 32], 'x');
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(JedecTest, DeviceLineFollowsTheGeometry) {
  struct Case {
    int32_t perRow, rows;
    const char* device;  // nullptr: no device line
  } cases[] = {
      {32, 64, "GAL16V8*"}, {40, 64, "GAL20V8*"}, {44, 132, "GAL22V10*"}, {44, 131, nullptr}, {36, 64, nullptr},
  };
  for (const Case& c : cases) {
    Geometry(c.perRow, c.perRow, c.rows);
    WriteJedecFile(FuseMap, folder.File("dev"));
    std::vector<std::string> lines = SplitCrLf(ReadWholeFile(folder.File("dev")));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], c.device ? c.device : "QF" + std::to_string(c.perRow) + "*") << c.perRow;
  }
}

// The map changes only when the whole file is good and holds a fuse.
TEST_F(JedecTest, LFieldsPlaceTheFuses) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::pair<int64_t, std::string>> expect;
    LoadResult result;
    std::vector<std::string> messages;
  } cases[] = {
      {"the first L field at fuse 128", "x*F0*L0128 1111*", {{0, std::string(128, '0')}, {128, "11110"}},
       LoadResult::kLoaded, {}},
      {"a fuse number of 65535 or more refuses the file", "*L0000 11*\nL65535 11*L0004 1*", {{0, "xxxxx"}},
       LoadResult::kFailed, {"Строка 2: номер предохранителя вне диапазона!"}},
      {"digits of other fields are no fuses", "*F0*L0000 11*V0001 C0101*\nN 11*", {{0, "1100000"}},
       LoadResult::kLoaded, {}},
      {"the checksum field ends the read", "*F0*L0000 1*C0001*L0004 1*", {{0, "10000"}}, LoadResult::kLoaded, {}},
      {"an L field of no fuses ends at its '*'", "*F0*L0000*L0004 11*", {{0, "0000110"}}, LoadResult::kLoaded, {}},
      {"an L that does not follow '*' starts no field: no fuse, no change", "L0000 11*LX 11*", {{0, "xxx"}},
       LoadResult::kEmpty, {}},
      {"fuses and fields across CR LF lines", "\x02*\r\nF0*\r\nL0000 10\r\n01*\r\nC0009*\r\n\x03", {{0, "1001"}},
       LoadResult::kLoaded, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill_n(CodeBuffer, 256, 'x');
    ui.messages.clear();
    Geometry(144, 16, 4);  // clears (4 + 6) x 16 fuses
    std::istringstream in(c.text);
    EXPECT_EQ(ReadJedec(FuseMap, in), c.result);
    for (const auto& [from, fuses] : c.expect) EXPECT_EQ(Fuses(from, int64_t(fuses.size())), fuses);
    EXPECT_EQ(CodeBuffer[159], c.result == LoadResult::kLoaded ? '0' : 'x');
    EXPECT_EQ(CodeBuffer[160], 'x');
    EXPECT_EQ(ui.messages, c.messages);
    EXPECT_TRUE(ui.log.empty());
  }
}

// While a fuse-map chip is chosen, a file is checked against it: its QF is one
// of the chip's fuse counts and its C the JEDEC checksum or this program's own
// sum. A refused file changes nothing.
TEST_F(JedecTest, FilesAreCheckedAgainstTheChosenChip) {
  std::string fuses(2194, '0');
  for (size_t i = 0; i < fuses.size(); i += 3) fuses[i] = '1';
  const auto file = [](const std::string& head, const std::string& f, const std::string& c) {
    return "\x02test*\r\n" + head + "*\r\nF0*\r\nL0000 " + f + "*\r\n" + c + "\r\n\x03";
  };
  const std::string good = JedecChecksumField(fuses);
  std::string flipped = fuses;
  flipped[1000] = '1';
  Geometry(2194, 32, 64);
  std::copy(fuses.begin(), fuses.end(), CodeBuffer);
  char own[16];  // the program's older sum of these fuses
  std::snprintf(own, sizeof own, "C%04X*", FuseChecksum(FuseMap));
  const struct {
    const char* what;
    int32_t other;
    std::string text;
    LoadResult result;
    const char* message;
  } cases[] = {
      {"its count and the JEDEC sum", 0, file("QF2194", fuses, good), LoadResult::kLoaded, nullptr},
      {"this program's older sum", 0, file("QF2194", fuses, own), LoadResult::kLoaded, nullptr},
      {"no QF, no C", 0, file("QP20", fuses, ""), LoadResult::kLoaded, nullptr},
      {"a 22V10 file", 0, file("QF5892", fuses, good), LoadResult::kFailed,
       "JEDEC-файл для другой ИМС!"},
      {"the chip's second count", 2195, file("QF2195", fuses, good), LoadResult::kLoaded, nullptr},
      {"one fuse flipped", 0, file("QF2194", flipped, good), LoadResult::kFailed,
       "Ошибка контрольной суммы JEDEC!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.messages.clear();
    std::fill_n(CodeBuffer, 2300, 'x');
    FuseMap.otherFuseCount = c.other;
    std::istringstream in(c.text);
    EXPECT_EQ(ReadJedec(FuseMap, in), c.result);
    if (c.result == LoadResult::kLoaded) {
      EXPECT_EQ(Fuses(0, 2194), fuses);
      EXPECT_TRUE(ui.messages.empty());
    } else {
      EXPECT_EQ(Fuses(0, 2300), std::string(2300, 'x'));
      EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
    }
  }
}

// F1: the fuses no L field names are intact.
TEST_F(JedecTest, TheFFieldSetsTheFusesNoLFieldNames) {
  Geometry(2194, 32, 64);
  std::string fuses(2194, '1');
  fuses.replace(64, 4, "0010");
  fuses.replace(2100, 2, "00");
  ReadText("\x02*QF2194*F1*L0064 0010*L2100 00*" + JedecChecksumField(fuses) + "\x03");
  EXPECT_EQ(Fuses(0, 2194), fuses);
  EXPECT_TRUE(ui.messages.empty());
}

// A file that leaves fuses of the chip to chance is refused, the buffer as it
// was: one cut inside a field (a row, or a field that is only its name), one
// that began with STX and has no ETX, or one whose rows stop early without an
// F field to set the rest. The program's own files name every fuse and have no
// F field, no STX and no ETX; older ones have no QF either.
TEST_F(JedecTest, AFileCutShortIsRefused) {
  Geometry(2194, 32, 64);  // GAL16V8
  std::mt19937 random(5);
  for (int i = 0; i < 2194; ++i) CodeBuffer[i] = (random() & 1) ? '1' : '0';
  const std::string fuses = Fuses(0, 2194);
  ASSERT_TRUE(WriteJedecFile(FuseMap, folder.File("own.jed")));
  const std::string own = ReadWholeFile(folder.File("own.jed"));
  std::string older = own;
  older.erase(older.find("QF2194*\r\n"), 9);
  const size_t row20 = own.find("L000640 ");  // line 24
  const size_t row21 = own.find("L000672 ");
  // Another tool's file: STX, rows of 32 up to L00832, then a bare "*L" (line 31).
  std::string rows = "\x02" "Tool output*\r\nQF2194*\r\nF0*\r\n";
  for (int f = 0; f <= 832; f += 32) rows += "L" + std::string(f < 100 ? 3 : 2, '0') + std::to_string(f) + " " +
                                             fuses.substr(size_t(f), 32) + "*\r\n";
  const std::string whole = rows + "\x03";
  const struct {
    const char* what;
    std::string text;
    std::string message;  // empty: loads
  } cases[] = {
      {"the program's own file", own, ""},
      {"an older own file without QF", older, ""},
      {"another tool's file with STX and ETX", whole, ""},
      {"cut inside a row", own.substr(0, row20 + 20), "Строка 24: JEDEC-файл обрезан, поле L не закончено!"},
      {"cut after a bare L", rows + "*L", "Строка 31: JEDEC-файл обрезан, поле L не закончено!"},
      {"cut after the name of the checksum field", rows + "C", "Строка 31: JEDEC-файл обрезан, последнее поле не закончено!"},
      {"every field whole but no ETX", rows + "\r\n", "Строка 30: JEDEC-файл обрезан, нет конца передачи (ETX)!"},
      {"cut after a row", own.substr(0, row21), "JEDEC-файл неполон: предохранители 672 - 2193 не заданы, поля F нет!"},
      {"rows that skip fuses", "*QF2194*L0000 1*L0002 " + std::string(2192, '0') + "*",
       "JEDEC-файл неполон: предохранители 1 - 1 не заданы, поля F нет!"},
      {"the same with F0", "*QF2194*F0*L0000 1*L0002 " + std::string(2192, '0') + "*", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.messages.clear();
    std::fill_n(CodeBuffer, 2300, 'x');
    std::istringstream in(c.text);
    const LoadResult result = ReadJedec(FuseMap, in);
    if (c.message.empty()) {
      EXPECT_EQ(result, LoadResult::kLoaded);
      EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
      continue;
    }
    EXPECT_EQ(result, LoadResult::kFailed);
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(Fuses(0, 2300), std::string(2300, 'x'));
  }

  // Through the loader, the message names the file as well.
  ui.messages.clear();
  const std::string path = folder.Write("cut.jed", rows + "*L");
  EXPECT_EQ(ReadJedecFile(FuseMap, path), LoadResult::kFailed);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Строка 31: JEDEC-файл обрезан, поле L не закончено!\n" + path});
}

TEST_F(JedecTest, HandMadeFileReadsItsRowsOnly) {
  Geometry(64, 16, 4);
  ReadJedecFile(FuseMap, FixturePath("fuses.jed"));
  EXPECT_EQ(Fuses(0, 64), "1010101010101010" "0000000011111111" + std::string(16, '0') + "1100110011001100");
  EXPECT_EQ(Fuses(64, 96), std::string(96, '0'));  // the test vectors after the rows stay out
  EXPECT_TRUE(ui.log.empty());
}

TEST_F(JedecTest, ReaderIsBoundedByTheBuffer) {
  Geometry(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF);
  ReadText("*F0*L0000 1*");
  EXPECT_EQ(CodeBuffer[0], '1');
  EXPECT_EQ(CodeBuffer[kCodeBufferSize - 1], '0');  // cleared up to the end, and no further
  ShowFuseMap(FuseMap, FuseViewLines);               // one row, as wide as the buffer
  ASSERT_EQ(FuseViewLines.size(), 1u);
  EXPECT_EQ(FuseViewLines[0].size(), 6 + kCodeBufferSize);

  ReadJedecFile(FuseMap, folder.File("missing.jed"));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Не могу открыть файл ! \n" + folder.File("missing.jed") + "\n" +
                                                  std::strerror(ENOENT)});
  EXPECT_EQ(CodeBuffer[0], '1');
}

TEST_F(JedecTest, CpldTextBecomesLanesOfPackedRows) {
  std::array<uint8_t, 0x10000> image;
  image.fill(0xEE);
  TextLines two = {"N x", "L0000 0101*", "L0004 1100*", "C0000"};
  EXPECT_EQ(ParseCpldJedec(LargePldFile, two, image, 4), 2);
  EXPECT_EQ(image[0], 0x02);  // lane 0: the first column of the two rows
  EXPECT_EQ(image[1], 0x03);
  EXPECT_EQ(image[2], 0x00);
  EXPECT_EQ(image[3], 0x01);
  EXPECT_EQ(image[4], 0x00);  // cleared
  EXPECT_EQ(image[0xFFFE], 0x00);
  EXPECT_EQ(image[0xFFFF], 0xEE);
  EXPECT_EQ(LargePldFile.fuseLine, 1);
  EXPECT_EQ(LargePldFile.blankCount, 1);

  TextLines text;
  FormatCpldJedec(LargePldFile, text, std::span(image).first(4), 2, 4);
  EXPECT_EQ(text, (TextLines{"N Zelmor Ver 3.xxx", "L000000 0101*", "L000004 1100*", "C0006"}));

  const uint8_t negative[] = {0xFF};  // bytes are summed as signed
  FormatCpldJedec(LargePldFile, text, negative, 8, 1);
  EXPECT_EQ(text.back(), "CFFFF");
}

TEST_F(JedecTest, CpldFileRoundTripsThroughTheImage) {
  TextLines lines;
  ASSERT_TRUE(LoadTextLines(FixturePath("cpld.jed"), lines));
  std::array<uint8_t, 0x10000> image;
  EXPECT_EQ(ParseCpldJedec(LargePldFile, lines, image, 3), 4);  // the note line is no row
  EXPECT_EQ(LargePldFile.fuseLine, 4);
  EXPECT_EQ(LargePldFile.blankCount, 4);
  // Lane 0, byte 0: fuses 0, 3, 6 ... 21 of "010110001101 111000100011".
  EXPECT_EQ(image[0], 0x5A);

  TextLines text;
  FormatCpldJedec(LargePldFile, text, std::span(image).first(6), 16, 3);
  ASSERT_EQ(text.size(), 18u);
  EXPECT_EQ(text[1], "L000000 010*");
  EXPECT_EQ(text[16], "L000045 010*");
  std::array<uint8_t, 0x10000> again;
  EXPECT_EQ(ParseCpldJedec(LargePldFile, text, again, 3), 16);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 6, again.begin()));
}

TEST_F(JedecTest, CpldTextErrorsLeaveTheImageUntouched) {
  std::array<uint8_t, 0x10000> image;
  image.fill(0xEE);
  EXPECT_EQ(ParseCpldJedec(LargePldFile, {"N x", " L0000 01*"}, image, 2), 0);
  EXPECT_EQ(ParseCpldJedec(LargePldFile, {"L0000 01*"}, image, 0), 0);
  std::array<uint8_t, 2> small;
  small.fill(0xEE);
  EXPECT_EQ(ParseCpldJedec(LargePldFile, {"L0000 0101010101010101010101*"}, small, 1), 0);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Ошибка формата JEDEC-файла!", "Ошибка формата JEDEC-файла!",
                                                   "Данные JEDEC не помещаются в буфер!"}));
  EXPECT_EQ(image[0], 0xEE);
  EXPECT_EQ(small[0], 0xEE);
}

}  // namespace
