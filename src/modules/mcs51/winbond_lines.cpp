/*
 * Turns key bytes, addresses, commands and data into control-line changes and queued programmer
 * commands, then runs whole memory areas on top of them. On the parallel bus a caller sends
 * WbSetAddress, then WbCommand, then repeated strobes, each step relying on the line levels the
 * previous one left. The block loops receive the byte or block routine as a function pointer and
 * send no address themselves, so the caller must have positioned the chip first.
 */
#include "modules/mcs51/winbond_lines.h"

#include <algorithm>
#include <cstdio>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_frame.h"

namespace {

constexpr uint8_t kBusPort = 1;
constexpr uint8_t kSample = 0x02;       // port 1 into the next reply byte
constexpr uint8_t kProgramPulse = 0x1D;
constexpr uint8_t kEraseWait = 0x1C;

constexpr uint8_t kShiftByte = 0x66;
constexpr uint8_t kShiftBit0 = 0x60;
constexpr uint8_t kShiftBit1 = 0x61;
constexpr uint8_t kAppendByte = 0x01;
constexpr uint8_t kDataLow = 0x64;
constexpr uint8_t kClockLow = 0x62;
constexpr uint8_t kClockHigh = 0x63;
constexpr uint8_t kByteStroke = 0x19;
constexpr int kCommandBits = 7;

constexpr uint8_t kKey[] = {0x55, 0xAA, 0x03};
constexpr uint32_t kReplyBytes = 64;

}  // namespace

const char* const kWinbondConfigNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

void WbTakeConfig(const uint8_t (&config)[2], int32_t* options) {
  char text[40];
  std::snprintf(text, sizeof text, "Config1=%02x,Config2=%02x", config[0], config[1]);
  LogLine(text);
  options[0] = config[0];
  options[1] = config[1];
}

// The data line is settled before the clock moves, and the clock is left set. After the last key
// byte, 0x03, the data line stays cleared because its final bit is 1.
void WinbondKeyByte(uint8_t dataLine, uint8_t clockLine, uint8_t b) {
  for (int bit = 7; bit >= 0; --bit) {
    if (((b >> bit) & 1) != 0) {
      ClearControlLine(dataLine);
    } else {
      SetControlLine(dataLine);
    }
    ClearControlLine(clockLine);
    SetControlLine(clockLine);
  }
}

void WinbondKey(uint8_t dataLine, uint8_t clockLine) {
  for (uint8_t b : kKey) WinbondKeyByte(dataLine, clockLine, b);
}

void WbLatch(uint8_t d) {
  WritePort(kBusPort, d);
  ClearControlLine(3);
  SetControlLine(3);
}

void WbSetAddress(uint32_t a) {
  SetControlLine(1);
  SetControlLine(2);
  WbLatch(static_cast<uint8_t>(a));
  ClearControlLine(1);
  WbLatch(static_cast<uint8_t>(a >> 8));
}

void WbCommand(uint8_t code) {
  SetControlLine(1);
  ClearControlLine(2);
  WbLatch(code);
  ClearControlLine(1);
}

void WbReadStrobe() {
  ClearControlLine(7);
  SetControlLine(4);
  SetControlLine(5);
  PutCmd1(kSample);
  ClearControlLine(5);
  ClearControlLine(4);
  ClearControlLine(3);
  SetControlLine(3);
  SetControlLine(7);
}

void WbProgramByte(uint8_t d) {
  WritePort(kBusPort, d);
  SetControlLine(3);
  SetControlLine(4);
  PutCmd1(kProgramPulse);
  ClearControlLine(4);
  ClearControlLine(3);
  SetControlLine(3);
}

void WbEraseStrobe() {
  WritePort(kBusPort, 0xFF);
  SetControlLine(3);
  SetControlLine(4);
  PutCmd1(kEraseWait);
  ClearControlLine(4);
}

void WbReadBlock(uint32_t n, uint8_t* out) {
  for (uint32_t i = 0; i < n; ++i) WbReadStrobe();
  FlushCommands();
  ReadReply64(out);
}

