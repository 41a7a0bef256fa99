// The buffer page without widgets: lines of bytes and words, the screen's range,
// digit entry, scrolling keys, the sum and captions, search, fill and range sum.
#include "shell/buffer_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "shell/jedec.h"
#include "support/recording_ui.h"

namespace {

class BufferViewTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    ResetBufferView();
    ResetJedec();
    ChipInfo[bufferKind] = 8;
  }
  void TearDown() override {
    ResetShellState();
    ResetBufferView();
  }
  // Types a key at a screen position and returns the key as it was taken.
  char16_t Type(int32_t line, int32_t column, char16_t key) {
    PlaceCaret(line, column);
    BufferViewEdit(key);
    return key;
  }
  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
};

TEST_F(BufferViewTest, ByteAndWordLines) {
  const uint8_t bytes[16] = {0x00, 0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0xFF,
                             0x30, 0x31, 0x32, 0x33, 0x61, 0x62, 0x63, 0x0A};
  std::memcpy(CodeBuffer + 0x120, bytes, 16);
  const std::string hex = "00 1F 20 41 7E 7F 80 FF 30 31 32 33 61 62 63 0A   .. A~...0123abc.";
  std::string line = FormatByteLine(0x120);
  EXPECT_EQ(line, "  0120:  " + hex);
  EXPECT_EQ(line.size(), size_t(kByteLineLength));

  AddressBase = 0x08000000;  // a boot loader's addresses: eight digits and '-'
  EXPECT_EQ(FormatByteLine(0x120), "08000120-" + hex);
  AddressBase = 0x10;
  EXPECT_EQ(FormatByteLine(0xFFF0).substr(0, 9), "00010000-");
  AddressBase = 0;

  // Words: the lower offset is the low byte; the label is the word address.
  EXPECT_EQ(FormatWordLine(0x120), "    0090:1F00 4120 7F7E FF80 3130 3332 6261 0A63   .. A~...0123abc.");

  // The last line of the buffer: what lies past it shows blank.
  const int32_t last = int32_t(kCodeBufferSize) - 2;
  CodeBuffer[last] = 0xAB;
  CodeBuffer[last + 1] = 0xCD;
  std::string end = FormatByteLine(last);
  EXPECT_EQ(end.size(), size_t(kByteLineLength));
  EXPECT_EQ(end.substr(0, 15), "01FFFFFF-AB CD ");
  EXPECT_EQ(end.find_first_not_of(' ', 15), size_t(57 + 2)) << end;
  std::string words = FormatWordLine(last);
  EXPECT_EQ(words.substr(0, 21), "    FFFFFF:CDAB      ");
}

TEST_F(BufferViewTest, TheScreenStaysOnTheRange) {
  const struct {
    int32_t start, end;
    int32_t shownStart, lines;
  } cases[] = {
      {-40, 0xFFFF, 0, 16},
      {0xFFF0, 0xFFFF, 0xFFF0, 1},
      {0x10000, 0xFFFF, 0xFF7F, 9},  // at or past the end: 128 bytes back
      {0x40, 0x3F, 0, 4},            // a 64-byte chip never starts below 0
      {0, 0, 0, 1},
      {0x10, -1, 0, 0},  // nothing to show
  };
  for (const auto& c : cases) {
    ViewStart = c.start;
    ViewEnd = c.end;
    RefreshBufferView();
    EXPECT_EQ(ViewStart, c.shownStart) << c.start << " " << c.end;
    EXPECT_EQ(VisibleLines(), c.lines) << c.start << " " << c.end;
    EXPECT_EQ(int32_t(PageLines().size()), c.lines);
  }
}

