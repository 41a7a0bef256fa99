// The command queue to the programmer and the replies back. Commands queue in
// CommandBuffer and travel in one bulk write per flush; a command never straddles
// a 64-byte USB packet, since the programmer parses packet by packet.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kCommandBufferSize = 65536;
constexpr size_t kReplyBufferSize = 524288;
constexpr size_t kUsbPacket = 64;

extern uint8_t CommandBuffer[kCommandBufferSize];
extern uint32_t CommandLength;
extern uint8_t ReplyBuffer[kReplyBufferSize];

void PutCmd1(uint8_t a);
void PutCmd2(uint8_t a, uint8_t b);
void PutCmd3(uint8_t a, uint8_t b, uint8_t c);
void PutCmd4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

// Sends the whole queue in one bulk write and empties it; an empty queue sends nothing.
void FlushCommands();

// One bulk transfer each way; the number of bytes moved, 0 on failure.
uint32_t SendBulk(const uint8_t* buffer, uint32_t length);
uint32_t ReceiveBulk(uint8_t* buffer, uint32_t length);

// Ask for the pending reply (64 or 256 bytes) and read it into buffer; returns
// byte 0. A short reply ends the process after its message.
uint8_t ReadReply64(uint8_t* buffer);
uint8_t ReadReply256(uint8_t* buffer);

// An operation whose last transfers were writes has not heard from the
// programmer since: one reply round trip confirms it still answers. A link
// that stopped answering ends the process as a lost reply does.
void ConfirmLinkAnswers();

// Sets one programmer parameter in a bulk write of its own, after what was queued.
void SendParam(uint8_t p, uint8_t v);

void WritePort(uint8_t n, uint8_t v);
void WriteRegister(uint8_t r, uint8_t v);
void WritePort2Twice(uint8_t a, uint8_t b);
uint8_t QueryByte(uint8_t command);
void ShiftOutBits(uint8_t v, uint8_t n);
void ShiftInBits(uint8_t n);

// Sends a data block into the programmer's memory in 60-byte pieces (firmware 3
// and later); returns count, or 0 when the firmware cannot take it.
uint32_t UploadBlock(const uint8_t* data, uint32_t count);

// Empties the queue and the reply area (tests).
void ResetCommandQueue();
