/*
 * Turns CodeBuffer into a page of text lines and keeps the caret, selection, red edit marks and
 * captions that go with it, all in BufferView. Moves of the page set ViewStart and go through
 * RefreshBufferView, which clamps it against ViewEnd and resets marks and caret, so a caller that
 * wants another caret place sets it afterwards. Lines are formatted afresh from the buffer
 * whenever asked for, and a typed digit is written back to the byte under its column. The rest
 * works on the bytes directly: sums, fills, pattern search and the parsing of the fields typed for
 * them.
 */
#include "shell/buffer_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "platform/codepage.h"
#include "shell/jedec.h"

// Low 32 bits of the last sum made by ShowBufferSum.
int32_t BufferSum = 0;
// Offset where the next search starts: one past the last hit, or 0 after a miss.
int32_t SearchPos = 0;
TBufferView BufferView;

namespace {

// Signed 64-bit, so that offsets below zero or past INT32_MAX compare correctly instead of
// wrapping.
constexpr int64_t kBufferEnd = int64_t(kCodeBufferSize);  // one past the last byte
constexpr int64_t kLastIndex = kBufferEnd - 1;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Sum of CodeBuffer[from..to]; in blocks a 32-bit sum cannot overflow, which
// the compiler widens many bytes at a time (a typed digit sums 32 MiB again).
uint64_t ByteSum(int64_t from, int64_t to) {
  // 65536 bytes of at most 255 add up to 16,711,680, well inside 32 bits. With from above to the
  // loop does not run and the sum is 0.
  constexpr int64_t kBlock = 1 << 16;
  uint64_t sum = 0;
  for (int64_t block = from; block <= to; block += kBlock) {
    const int64_t last = std::min(to, block + kBlock - 1);
    uint32_t part = 0;
    for (int64_t i = block; i <= last; ++i) part += CodeBuffer[i];
    sum += part;
  }
  return sum;
}

bool InBuffer(int64_t offset) { return offset >= 0 && offset < kBufferEnd; }

// Control characters (DEL too) would upset the columns of the view and of a copy.
char Shown(uint8_t byte) { return byte < 32 || byte >= 127 ? '.' : char(byte); }

// Highest digit first, padded with zeros; digits above the asked width are dropped, so 0x12345 in
// four digits gives 2345.
void AppendHex(std::string& line, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) line += kHexDigits[(value >> shift) & 0xF];
}

void AppendCharacters(std::string& line, int64_t offset) {
  line += "  ";
  // An offset outside the buffer becomes a space, so the character column keeps its width on a
  // partly filled line.
  for (int64_t o = offset; o < offset + kLineBytes; ++o) line += InBuffer(o) ? Shown(CodeBuffer[o]) : ' ';
}

int32_t ClampToInt(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

int32_t LineLength(int32_t line) { return int32_t(PageLine(line).size()); }

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The caret on an existing position of the screen; the selection collapses unless kept.
void SetCaret(int32_t line, int32_t column, bool extend) {
  // The inner max keeps the upper bound at 0 when no line is visible; std::clamp needs a bound not
  // below its lower one. A column equal to the line length is allowed: the caret then stands after
  // the last character.
  int32_t lines = VisibleLines();
  line = std::clamp(line, 0, std::max(lines - 1, 0));
  column = std::clamp(column, 0, std::max(LineLength(line), 0));
  BufferView.caretLine = line;
  BufferView.caretColumn = column;
  if (!extend) {
    BufferView.anchorLine = line;
    BufferView.anchorColumn = column;
  }
  ShowCaretAddress();
}

void ScrollTo(int64_t start) {
  ViewStart = ClampToInt(start);
  RefreshBufferView();
}

// The control's own move of the caret for an arrow key.
void MoveCaret(ViewKey key, int32_t line, int32_t column, bool extend) {
  switch (key) {
    case ViewKey::Left:
      // At column 0 the caret wraps to the end of the line above, and Right does the reverse at a
      // line's end; at the first and last visible positions nothing moves.
      if (column > 0) {
        --column;
      } else if (line > 0) {
        --line;
        column = LineLength(line);
      }
      break;
    case ViewKey::Right:
      if (column < LineLength(line)) {
        ++column;
      } else if (line + 1 < VisibleLines()) {
        ++line;
        column = 0;
      }
      break;
    case ViewKey::Up:
      if (line > 0) --line;
      break;
    case ViewKey::Down:
      if (line + 1 < VisibleLines()) ++line;
      break;
    default:
      break;
  }
  SetCaret(line, column, extend);
}

}  // namespace

