#include "ground/texts.h"
#include "modules/loaders/stc_isp.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "catalogue/device_list.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/avr/avr_texts.h"
#include "modules/loaders/uart_bridge.h"
#include "modules/shared_routines.h"
#include "shell/pictures.h"

namespace {

// The cable's models: below this the chip is on the in-circuit cable.
constexpr int32_t kFirstSocketModel = 800;
constexpr uint8_t kFirstFirmware = '6';
constexpr int kCableVccPin = 21;
constexpr int32_t kCableSupply = 5000;

// The loader's line: even parity, eight data bits, start and stop bit.
constexpr uint16_t kParityEven = 1;
constexpr uint8_t kCharBits = 11;
// The bit time the loader is caught at. After the speed change a bit lasts
// 16 (256 - brt) oscillator clocks for the brt of the speed frames; with
// f = baud x c x 12 / 7 for the count c of the status frame that is
// scale / c bridge ticks, scale = 16 (256 - brt) x 7 x kConnectBitTime / 12.
constexpr uint16_t kConnectBitTime = 1230;
constexpr uint32_t BitTimeScale(uint8_t brt) { return 16u * (256u - brt) * 7u * kConnectBitTime / 12u; }
constexpr uint32_t kBitTimeScale = BitTimeScale(0xE6);  // kNewSpeed's brt
// The 8-bit loaders: no parity, 10-bit characters, twice the bit time.
constexpr uint16_t kNoParity = 0;
constexpr uint8_t kPlainCharBits = 10;
constexpr uint32_t kPlainBitTimeScale = BitTimeScale(0xCC);  // kStcPlainAnnounce's brt
constexpr int32_t kAnnounceAnswer = 14;
constexpr int32_t kConfirmAnswer = 13;
constexpr int32_t kSpeedChecks = 5;
constexpr int32_t kCheckAnswer = 8;
constexpr uint8_t kSpeedCheck = 0x80;
constexpr uint8_t kEndOfWriting = 0x69;
constexpr uint8_t kSetUpLead = 0x09;  // the bytes before 36 01 are not known to be checked

constexpr int32_t kSyncTries = 30;
constexpr uint8_t kSync = 0x7F;
constexpr size_t kClockCount = 6;
constexpr size_t kFirmware = 22;
constexpr size_t kFirmwareLetter = 23;
constexpr size_t kMcuCode = 26;
constexpr size_t kMcuId = 25;  // the MCU ID, 25 and 26
constexpr std::array<int, 4> kStatusOptions = {28, 29, 30, 32};

constexpr uint8_t kSpeedSetUp = 0x50;
constexpr int32_t kSpeedAnswer = 9;
constexpr size_t kSpeedAccepted = 7;
constexpr uint8_t kSpeedAcceptedByte = 0xFE;
constexpr const char* kNewSpeed = "46b96a000d8fc0e63f34c883046a16";
constexpr const char* kSpeedConfirmation = "46b96a000c8ec0e63f34c803e516";
constexpr int32_t kNewSpeedAnswer = 16;
constexpr int32_t kConfirmationAnswer = 15;

constexpr uint8_t kEraseCountdownFirst = 0x7F;
constexpr uint8_t kEraseCountdownLast = 0x0E;

constexpr uint8_t kWriteBlock = 0x00;
constexpr uint8_t kOptionFrame = 0x8D;

constexpr uint8_t kBridgeIdle = 0x65;
constexpr uint8_t kShortWait = 0x1A;
constexpr uint8_t kLongWait = 0x1B;

constexpr const char* kSpeedFailed = "Ошибка скорости связи!";
constexpr const char* kMpuType = "Ошибка типа MPU!*错误的型号";
constexpr const char* kWriting = "Запись....*正在写...";
constexpr const char* kOptionsWritten = "Конф-ция и защита  OK*写配置和加密保护OK";
constexpr const char* kNotServed = kTextChipNotServed;
constexpr const char* kHardwareTooOld = kTextHardwareTooOld;
constexpr const char* kPackageRefused = "Корпус не поддерживается!";
constexpr size_t kWatchdogBox = 128;

bool InCircuit() { return Model() < kFirstSocketModel; }

bool Plain(const StcIspTable& t) { return t.plainSpeed != nullptr; }

std::array<uint8_t, 2> McuId(const StcState& s) { return {s.status[kMcuId], s.status[kMcuId + 1]}; }

std::array<int, 4> StatusOptionPlaces(const StcState& s) {
  return s.loader->statusOptions != nullptr ? s.loader->statusOptions(s.status.data()) : kStatusOptions;
}

bool BlockBlank(const uint8_t* block, uint32_t size) {
  return std::all_of(block, block + size, [](uint8_t b) { return b == 0xFF; });
}

// A block frame; false when the loader did not take it.
bool WriteBlock(const StcState& s, uint32_t address) {
  const StcIspTable& t = *s.loader;
  std::vector<uint8_t> payload{0x00, 0x00, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                               static_cast<uint8_t>(t.block >> 8), static_cast<uint8_t>(t.block)};
  payload.insert(payload.end(), s.buffer + address, s.buffer + address + t.block);
  StcSendFrame(StcFrame(kWriteBlock, payload, t.checksum));
  if (t.blockWaits || t.frameShortWait) PutCmd1(kShortWait);
  if (address >= t.answeredBelow) {
    // The loader sends nothing back for these: the pause, and on.
    if (t.blockPause > 0) WaitSteps(t.blockPause);
    FlushCommands();
    return true;
  }
  const int32_t n = UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, t.blockAnswer);
  if (t.blockWaits || t.longWaitAfterAnswer) PutCmd1(kLongWait);
  if (t.blockPause > 0) WaitSteps(t.blockPause);
  return n == t.blockAnswer && ReplyBuffer[0] == kStcAnswerStart;
}

}  // namespace

