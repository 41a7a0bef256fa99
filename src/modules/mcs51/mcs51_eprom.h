// What the 40-pin EPROM and one-time 8051 modules share (PHI8758, PHI87591,
// V87C58, DS87C520, and the DS89C4x0 flash, which is driven the same way), on
// the 8051 frame (mcs51_frame.h): port 0 the low address byte, bits 8 to 13 on
// P2.0-P2.5, bit 14 on P3.4, bit 15 on P3.5; the operation chosen by P2.6,
// P2.7, P3.6 and P3.7 (pattern strings in that order), P3.3 and P3.1 beside
// them; a byte programmed by a run of 100 us PROG pulses with the data on P0
// and the programming voltage on EA/VPP.
//
// What these modules keep beyond their chips' own pulses: the supply is checked
// with VCC on before EA/VPP carries the programming voltage; every path ends
// VPP, then VCC, off; the chips give no status, so a write reads its bytes
// back and a configuration write reads its cell back.
#pragma once

#include <cstdint>

#include "modules/mcs51/mcs51_frame.h"

// Mode pins of every pattern string here: P2.6, P2.7, P3.6, P3.7.
constexpr int8_t kEpromModePins[] = {27, 28, 16, 17};
// Bits 8 to 13 on P2.0-P2.5, bit 14 on P3.4, bit 15 on P3.5.
constexpr AddressLine kEpromAddress[] = {{8, 21}, {9, 22}, {10, 23}, {11, 24}, {12, 25}, {13, 26}, {14, 14}, {15, 15}};
constexpr Mcs51Bus kEpromBus{kEpromAddress, kEpromModePins};

constexpr int kEpromP27 = Pin51::P2(7);  // the read strobe of the strobe-read modules
constexpr int kEpromP31 = Pin51::P3(1);
constexpr int kEpromP33 = Pin51::P3(3);
constexpr int kEpromP34 = Pin51::P3(4);

// Program pulses per byte: the quick-pulse parts and the classic ones.
constexpr int kQuickPulses = 5;
constexpr int kClassicPulses = 25;

// Lock bits 1, 2 and 3 (P2.6, P2.7, P3.6, P3.7).
constexpr const char* kEpromLockBit[] = {"HHHH", "HHLL", "HLHL"};

constexpr const char* kEpromWrongChip = "Ош. модели!";
constexpr const char* kEpromConfigNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

// The pattern of the four mode pins.
void EpromPattern(const Mcs51State& s, const char* levels);

// `pulses` PROG pulses of one 0x19 each (PROG high between them).
void EpromPulses(int pulses);
// The byte on P0 (0x21), then its pulses.
void EpromProgramByte(uint8_t b, int pulses);

// The supply checked with VCC on, then VPP onto SocketVppPin and the supply
// checked again: false, with VPP then VCC off and ErrorFlag 1, when weak.
bool EpromVppOn();

// One byte into the pending 64-byte reply: P2.7 low, 0x22, P2.7 high.
void EpromReadStrobe(Mcs51State& s);

// After the module's signature read (false when it failed), the
// "R=(..)  S=(..)" line with `bytes` (2 or 3) of LastReadId and ExpectedId,
// and the compare (Mcs51IdAccepted). False, ErrorFlag 1, with `refusal`
// logged when given, when the chip is another and the operator stops: nothing
// is written then.
bool CheckEpromId(Mcs51State& s, bool (*readId)(Mcs51State&), int bytes, const char* refusal);

// "%02x,%02x,%02x" (or the first two) of LastReadId.
void LogEpromId(int bytes);

// The Dallas parts' line: "ID= %02x,%02x,%02x,  Watchdog=%02x".
void LogDallasId(uint8_t watchdog);
// The watchdog byte the Dallas parts are given when the WDT row is set, at its
// address in the signature space.
constexpr uint32_t kDallasWatchdogAt = 0xFC;
constexpr uint8_t kDallasWatchdogByte = 0xF7;
// Whether the watchdog byte read back holds every 0 of the byte written.
constexpr bool DallasWatchdogTook(uint8_t read) { return (read | kDallasWatchdogByte) == kDallasWatchdogByte; }
// The watchdog write with the WDT row cleared, given the byte the chip holds:
// nothing is to be written, as the unprogrammed byte already leaves the
// watchdog off, and the result line says so; a byte an earlier write left
// programmed, which this operation cannot clear, fails it.
void DallasWatchdogLeftOff(uint8_t watchdog);