std::string FormatByteLine(int32_t offset) {
  std::string line;
  line.reserve(kByteLineLength);
  // The prefix is chosen by the address with AddressBase added, not by the offset. Both forms take
  // nine characters (eight digits and a dash, or two blanks, four digits, a colon and two blanks),
  // so the first pair stands at column 9 either way and column arithmetic holds for both.
  uint32_t shown = uint32_t(offset) + uint32_t(AddressBase);
  if (shown > 0xFFFF) {
    AppendHex(line, shown, 8);
    line += '-';
  } else {
    line += "  ";
    AppendHex(line, shown, 4);
    line += ":  ";
  }
  for (int64_t o = offset; o < int64_t(offset) + kLineBytes; ++o) {
    if (InBuffer(o)) {
      AppendHex(line, CodeBuffer[o], 2);
      line += ' ';
    } else {
      line += "   ";
    }
  }
  AppendCharacters(line, offset);
  return line;
}

std::string FormatWordLine(int32_t offset) {
  char label[24];
  std::snprintf(label, sizeof label, "    %04X:", unsigned(uint32_t(offset) / 2));
  std::string line = label;
  for (int64_t o = offset; o < int64_t(offset) + kLineBytes; o += 2) {
    if (InBuffer(o + 1)) {
      // The low byte comes first in the buffer: bytes 34 12 are shown as 1234. The label counts
      // words, hence the offset halved.
      AppendHex(line, uint32_t(CodeBuffer[o + 1]) << 8 | CodeBuffer[o], 4);
      line += ' ';
    } else {
      line += "     ";
    }
  }
  AppendCharacters(line, offset);
  return line;
}

bool WordView() { return ChipInfo[bufferKind] == 16; }

void ClampViewStart() {
  if (ViewStart < 0) ViewStart = 0;
  // ViewEnd is the last offset shown, not one past it. With ViewEnd 0x1000, a start of 0x1000 or
  // more falls back to 0xF80.
  if (ViewStart >= ViewEnd) ViewStart = ClampToInt(int64_t(ViewEnd) - 128);
  // A chip under 128 bytes starts at 0 all the same.
  if (ViewStart < 0) ViewStart = 0;
}

// Counts the lines whose first byte is not past ViewEnd, so a last line that ViewEnd cuts is still
// shown in full. A ViewEnd below ViewStart gives 0.
int32_t VisibleLines() {
  int32_t lines = 0;
  while (lines < kViewLines && LineOffset(lines) <= ViewEnd) ++lines;
  return lines;
}

int64_t LineOffset(int32_t line) { return int64_t(ViewStart) + int64_t(line) * kLineBytes; }

std::string PageLine(int32_t line) {
  // The empty string for a line off the page is what gives LineLength its 0 there.
  if (line < 0 || line >= VisibleLines()) return "";
  int64_t offset = LineOffset(line);
  if (offset > INT32_MAX) return "";
  return WordView() ? FormatWordLine(int32_t(offset)) : FormatByteLine(int32_t(offset));
}

std::vector<std::string> PageLines() {
  std::vector<std::string> lines;
  for (int32_t line = 0, n = VisibleLines(); line < n; ++line) lines.push_back(PageLine(line));
  return lines;
}

void RefreshBufferView() {
  // The clamp comes first because the scroll position and the line lengths SetCaret measures
  // depend on ViewStart. Red marks are screen positions, not offsets, so they would sit on the
  // wrong bytes after a move.
  ClampViewStart();
  BufferView.redMarks.clear();
  BufferView.scrollPosition = ViewStart / kLineBytes;
  SetCaret(0, kFirstHexColumn, false);
}