void StcSendFrame(const std::vector<uint8_t>& frame) {
  for (uint8_t b : frame) UartSendByte(b);
}

uint8_t StcEraseBlocks(const StcState& s) {
  // A byte holds up to 255 blocks (254 in sectors): all of any flash these loaders serve.
  const uint32_t unit = s.loader->eraseBy512 ? 0x200 : 0x100;
  const uint32_t blocks = (StcFlashSize(s) + unit - 1) / unit * (unit / 0x100);
  return static_cast<uint8_t>(std::min<uint32_t>(s.loader->eraseBy512 ? 0xFE : 0xFF, blocks));
}

// The erase frame: its head as text, then the countdown, checksum and end byte.
void StcSendErase(const StcEraseFrame& erase, uint8_t blocks, StcChecksum checksum) {
  // The count goes in the frame's ninth byte: the loader erases only what it covers.
  constexpr size_t kCountDigit = 16;
  std::string text = erase.head;
  char count[3];
  std::snprintf(count, sizeof count, "%02x", blocks);
  if (text.size() >= kCountDigit + 2) text.replace(kCountDigit, 2, count);
  const std::string_view head = text;
  if (erase.lead > 0) WaitSteps(erase.lead);
  UartSendHexText(head);
  uint32_t sum = 0;
  // The checksum runs from the 0x6A byte: skip 46 B9.
  for (size_t i = 4; i + 1 < head.size(); i += 2) sum += std::stoul(std::string(head.substr(i, 2)), nullptr, 16);
  for (uint8_t b = kEraseCountdownFirst; b >= erase.countdownLast; --b) {
    UartSendByte(b);
    sum += b;
  }
  if (checksum == StcChecksum::k16) UartSendByte(static_cast<uint8_t>(sum >> 8));
  UartSendByte(static_cast<uint8_t>(sum));
  UartSendByte(kStcFrameEnd);
  if (erase.settle > 0) {
    FlushCommands();
    WaitSteps(erase.settle);
  }
}

