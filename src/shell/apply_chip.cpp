/*
 * Turns what the current chip module reports in ChipInfo, Options and Directives into the state of
 * the main window, and operator input back into Options. ApplyChip runs three module operations,
 * parses the directives and fills ChipWindow part by part. After that the text in the grid's value
 * column is what counts: ApplyConfigGrid rebuilds Options [0..63] from it, while ShowConfigWords
 * fills the column from Options and then calls ApplyConfigGrid itself. ChipWindow.configCells and
 * ConfigRows are shared globals matched by row index, valid below configRowCount.
 */
#include "shell/apply_chip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "shell/pictures.h"
#include "shell/project_file.h"

ConfigBitRow ConfigRows[kConfigGridRows];
ChipWindowState ChipWindow;

namespace {

constexpr int32_t kOptionBoxWord = 128;  // Options [128..131]: item of box 1..4
constexpr int32_t kWordGridWord = 64;    // Options [64..127]: word-grid values
constexpr int32_t kApplyWordLimit = 143;
constexpr int32_t kShowWordLimit = 64;

// Column 1 holds the row's bit as text; ApplyConfigGrid derives ConfigBitRow::value from it, so a
// change made only to value is lost there.
std::string& ValueCell(int row) { return ChipWindow.configCells[row][1]; }

bool ValidRow(int row) { return row >= 0 && row < ChipWindow.configRowCount; }

// The bit number is taken modulo 32, so 33 gives 2, and a shift past the word's width, which is
// undefined, cannot occur.
uint32_t BitOf(int32_t bit) { return uint32_t(1) << (uint32_t(bit) % 32); }

void GridChangedByOperator() {
  ApplyConfigGrid();
  ProjectChangeFlags |= 2;
  ChipWindowChanged();
}

// "%x": optional blanks and "0x", then the leading hexadecimal digits.
bool ReadHexWord(const std::string& text, uint32_t& value) {
  size_t k = 0;
  while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
  if (text.compare(k, 2, "0x") == 0 || text.compare(k, 2, "0X") == 0) k += 2;
  uint64_t v = 0;
  size_t digits = 0;
  for (; k < text.size(); ++k, ++digits) {
    char c = text[k];
    unsigned d;
    if (c >= '0' && c <= '9')
      d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = unsigned(c - 'A' + 10);
    else
      break;
    // Clamping at each digit keeps v * 16 within 64 bits however long the text is: "123456789"
    // ends as FFFFFFFF.
    v = std::min<uint64_t>(v * 16 + d, 0xFFFFFFFFu);
  }
  if (digits == 0) return false;
  value = uint32_t(v);
  return true;
}

void ApplyRanges() {
  CodeEnd = ChipInfo[lastCodeAddress];
  ViewStart = 0;
  // With dataStart 0x2100 and dataSize 0x100 the view ends at 0x21FF and scrollMaximum becomes
  // 0x21F; with no data area it ends at CodeEnd. The sum is made in 64 bits so that it cannot
  // overflow before the clamp.
  int64_t viewEnd =
      ChipInfo[dataSize] <= 0 ? int64_t(CodeEnd) : int64_t(ChipInfo[dataStart]) + int64_t(ChipInfo[dataSize]) - 1;
  ViewEnd = int32_t(std::clamp<int64_t>(viewEnd, -1, int64_t(kCodeBufferSize) - 1));
  ChipWindow.scrollMaximum = ViewEnd / 16;
  GndPin = ChipInfo[gndPin];
  PinMask = UnpackPinMask(ChipInfo);
}

void ApplyWordGrid(const ParsedDirectives& d) {
  // A chip without a word grid shows none, not the previous chip's.
  ChipWindow.words.clear();
  ChipWindow.wordCaption = d.hasWordGrid ? StripChineseNote(d.wordCaption) : "";
  for (const auto& row : d.words) ChipWindow.words.push_back({StripChineseNote(row.name), row.value});
  ChipWindow.wordPanelVisible = !ChipWindow.words.empty();
}

void ApplyDisTool(const ParsedDirectives& d) {
  if (!d.hasDisTool) return;
  for (int32_t op = kFirstToolOp; op <= kLastToolOp; ++op) ChipWindow.opEnabled[op - kFirstToolOp] = !d.Disables(op);
  ChipWindow.searchEnabled = ChipInfo[bufferKind] == 0 || ChipInfo[bufferKind] >= 8;
}

void ApplyGoList(const ParsedDirectives& d) {
  ChipWindow.goItems.clear();
  GoCount = 0;
  for (const auto& item : d.go) {
    ChipWindow.goItems.push_back({LangText(item.label), true});
    GoList[GoCount++] = item.op;
  }
}

void ApplyOptionBoxes(const ParsedDirectives& d) {
  for (auto& box : ChipWindow.boxes) box = OptionBoxView{};
  for (const auto& source : d.boxes) {
    OptionBoxView& box = ChipWindow.boxes[source.number - 1];
    box.items.clear();
    for (const auto& item : source.items) box.items.push_back(StripChineseNote(item));
    box.caption = StripChineseNote(source.caption);
    box.visible = true;
    // Boxes are numbered from 1, so box 1 uses Options [128] and box 4 Options [131].
    // ApplyConfigGrid reloads itemIndex from these words, which is why the boxes are set up before
    // the grid.
    Options[kOptionBoxWord - 1 + source.number] = source.defaultItem;
    box.itemIndex = source.defaultItem;
  }
  ChipWindow.boxPanelVisible = ChipWindow.boxes[0].visible;
}

}  // namespace

