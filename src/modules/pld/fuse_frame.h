// What the fuse-map modules (GAL, PALCE, 22V10, PEEL) share on the family
// frame: the row being shifted (FuseRowBits), the geometry they give the shell
// (FuseMap), the kind-1 chip description, the directive list, the report of the
// first failing fuse and the power sequence.
//
// The code buffer holds one byte per JEDEC fuse, '0' or '1', at the offset of
// the fuse number. A chip row r, position b is fuse b x R + r (R rows), so one
// JEDEC line holds one position of every row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/family_frame.h"

// The row being shifted out or just read, position i shifted i-th, '0' or '1'.
constexpr size_t kFuseRowBitsSize = 256;
extern char FuseRowBits[kFuseRowBitsSize];

// R rows of B positions, then the fuses after the array; fuseCount in all.
struct FuseGeometry {
  int32_t fuseCount = 0;
  int32_t rows = 0;  // R
  int32_t bits = 0;  // B
  int32_t otherFuseCount = 0;  // a second fuse count of the chip's JEDEC files (0: none)
  int32_t ArrayFuse(int32_t row, int32_t bit) const { return bit * rows + row; }
  int32_t FirstAfterArray() const { return bits * rows; }
};

struct FuseState : FrameState {
  FuseGeometry geometry;
  int32_t lastAddress = 0;  // (B + 6) x R, the last buffer address described; erase progress
};

// The only grid set of the fuse-map modules: cfg=0 or nothing.
constexpr DeviceKey kFuseGridSetKey{"cfg=", KeyKind::kVariant, 0, 0, 0, false};
extern const char* const kFuseGridSets[];
// The directive list of the 16V8/20V8/22V10 fuse-map modules.
extern const char* const kFuseList[];

// Bytes the read sets to '1' before it stores what it reads: fuses it does not
// read show as intact.
constexpr int32_t kFuseReadClear = 6000;

// The geometry of the chosen chip (choose), and then into the shell's FuseMap
// (set-up: a refused selection leaves the map alone): B + 5 lines of R fuses.
// The shell shows B + extraLines lines (B + 5 for the GALs).
constexpr int32_t kFuseMapExtraLines = 5;
void SetFuseGeometry(FuseState& s, const FuseGeometry& g);
void PublishFuseMap(const FuseState& s, int32_t extraLines = kFuseMapExtraLines);
// DeviceInfo of a fuse map: last address (B + 6) x R, kind 1, no stamping, ground 20.
ChipDescription FuseChip(const FuseState& s, uint64_t contactMask);

// VCC on, a long wait, the supply checked; a weak supply switches VPP, then
// VCC, off and returns false (CheckPower has logged it). No VPP before this.
bool FusePowerUp(int vccPin);

// The first failing fuse: VPP, then VCC, off (powerDown, for a module that
// routes VPP some other way too); "Ошиб. на: L%04d"; ErrorFlag 1, ErrorAddress
// the fuse, ErrorValue the chip's bit.
void FailAtFuse(int32_t fuse, char chipBit, void (*powerDown)() = PowerDown);
// The same for a fuse of the configuration row, said as such.
void FailAtConfigFuse(int32_t fuse, char chipBit);

// The 16V8/20V8 product-term disables (F+80..F+143) that the modules never
// program: a map with one at '0' would be programmed as another function, so it
// is refused with a message (false) before anything is sent.
bool TermDisablesIntact(const FuseState& s);

// Whether a buffer byte is the fuse '0' or '1' the chip shows.
inline bool FuseEquals(uint8_t buffered, char chip) { return buffered == uint8_t(chip); }

// --- Security ------------------------------------------------------------------

// What a secured chip shows of every array fuse: erased, as a blank chip and an
// empty socket show too. None of these families can read its security cell.
constexpr char kSecuredFuse = '1';
// Protect on a chip that already shows that: the security write's effect could
// not be seen.
constexpr const char* kSecurityUnseen =
    "Защиту не проверить: ИМС чистая, уже защищена или её нет в панели!*无法确认加密: 芯片空白、已加密或插座中无芯片!";
// Whether `count` fuses (bytes or characters '0'/'1') all show what security shows.
bool FusesShowSecured(const uint8_t* fuses, int32_t count);
bool FusesShowSecured(const char* fuses, int32_t count);
// A blank check that passed: the erased state is also what a secured chip
// shows, which the log says; the step stays passed.
void NoteErasedMayBeSecured();
// A compare that failed where every fuse read so far showed what security
// shows: said after the failure.
void NoteFailureMayBeSecured(bool everythingErased);
// A verify whose chip fuses all showed what security shows: a secured chip
// answers the same whatever it holds. Logged, and a verify that passed says it
// in its result line too; its result stands.
void NoteVerifiedMayBeSecured(bool everythingErased);