TEST_F(BufferViewTest, DigitEntryChangesTheByteUnderTheCaret) {
  CodeBuffer[0x20] = 0x12;
  CodeBuffer[0x21] = 0x34;
  RefreshBufferView();
  // The first digit, then the second: caret one to the right each time.
  EXPECT_EQ(Type(2, 9, u'a'), u'A');
  EXPECT_EQ(CodeBuffer[0x20], 0xA2);
  EXPECT_EQ(BufferView.caretColumn, 10);
  char16_t key = u'7';
  BufferViewEdit(key);
  EXPECT_EQ(CodeBuffer[0x20], 0xA7);
  EXPECT_EQ(BufferView.caretColumn, 11);
  // On the blank between two pairs: the first digit of the next pair.
  key = u'F';
  BufferViewEdit(key);
  EXPECT_EQ(CodeBuffer[0x21], 0xF4);
  EXPECT_EQ(BufferView.caretColumn, 13);
  EXPECT_EQ(PageLine(2).substr(9, 6), "A7 F4 ");
  EXPECT_EQ(BufferView.redMarks,
            (std::vector<std::pair<int32_t, int32_t>>{{2, 9}, {2, 59}, {2, 10}, {2, 59}, {2, 12}, {2, 60}}));
  EXPECT_EQ(ProjectChangeFlags, 1);
  EXPECT_EQ(BufferSum, 0xFF * (0x10000 - 2) + 0xA7 + 0xF4);
  EXPECT_EQ(BufferView.sumText, "Сумма:FF9D");

  // Not a digit, the character column, the label, the last blanks: nothing changes.
  ProjectChangeFlags = 0;
  std::vector<uint8_t> before(CodeBuffer, CodeBuffer + 0x100);
  for (auto [column, k] : std::vector<std::pair<int32_t, char16_t>>{{9, u'G'}, {60, u'1'}, {3, u'1'}, {56, u'1'}}) {
    PlaceCaret(2, column);
    Type(2, column, k);
    EXPECT_EQ(BufferView.caretColumn, column);
    EXPECT_EQ(BufferView.anchorColumn, column);  // the selection ends empty
  }
  EXPECT_EQ(std::vector<uint8_t>(CodeBuffer, CodeBuffer + 0x100), before);
  EXPECT_EQ(ProjectChangeFlags, 0);

  // The last digit of the line.
  Type(0, kLastDigitColumn, u'0');
  EXPECT_EQ(CodeBuffer[0xF], 0xF0);
}

TEST_F(BufferViewTest, DigitEntryWithABootLoaderBaseAndOnAnOddScreen) {
  AddressBase = 0x08000000;
  RefreshBufferView();
  Type(0, 9, u'1');
  Type(0, 10, u'2');
  EXPECT_EQ(CodeBuffer[0], 0x12);
  AddressBase = 0;

  // A screen that starts off the 16-byte grid: the byte and its character are the line's own.
  ViewEnd = 0x20FF;
  ViewStart = 0x3000;
  RefreshBufferView();
  ASSERT_EQ(ViewStart, 0x207F);
  Type(1, 9 + 3 * 2, u'4');
  EXPECT_EQ(CodeBuffer[0x207F + 16 + 2], 0x4F);
  EXPECT_EQ(BufferView.redMarks.back(), (std::pair<int32_t, int32_t>{1, kCharColumn + 2}));
  EXPECT_EQ(PageLine(1)[size_t(kCharColumn + 2)], 'O');
}

TEST_F(BufferViewTest, WordsAreShownButNotEdited) {
  ChipInfo[bufferKind] = 16;
  CodeBuffer[0] = 0x34;
  CodeBuffer[1] = 0x12;
  RefreshBufferView();
  EXPECT_EQ(PageLine(0).substr(0, 14), "    0000:1234 ");
  Type(0, 9, u'A');
  EXPECT_EQ(CodeBuffer[0], 0x34);
  EXPECT_EQ(CodeBuffer[1], 0x12);
  EXPECT_EQ(ProjectChangeFlags, 0);
}

