// What the Winbond W78E366, W79E2051, W79E225 and W79E82x modules share, on the
// family frame: the serial entry key clocked on two control lines, the byte
// command bus of the W79E225 and W79E82x (port 1 framed by control lines 1 to
// 7), the in-circuit header of the W79E82x (16-bit address, 7-bit command on
// the serial line engine), and the block loops every one of them runs: reads
// in replies of 64 samples, compared or stored, and byte writes flushed in
// groups. None of these chips reports a status, so every erase and every
// configuration write is read back by the module that issued it.
#pragma once

#include <cstdint>

#include "modules/family_frame.h"
#include "modules/mcs51/mcs51_frame.h"
// --- Serial key --------------------------------------------------------------

// One key byte, most significant bit first: a 1 clears the data line, a 0 sets
// it; each bit is one clock (clear, set) on the clock line.
void WinbondKeyByte(uint8_t dataLine, uint8_t clockLine, uint8_t b);
// The three bytes that open the writer mode: 0x55, 0xAA, 0x03.
void WinbondKey(uint8_t dataLine, uint8_t clockLine);

// --- Byte-command bus (W79E225, W79E82x) --------------------------------------

// The company code the parts answer in their writer modes.
constexpr uint8_t kWinbondCompanyId = 0xDA;

// Chip commands after an address.
constexpr uint8_t kWbReadCode = 0x00;
constexpr uint8_t kWbProgramCode = 0x01;
constexpr uint8_t kWbErase = 0x06;
constexpr uint8_t kWbReadBoot = 0x40;     // boot ROM or the configuration bytes
constexpr uint8_t kWbProgramBoot = 0x41;
constexpr uint8_t kWbReadData = 0xC0;
constexpr uint8_t kWbProgramData = 0xC1;
constexpr uint8_t kWbReadCompany = 0x0B;

// Port 1 onto the chip's bus, strobed by line 3.
void WbLatch(uint8_t d);
// Low byte with lines 1 and 2 high, high byte with line 1 low.
void WbSetAddress(uint32_t a);
void WbCommand(uint8_t code);
// One byte read: the programmer samples port 1 into the pending reply.
void WbReadStrobe();
// One byte programmed at the chip's counter, which then steps.
void WbProgramByte(uint8_t d);
// The erase after address 0 and command 0x06: port 1 all ones, the pulse.
void WbEraseStrobe();
// n read strobes (n <= 64), one flush, the reply into `out`.
void WbReadBlock(uint32_t n, uint8_t* out);

// --- In-circuit header (W79E82x) -----------------------------------------------

constexpr uint8_t kIcpReadCode = 0x00;
constexpr uint8_t kIcpProgramCode = 0x21;
constexpr uint8_t kIcpErase = 0x26;
constexpr uint8_t kIcpReadData = 0x40;
constexpr uint8_t kIcpProgramData = 0x61;
constexpr uint8_t kIcpReadId0 = 0x0B;
constexpr uint8_t kIcpReadId = 0x0C;

// The address's two bytes, then bits 6 to 0 of the command one by one.
void IcpHeader(uint16_t a, uint8_t command);
// One byte shifted in and appended to the pending reply.
void IcpReadByte();
// One byte shifted out and its program stroke.
void IcpWriteByte(uint8_t b);

// --- Block loops ---------------------------------------------------------------

enum class WbPass { kRead, kBlankCheck, kVerify };

// Queues the strobes of `n` bytes (n <= the block), flushes, takes the reply
// and leaves the n bytes in `out`.
using WbBlockReader = void (*)(uint32_t n, uint8_t* out);

// One run of bytes at consecutive chip addresses after one address and
// command: buffer offsets [start, start + size), `block` bytes per reply.
struct WbArea {
  uint32_t start;
  uint32_t size;
  uint32_t block;
  bool progress = true;  // ShowProgress(offset) before each block
};

// Reads the area: stores it (kRead), or compares it with 0xFF or the buffer;
// the first difference fails at its buffer offset with the chip's byte, power
// off. True when nothing differed. Power stays on otherwise: the caller ends.
bool WbReadArea(uint8_t* buffer, WbPass pass, const WbArea& area, WbBlockReader read);

// Programs the area's bytes in order, flushing (and showing progress, when the
// area asks for it) every `flushEvery` bytes.
void WbWriteArea(const uint8_t* buffer, const WbArea& area, uint32_t flushEvery, void (*program)(uint8_t));

// Two samples per byte (low nibble, then high nibble) of the nibble bus.
void DecodeNibbles(const uint8_t* samples, uint32_t n, uint8_t* out);

constexpr Mcs51Pass Mcs51PassOf(WbPass pass) {
  return pass == WbPass::kRead ? Mcs51Pass::kRead : pass == WbPass::kBlankCheck ? Mcs51Pass::kBlankCheck
                                                                                : Mcs51Pass::kVerify;
}

// The code lock of a part: bits `mask` of configuration byte `byte` at 0 make
// its code read 0xFF.
struct WbCodeLock {
  size_t byte;
  uint8_t mask;
};
constexpr bool WbLocked(const uint8_t* config, const WbCodeLock& lock) { return (config[lock.byte] & lock.mask) == 0; }

// "Ошибка записи конфигурации!": what the configuration read-back says.
extern const char* const kWinbondConfigNotTaken;
// The two configuration bytes a read found: "Config1=%02x,Config2=%02x" in the
// log, and into Options [0] and [1] for the grid.
void WbTakeConfig(const uint8_t (&config)[2], int32_t* options);

// The W79E82x modules' (in the socket and in circuit) memory map and
// programming level.
constexpr uint32_t kW79e82DataStart = 0xFC00;
constexpr uint32_t kW79e82DefaultConfigAddress = 0xFD00;
constexpr int32_t kW79e82VppMv = 10500;
// The chosen row's pins noted for the contact check, VPP at its level and off,
// the ground routed, VCC at `vccMv`.
void W79e82RoutePins(int32_t gndPin, int32_t vccPin, int32_t vppPin, uint64_t contactMask, int32_t vccMv);
// Code from 0, the data EEPROM (when `dataSize` is not 0) at kW79e82DataStart.
ChipDescription W79e82Chip(uint32_t codeSize, uint32_t dataSize, int32_t gndPin, uint64_t contactMask);

// Their oscillator box, which
// closes their lists, and the rows of their first grid set.
inline constexpr const char* kW79e82OscillatorBox[] = {"$Radio1:00,Генератор",
                                                       "4MГц~20MГц", "Внутренн.RC", "Зарезерв", "Внешн. на XTAL1", "$end"};
inline constexpr const char* kW79e82Set0Rows[] = {
    "n=FOSC0 (振荡选择),v=1,a=0,b=0,c=1,m=0x01",
    "n=FOSC1 (振荡选择),v=0,a=0,b=1,c=1,m=0x02",
    "n=BOV ,v=1,a=0,b=4,0=3.8v,1=2.5v",
    "n=PRHI (复位后口状态),v=1,a=0,b=5",
    "n=RPD  (允许外部复位),v=1,a=0,b=6",
    "n=WDTE (看门狗),v=1,a=0,b=7",
    "n=C6 (加密数据),v=1,a=1,b=6",
    "n=C7 (加密代码),v=1,a=1,b=7"};
