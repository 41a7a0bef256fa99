#include "link/commands.h"

#include <algorithm>
#include <cstring>

#include "ground/shell_state.h"
#include "link/link_failure.h"
#include "link/link_state.h"
#include "link/usb_device.h"

uint8_t CommandBuffer[kCommandBufferSize];
uint32_t CommandLength = 0;
uint8_t ReplyBuffer[kReplyBufferSize];

namespace {

// Bytes went out since the programmer last answered.
bool WrittenSinceReply = false;

// Fill bytes so that a k-byte command starts where it fits in the current packet.
void PutCommand(const uint8_t* bytes, uint32_t k) {
  uint32_t fill = 0;
  while ((CommandLength + fill) % kUsbPacket > kUsbPacket - k) ++fill;
  if (CommandLength + fill + k > 0xFFFF) EndOnLinkFailure("USB буфер полон! *USB buf溢出", FailureShown::kLog);
  std::memset(CommandBuffer + CommandLength, 0x00, fill);
  std::memcpy(CommandBuffer + CommandLength + fill, bytes, k);
  CommandLength += fill + k;
}

// A read that lands in the reply area or the code buffer never runs past its end.
uint32_t BoundToArea(const uint8_t* buffer, uint32_t length) {
  const struct {
    const uint8_t* begin;
    size_t size;
  } areas[] = {{ReplyBuffer, kReplyBufferSize}, {CodeBuffer, kCodeBufferSize}};
  for (const auto& area : areas) {
    const uint8_t* end = area.begin + area.size;
    if (buffer >= area.begin && buffer < end) length = std::min<uint32_t>(length, uint32_t(end - buffer));
  }
  return length;
}

// The whole reply is taken off the link, so the next one stays in step; the
// caller's area gets what fits in it.
uint8_t ReadReply(uint8_t command, uint8_t* buffer, uint32_t size, const char* message) {
  PutCmd1(command);
  FlushCommands();
  uint8_t reply[256];
  if (ReceiveBulk(reply, size) < size) EndOnLinkFailure(message);
  std::memcpy(buffer, reply, BoundToArea(buffer, size));
  return reply[0];
}

}  // namespace

void PutCmd1(uint8_t a) { PutCommand(&a, 1); }

void PutCmd2(uint8_t a, uint8_t b) {
  const uint8_t bytes[] = {a, b};
  PutCommand(bytes, 2);
}

void PutCmd3(uint8_t a, uint8_t b, uint8_t c) {
  const uint8_t bytes[] = {a, b, c};
  PutCommand(bytes, 3);
}

void PutCmd4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[] = {a, b, c, d};
  PutCommand(bytes, 4);
}

void FlushCommands() {
  if (CommandLength >= 1 && CommandLength <= 0xFFFF) SendBulk(CommandBuffer, CommandLength);
  CommandLength = 0;
}

uint32_t SendBulk(const uint8_t* buffer, uint32_t length) {
  WrittenSinceReply = true;
  return UsbBulkWrite(buffer, length);
}

uint32_t ReceiveBulk(uint8_t* buffer, uint32_t length) {
  const uint32_t received = UsbBulkRead(buffer, BoundToArea(buffer, length));
  if (received > 0) WrittenSinceReply = false;
  return received;
}

void ConfirmLinkAnswers() {
  if (!WrittenSinceReply || Model() <= 0) return;
  uint8_t reply[64];  // not ReplyBuffer: what the operation left there stays
  ReadReply64(reply);
}

uint8_t ReadReply64(uint8_t* buffer) { return ReadReply(0x07, buffer, 64, "Ошибка чтения USB!"); }

uint8_t ReadReply256(uint8_t* buffer) { return ReadReply(0x20, buffer, 256, "Ошибка чтения!*读错误!"); }

void SendParam(uint8_t p, uint8_t v) {
  FlushCommands();
  PutCmd4(0x0E, p, v, 0x00);
  FlushCommands();
}

void WritePort(uint8_t n, uint8_t v) { PutCmd2(uint8_t(0x10 + n), v); }

void WriteRegister(uint8_t r, uint8_t v) { PutCmd3(0x0A, r, v); }

void WritePort2Twice(uint8_t a, uint8_t b) {
  WritePort(2, a);
  PutCmd1(0x2B);
  WritePort(2, b);
  PutCmd1(0x2B);
}

uint8_t QueryByte(uint8_t command) {
  PutCmd1(command);
  return ReadReply64(ReplyBuffer);
}

void ShiftOutBits(uint8_t v, uint8_t n) { PutCmd3(0x35, v, n); }

void ShiftInBits(uint8_t n) { PutCmd2(0x36, n); }

uint32_t UploadBlock(const uint8_t* data, uint32_t count) {
  if (FirmwareMajor() < '3') return 0;
  FlushCommands();
  for (uint32_t i = 0; i < count; i += 60) {
    PutCmd4(0x4F, 0x15, uint8_t((i >> 8) & 0xFF), uint8_t(i & 0xFF));
    // The last piece is padded with zeros: nothing past the caller's block is read.
    for (uint32_t j = 0; j < 60; ++j) PutCmd1(i + j < count ? data[i + j] : 0x00);
  }
  FlushCommands();
  return count;
}

void ResetCommandQueue() {
  CommandLength = 0;
  WrittenSinceReply = false;
  std::memset(ReplyBuffer, 0, sizeof ReplyBuffer);
}
