#include "modules/pic/em78_units.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "shell/file_format.h"

bool Em78RowServes(const Em78Row& row) { return row.vccPin != 0 && row.vppPin != 0 && row.gndPin != 0; }

void EMC78P458_Delay(int n) {
  for (int i = 0; i < n; ++i) PutCmd1(kEm78ShortWait);
}

namespace {

bool IsPort(const Em78Unit& u) { return u.engine == Em78Engine::kPort; }

void LineHigh(const Em78Unit& u, uint8_t line) {
  if (IsPort(u))
    SetControlLine(line);
  else
    SetAuxSwitch(line);
}

void LineLow(const Em78Unit& u, uint8_t line) {
  if (IsPort(u))
    ClearControlLine(line);
  else
    ClearAuxSwitch(line);
}

void Pulse(const Em78Unit& u, uint8_t line) {
  LineLow(u, line);
  LineHigh(u, line);
}

void StepAddress(const Em78Unit& u) {
  switch (u.engine) {
    case Em78Engine::kSerialLine6:
      Pulse(u, 6);
      Pulse(u, 6);
      break;
    case Em78Engine::kSerialLine8:
      Pulse(u, 8);
      break;
    case Em78Engine::kPort:
      Pulse(u, 1);
      Pulse(u, 1);
      break;
  }
}

// False when the supply check of the script found the supply weak.
bool RunScript(const Em78State& s, const Em78Unit& u, Em78Entry script, Em78Area area) {
  const Em78Row& row = *s.row;
  const bool program = area == Em78Area::kProgram;
  for (const Em78Action& a : script) {
    const auto line = static_cast<uint8_t>(a.arg);
    switch (a.what) {
      case Em78Do::kSetLine: LineHigh(u, line); break;
      case Em78Do::kClearLine: LineLow(u, line); break;
      case Em78Do::kAreaLine:
        if (program)
          LineHigh(u, line);
        else
          LineLow(u, line);
        break;
      case Em78Do::kLongWaits:
        for (int i = 0; i < a.arg; ++i) PutCmd1(kEm78LongWait);
        break;
      case Em78Do::kDelay: EMC78P458_Delay(a.arg); break;
      case Em78Do::kStrobe: PutCmd1(kEm78Strobe); break;
      case Em78Do::kLeaveTestMode: LeavePinTestMode(); break;
      case Em78Do::kGroundOff: SetGndPin(0); break;
      case Em78Do::kGround: SetGndPin(row.gndPin); break;
      case Em78Do::kVccQueued: QueueVccPin(row.vccPin); break;
      case Em78Do::kVccPin: SetVccPin(row.vccPin); break;
      case Em78Do::kVppQueued: QueueVppPin(row.vppPin); break;
      case Em78Do::kVppPin: SetVppPin(row.vppPin); break;
      case Em78Do::kCheckSupply:
        FlushCommands();
        if (!CheckPower()) {
          PowerDown();
          return false;
        }
        break;
      case Em78Do::kStep: StepAddress(u); break;
      case Em78Do::kStepOnPin8:
        if (row.vccPin == 8) StepAddress(u);
        break;
      case Em78Do::kPortArea: WritePort(0, program ? 0 : line); break;
      case Em78Do::kFlush: FlushCommands(); break;
    }
  }
  return true;
}

uint32_t WordsOf(const Em78State& s) { return static_cast<uint32_t>(s.row->lastAddress + 1) / 2; }

// Where a word that is not what it should be is reported: the serial engines
// give the word's even address and its high part, the port the first byte
// that differs.
void FailWord(const Em78Unit& u, uint32_t address, const uint8_t* got, bool lowDiffers) {
  if (!IsPort(u))
    FailAt(address, got[1]);
  else if (lowDiffers)
    FailAt(address, got[0]);
  else
    FailAt(address + 1, got[1]);
}

// Walks the program memory in reply blocks; `check` sees each word's two
// image bytes and its byte address and returns false to stop.
template <class Check>
bool WalkProgram(const Em78State& s, const Em78Unit& u, Check check) {
  const uint32_t words = WordsOf(s);
  uint8_t block[kEm78BytesPerReply];
  for (uint32_t w = 0; w < words; w += kEm78WordsPerReply) {
    ShowProgress(static_cast<int32_t>(2 * w));
    const uint32_t n = std::min(kEm78WordsPerReply, words - w);
    Em78ReadWords(u, n, block);
    for (uint32_t k = 0; k < n; ++k)
      if (!check(2 * (w + k), &block[2 * k])) return false;
  }
  return true;
}

// The protect bit of option word 0 as the grid names it (PTB, or CS on the
// EM78P153); 0 where the grid names none.
uint16_t ProtectMask(const Em78State& s) {
  return static_cast<uint16_t>(
      GridBits(s, 0, [](std::string_view name) { return name.starts_with("PTB") || name.starts_with("CS"); }));
}

// Before a pass over the program memory: the protect bit, programmed (0),
// makes the program words read 0x0000, and option word 0 shows it. False,
// with the protection's message, when it is set (or the supply was weak).
bool Readable(Em78State& s, const Em78Unit& u) {
  const uint16_t mask = ProtectMask(s);
  if (mask == 0) return true;
  uint16_t option = 0;
  if (!Em78ReadOptions(s, u, &option, 1)) return false;
  if ((option & mask) != 0) return true;
  FailLocked(static_cast<uint8_t>(option));
  return false;
}

constexpr const char* kOptionsNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

}  // namespace

