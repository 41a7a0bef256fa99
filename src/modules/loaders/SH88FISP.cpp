// SH88F flash 8051s through their serial boot loader, reached over the
// programmer's UART bridge (uart_bridge.h): the chip is powered, caught with
// 0x55 bursts at a slow bit time, moved to a faster one and then takes Intel
// HEX text records, answering '.' to each it took. One pass writes the whole
// code area, the configuration value and the protection; erase and the
// loader's device name are the other operations. The loader cannot read the
// flash back. Where the chip sits depends on the programmer: a board at the
// in-circuit cable on the models below 800, else the socket by pkg= (DIP40,
// DIP20, the LQFP48 adapter). Family key SH88FISP.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "catalogue/device_keys.h"
#include "catalogue/device_list.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/avr/avr_texts.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/loaders/sh88f_isp.h"
#include "modules/loaders/uart_bridge.h"
#include "modules/shared_routines.h"
#include "shell/pictures.h"

namespace {

// --- State and tables ----------------------------------------------------------

// Where the chip sits for one pkg= value.
struct Sh88fPackage {
  int32_t pkg;
  int pins;                  // ShowChipPins; 0: placePicture
  const char* placePicture;
  const char* configuration;
  int gndPin;
  int vccPin;
  uint64_t contactMask;
};

// The answer to the second connect record: 0x0D, the loader's text, the name.
constexpr size_t kNameReply = 21;

struct Sh88fState : FrameState {
  const Sh88fPackage* package = nullptr;  // nullptr: the in-circuit cable
  int32_t row = 0;                        // of SH88FISP_LastAddress
  // The second connect answer (the power check reuses ReplyBuffer).
  std::array<uint8_t, kNameReply> reply{};
  size_t replyCount = 0;
};

constexpr uint64_t Pin(int n) { return uint64_t{1} << (n - 1); }

constexpr Sh88fPackage kPackages[] = {
    {40, 40, nullptr, "stc89c52isp40.bit", 20, 40,
     Pin(1) | Pin(2) | Pin(9) | Pin(10) | Pin(11) | Pin(19) | Pin(20) | Pin(40)},
    {20, 20, nullptr, "stc20pin.bit", 20, 30,
     Pin(11) | Pin(12) | Pin(13) | Pin(15) | Pin(20) | Pin(22) | Pin(23) | Pin(30)},
    // The adapter takes the chip's ground and supply to the DIP40 places: with
    // none switched the chip would never be powered.
    {48, 0, "LQFP48.bmp", "Sh88f48.bit", 20, 40, 0},
};

// The last code address of rows 0 to 8; every selection sets its row from len=.
constexpr int32_t kRows = 9;
int32_t SH88FISP_LastAddress[kRows];

// len= the flash in whole records, pkg= the package (not on the cable), cfg=
// the grid set (1: parts with the RST/P4.0 option), vcc= the supply.
constexpr DeviceKey kKeys[] = {
    {"len=", KeyKind::kSize, 0, static_cast<int32_t>(kSh88fRecordBytes), 0x10000, true},
    {"pkg=", KeyKind::kVariant, 0, 0, 255, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 1, false},
    {"vcc=", KeyKind::kVoltage, 3300, 2700, 5500, false},
};

// --- Wire constants --------------------------------------------------------------

// The cable's models: below this the chip is on a board at the in-circuit cable.
constexpr int32_t kFirstSocketModel = 800;
constexpr uint8_t kFirstFirmware = '6';
constexpr int kCableVccPin = 21;

constexpr uint8_t kBridgeIdle = 0x65;
constexpr uint8_t kSupplyPin = 0x15;

// The loader's line: no parity, eight data bits, start and stop bit. It is
// caught at the slow bit time and then follows the first burst at a fast one.
constexpr uint16_t kNoParity = 0;
constexpr uint8_t kCharBits = 10;
constexpr uint16_t kConnectBitTime = 2480;
constexpr uint16_t kCableBitTime = 250;
constexpr uint16_t kSocketBitTime = 154;
constexpr uint8_t kSync = 0x55;
constexpr int kFirstBurst = 100;
constexpr int kSecondBurst = 50;

constexpr size_t kMostText = 1000;
constexpr const char* kConnect1 = ":0400001504080000DB.";
constexpr const char* kConnect2 = ":050000140A800A8400CF";
constexpr const char* kProtection = ":11080A1033333333333333333333333333333333039A.";
constexpr const char* kEraseRecord = ":0100000307F5.";
constexpr int32_t kConnect1Answer = 11;
constexpr int32_t kConnect2Answer = static_cast<int32_t>(kNameReply);
constexpr int32_t kRecordAnswer = 3;
constexpr uint8_t kConnectAnswered = 0x0D;
constexpr uint8_t kRecordTaken = '.';

constexpr uint32_t kSet0Mask = 0xC000C9C0;
constexpr uint32_t kSet1Mask = 0xC000C9E0;  // with bit 5, RST/P4.0
constexpr int kOscillatorBox = 1;
constexpr int32_t kOscillators = 7;
constexpr int kWarmUpBox = 2;
constexpr int32_t kWarmUps = 4;

// The name in the second connect answer starts at byte 8; from byte 13 on the
// loader pads it with '0' characters.
constexpr size_t kNameStart = 8;
constexpr size_t kPaddingFrom = 13;

constexpr const char* kHardwareTooOld = kTextHardwareTooOld;
constexpr const char* kPackageRefused = "Корпус не поддерживается!";
constexpr const char* kNotFound = "Устр-во не найдено!*未发现芯片!";
constexpr const char* kWriting = "Запись....*正在写...";
constexpr const char* kWritten = "Записано!*写完成";
constexpr const char* kConfigFailed = "Ошибка записи конф!";
constexpr const char* kConfigAndProtection = "Конф-ция и защита OK*写配置OK,加密保护OK";
// The result note of a pass the loader only acknowledged, record by record.
constexpr const char* kNothingReadBack =
    "Запись, конфигурация и защита не проверены чтением*写入、配置和加密未经读回校验";
constexpr const char* kNotServed = kTextChipNotServed;

const char* const kLegend[] = {"1---- to TXD(PA9)", "3---- to RXD(PA10)", "2---- to VSS1(PCB_GND)",
                               "7---- to VDD1(PCB_5V)", "end"};

const char* const kList[] = {
    "$Fonc:", "21 Стир.", "40 АвтоЗапись", "$DisTool:", "22,23,24,25,26,27,29,30,31,",
    "$Radio1:00 Генератор", "0 Внутрен. RC", "1 ?", "2 Внешний ", "3 32KГц Кварц. ", "4 ?",
    "5 Кварц  (30~16MГц)", "6 Кварц  (30~16MГц)",
    "$Radio2:00 WMT(上电预热)", "Longest", "Longer", "Shorter", "Shortest",
    "$end",
};

const char* const kSets[] = {
    "0: (只有一种类型)",
    "n=WDT(看门狗),v=0,b=7,0=Dis WDT,1=Enable",
    "n=WDTPD(掉电允许),l=1,v=0,b=6,",
    "n=LVREN,v=0,b=15,0=Dis_LVR,1=Enable LVR",
    "n=LVRLE(低电复位),v=0,b=14,0=4.3v,1=3.7v",
    "n=SCM,v=0,b=11,0=Inalid,1=Valid",
    "n=IO(复位时),v=1,b=8,0=Quasi-Bi,1=Input",
    "n=! ISP(串口编程),v=0,b=31,0=EnISP,1=DisISP",
    "n=ISPIN,v=1,b=30,0=P1.0/1 to GND,1=Don't care",
    "1: ",
    "n=WDT(看门狗),v=0,b=7,0=Dis WDT,1=Enable",
    "n=WDTPD(掉电允许),l=1,v=0,b=6,",
    "n=RST/P4.0,v=0,b=5,0=RST,1=P4.0",
    "n=LVREN,v=0,b=15,0=Dis_LVR,1=Enable LVR",
    "n=LVRLE(低电复位),v=0,b=14,0=4.3v,1=3.7v",
    "n=SCM,v=0,b=11,0=Inalid,1=Valid",
    "n=IO(复位时),v=1,b=8,0=Quasi-Bi,1=Input",
    "n=! ISP(串口编程),v=0,b=31,0=EnISP,1=DisISP",
    "n=ISPIN,v=1,b=30,0=P1.0/1 to GND,1=Don't care",
    "$end",
};

Sh88fState SH88FISP_State;

// --- Small steps -----------------------------------------------------------------

bool InCircuit() { return Model() < kFirstSocketModel; }

uint32_t FlashSize(const Sh88fState& s) { return static_cast<uint32_t>(s.Key("len=")); }

void AppendHex(std::string& text, uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text += kDigits[b >> 4];
  text += kDigits[b & 0x0F];
}

// The characters of a record, each as one byte on the bridge; their count.
size_t SendText(std::string_view text) {
  const size_t n = std::min(text.size(), kMostText);
  for (size_t i = 0; i < n; ++i) UartSendByte(static_cast<uint8_t>(text[i]));
  return n;
}

void SendBurst(int count) {
  for (int i = 0; i < count; ++i) UartSendByte(kSync);
}

int32_t Receive(int32_t n) { return UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, n); }

