// STC89C5x and STC89LE5x 8051s through the boot loader in their ROM
// (modules/loaders/stc_isp.h): in the socket in DIP40 or on the LQFP48 adapter, or
// on the in-circuit cable of the models below 800, with the programmer's clock
// on XTAL1. This loader answers the 0x7F bytes with 0x68, runs eight data bits
// without parity, closes its frames with a one-byte sum and changes speed by a
// pair of frames per speed; a chip in 6-clock mode (EN6T 0) runs the line at
// half the bit time. One pass erases, writes every block that is not blank and
// sets the option byte; erase, the loader's information and the option byte
// read back are the other operations. Family key STC89C52ISP.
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

constexpr StcPackage kPackages[] = {
    kStcDip40,
    // The adapter takes the chip's pins to the DIP40 positions: ground, supply
    // and clock as there, or the chip would never be powered or clocked.
    {48, StcPicture::kPlace, 0, 48, "LQFP48.bmp", "stc89c52isp48.bit", 20, 40, 19, 0},
};

constexpr StcIspTable kLoader{
    .packages = kPackages,
    .inCircuitClockPin = 19,
    .notFound = "Устр-во не найдено!*未发现芯片!",
    .autoErase = {},
    .erase = {},
    .blockWaits = false,
    .written = "Запись ОК!*完成",
    .endOfWriting = false,
    .optionPayload = nullptr,
    .optionAnswer = 0,
    .optionFailed = "Ошибка записи конф!",
    .moreOptions = nullptr,
    .checksum = StcChecksum::k8,
    .block = 128,
    .blockAnswer = 9,
    .blockPause = 0,
};

// Eight data bits, no parity: start, data and stop bit.
constexpr uint16_t kNoParity = 0;
constexpr uint8_t kCharBits = 10;
constexpr uint8_t kSync = 0x7F;
constexpr uint8_t kStatusStart = 0x68;
constexpr int32_t kSyncTries = 30;
constexpr int32_t kStatusLongest = 32;
// A status frame is taken only when it holds every byte the operations read.
constexpr int32_t kStatusShortest = 25;
constexpr size_t kFirmware = 20;
constexpr size_t kFirmwareLetter = 21;
constexpr size_t kOptionByte = 22;
constexpr size_t kMcuCode = 24;
constexpr uint8_t kEn6t = 0x01;

// A speed: the bit time the loader is caught at, and the two frames that
// move it there (none at the connection speed).
struct Speed {
  int index;
  uint16_t bitTime;
  const char* announce;
  const char* confirm;
};
constexpr Speed kSpeeds[] = {
    {0, 2480, nullptr, nullptr},
    {1, 1240, "46b96a000c8fffe6003478821816", "46b96a000b8effe60034789416"},
    {3, 626, "46b96a000c8ffff3001ac8825b16", "46b96a000b8efff3001ac8d716"},
};
constexpr int kReadSpeed = 0;
constexpr int kSlowSpeed = 1;
constexpr int kFastSpeed = 3;

// The checks after the change: 80 00 00 36 01 and the MCU ID (status 23, 24).
constexpr uint8_t kSpeedCheck = 0x80;
constexpr int32_t kSpeedChecks = 5;
constexpr int32_t kCheckAnswer = 8;
constexpr size_t kCheckPlace = 6;
constexpr uint8_t kCheckByte = 0xEE;
// The erase frame: the count of 256-byte blocks, then six 0x33.
constexpr uint8_t kEraseCommand = 0x84;
constexpr uint8_t kEraseFill = 0x33;
constexpr size_t kEraseFills = 6;
constexpr int32_t kEraseAnswer = 8;
constexpr int32_t kEraseCalls = 30;
constexpr uint8_t kModeFrame = 0x8D;
constexpr int32_t kModeRepeats = 5;
constexpr int32_t kModeAnswer = 8;
// The mode byte's bit 1 is always sent clear.
constexpr uint8_t kModeMask = 0xFD;

constexpr const char* kMpuType = "Ошибка типа MPU!*错误的型号";
constexpr const char* kWriting = "Запись....*正在写...";
constexpr const char* kOptionsWritten = "Конф-ция и защита  OK*写配置和加密保护OK";

StcState STC89C52ISP_State;

const Speed& SpeedOf(int index) {
  for (const Speed& sp : kSpeeds)
    if (sp.index == index) return sp;
  return kSpeeds[0];
}