void StcSendThenRetune(std::string_view frame, uint16_t bitTime, uint8_t charBits, uint16_t parity) {
  FlushCommands();
  for (size_t i = 0; i + 1 < frame.size(); i += 2)
    UartSendByte(static_cast<uint8_t>(std::stoul(std::string(frame.substr(i, 2)), nullptr, 16)));
  UartSetLineFormat(bitTime, charBits, parity);
}

// The erase's answer: only the receive is repeated, the loader answers late.
bool StcEraseAnswered(const StcEraseFrame& erase) {
  int32_t n = 0;
  UartSetReplyWait(erase.replyWait);
  for (int32_t i = 0; i < erase.tries && n == 0; ++i) n = UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, erase.answerLength);
  const bool length = erase.anyLength ? n > 0 : n == erase.answerLength;
  return length && (!erase.answerStarts46 || ReplyBuffer[0] == kStcAnswerStart);
}

uint32_t StcFlashSize(const StcState& s) { return static_cast<uint32_t>(s.Key("len=")); }

bool StcWriteBlocks(StcState& s) {
  const uint32_t size = StcFlashSize(s);
  const uint32_t block = s.loader->block;
  for (uint32_t address = 0; address < size; address += block) {
    ShowProgress(static_cast<int32_t>(address));
    if (BlockBlank(s.buffer + address, block)) continue;
    if (!WriteBlock(s, address)) {
      ErrorFlag = 1;
      ErrorAddress = static_cast<int32_t>(address);
      ErrorKind = kFailureAtAddress;
      return false;
    }
  }
  return true;
}