// The command's top bit is never sent: 0x21 goes out as 0, 1, 0, 0, 0, 0, 1.
void IcpHeader(uint16_t a, uint8_t command) {
  PutCmd2(kShiftByte, static_cast<uint8_t>(a >> 8));
  PutCmd2(kShiftByte, static_cast<uint8_t>(a));
  for (int bit = kCommandBits - 1; bit >= 0; --bit) PutCmd1(((command >> bit) & 1) != 0 ? kShiftBit1 : kShiftBit0);
}

void IcpReadByte() {
  PutCmd2(kShiftByte, 0xFF);
  PutCmd1(kAppendByte);
  PutCmd1(kShiftBit0);
}

void IcpWriteByte(uint8_t b) {
  PutCmd2(kShiftByte, b);
  PutCmd1(kDataLow);
  PutCmd1(kClockLow);
  PutCmd1(kByteStroke);
  PutCmd1(kClockHigh);
}

bool WbReadArea(uint8_t* buffer, WbPass pass, const WbArea& area, WbBlockReader read) {
  uint8_t got[kReplyBytes];
  for (uint32_t off = 0; off < area.size; off += area.block) {
    // The last block may be short: 100 bytes in blocks of 64 are read as 64 and then 36. A block
    // must be from 1 to 64 bytes, since the loop advances by it and `got` holds 64.
    const uint32_t n = std::min(area.block, area.size - off);
    const uint32_t at = area.start + off;
    if (area.progress) ShowProgress(static_cast<int32_t>(at));
    read(n, got);
    if (pass == WbPass::kRead) {
      std::copy(got, got + n, buffer + at);
      continue;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t wanted = pass == WbPass::kBlankCheck ? 0xFF : buffer[at + i];
      if (got[i] != wanted) {
        ShowProgress(static_cast<int32_t>(at + i));
        FailAt(at + i, got[i]);
        return false;
      }
    }
  }
  return true;
}

void WbWriteArea(const uint8_t* buffer, const WbArea& area, uint32_t flushEvery, void (*program)(uint8_t)) {
  for (uint32_t i = 0; i < area.size; ++i) {
    // The flush comes before byte i, so at i = 0 it sends whatever the caller queued, such as the
    // address and command. With 100 bytes and flushEvery 32 it runs at 0, 32, 64 and 96; the flush
    // after the loop sends the last four.
    if (i % flushEvery == 0) {
      if (area.progress) ShowProgress(static_cast<int32_t>(area.start + i));
      FlushCommands();
    }
    program(buffer[area.start + i]);
  }
  FlushCommands();
}

// Reads 2 * n samples and ignores their upper halves: 0x35 followed by 0xFA gives 0xA5. One
// 64-sample reply therefore yields 32 bytes.
void DecodeNibbles(const uint8_t* samples, uint32_t n, uint8_t* out) {
  for (uint32_t i = 0; i < n; ++i)
    out[i] = static_cast<uint8_t>((samples[2 * i] & 0x0F) | ((samples[2 * i + 1] & 0x0F) << 4));
}

// VCC only gets its level here; its pin is merely noted, so the power-up has to route it.
void W79e82RoutePins(int32_t gndPin, int32_t vccPin, int32_t vppPin, uint64_t contactMask, int32_t vccMv) {
  GndPin = gndPin;
  SocketVccPin = vccPin;
  SocketVppPin = vppPin;
  PinMask = contactMask;
  SetVppLevel(kW79e82VppMv);
  SetVppPin(0);
  SetGndPin(gndPin);
  SetVccLevel(vccMv);
}

ChipDescription W79e82Chip(uint32_t codeSize, uint32_t dataSize, int32_t gndPin, uint64_t contactMask) {
  ChipDescription chip;
  chip.lastCodeAddress = static_cast<int32_t>(codeSize - 1);
  chip.dataStart = dataSize != 0 ? static_cast<int32_t>(kW79e82DataStart) : 0;
  chip.dataSize = static_cast<int32_t>(dataSize);
  chip.gndPin = gndPin;
  chip.contactMask = contactMask;
  return chip;
}
