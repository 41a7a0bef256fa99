/*
 * Drives a chip's UART through the programmer: settings and receive requests become short queued
 * commands, and an answer returns as whole 64-byte blocks headed by a two-byte count, high byte
 * first. Both receive routines queue their own arming command and then share ReadBack, which asks
 * for the blocks, flushes the queue and copies the answer out. The open-length receive reuses one
 * static buffer, so its contents last only until the next such call.
 */
#include "modules/loaders/uart_bridge.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/shared_routines.h"

namespace {

constexpr uint8_t kBridge = 0x4F;
constexpr uint8_t kReplyWait = 0x1C;
constexpr uint8_t kParity = 0x1D;
constexpr uint8_t kBitTime = 0x1E;
constexpr uint8_t kCharBits = 0x1F;
constexpr uint8_t kOpenReceive = 0x21;
constexpr uint8_t kReadBack = 0x16;
constexpr uint8_t kCountedReceive = 0x6B;
constexpr uint8_t kCapture = 0x69;
constexpr uint8_t kNoOperation = 0x00;
constexpr uint8_t kBridgeIdle = 0x65;
constexpr uint8_t kLongWait = 0x1B;
constexpr int32_t kConnectReplyWait = 2;
constexpr int32_t kBoardSupplyFall = 100;
constexpr int32_t kReplyWaitScale = 10;
constexpr size_t kCountBytes = 2;

constexpr const char* kReadFailed = "Ошибка чтения!*读错误!";

std::array<uint8_t, kUartReceiveArea> ReceiveArea;

uint8_t High(uint32_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t Low(uint32_t v) { return static_cast<uint8_t>(v); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Asks for the read-back and copies the answer out of `area`. The count the
// bridge reports is trusted only as far as the read-back and dest reach.
int32_t ReadBack(std::span<uint8_t> dest, int32_t n, std::span<uint8_t> area, bool logShort) {
  // The area caps the request: the 1024-byte one allows 16 blocks, so at most 1022 answer bytes
  // arrive however large n is.
  const uint32_t blocks = std::min<uint32_t>(UartBlocksFor(n), static_cast<uint32_t>(area.size() / kUartBlock));
  PutCmd4(kBridge, kReadBack, High(blocks), Low(blocks));
  FlushCommands();
  const uint32_t length = blocks * static_cast<uint32_t>(kUartBlock);
  if (length == 0 || ReceiveBulk(area.data(), length) < length) {
    if (logShort) LogLine(kReadFailed);
    return 0;
  }
  const size_t count = static_cast<size_t>(area[0]) << 8 | area[1];
  // n only sizes the request and does not limit the copy. With one block read, a reported count of
  // 300 is cut to 62.
  const size_t copied = std::min({count, length - kCountBytes, dest.size()});
  if (copied != 0) std::memcpy(dest.data(), area.data() + kCountBytes, copied);
  return static_cast<int32_t>(copied);
}

}  // namespace

void UartStartConnection(bool onTargetBoard) {
  LeavePinTestMode();
  ErrorFlag = 0;
  PutCmd1(kBridgeIdle);
  UartSetReplyWait(kConnectReplyWait);
  SetVccPin(0);
  PutCmd1(kLongWait);
  if (onTargetBoard) WaitSteps(kBoardSupplyFall);
}

void UartSetReplyWait(int32_t n) {
  // The value travels as two bytes: n = 2 gives 20 units, sent as 0x00 0x14. Above n = 6553 the
  // high bits would be lost.
  const auto units = static_cast<uint32_t>(kReplyWaitScale * n);
  PutCmd4(kBridge, kReplyWait, High(units), Low(units));
}

void UartSetLineFormat(uint16_t bitTime, uint8_t charBits, uint16_t parity) {
  PutCmd4(kBridge, kParity, High(parity), Low(parity));
  PutCmd4(kBridge, kBitTime, High(bitTime), Low(bitTime));
  PutCmd4(kBridge, kCharBits, 0, charBits);
}

int32_t UartSendHexText(std::string_view text) {
  if (text.size() % 2 != 0) return -1;
  // The whole text is checked before anything is queued, so a bad digit near the end cannot leave
  // half a frame sent.
  for (size_t i = 0; i < text.size(); ++i)
    if (HexDigit(text[i]) < 0) return -1;
  FlushCommands();
  for (size_t i = 0; i < text.size(); i += 2) {
    UartSendByte(static_cast<uint8_t>(HexDigit(text[i]) << 4 | HexDigit(text[i + 1])));
    PutCmd1(kNoOperation);
  }
  FlushCommands();
  return static_cast<int32_t>(text.size() / 2);
}

void UartCapture() { PutCmd1(kCapture); }

// For n = 62 this gives 1 block, for 63 it gives 2. Zero still needs one block for the count; a
// negative n gives none, and ReadBack then returns 0.
uint32_t UartBlocksFor(int32_t n) {
  if (n < 0) return 0;
  const auto bytes = static_cast<uint32_t>(n) + kCountBytes;
  return (bytes + kUartBlock - 1) / kUartBlock;
}

int32_t UartReceiveFrame(std::span<uint8_t> dest, int32_t n) {
  PutCmd4(kBridge, kOpenReceive, 0, 0);
  return ReadBack(dest, n, ReceiveArea, false);
}

int32_t UartReceiveCounted(std::span<uint8_t> dest, int32_t n, std::span<uint8_t> area) {
  PutCmd3(kCountedReceive, High(static_cast<uint32_t>(n)), Low(static_cast<uint32_t>(n)));
  return ReadBack(dest, n, area, true);
}
