// STC15F10x/STC15L10x 8051s through the boot loader in their ROM
// (modules/loaders/stc_isp.h): in the socket (8, 20, 28 or 40 pins) or on the
// in-circuit cable of the models below 800. The programmer gives these parts no
// clock: the loader measures the line with calibration frames, and the option
// frame carries the RC word the loader trims the internal oscillator to. One
// pass erases, writes every 64-byte block that is not blank and sets the option
// bytes; erase, the loader's information and the option bytes read back are the
// other operations. Family key STC15F100ISP.
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "catalogue/device_keys.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/avr/avr_texts.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/loaders/stc_isp.h"
#include "modules/loaders/uart_bridge.h"
#include "modules/shared_routines.h"

namespace {

// The 8-pin part sits with its pin 1 at socket pin 17; the 20- and 28-pin
// parts of the family take the same positions for the pins the loader needs.
constexpr uint64_t kEightPinMask = StcPin(18) | StcPin(20) | StcPin(21) | StcPin(22) | StcPin(23) | StcPin(24);

constexpr StcPackage kPackages[] = {
    {40, StcPicture::kChipPins, 0, 40, nullptr, "stc89c52isp40.bit", 20, 40, 0,
     StcPin(1) | StcPin(2) | StcPin(9) | StcPin(10) | StcPin(11) | StcPin(19) | StcPin(20) | StcPin(40)},
    {8, StcPicture::kChipPins, 0, 8, nullptr, "stc8pin3100.bit", 20, 18, 0, kEightPinMask},
    {20, StcPicture::kChipPins, 0, 20, nullptr, "stc8pin3100.bit", 20, 18, 0, kEightPinMask},
    {28, StcPicture::kChipPins, 0, 28, nullptr, "stc8pin3100.bit", 20, 18, 0, kEightPinMask},
    {21, StcPicture::kChipPins, 0, 20, nullptr, "stc20pin.bit", 20, 30, 0, StcPin(12) | StcPin(13) | StcPin(20) | StcPin(30)},
};

// Option boxes: 1 the watchdog prescaler, 2 the low-voltage detection level,
// 3 the RC frequency.
constexpr size_t kVoltageBox = 129;
constexpr size_t kRcBox = 130;
constexpr int32_t kHighestVoltage = 5;

struct RcChoice {
  const char* caption;
  uint16_t word;
};

constexpr RcChoice kRc[] = {
    {"4.50MГц", 0x1800},  {"4.80MГц", 0x1800},  {"5.00MГц", 0x1802},  {"5.52MГц", 0x181E},  {"5.72MГц", 0x182B},
    {"5.94MГц", 0x1838},  {"6.00MГц", 0x1840},  {"6.14MГц", 0x1846},  {"6.40MГц", 0x1855},  {"7.38MГц", 0x1893},
    {"8.00MГц", 0x18B8},  {"8.19MГц", 0x18C6},  {"8.38MГц", 0x18D2},  {"8.60MГц", 0x18DD},  {"8.71MГц", 0x18E6},
    {"9.00MГц", 0x18F6},  {"9.60MГц", 0x5800},  {"10.00MГц", 0x580B}, {"10.24MГц", 0x5814}, {"11.05MГц", 0x582C},
    {"11.15MГц", 0x582F}, {"12.00MГц", 0x584B}, {"12.28MГц", 0x5854}, {"13.56MГц", 0x5880}, {"13.52MГц", 0x587A},
    {"13.56MГц", 0x5880}, {"14.31MГц", 0x5896}, {"14.74MГц", 0x58A3}, {"15.00MГц", 0x58AB}, {"15.36MГц", 0x58B6},
    {"16.00MГц", 0x58CC}, {"16.38MГц", 0x58D7}, {"16.93MГц", 0x58E9}, {"17.73MГц", 0x58FF}, {"18.43MГц", 0x58FF},
    {"20.00MГц", 0x980A}, {"22.11MГц", 0x982C}, {"23.04MГц", 0x983A}, {"24.00MГц", 0x984B}, {"24.57MГц", 0x9855},
    {"25.00MГц", 0x985B}, {"26.69MГц", 0x9876}, {"27.00MГц", 0x987C}, {"28.22MГц", 0x9892}, {"29.49MГц", 0x98A7},
    {"29.50MГц", 0x98A7}, {"30.00MГц", 0x98B0}, {"32.00MГц", 0xD816}, {"32.76MГц", 0xD81D}, {"33.00MГц", 0xD821},
    {"33.11MГц", 0xD822}, {"35.47MГц", 0xD83D}, {"38.00MГц", 0xD859}, {"40.00MГц", 0xD86F}, {"45.00MГц", 0xD8AC},
};
constexpr int32_t kRcChoices = static_cast<int32_t>(std::size(kRc));

// The voltage choice, held to the six levels the box offers.
int32_t VoltageLevel(int32_t choice) { return std::min(choice & 7, kHighestVoltage); }

// Bytes 0, 1 (low-voltage level in its low bits), 2, the RC word, seven FF,
// byte 3, three FF and the loader's fixed tail. The RC choice was checked
// before the chip was touched.
std::vector<uint8_t> OptionPayload(const int32_t* options) {
  std::array<uint8_t, 4> o = StcOptionBytes(options);
  o[1] = static_cast<uint8_t>((options[1] & 0xF8) | VoltageLevel(options[kVoltageBox]));
  const uint16_t rc = kRc[std::clamp(options[kRcBox], 0, kRcChoices - 1)].word;
  std::vector<uint8_t> payload(20, 0xFF);
  payload[0] = o[0];
  payload[1] = o[1];
  payload[2] = o[2];
  payload[3] = static_cast<uint8_t>(rc >> 8);
  payload[4] = static_cast<uint8_t>(rc);
  payload[12] = o[3];
  constexpr uint8_t kTail[] = {0x02, 0x63, 0x08, 0xD0};
  std::copy(std::begin(kTail), std::end(kTail), payload.end() - 4);
  return payload;
}

void MoreOptions(const uint8_t* status, int32_t* options) {
  constexpr size_t kOptionByte1 = 29;
  options[kVoltageBox] = VoltageLevel(status[kOptionByte1]);
}

constexpr StcIspTable kLoader{
    .packages = kPackages,
    .inCircuitClockPin = 0,
    .notFound = "Повтор ещё раз..",
    .autoErase = {"46b96a003b84ff000200002000000000000000000000000080", 100, 5, 16, true, 0x5F, true},
    .erase = {"46b96a003b84ff000200002000000000000000000000000080", 100, 5, 16, true, 0x5F, true},
    .blockWaits = false,
    .written = "Запись ОК!*完成",
    .endOfWriting = true,
    .optionPayload = OptionPayload,
    .optionAnswer = 29,
    .optionFailed = "Ошибка записи конф!",
    .moreOptions = MoreOptions,
    .checksum = StcChecksum::k16,
    .block = 64,
    .blockAnswer = 10,
    .blockPause = 10,
};

constexpr uint16_t kFirstBitTime = 1230;
constexpr uint16_t kSecondBitTime = 2480;
// The speed confirmation's third byte d asks for 230400 / d baud; in the
// bridge's 12 MHz ticks.
constexpr uint8_t kSpeedDivisor = 0x05;
constexpr uint16_t kTrimmedBitTime = 12'000'000 * kSpeedDivisor / 230400;
constexpr uint16_t kParityEven = 1;
constexpr uint8_t kCharBits = 11;
constexpr uint8_t kSync = 0x7F;
constexpr uint8_t kBridgeIdle = 0x65;

constexpr const char* kStatusRequest = "46b96a00078000f116";
constexpr uint8_t kEndOfWriting = 0x69;  // 69 00 00 36 01 and the MCU ID
constexpr const char* kCalibration1 =
    "46b96a002a6558500C9521FF2BFF06FF0658000200588002005880020058FF020098000200988002000AB216";
constexpr const char* kCalibration2 =
    "46b96a003e6558500C9521FF2BFF0AFF0B582A0200582B0200582c0200582d0200582e0200582f02005830020058310200583202005833"
    "0200583402000b9716";
constexpr const char* kSpeedConfirmation = "46b96a00128e984f05ad35b1e0810cff0005f516";

// Status frame places: clock count, firmware, its letter, MCU code, option bytes.
constexpr size_t kClockCount = 6;
constexpr size_t kFirmware = 22;
constexpr size_t kFirmwareLetter = 23;
constexpr size_t kMcuCode = 25;
constexpr size_t kStatusOptions[3] = {28, 29, 30};
// A status frame is taken only when it holds every byte the operations read.
constexpr int32_t kStatusShortest = 31;

constexpr const char* kNotFoundHandshake = "Не найдено устройство!*未发现芯片!";
constexpr const char* kNotFoundRead = "Не найдено устр-во!*未发现芯片!";
constexpr const char* kSpeedRefused = "Ошибка скорости связи!";
constexpr const char* kCalibrationFailed = "Ошибка скорости связи!*波特率发生错误！";
constexpr const char* kWriting = "Запись....*正在写...";
constexpr const char* kOptionsWritten = "Конф-ция и защита  OK*写配置和加密保护OK";

StcState STC15F100ISP_State;
// The last connection found the supply weak: no second try at the other bit
// time, and no "not found" after the supply's own message.
bool SupplyWeak = false;
// The bit time the loader last answered at.
uint16_t CaughtAt = 0;

// Four 0x7F before each receive, until the loader answers: it times its
// answers by them. The reply wait stays at its short value.
int32_t STC15F100ISP_ReceiveSynced(std::span<uint8_t> dest, int32_t n) {
  UartSetReplyWait(10);
  for (int32_t round = 0; round < 20; ++round) {
    for (int k = 0; k < 4; ++k) UartSendByte(kSync);
    const int32_t got = UartReceiveFrame(dest, n);
    if (got > 0) return got;
    WaitSteps(2);
  }
  return 0;
}

// Power-up at one bit time, the loader caught, its status frame asked for.
bool STC15F100ISP_Connect(StcState& s, uint16_t bitTime) {
  if (!StcFirmwareServes()) return false;
  LeavePinTestMode();
  ErrorFlag = 0;
  PutCmd1(kBridgeIdle);
  UartSetReplyWait(2);
  SetVccPin(0);
  WaitSteps(100);
  UartSetLineFormat(bitTime, kCharBits, kParityEven);
  WritePort(0, 1);
  SetVccPin(SocketVccPin);
  WritePort(0, 0);
  SupplyWeak = !CheckPower();
  if (SupplyWeak) {
    StcPowerOff();
    return false;
  }
  bool answered = false;
  std::array<uint8_t, 64> sync{};
  for (int32_t i = 0; i < 20 && !answered; ++i) {
    UartSendByte(kSync);
    UartSendByte(kSync);
    answered = UartReceiveFrame(sync, 9) > 0;
    if (!answered) WaitSteps(5);
  }
  if (answered) {
    WaitSteps(10);
    UartSendHexText(kStatusRequest);
    WaitSteps(10);
    s.status.fill(0);
    const int32_t n = STC15F100ISP_ReceiveSynced(s.status, 66);
    if (n >= kStatusShortest && s.status[0] == kStcAnswerStart) return true;
  }
  StcPowerOff();
  LogLine(s.loader->notFound);
  ErrorFlag = 1;
  return false;
}

// At 1230, else at 2480.
bool ConnectAtEither(StcState& s) {
  CaughtAt = kFirstBitTime;
  if (STC15F100ISP_Connect(s, kFirstBitTime)) return true;
  CaughtAt = kSecondBitTime;
  return !SupplyWeak && STC15F100ISP_Connect(s, kSecondBitTime);
}

bool STC15F100ISP_Handshake(StcState& s) {
  UartSetReplyWait(2);
  if (!ConnectAtEither(s)) {
    StcPowerOff();
    if (!SupplyWeak) LogLine(kNotFoundHandshake);
    ErrorFlag = 1;
    return false;
  }
  WaitSteps(20);
  // The lead byte 0x0F is this writer's own: the loaders are not known to check it.
  StcSendFrame(StcIdFrame(0x50, 0x0F, {s.status[kMcuCode], s.status[kMcuCode + 1]}, StcChecksum::k16));
  if (UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, 9) != 9 || ReplyBuffer[7] != 0xFE) {
    LogLine(kSpeedRefused);
    ErrorFlag = 1;
    StcPowerOff();
    return false;
  }
  WaitSteps(10);
  UartSetReplyWait(2);
  UartSendHexText(kCalibration1);
  WaitSteps(10);
  bool ok = STC15F100ISP_ReceiveSynced({ReplyBuffer, kReplyBufferSize}, 44) != 0;
  if (ok) {
    UartSendHexText(kCalibration2);
    WaitSteps(10);
    ok = STC15F100ISP_ReceiveSynced({ReplyBuffer, kReplyBufferSize}, 44) != 0;
  }
  if (ok) {
    WaitSteps(10);
    UartSetReplyWait(200);
    StcSendThenRetune(kSpeedConfirmation, kTrimmedBitTime, kCharBits, kParityEven);
    ok = UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, 21) > 0 && ReplyBuffer[0] == kStcAnswerStart;
  }
  if (ok) return true;
  StcPowerOff();
  LogLine(kCalibrationFailed);
  ErrorFlag = 1;
  return false;
}

