// The operations of the 16V8- and 20V8-type fuse-map modules (GAL3M and
// ATF16V8CX), written once over each module's row primitives: the array rows,
// the user signature (row R), the power-down cell of parts that have one (59),
// the configuration row (60), security (61) and bulk erase (63). The modules differ only in how a row travels and how the
// programming voltage is applied.
#pragma once

#include <cstdint>

#include "modules/pld/fuse_frame.h"

struct GalState;

// How a module moves rows. powerUp leaves VCC on and checked and VPP on (the
// chip reads and writes rows only in its edit mode, which VPP holds); the rows
// travel through FuseRowBits.
struct GalRowIo {
  bool (*powerUp)(GalState&);
  void (*writeRow)(GalState&, int32_t row, int32_t bits);
  void (*readRow)(GalState&, int32_t row, int32_t bits);
};

struct GalState : FuseState {
  const GalRowIo* io = nullptr;
  int32_t vppPin = 0;
  int32_t vccPin = 0;
  int32_t vppMv = 0;
  int32_t kind = 0;  // the module's row kind
  bool slowClock = false;  // SCLK held 1 ms after each rise while a row goes in
  int32_t powerDownFuse = -1;  // the fuse of the power-down cell (row 59), -1 for none
  uint64_t contacts = 0;
};

// DeviceInfo of the chosen GAL.
ChipDescription Gal_Chip(const GalState& s);

constexpr int kGalGndPin = 20;
constexpr int32_t kGalVccMv = 5000;
constexpr int32_t kGalPowerDownRow = 59;
constexpr int32_t kGalConfigRow = 60;
constexpr int32_t kGalConfigBits = 82;
constexpr int32_t kGalSecurityRow = 61;
constexpr int32_t kGalEraseRow = 63;

void Gal_Erase(GalState& s);
void Gal_BlankCheck(GalState& s);
void Gal_Write(GalState& s);
void Gal_Verify(GalState& s);
void Gal_Protect(GalState& s);
void Gal_Read(GalState& s);

constexpr FamilyOp<GalState> kGalOps[] = {{kOpErase, Gal_Erase},     {kOpBlankCheck, Gal_BlankCheck},
                                          {kOpWrite, Gal_Write},     {kOpVerify, Gal_Verify},
                                          {kOpProtect, Gal_Protect}, {kOpRead, Gal_Read}};
