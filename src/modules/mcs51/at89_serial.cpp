/*
 * Erases, programs, compares, reads and locks a chip over a serial clock and data link, with
 * timing, page size and echo taken from a style record. Row choice and set-up come first; each
 * operation then enters programming mode, which powers the chip and leaves in the state the clock
 * pace that got an answer. Every later byte is sent at that pace, so nothing may be sent before
 * entry succeeds. Erase and write both end in the shared page pass, which compares what the chip
 * holds and switches the power off when it succeeds.
 */
#include "modules/mcs51/at89_serial.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/pictures.h"

namespace {

constexpr uint8_t kMosiLow = 0x64;
constexpr uint8_t kMosiHigh = 0x65;
constexpr uint8_t kSckHigh = 0x63;
constexpr uint8_t kSckLow = 0x62;
constexpr uint8_t kShiftByte = 0x66;
constexpr uint8_t kDelayUnit = 0x00;
constexpr uint8_t kBitPause = 0x18;
constexpr uint8_t kResetPort = 0;
constexpr uint8_t kResetHigh = 0x80;
constexpr uint8_t kResetLow = 0x00;
constexpr int32_t kVppOffMv = 5000;
constexpr uint32_t kReplyBytes = 64;
constexpr int kLockBox = 1;
constexpr int32_t kLockChoices = 3;
constexpr int kLockReadBit0 = 2;  // lock bit n answers on bit n + 1

constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kLockFailed = "Ошибка защиты!*加密失败!";
constexpr const char* kWriteFailed = "Ошибка записи!*出错！";
constexpr uint8_t kLockBit2Read = 1 << (kLockReadBit0 + 1);  // hides the code: every read answers 0xFF

// Half a bit: step - 1 delay units, or the fixed pause.
void HalfBitDelay(const At89SerialState& s) {
  // A style with the fixed pause ignores the step. Otherwise steps 0 and 1 add no delay and step 3
  // adds two units.
  if (s.style->fixedPause) {
    PutCmd1(kBitPause);
    return;
  }
  for (int32_t i = 1; i < s.step; ++i) PutCmd1(kDelayUnit);
}

// One more rising and falling SCK edge: a chip that lost a bit finds the frame again.
void ExtraClock(const At89SerialState& s) {
  PutCmd1(kSckHigh);
  HalfBitDelay(s);
  PutCmd1(kSckLow);
  HalfBitDelay(s);
}

void ResetLow() { WritePort(kResetPort, kResetLow); }
void ResetHigh() {
  WritePort(kResetPort, kResetHigh);
  PutCmd1(kAt89LongWait);  // the sheet's wait after RST rises
}

// RST, MOSI and SCK are put low before VCC is applied, and RST rises only once supply and clock
// are on. The flush sends the queued commands before the caller checks the supply.
void PowerUp(const At89SerialState& s) {
  ResetLow();
  PutCmd1(kMosiLow);
  PutCmd1(kSckLow);
  SetGndPin(s.row->gndPin);
  SetVccPin(s.row->vccPin);
  SetClockPin(s.row->clockPin);
  ResetHigh();
  FlushCommands();
}

// Programming Enable; true when the chip answers its echo.
bool Answers(const At89SerialState& s) {
  const uint8_t enable[] = {kAt89Programming, kAt89Enable, 0xFF, 0xFF};
  for (int k = 0; k < 4; ++k) {
    At89SpiByte(s, enable[k]);
    // The echo is captured after one chosen byte, counted from 1: with echoAfter 2 it is what came
    // back while the second byte was shifted.
    if (k + 1 == s.style->echoAfter) PutCmd1(s.style->capture);
  }
  return ReadReply64(ReplyBuffer) == s.style->echo;
}

// The high address byte goes first: page 0x1200 sends 0x12, then 0x00 only for styles that take a
// low byte.
void PageHeader(const At89SerialState& s, uint8_t instruction, uint32_t p) {
  At89SpiByte(s, instruction);
  At89SpiByte(s, static_cast<uint8_t>(p >> 8));
  if (s.style->pageLowByte) At89SpiByte(s, static_cast<uint8_t>(p));
}

// The lock bits read before a pass: lock bit 2 hides the code, which the
// chip then answers as 0xFF. False, with the protection's message and the
// power off, when it is programmed.
bool Readable(const At89SerialState& s) {
  At89SpiSend(s, {kAt89ReadLock, 0x00, 0x00});
  At89SpiRead(s);
  const uint8_t bits = ReadReply64(ReplyBuffer);
  if ((bits & kLockBit2Read) == 0) return true;
  FailLocked(bits);
  return false;
}

// A pass of an operation, after the style's entry and the lock read.
void PassOp(At89SerialState& s, Mcs51Pass pass) {
  // The lock read needs the link that entry opened, and it stops the pass before hidden code could
  // be taken for blank or for real data.
  if (s.style->enter(s) && Readable(s)) At89SerialPages(s, pass);
}

}  // namespace