// The option bytes 0 to 2 the chip reports after a fresh power-up.
bool OptionsTaken(StcState& s, const std::array<uint8_t, 3>& written) {
  StcPowerOff();
  // At the bit time the loader was just caught at: no retry line for a
  // bit time already known not to answer.
  if (!STC15F100ISP_Connect(s, CaughtAt)) {
    if (!SupplyWeak) LogLine(s.loader->optionFailed);
    return false;
  }
  for (size_t i = 0; i < written.size(); ++i) {
    if (s.status[kStatusOptions[i]] == written[i]) continue;
    LogLine(s.loader->optionFailed);
    FailedCompareAt(static_cast<int32_t>(i), s.status[kStatusOptions[i]]);
    return false;
  }
  return true;
}

void STC15F100ISP_Erase(StcState& s) {
  if (!STC15F100ISP_Handshake(s)) return;
  StcSendErase(s.loader->erase, StcEraseBlocks(s));
  if (!StcEraseAnswered(s.loader->erase)) FailWith(kNotErased);
  ShowProgress(-1);
  StcPowerOff();
}

void STC15F100ISP_AutoWrite(StcState& s) {
  // An RC choice outside the table would trim the chip to no frequency asked for.
  int32_t rc = 0;
  if (!ItemChosen(s, 3, kRcChoices, rc)) return;
  if (!STC15F100ISP_Handshake(s)) return;
  StcSendErase(s.loader->autoErase, StcEraseBlocks(s));
  if (!StcEraseAnswered(s.loader->autoErase)) {
    FailWith(kNotErased);
    StcPowerOff();
    return;
  }
  WaitSteps(100);
  UartSetReplyWait(200);
  LogLine(kWriting);
  if (!StcWriteBlocks(s)) {
    LogLine(kWriteFailed);
    ShowProgress(-1);
    StcPowerOff();
    return;
  }
  LogLine(s.loader->written);
  StcSendFrame(StcIdFrame(kEndOfWriting, 0x00, {s.status[kMcuCode], s.status[kMcuCode + 1]}, StcChecksum::k16));
  // Without the end-of-writing answer the loader takes no option frame: a
  // failure, not a pass without options.
  if (UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, 9) == 0) {
    FailWith(s.loader->optionFailed);
  } else {
    const std::vector<uint8_t> payload = OptionPayload(s.arg);
    if (StcWriteOptions(s) && OptionsTaken(s, {payload[0], payload[1], payload[2]})) LogLine(kOptionsWritten);
  }
  // The loader has no read: the code it took cannot be read back.
  if (ErrorFlag == 0) NoteResult(kWriteNotReadBack);
  ShowProgress(-1);
  StcPowerOff();
}