TEST_F(BufferViewTest, ScrollingKeys) {
  for (int32_t kind : {8, 16}) {
    ChipInfo[bufferKind] = kind;
    ViewStart = 0;
    RefreshBufferView();
    // Down within the screen moves the caret; on the last line the screen moves one line.
    PlaceCaret(14, 20);
    BufferViewKey(ViewKey::Down);
    EXPECT_EQ(ViewStart, 0);
    EXPECT_EQ(BufferView.caretLine, 15);
    BufferViewKey(ViewKey::Down);
    EXPECT_EQ(ViewStart, 16) << kind;
    EXPECT_EQ(BufferView.caretLine, 15);
    EXPECT_EQ(BufferView.caretColumn, 20);
    EXPECT_EQ(BufferView.scrollPosition, 1);
    PlaceCaret(0, 20);
    BufferViewKey(ViewKey::Up);
    EXPECT_EQ(ViewStart, 0);
    BufferViewKey(ViewKey::Up);
    EXPECT_EQ(ViewStart, 0);
    EXPECT_EQ(BufferView.caretLine, 0);
  }
  ChipInfo[bufferKind] = 8;
  BufferViewKey(ViewKey::PageDown);
  EXPECT_EQ(ViewStart, 256);
  BufferViewKey(ViewKey::PageUp);
  BufferViewKey(ViewKey::PageUp);
  EXPECT_EQ(ViewStart, 0);
  BufferViewKey(ViewKey::End);
  EXPECT_EQ(ViewStart, 0xFF80);
  BufferViewKey(ViewKey::PageDown);
  EXPECT_EQ(ViewStart, 0xFF7F);
  BufferViewKey(ViewKey::Home);
  EXPECT_EQ(ViewStart, 0);
  // A chip under 128 bytes: End and Page Down keep the screen at 0.
  ViewEnd = 0x3F;
  for (ViewKey key : {ViewKey::End, ViewKey::PageDown, ViewKey::Down}) {
    BufferViewKey(key);
    EXPECT_EQ(ViewStart, 0);
  }
  // Arrows across line ends, Shift selects.
  PlaceCaret(1, 0);
  BufferViewKey(ViewKey::Left);
  EXPECT_EQ(BufferView.caretLine, 0);
  EXPECT_EQ(BufferView.caretColumn, kByteLineLength);
  BufferViewKey(ViewKey::Right, true);
  EXPECT_EQ(BufferView.caretLine, 1);
  EXPECT_EQ(SelectedText(), "\n");
}

TEST_F(BufferViewTest, SumAndRangeCaptions) {
  const struct {
    int32_t kind, codeEnd, dataStart, dataSize;
    int32_t sum;
    const char* code;
    bool data;
  } cases[] = {
      {8, 0xFF, 0, 0, 0xFF * 0x100, "Код :0000~00FF", false},
      {0, 0, 0x4200, 1, 0xFF * 0x10000, "Код :0000~FFFF", false},  // no code end: 64 KiB
      {16, 0x3FFF, 0x4200, 2, 0xFF * 0x4000, "Код :0000~3FFF", true},
      {1, 0x3FFF, 0x4200, 0x100, 0, "", false},
      {8, 0x7FFFFFFF, 0, 0, int32_t(uint32_t(0xFF) * uint32_t(kCodeBufferSize)), "Код :0000~2000000", false},
  };
  DataAreaLabel = "LDROM:";
  for (const auto& c : cases) {
    BufferView = TBufferView{};
    ChipInfo[bufferKind] = c.kind;
    CodeEnd = c.codeEnd;
    ChipInfo[dataStart] = c.dataStart;
    ChipInfo[dataSize] = c.dataSize;
    EXPECT_EQ(ShowBufferSum(), c.sum) << c.kind << " " << c.codeEnd;
    EXPECT_EQ(BufferView.codeCaption, c.code);
    EXPECT_EQ(BufferView.dataVisible, c.data);
    if (c.data) {
      EXPECT_EQ(BufferView.dataCaption, "LDROM:4200 ~ 4201");
    }
  }
  EXPECT_EQ(BufferView.sumText, "Сумма:00FF");  // 0x2000001 x 0xFF
}