bool Taken(int32_t count, int32_t want) { return count >= want && ReplyBuffer[0] == kRecordTaken; }

void PowerOff() {
  SetClockPin(0);
  PowerDown();
}

// Powers the chip and catches its loader: the slow burst and first connect
// record, then the fast burst and second record. False with the chip off and
// the failure logged.
bool Connect(Sh88fState& s) {
  // Below this firmware the bridge is missing: nothing could reach the loader.
  if (FirmwareMajor() < kFirstFirmware) {
    LogLine(kHardwareTooOld);
    ErrorFlag = 1;
    return false;
  }
  UartStartConnection(s.package == nullptr);
  UartSetLineFormat(kConnectBitTime, kCharBits, kNoParity);
  // RST high while the supply comes up, low to start the loader. Its listening
  // window is short and opens at power-on where RST is a port pin: the bursts
  // follow at once, and the supply is checked once the loader answered or not.
  WritePort(0, 1);
  SetClockPin(0);
  SendParam(kSupplyPin, static_cast<uint8_t>(SocketVccPin));
  WritePort(0, 0);
  FlushCommands();
  SendBurst(kFirstBurst);
  WaitSteps(300);
  SendText(kConnect1);
  int32_t n = Receive(kConnect1Answer);
  bool answered = n > 0 && ReplyBuffer[0] == kConnectAnswered;
  if (answered) {
    WaitSteps(10);
    UartSetLineFormat(s.package == nullptr ? kCableBitTime : kSocketBitTime, kCharBits, kNoParity);
    SendBurst(kSecondBurst);
    WaitSteps(250);
    SendText(kConnect2);
    n = Receive(kConnect2Answer);
    s.replyCount = std::min(static_cast<size_t>(std::max(n, 0)), s.reply.size());
    std::copy_n(ReplyBuffer, s.replyCount, s.reply.begin());
    answered = n > 0 && ReplyBuffer[0] == kConnectAnswered;
  }
  // A weak supply is said as such; else the loader was not there.
  const bool powered = CheckPower() != 0;
  if (answered && powered) return true;
  PowerOff();
  if (powered) LogLine(kNotFound);
  ErrorFlag = 1;
  return false;
}