std::string OptionBoxView::Text() const {
  // ApplyConfigGrid can combine row bits into an index past the item list; such a box reads as
  // empty.
  return itemIndex >= 0 && size_t(itemIndex) < items.size() ? items[size_t(itemIndex)] : std::string();
}

bool ChipWindowState::OpEnabled(int32_t op) const {
  return op >= kFirstToolOp && op <= kLastToolOp && opEnabled[op - kFirstToolOp];
}

OptionBoxView& ConfigCombo(int32_t n) { return ChipWindow.boxes[n >= 2 && n <= 4 ? n - 1 : 0]; }

int32_t BuildConfigGrid(const ParsedDirectives& d) {
  if (d.gridRowsMissing) {
    ShowMsg("Данные пусты!");
    return 0;
  }
  for (auto& row : ChipWindow.configCells)
    for (auto& cell : row) cell.clear();
  int32_t i = 0;
  for (const auto& source : d.rows) {
    ConfigBitRow& row = ConfigRows[i];
    row.name = source.name;
    // The labels stay bilingual here, since ApplyConfigGrid passes them through LangText when it
    // fills column 2.
    row.label0 = source.label0;
    row.label1 = source.label1;
    row.combo = source.combo;
    row.comboMask = source.comboMask;
    row.word = source.word;
    row.bit = source.bit;
    ChipWindow.configCells[i][0] = StripChineseNote(source.name);
    ChipWindow.configCells[i][1] = source.valueText;
    ++i;
  }
  return i;
}

namespace {

// Options cleared; operations 1, 2 and 3 of CurrentEntry. False with no module.
bool SelectAndDescribe() {
  NoteSelectionStarts();
  HidePlacementPictures();
  std::memset(Options, 0, sizeof Options);
  if (CurrentEntry == nullptr) {
    NoteSelectionEnded();
    return false;
  }
  CurrentEntry(kOpSelect, CodeBuffer, ChipInfo, Directives);
  CurrentEntry(kOpDescribe, CodeBuffer, ChipInfo, Directives);
  // The third operation receives Options where the first two receive ChipInfo, so Options has to
  // be cleared before the calls.
  CurrentEntry(kOpAfterDescribe, CodeBuffer, Options, Directives);
  return true;
}

// The window from ChipInfo and the directive list.
void ShowDescribedChip() {
  ApplyRanges();

  const ParsedDirectives d = ParseDirectives(Directives);
  // Only "$DisShow:" holds the grid back from Options; the panel's state left
  // by the previous chip does not.
  ChipWindow.configPanelVisible = !(d.hasDisShow && (d.disShow & 1));
  ApplyWordGrid(d);
  ApplyDisTool(d);
  ApplyGoList(d);
  ApplyOptionBoxes(d);

  ChipWindow.configRowCount = 0;
  int32_t rows = d.hasGrid ? BuildConfigGrid(d) : 0;
  ChipWindow.configRowCount = rows;
  // When "$DisShow:" has bit 0 set, the panel flag is still false here and ApplyConfigGrid returns
  // at once, leaving Options [0..63] as the module left them. The flag is then set by the row
  // count alone, so later edits do reach Options.
  if (rows > 0) ApplyConfigGrid();
  ChipWindow.configPanelVisible = rows > 0;

  // Comes after the grid, whose rows may clear bits in words up to 143: the word grid's values
  // have the last say in their own words.
  ReadWordGrid();
  ShowDeviceOnStatusBar();
  // A plain assignment: marks left by earlier edits, such as the 2 of GridChangedByOperator, are
  // dropped.
  ProjectChangeFlags = 4;
  int32_t model = Model();
  ChipWindow.goEnabled = model > 0;
  ChipWindow.runEnabled = ChipInfo[pinMaskLow] != 0;
  ChipWindow.runVisible = model > 853;
  RefreshViews();
  ChipWindowChanged();
  NoteSelectionEnded();
}

}  // namespace

