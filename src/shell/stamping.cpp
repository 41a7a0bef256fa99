/*
 * Stamps a serial number and the date into CodeBuffer, working from the texts of the settings
 * dialog. Those texts are the state: StampSerial parses Edit2, may advance it and writes it back,
 * so the next run continues from there. RadioGroup1 sets the base for both parsing and formatting,
 * which keeps that round trip consistent. Where the two stamps overlap the date wins, because
 * ApplySerialAndDate writes it last.
 */
#include "shell/stamping.h"

#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>

#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "shell/buffer_view.h"

TSettingFields SettingFields;

namespace {

constexpr const char kMarkerFileName[] = "zelmor.dat";

std::string NowText() { return DateTimeText(std::time(nullptr)); }

// Byte i of a 32-bit number; past the fourth the sign repeats.
uint8_t SerialByte(int32_t value, int64_t i) { return uint8_t(i < 4 ? value >> (8 * i) : (value < 0 ? 0xFF : 0)); }

void StampSerial(int advance) {
  int32_t address = ParseSerialField(SettingFields.Edit1);
  // An unreadable address also parses as 0. The message is only a warning: the stamp is still
  // written, at offset 0.
  if (address == 0) ShowMsg("Адрес  =0000?");
  int32_t value = ParseSerialField(SettingFields.Edit2);
  // Length and increment are decimal even in Hex format, so an increment of "10" adds ten.
  int32_t length = ScanDecimal(SettingFields.Edit5);
  int32_t increment = ScanDecimal(SettingFields.Edit6);
  // Added as unsigned because signed overflow is undefined; 7fffffff plus 1 wraps to 80000000.
  if (advance) value = int32_t(uint32_t(value) + uint32_t(increment));
  SettingFields.Edit2 = FormatSerialField(value);
  // Only the bytes that fall inside the buffer are written; the loop never runs
  // over bytes it would not write, however long the stamp.
  int64_t first = std::max<int64_t>(address, 0);
  // Computed in 64 bits so that address plus length cannot overflow. A zero or negative length
  // puts last below first, and nothing is written.
  int64_t last = std::min<int64_t>(int64_t(address) + length, kStampLimit) - 1;
  for (int64_t at = first; at <= last; ++at) {
    // i counts from the lowest byte of the number. For 0x1234 at 0x0fff with length 2, low byte
    // first puts 0x34 at 0x0fff and 0x12 at 0x1000; otherwise the two change places. Counting from
    // the unclipped address means a stamp cut by the buffer's edge loses bytes without shifting
    // the rest.
    int64_t i = SettingFields.CheckBox6 ? at - address : int64_t(address) + length - 1 - at;
    CodeBuffer[at] = SerialByte(value, i);
  }
  ShowBufferSum();
}

void StampDate() {
  // The date address follows the number format too: "0FE0" is 0xFE0 in Hex, but read as decimal it
  // stops at the F and gives 0.
  int32_t address = ParseSerialField(SettingFields.Edit4);
  SettingFields.Edit3 = CurrentDateTimeText();
  std::string bytes = DateStampBytes(SettingFields.Edit3, LanguageFlag ? kCodePageChinese : kCodePageRussian);
  for (size_t i = 0; i < bytes.size(); ++i) {
    int64_t at = int64_t(address) + int64_t(i);
    if (at >= 0 && at < kStampLimit) CodeBuffer[at] = uint8_t(bytes[i]);
  }
  ShowBufferSum();
}

}  // namespace

std::string (*CurrentDateTimeText)() = NowText;

// The pointers lead into SettingFields itself, so writing through them changes the live settings.
std::array<std::string*, 6> SettingTexts() {
  TSettingFields& f = SettingFields;
  return {&f.Edit1, &f.Edit2, &f.Edit3, &f.Edit4, &f.Edit5, &f.Edit6};
}

std::array<bool*, 6> SettingChecks() {
  TSettingFields& f = SettingFields;
  return {&f.CheckBox1, &f.CheckBox2, &f.CheckBox4, &f.CheckBox5, &f.CheckBox6, &f.Qarvel};
}

