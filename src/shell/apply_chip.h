// Applying a chosen chip: the current module selects and describes it, and the
// main window takes its shape from the description: the Go list, the commands
// the chip does not support, up to four option boxes, the configuration-bit
// grid and the word grid. Also the rules that keep those controls and Options
// in step afterwards. Headless: the Qt window shows ChipWindow and passes the
// operator's input to the handlers below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ground/contract.h"

// One row of the configuration-bit grid, as its directive row describes it.
struct ConfigBitRow {
  std::string name;
  std::string label0;  // shown for value 0 and 1 (bilingual allowed)
  std::string label1;
  int32_t value = 0;
  uint8_t changed = 0;
  int32_t combo = 0;      // option box 1..4 the row belongs to, 0 none
  int32_t comboMask = 0;  // its bits in that box's item index
  int32_t word = 0;       // Options word
  int32_t bit = 0;        // bit in that word
};
constexpr size_t kConfigGridRows = 64;
extern ConfigBitRow ConfigRows[kConfigGridRows];

struct GoListItem {
  std::string label;
  bool ticked = true;
};

struct OptionBoxView {
  bool visible = false;
  std::string caption;  // its label
  std::vector<std::string> items;
  int32_t itemIndex = -1;  // -1: none chosen
  // Text of the chosen item; "" when none.
  std::string Text() const;
};

struct WordGridRow {
  std::string name;
  std::string value;  // hexadecimal text
};

// The first and last single-operation codes with a command of their own.
constexpr int32_t kFirstToolOp = 21;
constexpr int32_t kLastToolOp = 29;

struct ChipWindowState {
  std::vector<GoListItem> goItems;  // CheckListBox1, in GoList order
  bool goEnabled = false;           // ButtonGo
  bool runEnabled = false;          // ButtonRun
  bool runVisible = true;
  // Tool button and menu command of operations 21..29.
  bool opEnabled[kLastToolOp - kFirstToolOp + 1] = {true, true, true, true, true, true, true, true, true};
  bool searchEnabled = true;

  OptionBoxView boxes[4];        // suiComboBoxCfg1..4 with Label1..4
  bool boxPanelVisible = false;  // suiImagePanel4

  bool configPanelVisible = true;  // Panel3 with StringGrid1
  int32_t configRowCount = 0;
  std::string configCells[kConfigGridRows][3];  // name, "0" or "1", label

  bool wordPanelVisible = false;  // Panelw with StringGridWord
  std::string wordCaption;
  std::vector<WordGridRow> words;

  int32_t scrollMaximum = 0;

  bool OpEnabled(int32_t op) const;
};
extern ChipWindowState ChipWindow;

// Options cleared; operations 1, 2 and 3 of CurrentEntry; then the window from
// ChipInfo and the directive list.
void ApplyChip();
// As ApplyChip, but a chip its module refuses is not shown: the window, the
// ranges and the status line stay as they were, and false. What the module
// was asked has changed (Options, ChipInfo, the directive list): the caller
// puts it back.
bool ApplyChipUnlessRefused();
// The chosen chip's module refused its device line (a firmware too old, a value
// it cannot serve): it then describes no code and no data area, and every one of
// its operations says why. Nothing of the operator's may be kept in its shape.
bool ChipRefused();

// Rows of the configuration-bit grid from the "$Grid1" rows of a directive list
// (at most 64); returns the row count. No entry at all after "$Grid1": a
// message and no rows.
int32_t BuildConfigGrid(const ParsedDirectives& d);
// Grid -> option boxes and Options [0..63].
void ApplyConfigGrid();
// Options -> grid and word grid, then ApplyConfigGrid.
void ShowConfigWords();
// Word grid -> Options [64..]; returns the row count. A value without
// hexadecimal digits leaves its word as it was.
int32_t ReadWordGrid();
// Options [64] = 0, [65] = last, [66] = 0, then ShowConfigWords.
void SetAddressRange(int32_t last);
// ShowConfigWords, boxes 1 to 3 from Options [128..130], box 4 item 1.
void RefreshConfigControls();
// Option box n (2, 3, 4; any other n: box 1), from 0.
OptionBoxView& ConfigCombo(int32_t n);

// Operator input. `row` is the grid's current row.
constexpr int kKeyEnter = 13;
void StringGrid1KeyDown(int row, int key);
void StringGrid1MouseDown(int row);
// Any option box changed (its itemIndex already holds the operator's choice).
void ConfigComboChange();
// A value of the word grid was edited.
void StringGridWordKeyUp();

// The main window shows ChipWindow again.
void ChipWindowChanged();

// The grid rows before any chip: empty, eight to an Options word.
void InitConfigRows();

// Back to the start-up values (tests).
void ResetChipWindow();