TEST_F(BufferViewTest, SearchFindsEachMatchThenStartsAgain) {
  EXPECT_EQ(SearchHexFromAscii("AB"), "4142");
  EXPECT_EQ(SearchAsciiFromHex("41421F4"), "AB.");  // a last single digit is ignored
  EXPECT_EQ(SearchAsciiFromHex("zz41"), ".A");
  LanguageFlag = 1;
  EXPECT_EQ(SearchHexFromAscii("年"), "C4EA");  // the language's code page
  LanguageFlag = 0;
  EXPECT_EQ(SearchHexFromAscii("Я"), "DF");

  std::memcpy(CodeBuffer + 0x10, "AB", 2);
  std::memcpy(CodeBuffer + 0x1234, "AB", 2);
  std::memcpy(CodeBuffer + 0xFFFF, "AB", 2);  // starts at CodeEnd: not found
  EXPECT_TRUE(FindNextClick("4142"));
  EXPECT_EQ(SearchPos, 0x12);
  EXPECT_EQ(ViewStart, 0);
  EXPECT_EQ(SelectedText(), "41");
  EXPECT_EQ(BufferView.caretText, "TA:0010");
  // A changed search text goes on after the last hit.
  EXPECT_TRUE(FindNextClick("41"));
  EXPECT_EQ(SearchPos, 0x1235);
  EXPECT_EQ(ViewStart, 0x1200);
  EXPECT_EQ(BufferView.caretLine, 3);
  EXPECT_EQ(SelectedText(), "41");
  EXPECT_FALSE(FindNextClick("4142"));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Не найдено!"});
  EXPECT_EQ(SearchPos, 0);
  EXPECT_EQ(ViewStart, 0x1200);  // nothing else changes
  EXPECT_TRUE(FindNextClick("4142"));
  EXPECT_EQ(SearchPos, 0x12);
  SearchPos = 0;
  EXPECT_FALSE(FindNextClick(""));  // nothing to look for is nothing found
}

TEST_F(BufferViewTest, SearchReachesTheBufferEndAndNoFurther) {
  const int64_t size = int64_t(kCodeBufferSize);
  CodeEnd = int32_t(size - 1);
  ViewEnd = CodeEnd;
  std::memcpy(CodeBuffer + size - 4, "\x01\x02\x03\x04", 4);
  EXPECT_EQ(FindPattern({1, 2, 3, 4}, 0, CodeEnd), size - 4);
  EXPECT_EQ(FindPattern({3, 4, 5}, 0, CodeEnd), -1);  // would run past the buffer
  EXPECT_EQ(FindPattern({4}, 0, size + 100), size - 1);
  EXPECT_TRUE(FindNextClick("01020304"));
  EXPECT_EQ(SearchPos, size);
  EXPECT_EQ(BufferView.caretLine * kLineBytes + (BufferView.anchorColumn - kFirstHexColumn) / 3,
            int32_t(size - 4 - ViewStart));
  EXPECT_FALSE(FindNextClick("04"));  // from past the last start
  EXPECT_EQ(SearchPos, 0);
}

TEST_F(BufferViewTest, FillAndSumOverRanges) {
  const struct {
    const char *start, *end, *value;
    int64_t from, to;  // bytes that change
  } fills[] = {
      {"0010", "001F", "0AA", 0x10, 0x1F},
      {"1fffff0", "7FFFFFFF", "55", 0x1FFFFF0, 0x2000000},  // cut to the buffer
      {"20", "10", "00", 0, -1},                            // start after end
      {"xyz", "  3", "1C3", 0, 3},                          // no digit reads 0; low byte
  };
  for (const auto& f : fills) {
    ResetShellState();
    FillFromFields({f.start, f.end, f.value});
    uint8_t value = uint8_t(ScanHex(f.value));
    for (int64_t at : {f.from - 1, f.from, f.to, f.to + 1}) {
      if (at < 0 || at >= int64_t(kCodeBufferSize)) continue;
      bool inside = at >= f.from && at <= f.to;
      EXPECT_EQ(CodeBuffer[at], inside ? value : 0xFF) << f.start << " " << at;
    }
    EXPECT_EQ(ProjectChangeFlags, 1);
  }
  ResetShellState();
  FillRange(0, 3, 0x01);
  EXPECT_EQ(SumFromFields({"0", "3", "0FF"}), "0004");
  EXPECT_EQ(SumFromFields({"0", "0FFFF", "0"}), "FC08");  // 16 bits kept
  EXPECT_EQ(SumFromFields({"2000000", "FFFFFFFF", "0"}), "00FF");
  EXPECT_EQ(SumFromFields({"5", "4", "0"}), "0000");

  const TFillTexts fill = FillDialogTexts(true);
  EXPECT_EQ(fill.first, "OK");
  EXPECT_EQ(fill.second, "Отмена");
  LanguageFlag = 1;
  EXPECT_EQ(FillDialogTexts(true).second, "放弃");
  EXPECT_EQ(FillDialogTexts(false).first, "Вычислить");
}

