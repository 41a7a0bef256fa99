// JTAG through the programmer's scan assist, shared by the JTAG modules (the
// 95xxx CPLDs, the C8051F port, the M4A5 CPLDs). FPGA control lines 1, 2 and 3
// carry TCK, TDI and TMS (a set line drives 0, a cleared one 1); command 0x4F
// moves the TAP to Shift-IR or Shift-DR (0x0B, 0x0C), shifts whole bytes
// (0x0D n and n bytes), the last 1 to 8 bits with TMS high on the last (0x0E k
// and one byte), and passes Update into Run-Test/Idle (0x0F and the end-state
// code a module gives). Each shifted byte leaves one TDO byte in the pending
// reply; 0x4E drops what was not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "modules/family_frame.h"

// Scan kinds: instruction or data, with or without the TDO bytes kept.
constexpr int kJtagIr = 1;
constexpr int kJtagDr = 2;
constexpr int kJtagIrCapture = 3;
constexpr int kJtagDrCapture = 4;

// The end-state code of the 95xxx and C8051F modules.
constexpr uint8_t kJtagEndState12 = 12;

// The longest scan the buffers take.
constexpr int kJtagMostScanBits = 4096;
constexpr size_t kJtagReplySize = 64;
// TDO of the last capturing scan from byte 0: its bytes plus one whole reply,
// since the last reply lands at the scan's last byte.
constexpr size_t kJtagTdoBufferSize = kJtagMostScanBits / 8 + kJtagReplySize;
extern uint8_t JtagTdoBuffer[kJtagTdoBufferSize];

// One scan of nbits bits of data (bit 0 of byte 0 first). Capturing kinds
// leave TDO in JtagTdoBuffer: whole bytes as shifted (bit 0 the first bit
// out), the last byte's k bits in its top k bits. Returns nbits; 0, with
// nothing sent, for a length outside 1..kJtagMostScanBits.
int JtagShift(int kind, int nbits, const uint8_t* data, uint8_t endState);

// The first 2 x ceil(nbits / 8) digits of hex as one big-endian number into
// ceil(nbits / 8) bytes, lowest first: "02a957" gives 57 a9 02. A shorter
// text stands for its value (missing top digits are 0); a character that is no
// hexadecimal digit counts 0.
void HexStringToBytes(std::string_view hex, uint8_t* out, int nbits);
// A scan of that value, then the queue sent.
int JtagShiftHex(int kind, int nbits, std::string_view hex, uint8_t endState);
// An 8-bit scan of value.
int JtagShiftByte(int kind, uint8_t value, uint8_t endState);

// k TCK pulses with TMS and TDI as they are; k short waits.
void JtagPulses(int k);
void JtagShortWaits(int k);
// The lines to their idle levels, then TCK pulses with TMS high into
// Test-Logic-Reset (the modules then move on to Run-Test/Idle their own way).
void JtagTapStart();
// TMS and TDI back to 1 (queued).
void JtagRelease();

// A socket row whose supply or ground this programmer model cannot switch
// would leave the chip unpowered: the selection is refused (false). Pin 0 is
// the target board's own.
bool JtagSupplyRouted(FrameState& s, int vccPin, int gndPin);