// The configuration record; false (logged) unless the loader took it.
bool WriteConfig(uint32_t value) {
  SendText(Sh88fConfigRecord(value));
  FlushCommands();
  UartSetReplyWait(2);
  if (Taken(Receive(kRecordAnswer), 1)) return true;
  LogLine(kConfigFailed);
  ErrorFlag = 1;
  return false;
}

// The configuration value from the grid word and the two option boxes; false
// (logged) when a box holds an item it has not got.
bool ConfigValue(const Sh88fState& s, uint32_t& value) {
  int32_t oscillator = 0;
  int32_t warmUp = 0;
  if (!ItemChosen(s, kOscillatorBox, kOscillators, oscillator) || !ItemChosen(s, kWarmUpBox, kWarmUps, warmUp))
    return false;
  value = Sh88fConfigValue(static_cast<uint32_t>(s.arg[0]), s.Key("cfg="), oscillator, warmUp);
  return true;
}

// --- Selection -------------------------------------------------------------------

bool SH88FISP_Choose(Sh88fState& s) {
  s.package = nullptr;
  s.row = ChooseVariant(s, kRows, RowRule{.firstRow = 0});
  if (s.row < 0) return false;
  std::fill(std::begin(SH88FISP_LastAddress), std::end(SH88FISP_LastAddress), 0);
  SH88FISP_LastAddress[s.row] = static_cast<int32_t>(FlashSize(s)) - 1;
  if (FirmwareMajor() < kFirstFirmware) return Refuse(s, kHardwareTooOld);
  // The loader writes whole records: a last one past the flash would not be taken.
  if (FlashSize(s) % kSh88fRecordBytes != 0)
    return Refuse(s, KeyRefusal("len=", s.Key("len="), "не кратно 64", "不是64的倍数"));
  if (InCircuit()) return true;
  for (const Sh88fPackage& p : kPackages) {
    if (p.pkg != s.Key("pkg=")) continue;
    s.package = &p;
    return true;
  }
  return Refuse(s, kPackageRefused);
}

