// The buffer page of the main window without its widgets: the hex view of one
// screen of CodeBuffer (16 lines of 16 bytes, or 16-bit words), its caret and
// selection, digit entry in place, scrolling, the byte sum and range captions,
// go-to, search, fill and range sum, and the texts of copy and print. The Qt
// page paints PageLines() and forwards keys, clicks and the scroll bar here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr int32_t kViewLines = 16;
constexpr int32_t kLineBytes = 16;
constexpr int32_t kByteLineLength = 75;
// Columns of a byte line: label 0..8, the two digits of byte k at 9 + 3k and
// 10 + 3k, blanks at 56..58, the character of byte k at 59 + k.
constexpr int32_t kFirstHexColumn = 9;
constexpr int32_t kLastDigitColumn = 55;
constexpr int32_t kCharColumn = 59;

// The last full byte sum.
extern int32_t BufferSum;
// Where the next search begins.
extern int32_t SearchPos;

// Caret and panel of the buffer page. A selection runs from the anchor to the
// caret; anchor equal to the caret: none.
struct TBufferView {
  int32_t caretLine = 0;
  int32_t caretColumn = 0;
  int32_t anchorLine = 0;
  int32_t anchorColumn = 0;
  // Characters typed since the last draw, shown in red: (line, column).
  std::vector<std::pair<int32_t, int32_t>> redMarks;
  // Shown editor: 0 hex view, 1 fuse map, 2 JEDEC text, 3 third text view.
  int32_t editor = 0;
  int32_t scrollPosition = 0;          // ScrollBar1, one step = 16 bytes
  std::string sumText = "Sum:  0000";  // Edit2
  std::string caretText;               // Edit3, the caret's address
  std::string codeCaption;             // ButtonCode
  std::string dataCaption;             // ButtonData
  bool dataVisible = false;
  std::string bubbleText;  // Edit1, beside the scroll bar while it moves
};
extern TBufferView BufferView;

// One line of the byte view at a buffer offset; bytes past the buffer show blank.
std::string FormatByteLine(int32_t offset);
// One line of the word view: word address, eight words (lower offset = low byte), characters.
std::string FormatWordLine(int32_t offset);

// Kind 16 shows words.
bool WordView();
// ViewStart kept on the scroll range: never negative, and at or past ViewEnd
// moved back by 128 bytes.
void ClampViewStart();
// Lines on screen: from ViewStart while the line's offset is at most ViewEnd, at most 16.
int32_t VisibleLines();
// Buffer offset of a screen line.
int64_t LineOffset(int32_t line);
// The text of a screen line ("" when that line is not shown), and all of them.
std::string PageLine(int32_t line);
std::vector<std::string> PageLines();

// ShowByteDump / ShowWordDump: the screen from ViewStart, caret to column 9 of
// the first line, red marks gone, scroll bar on ViewStart.
void RefreshBufferView();
// The byte sum of the code area and the captions of the code and data buttons;
// returns the sum (0 for buffer kinds 1 to 7, which show nothing).
int32_t ShowBufferSum();
// Shows the editor of a buffer kind; returns it (see TBufferView::editor).
int32_t SelectBufferEditor(int32_t kind);
// The model side of the main window's RefreshViews: the editor of the buffer
// kind, drawn; for the hex view the caret at character 8 and the sum.
void DrawBufferViews();

enum class ViewKey { Left, Right, Up, Down, Home, End, PageUp, PageDown };
// BufferViewKey: the keys that scroll (Down on the last line, Up on the first,
// Home, End, Page Up, Page Down), then the caret's own move for the arrows.
// `extend` keeps the selection's anchor (Shift).
void BufferViewKey(ViewKey key, bool extend = false);
// Moves the caret to a screen position (a click); `extend` keeps the anchor.
void PlaceCaret(int32_t line, int32_t column, bool extend = false);
// BufferViewEdit: a hexadecimal digit typed into the hex view overtypes the
// digit under the caret and changes that byte. The key is upper-cased in place.
void BufferViewEdit(char16_t& key);
// RichEdit1SelectionChange: the caret's buffer address in the panel.
void ShowCaretAddress();
// The scroll bar moved: the screen from that line.
void ScrollBar1Change(int32_t position);
// Scrolls to the 256-byte page of an offset and selects that byte's two digits.
void ShowBufferPosition(int32_t offset);

// The code area from its start; the data area (a chip without one: a message).
void CodeBufferExecute();
void DataBufferExecute();

// Copy: the selected text; print: the text of the screen.
std::string SelectedText();
std::string PrintText();

// "%x" and "%d" as the dialogs read their fields: leading blanks, then what
// digits there are; no digit reads 0. Too large a number stays at the limit.
uint32_t ScanHex(std::string_view text, size_t maxDigits = 64);
int32_t ScanDecimal(std::string_view text);

// Search: the ASCII field as hexadecimal pairs (Edit1KeyUp), the pairs as
// characters (Edit2KeyUp), and the pattern of the pairs (at most 300 bytes; a
// last single digit is ignored).
constexpr size_t kSearchPatternLimit = 300;
constexpr int kSearchTextLimit = 299;
std::string SearchHexFromAscii(std::string_view text);
std::string SearchAsciiFromHex(std::string_view hex);
std::vector<uint8_t> SearchPattern(std::string_view hex);
// First start j with from <= j < before where the pattern matches CodeBuffer
// wholly within the buffer; -1 when none.
int64_t FindPattern(const std::vector<uint8_t>& pattern, int64_t from, int64_t before);
// FindNextClick: the next match from SearchPos on (starts below CodeEnd) is
// shown; none: a message and the next search starts from the beginning.
bool FindNextClick(std::string_view hex);

// Fill and range sum. Start and end are cut to the buffer; nothing when start > end.
void FillRange(uint32_t start, uint32_t end, uint8_t value);
uint16_t SumRange(uint32_t start, uint32_t end);

// The fill dialog's fields and its first button with the caption "Fill" (fill,
// the buffer marked changed) or "Sum" (returns the new text of the value field).
struct TFillFields {
  std::string start = "0000";  // Edit1
  std::string end = "0FFFF";   // Edit2
  std::string value = "0FF";   // Edit3
};
void FillFromFields(const TFillFields& fields);
std::string SumFromFields(const TFillFields& fields);
// The texts of the fill dialog for its caption: labels start, end, value, and
// the two buttons.
struct TFillTexts {
  std::string start, end, value, first, second;
};
TFillTexts FillDialogTexts(bool fill);

// The hex input dialog's OK: start and end cut to at most 0x1000001.
struct TInputHexValues {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t value = 0;
  int ok = 0;
};
TInputHexValues InputHexOk(std::string_view start, std::string_view end, std::string_view value);

// Back to the state at program start (tests).
void ResetBufferView();