const char* const kAt89CableLegend[] = {"1----to SCK(P1.7)",          "9----to MOSI(P1.5)",
                                       "3----to MISO(P1.6)",         "5----to XTAL1(or on board)",
                                       "4----to Vcc(or on board)",   "8----to RST",
                                       "2----to GND",                "end"};

// The rows are copied into the caller's table and the state keeps a pointer into it, so the table
// must outlive the state. A row without a configuration is refused.
bool ChooseAt89SerialRow(At89SerialState& s, At89SerialRow* table, const At89SerialRow* rows, size_t count) {
  std::copy(rows, rows + count, table);
  const int32_t k = ChooseVariant(s, count, {});
  if (k < 0) return false;
  if (table[k].configuration == nullptr) return Refuse(s, VariantRefusal(k));
  const int32_t len = s.Key("len=");
  // Passes and writes work in whole pages: with 256-byte pages, a length of 4000 would run on to
  // address 4095.
  if (len % static_cast<int32_t>(s.style->page) != 0) {
    const std::string page = std::to_string(s.style->page);
    return Refuse(s, KeyRefusal("len=", len, "не кратно " + page, "不是" + page + "的倍数"));
  }
  // Older engines know only their ports: the line commands would do nothing.
  if (Model() <= kAt89SerialLastPortModel) {
    const std::string model = std::to_string(Model());
    return Refuse(s, Refusal("модель " + model, "型号 " + model));
  }
  s.row = &table[k];
  s.lastAddress = static_cast<uint32_t>(len - 1);
  s.pins = ChipPins{0, s.row->gndPin, s.row->vccPin};
  return true;
}

void SetUpAt89Serial(const At89SerialState& s, const char* const* legend) {
  LoadFpgaBitstream(s.row->configuration);
  if (legend != nullptr) ShowIspPicture(legend);
  GndPin = s.row->gndPin;
  SocketVccPin = s.row->vccPin;
  SocketVppPin = 0;
  PinMask = 0;
  SetVppLevel(kVppOffMv);
  SetVppPin(0);
  SetGndPin(s.row->gndPin);
  SetVccLevel(s.vccMv);
}

ChipDescription At89SerialChip(const At89SerialState& s) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(s.lastAddress);
  chip.dataStart = 0xFC00;
  chip.gndPin = s.row->gndPin;
  return chip;
}

// At step 0 one command shifts the whole byte. Later steps, and any fixed-pause style, send it bit
// by bit, highest bit first, with data set before SCK rises.
void At89SpiByte(const At89SerialState& s, uint8_t b) {
  if (s.step == 0 && !s.style->fixedPause) {
    PutCmd2(kShiftByte, b);
    return;
  }
  for (int k = 7; k >= 0; --k) {
    PutCmd1(((b >> k) & 1) != 0 ? kMosiHigh : kMosiLow);
    HalfBitDelay(s);
    PutCmd1(kSckHigh);
    HalfBitDelay(s);
    PutCmd1(kSckLow);
  }
}

void At89SpiSend(const At89SerialState& s, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) At89SpiByte(s, b);
}

void At89SpiRead(const At89SerialState& s) {
  // The 0xFF only supplies eight clocks; the capture then queues the byte the chip returned
  // meanwhile, to be fetched by ReadReply64.
  At89SpiByte(s, 0xFF);
  PutCmd1(s.style->capture);
}

void LogAt89NoContact() { LogLine(LanguageFlag == 1 ? "连接错误!" : "Ошибка контакта ножки"); }

bool EnterAt89Serial(At89SerialState& s) {
  ErrorFlag = 0;
  s.supplyWeak = false;
  PowerUp(s);
  // A weak supply would only look like a chip that never answers.
  if (!CheckPower()) {
    s.supplyWeak = true;
    PowerDown();
    return false;
  }
  // Paces are tried from fastest to slowest, several attempts each. A fixed pause has no pace to
  // vary, so one round is enough.
  const int32_t steps = s.style->fixedPause ? 1 : kAt89SerialSteps;
  for (s.step = 0; s.step < steps; ++s.step) {
    if (s.style->resetEachStep) {
      ResetLow();
      PutCmd1(kAt89LongWait);
      ResetHigh();
    }
    for (int32_t attempt = 0; attempt < kAt89SerialTries; ++attempt) {
      // Returning here keeps the step that worked, and the power stays on for the operation that
      // follows.
      if (Answers(s)) return true;
      ExtraClock(s);
    }
  }
  s.step = 0;
  PowerDown();
  ErrorFlag = 1;
  s.style->noAnswer();
  return false;
}