bool Em78Enter(const Em78State& s, const Em78Unit& u, Em78Area area, bool writing) {
  if (!SetVccLevel(writing ? u.writeMv : u.readMv)) return false;
  if (!RunScript(s, u, u.entry, area)) return false;
  return RunScript(s, u, writing ? u.afterWrite : u.afterRead, area);
}

void Em78WriteWord(const Em78Unit& u, uint16_t word) {
  if (IsPort(u)) {
    WritePort(0, static_cast<uint8_t>((word >> 7) & 0x3F));
    SetControlLine(2);
    WritePort(0, static_cast<uint8_t>(word & 0x7F));
    SetControlLine(4);
    PutCmd1(kEm78Strobe);
    ClearControlLine(4);
    ClearControlLine(2);
  } else {
    // The shift sends a count of bits from the top of its byte: bits 12..8 first.
    ShiftOutBits(static_cast<uint8_t>(word >> 5), 5);
    ShiftOutBits(static_cast<uint8_t>(word), 8);
    if (u.engine == Em78Engine::kSerialLine8) PutCmd1(0x00);
    SetAuxSwitch(3);
    PutCmd1(kEm78Strobe);
    ClearAuxSwitch(3);
  }
  StepAddress(u);
}

void Em78ReadWord(const Em78Unit& u) {
  if (IsPort(u)) {
    SetControlLine(2);
    PutCmd1(kEm78PortSample);
    ClearControlLine(2);
    PutCmd1(kEm78PortSample);
  } else {
    SetAuxSwitch(5);
    ShiftInBits(5);
    ShiftInBits(8);
    ClearAuxSwitch(5);
  }
  StepAddress(u);
}

void Em78SerialToImage(const uint8_t* reply, uint8_t* dest, uint32_t words) {
  for (uint32_t k = 0; k < words; ++k) {
    dest[2 * k] = reply[2 * k + 1];
    dest[2 * k + 1] = reply[2 * k];
  }
}

void Em78PortToImage(const uint8_t* reply, uint8_t* dest, uint32_t words) {
  for (uint32_t k = 0; k < words; ++k) {
    const uint8_t low = reply[2 * k];
    const uint8_t high = reply[2 * k + 1];
    dest[2 * k] = static_cast<uint8_t>((low & 0x7F) | (high & 1) << 7);
    dest[2 * k + 1] = static_cast<uint8_t>((high >> 1) & kEm78HighMask);
  }
}

void Em78ReadWords(const Em78Unit& u, uint32_t count, uint8_t* dest) {
  count = std::min(count, kEm78WordsPerReply);
  for (uint32_t k = 0; k < count; ++k) Em78ReadWord(u);
  ReadReply64(ReplyBuffer);
  if (IsPort(u))
    Em78PortToImage(ReplyBuffer, dest, count);
  else
    Em78SerialToImage(ReplyBuffer, dest, count);
}

void Em78BlankCheck(Em78State& s, const Em78Unit& u) {
  if (!Readable(s, u)) return;
  if (u.optionPassFirst) {
    uint16_t option = 0;
    if (!Em78ReadOptions(s, u, &option, 1)) return;
    if (option != kEm78BlankWord) {
      ErrorFlag = 1;  // no address: the option word is not in the image
      return;
    }
  }
  if (!Em78Enter(s, u, Em78Area::kProgram, false)) return;
  const bool blank = WalkProgram(s, u, [&](uint32_t address, const uint8_t* got) {
    const bool lowBlank = got[0] == 0xFF;
    if (lowBlank && (got[1] & kEm78HighMask) == kEm78HighMask) return true;
    FailWord(u, address, got, !lowBlank);
    return false;
  });
  if (!blank) return;
  ShowProgress(-1);
  PowerDown();
}

