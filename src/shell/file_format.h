// The file-format dialog without its widgets: the operator's choices of format,
// byte lane, fill and start offset, and what its buttons do. Also the two vendor
// formats whose files are checked or converted before a module writes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int kFormatItemCount = 7;
constexpr int kLaneModeCount = 8;
constexpr int kFillModeCount = 3;

// Items of the format list, the byte-lane list and the fill modes, in order.
extern const char* const FormatItems[kFormatItemCount];
extern const char* const LaneModeItems[kLaneModeCount];

// Fill modes: leave the buffer, fill with 0x00, fill with 0xFF before a load.
enum FillMode { kFillNone = 0, kFillZero = 1, kFillOnes = 2 };

struct TFileFormat {
  // Texts of the dialog in the current language (set by PrepareForFile).
  std::string caption = "Загружаемый файл";
  std::string okText = "OK";
  std::string cancelText = "Отмена";
  std::string fillCaption = "Режим заполнения";
  std::string fillItems[kFillModeCount] = {"Без очистки", "Заполнить '00'", "Заполнить 'FF'"};
  std::string startLabel = "Старт буфера (HEX)";

  int formatItem = 0;            // suiComboBox1
  bool laneListVisible = true;   // ModeComboB shown
  int laneItem = 0;              // ModeComboB
  int fillMode = kFillOnes;      // RadioGroup3
  std::string startText = "0";   // Edit1, hexadecimal

  // The extension token the loader dispatches on; empty after Cancel.
  std::string chosenFormat;
  int32_t laneMask = 0;
  int32_t lane = 0;
};

// The one dialog; its choices of lane and fill stay from one load to the next.
extern TFileFormat FileFormat;

// First four characters of an item, upper-cased, cut before the first blank
// among them: ".BIN   binary" gives ".BIN", ".S     Motorola" gives ".S".
std::string FormatExtension(std::string_view item);

// Captions for the language, then the format preselected from DataFileName.
void PrepareForFile();
// Lane mask and lane of a byte-lane item.
void ModeComboBChange(int item);
// OK: chosenFormat from the selected item; LoadOffset from the start text read as
// hexadecimal (kept when it does not parse). A start outside the buffer is
// refused with a message and false: the dialog stays open and nothing changes.
bool suiButtonOKClick();
// Cancel: nothing is loaded.
void suiButton2Click();

// Elan modules, before writing: a warning unless the data file is ".CDS"; always 1.
int CheckElanFile();
// Micon modules, before writing: 1 when the buffer holds a usable image (converting
// an Intel HEX or object file with the outside converters first), else 0.
int ConvertMiconFile();
// The two converter runs, from ProgramFolder. RunObjToBin returns 1 when the
// binary was made.
void RunHexToObj();
int RunObjToBin();

// Rounds of 100 ms a converter may take before it counts as failed and is stopped.
extern int ConverterWaitRounds;

// Back to the state at program start (tests).
void ResetFileFormat();