void ApplyChip() {
  if (SelectAndDescribe()) ShowDescribedChip();
}

bool ApplyChipUnlessRefused() {
  if (!SelectAndDescribe() || ChipRefused()) return false;
  ShowDescribedChip();
  return true;
}

bool ChipRefused() {
  return CurrentEntry != nullptr && ChipInfo[lastCodeAddress] <= 0 && ChipInfo[dataSize] <= 0;
}

void ApplyConfigGrid() {
  if (!ChipWindow.configPanelVisible) return;
  for (int n = 0; n < 4; ++n) ChipWindow.boxes[n].itemIndex = Options[kOptionBoxWord + n];
  const int32_t count = ChipWindow.configRowCount;
  for (int32_t i = 0; i < count; ++i) {
    ConfigBitRow& row = ConfigRows[i];
    row.value = ValueCell(i) == "1" ? 1 : 0;
    if (row.comboMask == 0) continue;
    OptionBoxView& box = ConfigCombo(row.combo);
    // With index 1 and mask 2, value 1 gives index 3, and value 0 brings 3 back to 1.
    box.itemIndex = row.value ? (box.itemIndex | row.comboMask) : (box.itemIndex & ~row.comboMask);
  }
  // A second pass, because several rows can share a box and its text is known only once all their
  // bits are in the index.
  for (int32_t i = 0; i < count; ++i) {
    const ConfigBitRow& row = ConfigRows[i];
    ChipWindow.configCells[i][2] =
        row.comboMask != 0 ? ConfigCombo(row.combo).Text() : LangText(ValueCell(i) == "1" ? row.label1 : row.label0);
  }
  // Rows only clear bits, so a bit without a row ends as 1: a single row with word 0, bit 3 and
  // value 0 gives FFFFFFF7. Words from 64 on are not preset.
  for (int32_t w = 0; w < 64; ++w) Options[w] = int32_t(0xFFFFFFFF);
  for (int32_t i = 0; i < count; ++i) {
    const ConfigBitRow& row = ConfigRows[i];
    if (row.word < 0 || row.word > kApplyWordLimit) {
      ShowMsg("Превышен диапазон!");
      return;
    }
    if (row.value == 0) Options[row.word] = int32_t(uint32_t(Options[row.word]) & ~BitOf(row.bit));
  }
}

void ShowConfigWords() {
  for (auto& row : ConfigRows) row.value = 1;
  for (int32_t i = 0; i < ChipWindow.configRowCount; ++i) {
    ConfigBitRow& row = ConfigRows[i];
    // A row out of range ends the refresh: the word-grid texts stay as they were and
    // ApplyConfigGrid does not run.
    if (row.word < 0 || row.word > kShowWordLimit) {
      ShowMsg("Превышен диапазон!");
      ChipWindowChanged();
      return;
    }
    row.value = (uint32_t(Options[row.word]) & BitOf(row.bit)) ? 1 : 0;
    ValueCell(i) = row.value ? "1" : "0";
  }
  for (size_t k = 0; k < ChipWindow.words.size(); ++k) {
    uint32_t v = uint32_t(Options[kWordGridWord + k]);
    char text[16];
    // At least two, four or six hexadecimal digits by size: 5 shows as 05 and 12345 as 012345.
    std::snprintf(text, sizeof text, v < 0x100 ? "%02x" : v < 0x10000 ? "%04x" : "%06x", v);
    ChipWindow.words[k].value = text;
  }
  // Reads back the cells just filled; while the panel is visible it also sets the bits of Options
  // [0..63] that have no row to 1.
  ApplyConfigGrid();
  ChipWindowChanged();
}