int32_t ParseSerialField(std::string_view text) {
  return SettingFields.RadioGroup1 == 0 ? int32_t(ScanHex(text)) : ScanDecimal(text);
}

std::string FormatSerialField(int32_t value) {
  // The longest result, "-2147483648", needs 12 bytes with its NUL.
  char text[16];
  if (SettingFields.RadioGroup1 == 0) {
    std::snprintf(text, sizeof text, "%x", unsigned(value));
  } else {
    std::snprintf(text, sizeof text, "%d", value);
  }
  return text;
}

std::string DateTimeText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // The user's regional settings, whatever locale the program itself runs in.
  locale_t regional = newlocale(LC_TIME_MASK, "", locale_t(0));
  // An empty name takes the locale from the environment, which fails if that locale is not
  // installed; the "C" locale then stands in.
  if (!regional) regional = newlocale(LC_TIME_MASK, "C", locale_t(0));
  char text[128] = "";
  size_t n = regional ? strftime_l(text, sizeof text, "%x %X", &local, regional) : 0;
  if (regional) freelocale(regional);
  // strftime_l returns 0 and leaves the buffer unspecified when the text does not fit, so the
  // string is built from n and comes out empty.
  return std::string(text, n);
}

std::string DateStampBytes(std::string_view utf8, int codePage) {
  std::string bytes = ToCodePage(utf8, codePage);
  size_t cut = 0;
  while (cut < bytes.size()) {
    auto lead = uint8_t(bytes[cut]);
    // In the Chinese code page a lead byte from 0x81 to 0xFE starts a two-byte character. After 15
    // single bytes such a character would end at 17, so the cut stays at 15 and the last byte
    // becomes zero.
    size_t length = codePage == kCodePageChinese && lead >= 0x81 && lead <= 0xFE ? 2 : 1;
    if (cut + length > kDateStampBytes) break;  // never half a character
    cut += length;
  }
  // Shortened first and then extended: going straight to 16 would keep half of a character that
  // crosses the limit.
  bytes.resize(cut);
  bytes.resize(kDateStampBytes, '\0');
  return bytes;
}

void ApplySerialAndDate(int advance) {
  if (SettingFields.CheckBox1) StampSerial(advance);
  if (SettingFields.CheckBox2) StampDate();
}

void SettingChanged() { ProjectChangeFlags |= 4; }

// Each OK advances the serial number before writing it, if numbering is on: with "00" and an
// increment of 1, the first OK stamps 1 and leaves "1" in Edit2.
void SettingOkClick() {
  ContactCheckEnabled = SettingFields.CheckBox4 ? 1 : 0;
  ApplySerialAndDate(1);
}

TSettingCaptions SetSettingCaptions() {
  TSettingCaptions c;
  c.serialPage = LangText("Автонумерация");
  c.serialAddress = LangText("Стартовый адрес:");
  c.serialLength = LangText("Длина:");
  c.serialValue = LangText("Нач. значение:");
  c.serialStep = LangText("Приращение:");
  c.serialOn = LangText("Вкл.");
  c.lowFirst = LangText("С младшего адреса");
  c.datePage = LangText("Дата");
  c.dateAddress = LangText("Стартовый адрес:");
  c.dateLength = LangText("16 символов");
  c.dateNow = LangText("Текущее время:");
  c.dateOn = LangText("Включить");
  c.otherPage = LangText("Другие");
  c.contactCheck = LangText("Тест контакта");
  c.powerCheck = LangText("Тест питания");
  c.other = LangText("Другие");
  return c;
}

bool MarkerFileExists() {
  std::error_code ec;
  // With an error_code, exists reports a failed lookup as false and does not throw for it, so an
  // unreadable folder counts as no marker.
  return std::filesystem::exists(ConfigFolder() + kMarkerFileName, ec);
}

int EmptyInitHook() { return 0; }

void ResetStamping() {
  SettingFields = TSettingFields{};
  CurrentDateTimeText = NowText;
}