// Only the low five bits of an odd byte are the word's: a buffer filled with
// 0xFF verifies against a written chip.
void Em78Verify(Em78State& s, const Em78Unit& u) {
  if (!Readable(s, u) || !Em78Enter(s, u, Em78Area::kProgram, false)) return;
  const uint8_t* buffer = s.buffer;
  const bool same = WalkProgram(s, u, [&](uint32_t address, const uint8_t* got) {
    const bool lowSame = got[0] == buffer[address];
    if (lowSame && (got[1] & kEm78HighMask) == (buffer[address + 1] & kEm78HighMask)) return true;
    FailWord(u, address, got, !lowSame);
    return false;
  });
  if (!same) return;
  ShowProgress(-1);
  PowerDown();
}

void Em78Read(Em78State& s, const Em78Unit& u) {
  if (!Readable(s, u) || !Em78Enter(s, u, Em78Area::kProgram, false)) return;
  uint8_t* buffer = s.buffer;
  WalkProgram(s, u, [&](uint32_t address, const uint8_t* got) {
    buffer[address] = got[0];
    buffer[address + 1] = got[1];
    return true;
  });
  ShowProgress(-1);
  PowerDown();
}

void Em78Write(Em78State& s, const Em78Unit& u) {
  if (CheckElanFile() == 0) return;
  if (!Em78Enter(s, u, Em78Area::kProgram, true)) return;
  const uint32_t words = WordsOf(s);
  for (uint32_t w = 0; w < words; ++w) {
    const uint32_t i = 2 * w;
    Em78WriteWord(u, static_cast<uint16_t>((s.buffer[i] | s.buffer[i + 1] << 8) & kEm78BlankWord));
    if (w % u.flushEvery == 0) {
      ShowProgress(static_cast<int32_t>(i));
      FlushCommands();
    }
  }
  ShowProgress(-1);
  PowerDown();
  // No status says a word took: the program memory is read back.
  Em78Verify(s, u);
}

// The option words stay readable whatever they hold (the protect bit
// included): each is read back.
void Em78WriteOptions(Em78State& s, const Em78Unit& u, size_t count) {
  ShowProgress(0);
  if (!Em78Enter(s, u, Em78Area::kOptions, true)) return;
  for (size_t k = 0; k < count; ++k) Em78WriteWord(u, static_cast<uint16_t>(s.arg[k] & kEm78BlankWord));
  PowerDown();
  count = std::min<size_t>(count, kEm78WordsPerReply);
  uint16_t words[kEm78WordsPerReply] = {};
  if (!Em78ReadOptions(s, u, words, count)) return;
  ShowProgress(-1);
  for (size_t k = 0; k < count; ++k) {
    if ((words[k] & kEm78BlankWord) == (s.arg[k] & kEm78BlankWord)) continue;
    LogLine(kOptionsNotTaken);
    FailAt(static_cast<uint32_t>(k), static_cast<uint8_t>(words[k]));
    return;
  }
}

bool Em78ReadOptions(Em78State& s, const Em78Unit& u, uint16_t* words, size_t count) {
  if (!Em78Enter(s, u, Em78Area::kOptions, false)) return false;
  uint8_t block[kEm78BytesPerReply];
  Em78ReadWords(u, static_cast<uint32_t>(count), block);
  PowerDown();
  for (size_t k = 0; k < count && k < kEm78WordsPerReply; ++k)
    words[k] = static_cast<uint16_t>(block[2 * k] | block[2 * k + 1] << 8);
  return true;
}

void Em78ReadOneOption(Em78State& s, const Em78Unit& u) {
  uint16_t word = 0;
  if (!Em78ReadOptions(s, u, &word, 1)) return;
  s.lastOption = word & kEm78BlankWord;
  char text[24];
  std::snprintf(text, sizeof text, "Config =%04x", unsigned(s.lastOption));
  LogLine(text);
  s.arg[0] = s.lastOption;
}

ChipDescription Em78Chip(const Em78State& s, uint64_t contactMask) {
  ChipDescription chip;
  chip.lastCodeAddress = s.row->lastAddress;
  chip.gndPin = s.row->gndPin;
  chip.contactMask = contactMask;
  return chip;
}