bool SixClock(const StcState& s) { return (s.status[kOptionByte] & kEn6t) == 0; }

// Power-up at the speed's bit time and the loader caught: its status frame.
bool STC89C52ISP_Connect(StcState& s, int speed) {
  if (!StcFirmwareServes()) return false;
  UartStartConnection(s.package == nullptr);
  UartSetLineFormat(SpeedOf(speed).bitTime, kCharBits, kNoParity);
  WritePort(0, 1);
  SetClockPin(s.clockPin);
  SetVccPin(SocketVccPin);
  if (!CheckPower()) {
    StcPowerOff();
    return false;
  }
  WritePort(0, 0);
  WaitSteps(10);
  FlushCommands();
  for (int32_t i = 0; i < kSyncTries; ++i) {
    UartSendByte(kSync);
    UartSendByte(kSync);
    s.status.fill(0);
    const int32_t n = UartReceiveFrame(s.status, kStatusLongest);
    if (n >= kStatusShortest && s.status[0] == kStatusStart) return true;
    WaitSteps(5);
  }
  StcPowerOff();
  LogLine(s.loader->notFound);
  ErrorFlag = 1;
  return false;
}

// Caught at the speed's bit time, moved to it for good (halved for a chip in
// 6-clock mode), and the loader's check answered at the new line.
bool STC89C52ISP_SwitchSpeed(StcState& s, int speed) {
  const Speed& sp = SpeedOf(speed);
  if (STC89C52ISP_Connect(s, speed)) {
    WaitSteps(100);
    UartSendHexText(sp.announce);
    WaitSteps(300);
    UartSendHexText(sp.confirm);
    WaitSteps(100);
    if (SixClock(s)) UartSetLineFormat(static_cast<uint16_t>(sp.bitTime / 2), kCharBits, kNoParity);
    WaitSteps(100);
    int32_t n = 0;
    for (int32_t i = 0; i < kSpeedChecks; ++i) {
      StcSendFrame(StcIdFrame(kSpeedCheck, 0x00, {s.status[kMcuCode - 1], s.status[kMcuCode]}, StcChecksum::k8));
      n = UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, kCheckAnswer);
      WaitSteps(50);
    }
    if (n == kCheckAnswer && ReplyBuffer[kCheckPlace] == kCheckByte) return true;
  }
  StcPowerOff();
  LogLine(kMpuType);
  ErrorFlag = 1;
  return false;
}

// The option byte in the mode frame, five times. Each answer is taken off the
// line so that none is left for the next connection to read as its status.
void STC89C52ISP_SendMode(int32_t b) {
  const uint8_t payload[] = {static_cast<uint8_t>(b & kModeMask), 0xFF, 0xFF, 0xFF};
  const std::vector<uint8_t> frame = StcFrame(kModeFrame, payload, StcChecksum::k8);
  for (int32_t i = 0; i < kModeRepeats; ++i) {
    StcSendFrame(frame);
    UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, kModeAnswer);
    WaitSteps(10);
  }
}

// The erase frame, covering the whole flash; the answer comes late, so only
// the receive is repeated.
void SendErase(const StcState& s) {
  WaitSteps(100);
  std::vector<uint8_t> payload(1 + kEraseFills, kEraseFill);
  payload[0] = StcEraseBlocks(s);
  StcSendFrame(StcFrame(kEraseCommand, payload, StcChecksum::k8));
  FlushCommands();
  WaitSteps(200);
  UartSetReplyWait(100);
}

// The mode frame is not answered: the option byte the chip reports after a
// fresh power-up says whether it took.
bool ModeTaken(StcState& s, uint8_t written) {
  StcPowerOff();
  if (!STC89C52ISP_Connect(s, kReadSpeed)) return false;
  if (s.status[kOptionByte] == written) return true;
  LogLine(s.loader->optionFailed);
  ErrorFlag = 1;
  ErrorValue = s.status[kOptionByte];
  return false;
}