int32_t ShowBufferSum() {
  int32_t kind = ChipInfo[bufferKind];
  // For these kinds no sum is made: BufferSum and the captions keep their former values.
  if (kind >= 1 && kind <= 7) return 0;
  // The end is inclusive. Without a positive CodeEnd the first 64 KiB are summed, and the clamp
  // keeps the sum inside the buffer.
  int64_t end = CodeEnd <= 0 ? 0xFFFF : CodeEnd;
  end = std::min(end, kLastIndex);
  const uint64_t sum = ByteSum(0, end);
  BufferSum = int32_t(uint32_t(sum));
  char text[128];
  // The caption carries only the low 16 bits; callers get the 32-bit value.
  std::snprintf(text, sizeof text, "Сумма:%04X", unsigned(sum & 0xFFFF));
  BufferView.sumText = text;
  std::snprintf(text, sizeof text, "Код :%04X~%04X", unsigned(AddressBase),
                unsigned(uint32_t(end) + uint32_t(AddressBase)));
  BufferView.codeCaption = text;
  int32_t start = ChipInfo[dataStart];
  int32_t size = ChipInfo[dataSize];
  BufferView.dataVisible = start > 0 && size >= 2;
  if (BufferView.dataVisible) {
    // Both ends are inclusive: start 0x2100 with size 0x100 reads 2100 ~ 21FF.
    std::snprintf(text, sizeof text, "%04X ~ %04X", unsigned(start), unsigned(int64_t(start) + size - 1));
    BufferView.dataCaption = DataAreaLabel + text;
  }
  BufferViewChanged();
  return BufferSum;
}

int32_t SelectBufferEditor(int32_t kind) {
  BufferView.editor = kind >= 1 && kind <= 3 ? kind : 0;
  return BufferView.editor;
}

void DrawBufferViews() {
  int32_t kind = ChipInfo[bufferKind];
  if (kind == 1) {
    SelectBufferEditor(1);
    ShowFuseMap(FuseMap, FuseViewLines);
    return;
  }
  if (kind == 2 || kind == 3) {
    SelectBufferEditor(kind);
    return;
  }
  SelectBufferEditor(0);
  RefreshBufferView();
  // Must follow RefreshBufferView, which puts the caret on kFirstHexColumn; column 8 is the last
  // one of the address prefix.
  SetCaret(0, 8, false);
  ShowBufferSum();
}

void BufferViewKey(ViewKey key, bool extend) {
  int32_t line = BufferView.caretLine;
  int32_t column = BufferView.caretColumn;
  switch (key) {
    case ViewKey::Down:
      // On the last line the screen moves up one line and the caret stays where it is.
      if (line >= kViewLines - 1) {
        ScrollTo(int64_t(ViewStart) + kLineBytes);
        // ScrollTo has reset the caret, but line and column still hold the old place. MoveCaret
        // adds one line for Down, so taking one off here leaves the caret on the same screen line.
        // The old anchor is gone, hence no extending.
        --line;
        extend = false;
      }
      break;
    case ViewKey::Up:
      if (line == 0) {
        ScrollTo(int64_t(ViewStart) - kLineBytes);
        extend = false;
      }
      break;
    case ViewKey::Home:
    case ViewKey::End:
    case ViewKey::PageUp:
    case ViewKey::PageDown: {
      // End starts at the 128-byte block holding ViewEnd: 0x1FFF gives 0x1F80. If ViewEnd is
      // itself such a boundary, ClampViewStart steps back another 128 bytes.
      int64_t start = key == ViewKey::Home     ? 0
                      : key == ViewKey::End    ? (ViewEnd < 0 ? 0 : ViewEnd & ~0x7F)
                      : key == ViewKey::PageUp ? int64_t(ViewStart) - 256
                                               : int64_t(ViewStart) + 256;
      ScrollTo(start);
      // The caret keeps its place on the screen.
      SetCaret(line, column, false);
      return;
    }
    default:
      break;
  }
  MoveCaret(key, line, column, extend);
}

void PlaceCaret(int32_t line, int32_t column, bool extend) { SetCaret(line, column, extend); }