// Reads into the buffer, or compares with it or with 0xFF, stopping at the first difference. The
// programming link must already be open.
bool At89SerialPages(At89SerialState& s, Mcs51Pass pass) {
  const uint32_t page = s.style->page;
  for (uint64_t p = 0; p <= s.lastAddress; p += page) {
    ShowProgress(static_cast<int32_t>(p));
    PageHeader(s, kAt89ReadPage, static_cast<uint32_t>(p));
    // Replies come in groups of 64 captures, so the page size has to be a multiple of 64.
    for (uint32_t g = 0; g < page; g += kReplyBytes) {
      for (uint32_t i = 0; i < kReplyBytes; ++i) At89SpiRead(s);
      ReadReply64(ReplyBuffer);
      const uint32_t at = static_cast<uint32_t>(p) + g;
      if (pass == Mcs51Pass::kRead) {
        std::memcpy(s.buffer + at, ReplyBuffer, kReplyBytes);
        continue;
      }
      for (uint32_t j = 0; j < kReplyBytes; ++j) {
        const uint8_t expected = pass == Mcs51Pass::kBlankCheck ? 0xFF : s.buffer[at + j];
        if (ReplyBuffer[j] == expected) continue;
        ShowProgress(static_cast<int32_t>(at + j));
        FailAt(at + j, ReplyBuffer[j]);
        return false;
      }
    }
  }
  ShowProgress(-1);
  PowerDown();
  return true;
}

void At89SerialWrite(At89SerialState& s) {
  const At89WritePace& pace = s.style->pace;
  const uint32_t page = s.style->page;
  for (uint64_t p = 0; p <= s.lastAddress; p += page) {
    PageHeader(s, kAt89WritePage, static_cast<uint32_t>(p));
    for (uint32_t i = 0; i < page; ++i) {
      // The flush at i = 0 also sends the page header; flushEvery must not be zero.
      if (i % pace.flushEvery == 0) {
        ShowProgress(static_cast<int32_t>(p + i));
        FlushCommands();
      }
      At89SpiByte(s, s.buffer[p + i]);
      for (int w = 0; w < pace.byteWaits; ++w) PutCmd1(kAt89BytePause);
    }
    for (int w = 0; w < pace.pageWaits; ++w) PutCmd1(kAt89LongWait);
  }
  FlushCommands();
  ShowProgress(-1);
  // No status to poll: every byte must read back as written, or the chip was
  // locked, busy, absent or kept a bit.
  if (!At89SerialPages(s, Mcs51Pass::kVerify)) LogLine(kWriteFailed);
}

void At89SerialEraseOp(At89SerialState& s) {
  if (s.style->enter(s)) At89SerialErase(s);
}

// Expects an open link. Completion is not polled: the style's fixed waits must cover the erase
// before the blank check starts.
void At89SerialErase(At89SerialState& s) {
  At89SpiSend(s, {kAt89Programming, kAt89ChipErase, 0x00, 0x00});
  for (int w = 0; w < s.style->eraseWaits; ++w) PutCmd1(kAt89LongWait);
  FlushCommands();
  if (!At89SerialPages(s, Mcs51Pass::kBlankCheck)) LogLine(kEraseFailed);
}

void At89SerialBlankCheckOp(At89SerialState& s) { PassOp(s, Mcs51Pass::kBlankCheck); }

void At89SerialWriteOp(At89SerialState& s) {
  if (s.style->enter(s)) At89SerialWrite(s);
}

void At89SerialVerifyOp(At89SerialState& s) { PassOp(s, Mcs51Pass::kVerify); }

void At89SerialReadOp(At89SerialState& s) { PassOp(s, Mcs51Pass::kRead); }

void At89SerialLockModes(At89SerialState& s) {
  int32_t item;
  if (!ItemChosen(s, kLockBox, kLockChoices, item)) return;
  // Modes are programmed in order up to the chosen one: item 2 runs modes 1, 2 and 3, each with
  // its own entry and power cycle.
  for (int mode = 1; mode <= item + 1; ++mode) {
    if (!EnterAt89Serial(s)) return;
    At89SpiSend(s, {kAt89Programming, static_cast<uint8_t>(kAt89WriteLock | mode), 0x00, 0x00});
    PutCmd1(kAt89ShortWait);
    // Each mode's bits read back in its own cycle: a write that did not take
    // fails the lock, whatever the later modes would set.
    At89SpiSend(s, {kAt89ReadLock, 0x00, 0x00});
    At89SpiRead(s);
    const uint8_t read = ReadReply64(ReplyBuffer);
    PowerDown();
    // The mask covers this mode's bit and all earlier ones: mode 1 wants 0x04, mode 2 0x0C, mode 3
    // 0x1C. Other bits in the reply are ignored.
    const uint8_t wanted = static_cast<uint8_t>(((1u << mode) - 1) << kLockReadBit0);
    if ((read & wanted) != wanted) {
      FailWith(kLockFailed);
      return;
    }
  }
}
