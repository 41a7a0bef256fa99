// The operations of the PALCE16V8 and PALCE20V8 modules, one design driven
// through FPGA control lines: a 6-bit row address shifted through the address
// window, a 64-bit row shifted in and programmed by a strobe, read back on the
// eight outputs in parallel; configuration addresses 60 to 63, protect 59. The
// modules differ in their power-up (the 20V8 looks for its chip), the strobe
// line, the erase lines and a few waits.
#pragma once

#include <cstdint>

#include "modules/pld/fuse_frame.h"

struct PalceV8State;

struct PalceV8Wiring {
  // VCC on and checked, then VPP; false when the operation ended (power off).
  bool (*powerUp)(PalceV8State&);
  void (*holdEraseLines)();     // the lines an erase holds for its time
  uint8_t strobeLine;           // the programming strobe
  int32_t waitsBeforeStrobe;    // short waits from the data line's release to the strobe
  int32_t waitsBeforeWrite;     // short waits after power-up before the first row
};

struct PalceV8State : FuseState {
  const PalceV8Wiring* wiring = nullptr;
  const char* configuration = "";  // the FPGA configuration the chip's row loads
  int32_t vppPin = 0;
  int32_t vccPin = 0;
  int32_t gndPin = 0;
  uint64_t contacts = 0;
};

constexpr int32_t kPalceBits = 64;
constexpr int32_t kPalceVccMv = 5000;
constexpr uint8_t kPalceCmdShortWait = 0x1A;

// Sets the geometry of R rows of 64 (fuse count, FuseMap) at choose.
void PalceV8_Geometry(PalceV8State& s, int32_t fuseCount, int32_t rows);
// The FuseMap of the chosen chip (set-up).
void PalceV8_PublishFuseMap(const PalceV8State& s);
// DeviceInfo of the chosen chip: the fuse count as its last address.
ChipDescription PalceV8_Chip(const PalceV8State& s);

// n short waits, queued.
void PalceShortWaits(int32_t n);

void PalceV8_Erase(PalceV8State& s);
void PalceV8_BlankCheck(PalceV8State& s);
void PalceV8_Write(PalceV8State& s);
void PalceV8_Verify(PalceV8State& s);
void PalceV8_Protect(PalceV8State& s);
void PalceV8_Read(PalceV8State& s);

constexpr FamilyOp<PalceV8State> kPalceV8Ops[] = {
    {kOpErase, PalceV8_Erase},     {kOpBlankCheck, PalceV8_BlankCheck}, {kOpWrite, PalceV8_Write},
    {kOpVerify, PalceV8_Verify},   {kOpProtect, PalceV8_Protect},       {kOpRead, PalceV8_Read}};