void BufferViewEdit(char16_t& key) {
  // The key is a reference, so the caller gets the upper-cased character back, accepted or not.
  if (key >= u'a' && key <= u'z') key = char16_t(key - u'a' + u'A');
  int32_t line = BufferView.caretLine;
  int32_t column = BufferView.caretColumn;
  // The limit on the kind also shuts out the word view (16), whose columns do not follow the
  // three-character steps used below.
  bool accepted = ChipInfo[bufferKind] <= 8 && ((key >= u'0' && key <= u'9') || (key >= u'A' && key <= u'F')) &&
                  column >= kFirstHexColumn && column <= kLastDigitColumn && line < VisibleLines();
  if (accepted) {
    std::string text = PageLine(line);
    if (text[size_t(column)] == ' ') ++column;  // the blank between two pairs: the next pair
    int32_t index = (column - kFirstHexColumn) / 3;
    int64_t offset = LineOffset(line) + index;
    // Past the buffer nothing is shown and nothing can change.
    if (InBuffer(offset)) {
      // Pairs start at multiples of 3 (9, 12, 15...), so rounding down finds the pair's first
      // digit. The other digit is taken from the shown text and survives: typing A at column 10
      // over 4F stores 4A.
      int32_t first = column / 3 * 3;
      char digits[2] = {text[size_t(first)], text[size_t(first) + 1]};
      digits[column - first] = char(key);
      CodeBuffer[offset] = uint8_t(Digit(digits[0]) << 4 | Digit(digits[1]));
      // Two marks for each edit: the digit typed and the byte's place in the character column.
      BufferView.redMarks.emplace_back(line, column);
      BufferView.redMarks.emplace_back(line, kCharColumn + index);
      // After a second digit the caret lands on the blank, which the next key skips, so bytes can
      // be typed in one run.
      SetCaret(line, column + 1, false);
      ProjectChangeFlags |= 1;
      ShowBufferSum();
    }
  }
  // Runs for a refused key too: any key passed here collapses the selection.
  BufferView.anchorLine = BufferView.caretLine;
  BufferView.anchorColumn = BufferView.caretColumn;
}

void ShowCaretAddress() {
  // A selection counts from its start, as a search hit is shown.
  std::pair<int32_t, int32_t> at = std::min(std::pair{BufferView.caretLine, BufferView.caretColumn},
                                            std::pair{BufferView.anchorLine, BufferView.anchorColumn});
  int32_t k = at.second;
  int32_t byte;
  if (k >= kFirstHexColumn && k <= kLastDigitColumn - 1) {
    // Columns 9 and 10 give byte 0, and the blank at 11 already counts as byte 1, matching where a
    // digit typed there would go.
    byte = (k - 8) / 3;
  } else if (k >= kCharColumn && k < kCharColumn + kLineBytes) {
    byte = k - kCharColumn;
  } else {
    // Outside the pairs and characters the last address stays on show.
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "TA:%04x", unsigned(uint32_t(LineOffset(at.first) + byte)));
  BufferView.caretText = text;
}

void ScrollBar1Change(int32_t position) {
  ScrollTo(int64_t(position) * kLineBytes);
  char text[32];
  // Formatted after the scroll, so it shows the start as clamped, not the position asked for.
  std::snprintf(text, sizeof text, "Старт:%04X", unsigned(ViewStart));
  BufferView.bubbleText = text;
}

void ShowBufferPosition(int32_t offset) {
  // The page starts at the 256-byte boundary below the offset: 0x1234 gives 0x1200 and leaves 0x34
  // to place by line and column. The clamp may still move the start, so the distance is taken from
  // ViewStart afterwards and checked against the page.
  ScrollTo(std::max(offset, 0) & ~0xFF);
  int64_t at = int64_t(offset) - ViewStart;
  if (at >= 0 && at < int64_t(VisibleLines()) * kLineBytes) {
    int32_t line = int32_t(at / kLineBytes);
    int32_t column = kFirstHexColumn + 3 * int32_t(at % kLineBytes);
    SetCaret(line, column, false);
    // The first call sets the anchor, this one moves only the caret, so the two digits become the
    // selection.
    SetCaret(line, column + 2, true);
  }
  BufferViewChanged();
}

void CodeBufferExecute() {
  ViewStart = 0;
  RefreshBufferView();
}