void SH88FISP_Init(Sh88fState& s) {
  const Sh88fPackage* p = s.package;
  if (p == nullptr) {
    ShowIspPicture(kLegend);
    LoadFpgaBitstream("stc_isp.bit");
    GndPin = 0;
    SocketVccPin = kCableVccPin;
    PinMask = 0;
  } else {
    if (p->pins != 0) {
      ShowChipPins(p->pins);
    } else {
      ShowPlacePicture(p->placePicture);
    }
    LoadFpgaBitstream(p->configuration);
    GndPin = p->gndPin;
    SocketVccPin = p->vccPin;
    PinMask = p->contactMask;
  }
  PutCmd1(kBridgeIdle);
  SetGndPin(GndPin);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(0);
}

ChipDescription SH88FISP_Chip(const Sh88fState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = SH88FISP_LastAddress[s.row];
  chip.gndPin = s.package != nullptr ? s.package->gndPin : 0;
  chip.contactMask = s.package != nullptr ? s.package->contactMask : 0;
  return chip;
}

// --- Operations ------------------------------------------------------------------

// The loader answers the erase once the flash and the protection are clear;
// power taken away before that would cut it short.
void SH88FISP_Erase(Sh88fState& s) {
  if (Connect(s)) {
    WaitSteps(10);
    UartSetReplyWait(100);
    SendText(kEraseRecord);
    if (!Taken(Receive(kRecordAnswer), 1)) {
      LogLine(kNotErased);
      ErrorFlag = 1;
    }
  }
  ShowProgress(-1);
  PowerOff();
}

// The loader takes a record only after a connect: without one the record
// would go out on a line not yet set up, to a chip not powered.
void SH88FISP_WriteConfigOp(Sh88fState& s) {
  uint32_t value = 0;
  if (ConfigValue(s, value)) {
    char line[16];
    std::snprintf(line, sizeof line, "%08X", value);
    LogLine(line);
    // The loader acknowledges the record and has no read of it.
    if (Connect(s) && WriteConfig(value)) NoteResult(kConfigNotChecked);
  }
  ShowProgress(-1);
  PowerOff();
}

void SH88FISP_ReadId(Sh88fState& s) {
  if (Connect(s)) {
    LogLine(Sh88fNameText({s.reply.data(), s.replyCount}));
  }
  PowerOff();
}

// One pass: every record of the code area (blank ones too: the loader writes
// whole records), then the configuration value and the protection.
void SH88FISP_AutoWrite(Sh88fState& s) {
  uint32_t config = 0;
  if (!ConfigValue(s, config)) return;
  if (!Connect(s)) {
    ErrorFlag = 1;
    return;
  }
  WaitSteps(100);
  UartSetReplyWait(100);
  LogLine(kWriting);
  const uint32_t size = FlashSize(s);
  for (uint32_t offset = 0; offset < size; offset += kSh88fRecordBytes) {
    ShowProgress(static_cast<int32_t>(offset));
    SendText(Sh88fDataRecord(static_cast<uint16_t>(offset),
                             std::span<const uint8_t, kSh88fRecordBytes>(s.buffer + offset, kSh88fRecordBytes)));
    if (!Taken(Receive(kRecordAnswer), kRecordAnswer)) {
      ErrorFlag = 1;
      ErrorAddress = static_cast<int32_t>(offset);
      ErrorKind = kFailureAtAddress;
      break;
    }
  }
  if (ErrorFlag != 0) {
    LogLine(kWriteFailed);
    ShowProgress(-1);
    PowerOff();
    return;
  }
  LogLine(kWritten);
  // Protecting a chip whose configuration did not take would lock that in.
  if (WriteConfig(config)) {
    WaitSteps(20);
    SendText(kProtection);
    if (Taken(Receive(kRecordAnswer), kRecordAnswer)) {
      LogLine(kConfigAndProtection);
      // The loader acknowledges each record and has no read.
      NoteResult(kNothingReadBack);
    } else {
      LogLine(kLockNotWritten);
      ErrorFlag = 1;
    }
    WaitSteps(100);
  }
  ShowProgress(-1);
  PowerOff();
}