namespace {

// The option bytes the chip now reports, after a fresh power-up.
bool OptionsTaken(StcState& s, const std::array<uint8_t, 4>& written) {
  StcPowerOff();
  if (!StcConnect(s, kConnectBitTime)) return false;
  const std::array<int, 4> places = StatusOptionPlaces(s);
  for (size_t i = 0; i < written.size(); ++i) {
    if (places[i] < 0 || s.status[places[i]] == written[i]) continue;
    LogLine(s.loader->optionFailed);
    FailedCompareAt(static_cast<int32_t>(i), s.status[places[i]]);
    return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> StcFrame(uint8_t command, std::span<const uint8_t> payload, StcChecksum sum) {
  const size_t checksumBytes = sum == StcChecksum::k16 ? 2 : 1;
  // From the 0x6A byte: itself, two length bytes, command, payload, checksum, end.
  const size_t length = 1 + 2 + 1 + payload.size() + checksumBytes + 1;
  std::vector<uint8_t> frame(kStcHostHeader, kStcHostHeader + sizeof kStcHostHeader);
  frame.push_back(static_cast<uint8_t>(length >> 8));
  frame.push_back(static_cast<uint8_t>(length));
  frame.push_back(command);
  frame.insert(frame.end(), payload.begin(), payload.end());
  uint32_t total = 0;
  for (size_t i = 2; i < frame.size(); ++i) total += frame[i];
  if (checksumBytes == 2) frame.push_back(static_cast<uint8_t>(total >> 8));
  frame.push_back(static_cast<uint8_t>(total));
  frame.push_back(kStcFrameEnd);
  return frame;
}

std::vector<uint8_t> StcIdFrame(uint8_t command, uint8_t lead, std::array<uint8_t, 2> id, StcChecksum sum) {
  const uint8_t payload[] = {lead, 0x00, 0x36, 0x01, id[0], id[1]};
  return StcFrame(command, payload, sum);
}

double StcClockMhz(uint32_t count, uint16_t syncBitTime) {
  if (syncBitTime == 0) return 0;
  const double baud = double(kStcBridgeTickHz) / syncBitTime;
  return baud * count * 12.0 / 7.0 / 1e6;
}

std::array<uint8_t, 4> StcOptionBytes(const int32_t* options) {
  return {static_cast<uint8_t>(options[0]), static_cast<uint8_t>(options[1]),
          static_cast<uint8_t>((options[2] & 0xF8) | (options[kWatchdogBox] & 7)), static_cast<uint8_t>(options[3])};
}

std::vector<uint8_t> StcShortOptionPayload(const int32_t* options) {
  // MSR0..MSR3, MSR3 again at 8; the clock field (16..19) left 0.
  constexpr size_t kLength = 20;
  constexpr size_t kByte3Again = 8;
  constexpr size_t kZeros = 16;
  const std::array<uint8_t, 4> o = StcOptionBytes(options);
  std::vector<uint8_t> payload(kLength, 0xFF);
  std::copy(o.begin(), o.end(), payload.begin());
  payload[kByte3Again] = o[3];
  std::fill(payload.begin() + kZeros, payload.end(), 0x00);
  return payload;
}

namespace {

// The 32-byte frame: MSR0..MSR2 at 0..2 and again at 11, 12, 17, MSR3 at 4
// and 9, a clock field at 5..8 and 25..28 (a fixed value per loader), FF
// elsewhere.
std::vector<uint8_t> WideOptionPayload(const std::array<uint8_t, 4>& o, const std::array<uint8_t, 4>& clock) {
  constexpr size_t kLength = 32;
  constexpr size_t kClocks[] = {5, 25};
  constexpr size_t kPlaces[4][2] = {{0, 11}, {1, 12}, {2, 17}, {4, 9}};
  std::vector<uint8_t> payload(kLength, 0xFF);
  for (size_t at : kClocks) std::copy(clock.begin(), clock.end(), payload.begin() + long(at));
  for (size_t i = 0; i < o.size(); ++i) payload[kPlaces[i][0]] = payload[kPlaces[i][1]] = o[i];
  return payload;
}

}  // namespace

std::vector<uint8_t> StcPlainOptionPayload(const std::array<uint8_t, 4>& o) {
  return WideOptionPayload(o, {0x00, 0x7A, 0x26, 0x6C});
}

std::vector<uint8_t> StcLongOptionPayload(const int32_t* options) {
  return WideOptionPayload(StcOptionBytes(options), {0x00, 0x5B, 0x82, 0x90});
}

namespace {
constexpr size_t kDelayBox = 129;
constexpr uint8_t kDelayBits = 0x30;
constexpr int kDelayShift = 4;
constexpr size_t kStatusOption0 = 28;
}  // namespace

std::array<uint8_t, 4> StcDelayOptionBytes(const int32_t* options) {
  std::array<uint8_t, 4> o = StcOptionBytes(options);
  o[0] = static_cast<uint8_t>((o[0] & ~kDelayBits) | ((options[kDelayBox] << kDelayShift) & kDelayBits));
  return o;
}

std::vector<uint8_t> StcDelayOptionPayload(const int32_t* options) {
  std::vector<uint8_t> payload = StcShortOptionPayload(options);
  payload[0] = StcDelayOptionBytes(options)[0];
  return payload;
}

void StcDelayFromStatus(const uint8_t* status, int32_t* options) {
  options[kDelayBox] = (status[kStatusOption0] & kDelayBits) >> kDelayShift;
}

// --- Selection ---------------------------------------------------------------

bool StcChoose(StcState& s) {
  if (s.loader->rows == 0) ChipIndex &= 1;
  s.package = nullptr;
  // Below this firmware the bridge is missing: nothing could reach the loader.
  if (FirmwareMajor() < kFirstFirmware) return Refuse(s, kHardwareTooOld);
  // The module keeps one last address per row: a row past them names no chip.
  if (s.loader->rows != 0 && (ChipIndex < 0 || ChipIndex >= s.loader->rows)) return Refuse(s, VariantRefusal(ChipIndex));
  const std::string block = std::to_string(s.loader->block);
  if (StcFlashSize(s) % s.loader->block != 0)
    return Refuse(s, KeyRefusal("len=", s.Key("len="), "не кратно " + block, "不是" + block + "的倍数"));
  if (InCircuit()) {
    s.clockPin = s.loader->inCircuitClockPin;
    return true;
  }
  const int32_t pkg = s.Key("pkg=");
  for (const StcPackage& p : s.loader->packages) {
    if (p.pkg != pkg) continue;
    s.package = &p;
    s.clockPin = p.clockPin;
    return true;
  }
  return Refuse(s, kPackageRefused);
}

void StcInit(StcState& s) {
  const StcPackage* p = s.package;
  if (p == nullptr) {
    static const char* const kLegend[] = {"1---- to TXD(P3.0)", "3---- to RXD(P3.1)", "5---- to XTAL1 (8MHz)",
                                          "2---- to GND",       "7---- to VDD",       "end"};
    ShowIspPicture(kLegend);
    LoadFpgaBitstream("stc_isp.bit");
    GndPin = 0;
    SocketVccPin = kCableVccPin;
    PinMask = 0;
  } else {
    if (p->picture == StcPicture::kChipPins) ShowChipPins(p->pins);
    if (p->picture == StcPicture::kInSocket) ShowChipInSocket(p->pictureRow, p->pins, 0, 0);
    if (p->picture == StcPicture::kPlace) ShowPlacePicture(p->placePicture);
    LoadFpgaBitstream(p->configuration);
    GndPin = p->gndPin;
    SocketVccPin = p->vccPin;
    PinMask = p->contactMask;
  }
  PutCmd1(kBridgeIdle);
  SetGndPin(GndPin);
  // On the cable 5 V unless the line names the part's lower supply: 5 V would
  // harm a 3.3 V part.
  SetVccLevel(p == nullptr && !s.Given("vcc=") ? kCableSupply : s.Key("vcc="));
  SetVppLevel(0);
}

ChipDescription StcChip(const StcState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(StcFlashSize(s)) - 1;
  chip.gndPin = s.package != nullptr ? s.package->gndPin : 0;
  chip.contactMask = s.package != nullptr ? s.package->contactMask : 0;
  return chip;
}

// --- Connection --------------------------------------------------------------

void StcPowerOff() {
  SetClockPin(0);
  PowerDown();
}

bool StcFirmwareServes() {
  if (FirmwareMajor() >= kFirstFirmware) return true;
  LogLine(kHardwareTooOld);
  ErrorFlag = 1;
  return false;
}

bool StcConnect(StcState& s, uint16_t bitTime) {
  if (!StcFirmwareServes()) return false;
  UartStartConnection(s.package == nullptr);
  const StcIspTable& t = *s.loader;
  if (Plain(t)) {
    UartSetLineFormat(bitTime, kPlainCharBits, kNoParity);
  } else {
    UartSetLineFormat(bitTime, kCharBits, kParityEven);
  }
  WritePort(0, 1);
  SetClockPin(s.clockPin);
  SetVccPin(SocketVccPin);
  WaitSteps(t.powerUpWait);
  WritePort(0, 0);
  if (!CheckPower()) {
    StcPowerOff();
    return false;
  }
  FlushCommands();
  for (int32_t i = 0; i < kSyncTries; ++i) {
    UartSendByte(kSync);
    UartSendByte(kSync);
    s.status.fill(0);
    const int32_t n = UartReceiveFrame(s.status, t.statusLongest);
    if (n >= t.statusShortest && s.status[0] == kStcAnswerStart) return true;
    if (n > 0 && s.status[0] != kStcAnswerStart && s.loader->foreignSync != nullptr) {
      // Off and failed here, so that reading the information or the options
      // does not end as done with nothing read.
      StcPowerOff();
      LogLine(s.loader->foreignSync);
      ErrorFlag = 1;
      return false;
    }
    WaitSteps(5);
  }
  StcPowerOff();
  LogLine(s.loader->notFound);
  ErrorFlag = 1;
  return false;
}

namespace {

// A speed frame: the loader answers it at the speed it asks for, so the line
// goes there to hear it.
bool SpeedFrameAnswered(const char* frame, uint16_t bitTime, uint8_t charBits, uint16_t parity, int32_t answer) {
  StcSendThenRetune(frame, bitTime, charBits, parity);
  return UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, answer) != 0;
}

// The trial (0x8F) answered at the new speed, the loader still at the old
// one; the confirmation (0x8E) answered at the new one, where it stays.
bool SpeedChanged(const char* trial, int32_t trialAnswer, const char* confirm, int32_t confirmAnswer,
                  int32_t afterTrial, uint16_t bitTime, uint8_t charBits, uint16_t parity) {
  if (!SpeedFrameAnswered(trial, bitTime, charBits, parity, trialAnswer)) return false;
  UartSetLineFormat(kConnectBitTime, charBits, parity);
  if (afterTrial > 0) WaitSteps(afterTrial);
  return SpeedFrameAnswered(confirm, bitTime, charBits, parity, confirmAnswer);
}

// The 8-bit loaders' speed change: announced, confirmed, the line switched to
// 594090 / c, five checks there.
bool PlainHandshake(StcState& s) {
  const StcPlainSpeed& p = *s.loader->plainSpeed;
  UartSetReplyWait(2);
  if (!StcConnect(s, kConnectBitTime)) {
    StcPowerOff();
    return false;
  }
  const uint32_t c = static_cast<uint32_t>(s.status[kClockCount]) << 8 | s.status[kClockCount + 1];
  // A clock count of 0, or one that leaves no bit time the bridge's 16 bits
  // can hold, names no speed: stop before the loader is moved.
  const uint32_t bitTime = c != 0 ? kPlainBitTimeScale / c : 0;
  if (bitTime == 0 || bitTime > 0xFFFF) {
    LogLine(kSpeedFailed);
    ErrorFlag = 1;
    StcPowerOff();
    return false;
  }
  WaitSteps(20);
  WaitSteps(100);
  UartSetReplyWait(500);
  bool answered = SpeedChanged(p.announce, kAnnounceAnswer, p.confirm, kConfirmAnswer, p.afterAnnounce,
                               static_cast<uint16_t>(bitTime), kPlainCharBits, kNoParity);
  if (answered) {
    WaitSteps(p.beforeChange);
    UartSetLineFormat(static_cast<uint16_t>(bitTime), kPlainCharBits, kNoParity);
    // Each check is answered at the new speed; the last one says the loader is there.
    for (int32_t i = 0; i < kSpeedChecks; ++i) {
      StcSendFrame(StcIdFrame(kSpeedCheck, p.checkLead, McuId(s), StcChecksum::k8));
      const int32_t n = UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, kCheckAnswer);
      answered = n == kCheckAnswer && ReplyBuffer[0] == kStcAnswerStart;
      WaitSteps(p.afterCheck);
    }
  }
  if (!answered) {
    StcPowerOff();
    LogLine(kMpuType);
    ErrorFlag = 1;
    return false;
  }
  return true;
}

}  // namespace

bool StcHandshake(StcState& s) {
  if (Plain(*s.loader)) return PlainHandshake(s);
  UartSetReplyWait(2);
  if (!StcConnect(s, kConnectBitTime)) {
    StcPowerOff();
    return false;
  }
  const uint32_t c = static_cast<uint32_t>(s.status[kClockCount]) << 8 | s.status[kClockCount + 1];
  WaitSteps(20);
  StcSendFrame(StcIdFrame(kSpeedSetUp, kSetUpLead, McuId(s), StcChecksum::k16));
  const int32_t n = UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, kSpeedAnswer);
  // A clock count of 0, or one so small that the bit time would not fit the
  // bridge's 16 bits, names no speed the line could run at.
  const uint32_t bitTime = c != 0 ? kBitTimeScale / c : 0;
  if (n != kSpeedAnswer || ReplyBuffer[kSpeedAccepted] != kSpeedAcceptedByte || bitTime == 0 || bitTime > 0xFFFF) {
    LogLine(kSpeedFailed);
    ErrorFlag = 1;
    StcPowerOff();
    return false;
  }
  WaitSteps(100);
  UartSetReplyWait(500);
  const bool answered = SpeedChanged(kNewSpeed, kNewSpeedAnswer, kSpeedConfirmation, kConfirmationAnswer, 0,
                                     static_cast<uint16_t>(bitTime), kCharBits, kParityEven);
  if (!answered) {
    StcPowerOff();
    LogLine(kMpuType);
    ErrorFlag = 1;
    return false;
  }
  WaitSteps(10);
  UartSetLineFormat(static_cast<uint16_t>(bitTime), kCharBits, kParityEven);
  return true;
}