void DataBufferExecute() {
  if (ChipInfo[dataStart] < 1) {
    ShowMsg("Эта ИМС не имеет сегмента данных!");
    return;
  }
  ViewStart = ChipInfo[dataStart];
  int64_t end = int64_t(ChipInfo[dataStart]) + ChipInfo[dataSize] - 1;
  // ViewEnd is set before the refresh, which clamps ViewStart against it. Start 0x2100 with size
  // 0x100 gives 0x21FF.
  ViewEnd = int32_t(std::clamp<int64_t>(end, -1, kLastIndex));
  RefreshBufferView();
}

std::string SelectedText() {
  std::pair<int32_t, int32_t> a{BufferView.anchorLine, BufferView.anchorColumn};
  std::pair<int32_t, int32_t> b{BufferView.caretLine, BufferView.caretColumn};
  // The caret may stand before the anchor; after the swap the text runs from a up to, but not
  // including, b.
  if (b < a) std::swap(a, b);
  std::string text;
  for (int32_t line = a.first; line <= b.first; ++line) {
    std::string whole = PageLine(line);
    // Lines differ in length and may have shrunk, so both columns are cut to the text really
    // there.
    size_t from = line == a.first ? std::min(size_t(a.second), whole.size()) : 0;
    size_t to = line == b.first ? std::min(size_t(b.second), whole.size()) : whole.size();
    if (to > from) text.append(whole, from, to - from);
    if (line != b.first) text += '\n';
  }
  return text;
}

std::string PrintText() {
  std::string text;
  for (const std::string& line : PageLines()) text += line + '\n';
  return text;
}

uint32_t ScanHex(std::string_view text, size_t maxDigits) {
  size_t k = 0;
  while (k < text.size() && IsBlank(text[k])) ++k;
  // A "0x" prefix is skipped only when a hex digit follows and more than two digits are allowed;
  // with a limit of 2, as for search pairs, "0x" reads as the digit 0. The prefix does not count
  // towards maxDigits.
  if (maxDigits > 2 && k + 2 < text.size() && text[k] == '0' && (text[k + 1] == 'x' || text[k + 1] == 'X') &&
      Digit(text[k + 2]) >= 0) {
    k += 2;
  }
  uint64_t value = 0;
  // Stops at the first character that is no hex digit; no digits at all give 0. The value
  // saturates at 0xFFFFFFFF on each step, so the 64-bit product cannot overflow however long the
  // text is.
  for (size_t n = 0; k < text.size() && n < maxDigits && Digit(text[k]) >= 0; ++k, ++n)
    value = std::min<uint64_t>(value * 16 + uint64_t(Digit(text[k])), 0xFFFFFFFFu);
  return uint32_t(value);
}

int32_t ScanDecimal(std::string_view text) {
  size_t k = 0;
  while (k < text.size() && IsBlank(text[k])) ++k;
  bool negative = false;
  if (k < text.size() && (text[k] == '-' || text[k] == '+')) negative = text[k++] == '-';
  int64_t value = 0;
  // The cap is one above INT32_MAX so that -2147483648 can be read; a positive value that large is
  // brought down to 2147483647 by ClampToInt.
  for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k)
    value = std::min<int64_t>(value * 10 + (text[k] - '0'), int64_t(INT32_MAX) + 1);
  return ClampToInt(negative ? -value : value);
}

std::string SearchHexFromAscii(std::string_view text) {
  // Converted first, so that the digits stand for the bytes of that code page rather than those of
  // the text passed in.
  std::string bytes = ToCodePage(text, LanguageFlag ? kCodePageChinese : kCodePageRussian);
  std::string hex;
  for (unsigned char c : bytes) AppendHex(hex, c, 2);
  return hex;
}

std::string SearchAsciiFromHex(std::string_view hex) {
  std::string text;
  // Goes through SearchPattern, so it shows just the bytes a search would use. Bytes shown as dots
  // cannot be turned back into their hex.
  for (uint8_t byte : SearchPattern(hex)) text += Shown(byte);
  return text;
}