void SH88FISP_NotServed(Sh88fState&) {
  ShowProgress(-1);
  FailWith(kNotServed);
}

constexpr FamilyOp<Sh88fState> kOps[] = {
    {21, SH88FISP_Erase},     {23, SH88FISP_NotServed}, {24, SH88FISP_NotServed},
    {25, SH88FISP_WriteConfigOp}, {26, SH88FISP_NotServed}, {27, SH88FISP_NotServed},
    {28, SH88FISP_ReadId},    {29, SH88FISP_NotServed}, {40, SH88FISP_AutoWrite},
};

constexpr Family<Sh88fState> kFamily{
    .keys = kKeys,
    .choose = SH88FISP_Choose,
    .setUp = SH88FISP_Init,
    .chip = SH88FISP_Chip,
    .lists = {.fixedList = kList, .addressRange = false, .configSets = kSets},
    .pickList = nullptr,
    .ops = kOps,
};

}  // namespace

// --- Records ---------------------------------------------------------------------

uint8_t Sh88fChecksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

std::string Sh88fDataRecord(uint16_t offset, std::span<const uint8_t, kSh88fRecordBytes> data) {
  std::array<uint8_t, 4 + kSh88fRecordBytes> bytes{};
  bytes[0] = static_cast<uint8_t>(kSh88fRecordBytes);
  bytes[1] = static_cast<uint8_t>(offset >> 8);
  bytes[2] = static_cast<uint8_t>(offset);
  bytes[3] = 0x00;
  std::copy(data.begin(), data.end(), bytes.begin() + 4);
  std::string text = ":";
  for (uint8_t b : bytes) AppendHex(text, b);
  AppendHex(text, Sh88fChecksum(bytes));
  text += '.';
  return text;
}

std::string Sh88fConfigRecord(uint32_t value) {
  const std::array<uint8_t, 8> bytes{0x04,
                                     0x08,
                                     0x06,
                                     0x10,
                                     static_cast<uint8_t>(value),
                                     static_cast<uint8_t>(value >> 8),
                                     static_cast<uint8_t>(value >> 16),
                                     static_cast<uint8_t>(value >> 24)};
  std::string text = ":";
  for (uint8_t b : bytes) AppendHex(text, b);
  AppendHex(text, Sh88fChecksum(bytes));
  return text;
}

uint32_t Sh88fConfigValue(uint32_t gridWord, int32_t set, int32_t oscillator, int32_t warmUp) {
  uint32_t value = gridWord;
  if (set == 0) value &= kSet0Mask;
  if (set == 1) value &= kSet1Mask;
  return value | (static_cast<uint32_t>(oscillator) & 7) | (static_cast<uint32_t>(warmUp) & 3) << 3;
}

std::string Sh88fNameText(std::span<const uint8_t> reply) {
  if (reply.size() <= kNameStart) return "";
  std::string name(reply.begin() + kNameStart, reply.end());
  name = name.substr(0, name.find('\0'));
  // Only the padding goes: a '0' inside the name ("SH88F4051") stays.
  while (name.size() > kPaddingFrom - kNameStart && name.back() == '0') name.pop_back();
  return name;
}

const FamilyFacts SH88FISP_Facts{0, kRows - 1, kKeys};

int32_t SH88FISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SH88FISP_State, kFamily, op, buffer, arg, directives);
}