TEST_F(BufferViewTest, GoToCopyPrintAndTheDataArea) {
  CodeBuffer[0x345] = 0x5A;
  ShowBufferPosition(0x345);
  EXPECT_EQ(ViewStart, 0x300);
  EXPECT_EQ(BufferView.scrollPosition, 0x30);
  EXPECT_EQ(SelectedText(), "5A");
  EXPECT_EQ(BufferView.caretText, "TA:0345");
  EXPECT_GE(ui.bufferViewChanges, 1);
  PlaceCaret(4, kCharColumn + 3);
  EXPECT_EQ(BufferView.caretText, "TA:0343");
  PlaceCaret(4, 57);  // the blanks: the address stays
  EXPECT_EQ(BufferView.caretText, "TA:0343");

  PlaceCaret(4, 6);
  PlaceCaret(5, 9, true);
  EXPECT_EQ(SelectedText(), ":  FF FF FF FF FF 5A FF FF FF FF FF FF FF FF FF FF   .....Z..........\n  0350:  ");
  std::string print = PrintText();
  EXPECT_EQ(print.substr(0, 10), "  0300:  F");
  EXPECT_EQ(std::count(print.begin(), print.end(), '\n'), 16);

  // The scroll bar: the screen from its line.
  ScrollBar1Change(0x20);
  EXPECT_EQ(ViewStart, 0x200);
  EXPECT_EQ(BufferView.bubbleText, "Старт:0200");

  DataBufferExecute();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Эта ИМС не имеет сегмента данных!"});
  ChipInfo[dataStart] = 0x1FFFF00;
  ChipInfo[dataSize] = 0x1000;
  DataBufferExecute();
  EXPECT_EQ(ViewEnd, 0x2000000);  // cut to the buffer
  EXPECT_EQ(ViewStart, 0x1FFFF00);
  CodeBufferExecute();
  EXPECT_EQ(ViewStart, 0);
}

TEST_F(BufferViewTest, EachBufferKindHasItsEditor) {
  FuseMap.fuseCount = 10;
  FuseMap.fusesPerRow = 5;
  FuseMap.rowCount = 2;
  const struct { int32_t kind, editor; } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {8, 0}, {16, 0}};
  for (const auto& c : cases) {
    ChipInfo[bufferKind] = c.kind;
    DrawBufferViews();
    EXPECT_EQ(BufferView.editor, c.editor) << c.kind;
  }
  ChipInfo[bufferKind] = 1;
  DrawBufferViews();
  EXPECT_EQ(FuseViewLines.size(), 2u);
  ChipInfo[bufferKind] = 8;
  DrawBufferViews();
  EXPECT_EQ(BufferView.caretColumn, 8);
  EXPECT_EQ(BufferView.sumText, "Сумма:0000");
}

TEST_F(BufferViewTest, DialogFieldsReadAsTheyCan) {
  EXPECT_EQ(ScanHex(" 0x1F"), 0x1Fu);
  EXPECT_EQ(ScanHex("12G4"), 0x12u);
  EXPECT_EQ(ScanHex("G"), 0u);
  EXPECT_EQ(ScanHex("123456789"), 0xFFFFFFFFu);
  EXPECT_EQ(ScanDecimal(" -42x"), -42);
  EXPECT_EQ(ScanDecimal("99999999999"), INT32_MAX);
  const TInputHexValues v = InputHexOk("2000000", "10", "ab");
  EXPECT_EQ(v.start, 0x1000001u);
  EXPECT_EQ(v.end, 0x10u);
  EXPECT_EQ(v.value, 0xABu);
  EXPECT_EQ(v.ok, 1);
}

}  // namespace