// The loader's information line, from the status frame of the last connection.
void LogInformation(const StcState& s) {
  const uint32_t c = static_cast<uint32_t>(s.status[kClockCount]) << 8 | s.status[kClockCount + 1];
  const uint8_t letter = s.status[kFirmwareLetter];
  char line[112];
  std::snprintf(line, sizeof line, "Прошивка=%02x%c, MCU=%02X,  RC_osc= %2.02f MГц ", s.status[kFirmware],
                letter >= 0x20 && letter < 0x7F ? letter : '?', s.status[kMcuCode], StcClockMhz(c, CaughtAt));
  LogLine(line);
}

void STC15F100ISP_ReadConfig(StcState& s) {
  if (ConnectAtEither(s)) {
    constexpr size_t kWatchdogBox = 128;
    for (size_t i = 0; i < 3; ++i) s.arg[i] = s.status[kStatusOptions[i]];
    s.arg[kWatchdogBox] = s.status[kStatusOptions[2]] & 7;
    MoreOptions(s.status.data(), s.arg);
    LogInformation(s);
  } else if (!SupplyWeak) {
    LogLine(kNotFoundRead);
  }
  StcPowerOff();
}

void STC15F100ISP_ReadInfo(StcState& s) {
  if (ConnectAtEither(s)) {
    LogInformation(s);
  } else if (!SupplyWeak) {
    LogLine(kNotFoundRead);
  }
  StcPowerOff();
}