int32_t ReadWordGrid() {
  for (size_t k = 0; k < ChipWindow.words.size(); ++k) {
    uint32_t v;
    if (ReadHexWord(ChipWindow.words[k].value, v)) Options[kWordGridWord + k] = int32_t(v);
  }
  return int32_t(ChipWindow.words.size());
}

void SetAddressRange(int32_t last) {
  Options[64] = 0;
  Options[65] = last;
  Options[66] = 0;
  ShowConfigWords();
}

void RefreshConfigControls() {
  ShowConfigWords();
  for (int n = 0; n < 3; ++n) ChipWindow.boxes[n].itemIndex = Options[kOptionBoxWord + n];
  ChipWindow.boxes[3].itemIndex = 1;
  ChipWindowChanged();
}

void StringGrid1KeyDown(int row, int key) {
  if (ValidRow(row)) {
    std::string& v = ValueCell(row);
    if (key == '0') {
      v = "0";
    } else if (key == '1') {
      v = "1";
    } else if (key == kKeyEnter && (v == "0" || v == "1")) {
      v = v == "0" ? "1" : "0";
    }
  }
  GridChangedByOperator();
}

void StringGrid1MouseDown(int row) {
  if (!ValidRow(row)) return;
  const char n = ChipWindow.configCells[row][0].empty() ? '\0' : ChipWindow.configCells[row][0][0];
  std::string& value = ValueCell(row);
  const char v = value.empty() ? '\0' : value[0];
  // Rows whose name starts with '!' or '*' guard a bit that must keep its value.
  if (n == '!' && v == '0') {
    ShowMsg("Не изменяйте этот бит в 1!");
    return;
  }
  if (n == '*' && v == '1') {
    ShowMsg("Не изменяйте этот бит в 0!");
    return;
  }
  // Only a warning: unlike the two guards above, the bit is still flipped to 0.
  if (n == '-' && v == '1') ShowMsg("Может стать не перезаписываемым!");
  if (v == '0') {
    value = "1";
  } else if (v == '1') {
    value = "0";
  } else {
    return;
  }
  GridChangedByOperator();
}

void ConfigComboChange() {
  // The reverse of ApplyConfigGrid: index 2 turns a row with mask 2 to "1" and one with mask 1 to
  // "0".
  for (int32_t i = 0; i < ChipWindow.configRowCount; ++i) {
    const ConfigBitRow& row = ConfigRows[i];
    if (row.combo > 0) ValueCell(i) = (row.comboMask & ConfigCombo(row.combo).itemIndex) ? "1" : "0";
  }
  for (int32_t i = 0; i < ChipWindow.configRowCount; ++i) {
    const ConfigBitRow& row = ConfigRows[i];
    if (row.comboMask != 0) ChipWindow.configCells[i][2] = ConfigCombo(row.combo).Text();
  }
  // Has to precede GridChangedByOperator: ApplyConfigGrid reloads the indexes from Options and
  // would otherwise put the old choice back.
  for (int n = 0; n < 4; ++n) Options[kOptionBoxWord + n] = ChipWindow.boxes[n].itemIndex;
  GridChangedByOperator();
}

void StringGridWordKeyUp() { ReadWordGrid(); }

void ChipWindowChanged() { Ui().ShowChipWindow(); }

void InitConfigRows() {
  for (size_t i = 0; i < kConfigGridRows; ++i) {
    ConfigRows[i] = ConfigBitRow{};
    ConfigRows[i].word = int32_t(i / 8);
  }
}

void ResetChipWindow() {
  ChipWindow = ChipWindowState{};
  // Unlike InitConfigRows, this leaves each row at word 0.
  for (auto& row : ConfigRows) row = ConfigBitRow{};
}