void STC89C52ISP_AutoWrite(StcState& s) {
  if (!STC89C52ISP_Connect(s, kSlowSpeed)) return;
  StcPowerOff();
  if (!STC89C52ISP_SwitchSpeed(s, SixClock(s) ? kSlowSpeed : kFastSpeed)) return;
  SendErase(s);
  int32_t n = 0;
  for (int32_t i = 0; i < kEraseCalls && n != kEraseAnswer; ++i)
    n = UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, kEraseAnswer);
  if (n != kEraseAnswer) {
    FailWith(kNotErased);
    StcPowerOff();
    return;
  }
  WaitSteps(100);
  UartSetReplyWait(100);
  LogLine(kWriting);
  if (!StcWriteBlocks(s)) {
    LogLine(kWriteFailed);
    ShowProgress(-1);
    StcPowerOff();
    return;
  }
  LogLine(s.loader->written);
  STC89C52ISP_SendMode(s.arg[0]);
  if (ModeTaken(s, static_cast<uint8_t>(s.arg[0] & kModeMask))) LogLine(kOptionsWritten);
  // The loader has no read: the code it took cannot be read back.
  if (ErrorFlag == 0) NoteResult(kWriteNotReadBack);
  ShowProgress(-1);
  StcPowerOff();
}

// Erases, and leaves the chip with the factory option byte (0xFD).
void STC89C52ISP_Erase(StcState& s) {
  if (!STC89C52ISP_SwitchSpeed(s, kSlowSpeed)) return;
  SendErase(s);
  const int32_t step = (static_cast<int32_t>(StcFlashSize(s)) - 1) / kEraseCalls;
  int32_t n = 0;
  for (int32_t i = 0; i < kEraseCalls && n != kEraseAnswer; ++i) {
    ShowProgress(i * step);
    n = UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, kEraseAnswer);
  }
  if (n == kEraseAnswer && ReplyBuffer[kCheckPlace] == kCheckByte) {
    STC89C52ISP_SendMode(0xFF);
  } else {
    FailWith(kNotErased);
  }
  HideWaitBox();
  ShowProgress(-1);
  StcPowerOff();
}

void STC89C52ISP_ReadConfig(StcState& s) {
  if (STC89C52ISP_Connect(s, kReadSpeed)) s.arg[0] = s.status[kOptionByte];
  StcPowerOff();
}

void STC89C52ISP_ReadInfo(StcState& s) {
  if (STC89C52ISP_Connect(s, kReadSpeed)) {
    const uint8_t letter = s.status[kFirmwareLetter];
    char line[64];
    std::snprintf(line, sizeof line, "Прошивка:%02x%c,  MCU:%02x", s.status[kFirmware],
                  letter >= 0x20 && letter < 0x7F ? letter : '?', s.status[kMcuCode]);
    LogLine(line);
  }
  StcPowerOff();
}

constexpr FamilyOp<StcState> kOps[] = {
    {21, STC89C52ISP_Erase},    {23, StcNotServed},          {24, StcNotServed},
    {25, StcNotServed},         {26, StcNotServed},          {27, StcNotServed},
    {28, STC89C52ISP_ReadInfo}, {29, STC89C52ISP_ReadConfig}, {40, STC89C52ISP_AutoWrite},
};

const char* const kList[] = {"$Fonc:", "40 АвтоЗапись", "$DisTool:", "22,23,24,25,26,27,30,31,", "$end"};

const char* const kSets[] = {
    "0: (只有一种类型)",
    "n=EN6T(双倍速度),v=1,a=0,b=0,0=6 clock,1=12 clock",
    "n=Gain(震荡增益),v=1,a=0,b=4,0=Low,1=High",
    "n=AUX-RAM(内部扩展),v=1,a=0,b=6,0=Внш.XRAM,1=Вн.XRAM",
    "n=WDT(关看门狗),v=1,a=0,b=7,0=Power,1=Reset",
    "n=EraseData,v=1,a=0,b=3,0=Yes,1=No",
    "n=P1.0/1(下载相关),v=1,a=0,b=2,0=Yes,1=No",
    "n=P4.5(部分型号有效),v=1,a=0,b=5,0=P4.5,1=ALE",
    "$end",
};

bool STC89C52ISP_Choose(StcState& s) {
  s.loader = &kLoader;
  return StcChoose(s);
}

constexpr Family<StcState> kFamily{
    .keys = kStcKeys,
    .choose = STC89C52ISP_Choose,
    .setUp = StcInit,
    .chip = StcChip,
    .lists = {.fixedList = kList, .addressRange = false, .configSets = kSets},
    .pickList = nullptr,
    .ops = kOps,
};

}  // namespace

const FamilyFacts STC89C52ISP_Facts{0, 1, kStcKeys};

int32_t STC89C52ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STC89C52ISP_State, kFamily, op, buffer, arg, directives);
}