constexpr FamilyOp<StcState> kOps[] = {
    {21, STC15F100ISP_Erase},    {23, StcNotServed},          {24, StcNotServed},
    {25, StcNotServed},          {26, StcNotServed},          {27, StcNotServed},
    {28, STC15F100ISP_ReadInfo}, {29, STC15F100ISP_ReadConfig}, {40, STC15F100ISP_AutoWrite},
};

const char* const kList[] = {
    "$Fonc:", "40 АвтоЗапись", "$DisTool:", "22,23,24,25,26,27,30,31,",
    "$Radio1:07 WDT(预分频)", "2", "4", "8", "16", "32", "64", "128", "256",
    "$Radio2:01 PDV(低压检测值)", "2.61v", "2.42v", "2.26v", "2.12v", "2.00v", "1.89v",
    "$Radio3:21 RC(振荡频率)",
    kRc[0].caption,  kRc[1].caption,  kRc[2].caption,  kRc[3].caption,  kRc[4].caption,  kRc[5].caption,
    kRc[6].caption,  kRc[7].caption,  kRc[8].caption,  kRc[9].caption,  kRc[10].caption, kRc[11].caption,
    kRc[12].caption, kRc[13].caption, kRc[14].caption, kRc[15].caption, kRc[16].caption, kRc[17].caption,
    kRc[18].caption, kRc[19].caption, kRc[20].caption, kRc[21].caption, kRc[22].caption, kRc[23].caption,
    kRc[24].caption, kRc[25].caption, kRc[26].caption, kRc[27].caption, kRc[28].caption, kRc[29].caption,
    kRc[30].caption, kRc[31].caption, kRc[32].caption, kRc[33].caption, kRc[34].caption, kRc[35].caption,
    kRc[36].caption, kRc[37].caption, kRc[38].caption, kRc[39].caption, kRc[40].caption, kRc[41].caption,
    kRc[42].caption, kRc[43].caption, kRc[44].caption, kRc[45].caption, kRc[46].caption, kRc[47].caption,
    kRc[48].caption, kRc[49].caption, kRc[50].caption, kRc[51].caption, kRc[52].caption, kRc[53].caption,
    kRc[54].caption, "$end",
};

