// The programmer's UART bridge, as every boot-loader module drives it: line
// settings, bytes out, and what the chip answered read back in 64-byte blocks.
// Everything here only queues programmer commands, except where a routine says
// it flushes or reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The read-back area of the open-length receive: 16 blocks of 64 bytes.
constexpr size_t kUartReceiveArea = 1024;
constexpr size_t kUartBlock = 64;

// Where every loader connection starts: out of pin test, ErrorFlag cleared,
// the bridge idle and quick to answer, the chip's supply off and let fall
// (longer for a target board's own supply). Queued only.
void UartStartConnection(bool onTargetBoard);

// Reply wait of 10 x n bridge units.
void UartSetReplyWait(int32_t n);
// Parity code, bit time and character length (start and stop bit included), in
// that order.
void UartSetLineFormat(uint16_t bitTime, uint8_t charBits, uint16_t parity);
// Sends a frame written as hexadecimal digit pairs in one bulk write of its own
// (what was queued before leaves first); each byte is followed by a no-operation.
// The number of bytes sent. An odd last digit or a non-hex digit pair: nothing
// sent, -1 (the texts are fixed frames: a fault in one is the program's).
int32_t UartSendHexText(std::string_view text);
// One 0x69 capture: the next received byte goes into the next 64-byte reply.
void UartCapture();

// Read-back blocks for an answer of at most n bytes (its two count bytes included).
uint32_t UartBlocksFor(int32_t n);

// Arms the receiver for an answer of open length, at most n bytes, and reads it
// back (in one bulk write with what was queued). Copies what came into dest, no
// more than dest holds and no more than the read-back carries; the number of
// bytes copied, 0 when nothing came or the read-back was short.
int32_t UartReceiveFrame(std::span<uint8_t> dest, int32_t n);
// The same for an answer of exactly n bytes, read back through the caller's
// area (whole 64-byte blocks; the blocks asked for are cut to what it holds);
// a short read-back is logged as a read error.
int32_t UartReceiveCounted(std::span<uint8_t> dest, int32_t n, std::span<uint8_t> area);
