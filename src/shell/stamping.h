// The settings dialog without its widgets: serial numbering and the date stamp
// written into CodeBuffer after each good run, and two operation options. The
// fields keep the dialog's texts as the operator typed them; projects store
// them as they stand.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The fields of TSetting1, named after its controls, with their values at creation.
struct TSettingFields {
  int RadioGroup1 = 0;         // format: 0 Hex ("%x"), 1 Int, 2 Float (both "%d")
  std::string Edit1 = "0fff";  // serial number address
  std::string Edit2 = "00";    // serial number: the one written last
  std::string Edit3;           // current date and time
  std::string Edit4 = "0FE0";  // date stamp address
  std::string Edit5 = "2";     // serial number length in bytes (decimal)
  std::string Edit6 = "1";     // increment (decimal)
  bool CheckBox1 = false;      // serial numbering on
  bool CheckBox2 = false;      // date stamp on
  bool CheckBox4 = true;       // pin contact check before operations
  bool CheckBox5 = true;       // fast over-current check
  bool CheckBox6 = false;      // low byte first
  bool Qarvel = false;         // shown only when the marker file exists
};
extern TSettingFields SettingFields;

// The fields in the order project files keep them: the texts Edit1 to Edit6,
// then the check boxes 1, 2, 4, 5, 6 and Qarvel.
std::array<std::string*, 6> SettingTexts();
std::array<bool*, 6> SettingChecks();

// Stamps end at this offset: nothing is written at or past it, nor below 0.
constexpr int64_t kStampLimit = 0x2000000;
// Bytes of the date stamp.
constexpr size_t kDateStampBytes = 16;

// The text read with "%x" in Hex format, else with "%d"; unreadable reads 0.
int32_t ParseSerialField(std::string_view text);
// The number as the format prints it ("%x" or "%d").
std::string FormatSerialField(int32_t value);

// Date and time as the system's regional settings write them: short date, a
// blank, long time.
std::string DateTimeText(std::time_t when);
// Where the stamp takes its date and time (tests replace it).
extern std::string (*CurrentDateTimeText)();

// The first bytes of a UTF-8 text in an 8-bit code page, at most 16, cut where
// a character ends, padded with zero bytes to 16.
std::string DateStampBytes(std::string_view utf8, int codePage);

// Serial number (advanced first when `advance`) and date into CodeBuffer,
// each when its check box is on; the sum is shown again.
void ApplySerialAndDate(int advance);

// An edit or a click of the dialog changed the settings of the project.
void SettingChanged();
// OK: the contact check follows CheckBox4, the stamps are written.
void SettingOkClick();

// Captions of the dialog in the current language.
struct TSettingCaptions {
  std::string serialPage, serialAddress, serialLength, serialValue, serialStep, serialOn, lowFirst;
  std::string datePage, dateAddress, dateLength, dateNow, dateOn;
  std::string otherPage, contactCheck, powerCheck, other;
};
TSettingCaptions SetSettingCaptions();
// The marker file in the configuration folder shows the Qarvel check box.
bool MarkerFileExists();

// Several 8051-type modules call it at the start of their selection; it does nothing.
int EmptyInitHook();

// Back to the values at creation (tests).
void ResetStamping();