const char* const kSets[] = {
    "0: (只有一种类型)",
    "n=ResetPin,v=1,a=0,b=4,0=IO pin,1=RESET pin",
    "n=PD(低压动作),v=1,a=1,b=6,0=Inerupt,1=Reset",
    "n=IAP(低压写操作),v=1,a=1,b=7,0=Dis(禁止写),1=En(允许写)",
    "n=Idle(空闲),v=1,a=2,b=3,0=Yes,1=No",
    "n=WDT(上电启动),v=1,a=2,b=5,0=Yes,1=No",
    "n=P3.2/3(下载相关),v=1,a=3,b=0,0=Yes,1=No",
    "n=EraseData,v=1,a=3,b=1,0=Yes,1=No",
    "$end",
};

bool STC15F100ISP_Choose(StcState& s) {
  s.loader = &kLoader;
  return StcChoose(s);
}

constexpr Family<StcState> kFamily{
    .keys = kStcKeys,
    .choose = STC15F100ISP_Choose,
    .setUp = StcInit,
    .chip = StcChip,
    .lists = {.fixedList = kList, .addressRange = false, .configSets = kSets},
    .pickList = nullptr,
    .ops = kOps,
};

}  // namespace

const FamilyFacts STC15F100ISP_Facts{0, 1, kStcKeys};

int32_t STC15F100ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STC15F100ISP_State, kFamily, op, buffer, arg, directives);
}