std::vector<uint8_t> SearchPattern(std::string_view hex) {
  std::vector<uint8_t> pattern;
  // An odd last digit is ignored: "12345" gives 12 34. A pair that does not begin with a hex digit
  // counts as 00, and pairs beyond kSearchPatternLimit are dropped.
  for (size_t i = 0; i + 1 < hex.size() && pattern.size() < kSearchPatternLimit; i += 2)
    pattern.push_back(uint8_t(ScanHex(hex.substr(i, 2), 2)));
  return pattern;
}

// Returns the offset of the first match, or -1. The limit `before` applies to where a match
// starts, not where it ends: with before 0x100 a four-byte match may start at 0xFF and run to
// 0x102.
int64_t FindPattern(const std::vector<uint8_t>& pattern, int64_t from, int64_t before) {
  if (pattern.empty()) return -1;
  int64_t length = int64_t(pattern.size());
  int64_t first = std::max<int64_t>(from, 0);
  int64_t last = std::min(before - 1, kBufferEnd - length);  // never reads past the buffer
  if (first > last) return -1;
  // memmem stays linear where the pattern's first byte fills the buffer (an erased image).
  const void* hit = memmem(CodeBuffer + first, size_t(last - first + length), pattern.data(), size_t(length));
  return hit ? static_cast<const uint8_t*>(hit) - CodeBuffer : -1;
}

bool FindNextClick(std::string_view hex) {
  std::vector<uint8_t> pattern = SearchPattern(hex);
  // An empty pattern also comes back as -1 and is reported as not found.
  int64_t at = FindPattern(pattern, SearchPos, CodeEnd);
  if (at < 0) {
    SearchPos = 0;
    ShowMsg("Не найдено!*没有找到!");
    return false;
  }
  // Continues after the whole hit, so overlapping matches are passed over: in AA AA AA the pattern
  // AA AA is found once.
  SearchPos = int32_t(at + int64_t(pattern.size()));
  ShowBufferPosition(int32_t(at));
  return true;
}

void FillRange(uint32_t start, uint32_t end, uint8_t value) {
  int64_t from = std::min<int64_t>(start, kLastIndex);
  int64_t to = std::min<int64_t>(end, kLastIndex);
  // The end is inclusive, hence the added one. A reversed range inside the buffer writes nothing.
  if (from <= to) std::memset(CodeBuffer + from, value, size_t(to - from + 1));
}

uint16_t SumRange(uint32_t start, uint32_t end) {
  int64_t from = std::min<int64_t>(start, kLastIndex);
  int64_t to = std::min<int64_t>(end, kLastIndex);
  return uint16_t(ByteSum(from, to));
}

void FillFromFields(const TFillFields& fields) {
  // Only the low eight bits of the value are used: "1FF" fills with FF.
  FillRange(ScanHex(fields.start), ScanHex(fields.end), uint8_t(ScanHex(fields.value)));
  ProjectChangeFlags |= 1;  // the buffer no longer matches the project's
}

std::string SumFromFields(const TFillFields& fields) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", unsigned(SumRange(ScanHex(fields.start), ScanHex(fields.end))));
  return text;
}

TFillTexts FillDialogTexts(bool fill) {
  // The two range labels serve both dialogs; the branches fill the remaining three fields.
  TFillTexts texts{LangText("Начало:"), LangText("Конец:"), "", "", ""};
  if (fill) {
    texts.value = LangText("Значение:");
    texts.first = LangText("OK*确认");
    texts.second = LangText("Отмена*放弃");
  } else {
    texts.value = LangText("Сумма:");
    texts.first = LangText("Вычислить");
    texts.second = LangText("Выход");
  }
  return texts;
}

TInputHexValues InputHexOk(std::string_view start, std::string_view end, std::string_view value) {
  constexpr uint32_t kInputLimit = 0x1000001;
  // Start and end are capped, so "2000000" comes back as 0x1000001; the value is limited only by
  // ScanHex.
  return {std::min(ScanHex(start), kInputLimit), std::min(ScanHex(end), kInputLimit), ScanHex(value), 1};
}

// ViewStart, ViewEnd and the bytes of the buffer are left as they are.
void ResetBufferView() {
  BufferSum = 0;
  SearchPos = 0;
  BufferView = TBufferView{};
}