bool StcWriteOptions(StcState& s) {
  const StcIspTable& t = *s.loader;
  const std::vector<uint8_t> frame = StcFrame(kOptionFrame, t.optionPayload(s.arg), t.checksum);
  UartSetReplyWait(t.optionReplyWait);
  for (int32_t copy = 0; copy < t.optionCopies; ++copy) {
    if (copy > 0) {
      WaitSteps(20);
      FlushCommands();
    }
    StcSendFrame(frame);
  }
  FlushCommands();
  const int32_t n = UartReceiveFrame({ReplyBuffer, kReplyBufferSize}, t.optionAnswer);
  if (n != 0 && ReplyBuffer[0] == kStcAnswerStart && (!t.optionExact || n == t.optionAnswer)) return true;
  LogLine(s.loader->optionFailed);
  ErrorFlag = 1;
  return false;
}

// --- Operations --------------------------------------------------------------

void StcErase(StcState& s) {
  if (!StcHandshake(s)) {
    ErrorFlag = 1;
    return;
  }
  StcSendErase(s.loader->erase, StcEraseBlocks(s), s.loader->checksum);
  if (!StcEraseAnswered(s.loader->erase)) {
    LogLine(kNotErased);
    ErrorFlag = 1;
  }
  ShowProgress(-1);
  StcPowerOff();
}

void StcAutoWrite(StcState& s) {
  if (!StcHandshake(s)) {
    ErrorFlag = 1;
    return;
  }
  StcSendErase(s.loader->autoErase, StcEraseBlocks(s), s.loader->checksum);
  if (!StcEraseAnswered(s.loader->autoErase)) {
    ErrorFlag = 1;
    LogLine(kNotErased);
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
  if (s.loader->endOfWriting) StcSendFrame(StcIdFrame(kEndOfWriting, 0x00, McuId(s), StcChecksum::k16));
  WaitSteps(50);
  const std::array<uint8_t, 4> options =
      s.loader->optionBytes != nullptr ? s.loader->optionBytes(s.arg) : StcOptionBytes(s.arg);
  if (StcWriteOptions(s) && OptionsTaken(s, options)) LogLine(kOptionsWritten);
  // The loader has no read: the code it took cannot be read back.
  if (ErrorFlag == 0) NoteResult(kWriteNotReadBack);
  ShowProgress(-1);
  StcPowerOff();
}

void StcReadInfo(StcState& s) {
  if (StcConnect(s, kConnectBitTime)) {
    const uint32_t c = static_cast<uint32_t>(s.status[kClockCount]) << 8 | s.status[kClockCount + 1];
    const uint8_t letter = s.status[kFirmwareLetter];
    char line[96];
    std::snprintf(line, sizeof line, "Прошивка=%02x%c, MCU=%02x, Osc=%fMГц", s.status[kFirmware],
                  letter >= 0x20 && letter < 0x7F ? letter : '?', s.status[kMcuCode],
                  StcClockMhz(c, kConnectBitTime));
    LogLine(line);
  }
  StcPowerOff();
}

void StcReadConfig(StcState& s) {
  if (StcConnect(s, kConnectBitTime)) {
    const std::array<int, 4> places = StatusOptionPlaces(s);
    for (size_t i = 0; i < places.size(); ++i)
      if (places[i] >= 0) s.arg[i] = s.status[places[i]];
    s.arg[kWatchdogBox] = s.status[places[2]] & 7;
    if (s.loader->moreOptions != nullptr) s.loader->moreOptions(s.status.data(), s.arg);
  }
  StcPowerOff();
}

void StcNotServed(StcState&) {
  ShowProgress(-1);
  FailWith(kNotServed);
}
