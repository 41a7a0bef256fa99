// What PIC1687XA, PIC16FEE, PIC16F and P16F7X share: 14-bit flash PICs of the
// 16F87x, 16F87xA, 16F7x, 16F84A, 16F62x and 16F818/819 classes over ICSP with
// the supply first (ground, VCC, a long wait, clock and data low, then VPP and
// the mode register), one supply level chosen at selection, an optional
// identification check of word 0x2006, and the word loops of the frame with
// each unit's command bytes. Each family file states its differences as a
// Pic16fUnit and writes its own erase, which is where the units differ most.
#pragma once

#include <cstdint>
#include <span>

#include "modules/pic/pic_frame.h"

// The ISP cable: MCLR on the cable's VPP, the supply on its VCC, no contact check.
inline constexpr PicPackage kPic16fCable{0, 0, 0, {}, "pic16isp.bit", 22, 21, 0, 0};
extern const char* const kPic16fCableLegend[];

// The packages of PIC16FEE and PIC16F by pkg=.
inline constexpr PicPackage kPic16fPackages[] = {
    {44, 0, 0, {.file = "p44b.bmp"}, "pic16plcc44.bit", 22, 11, 10, 0x248600},
    {45, 0, 0, {.file = "qfp44.bmp"}, "pic16qfp44.bit", 22, 11, 10, 0x290600},
    kPicDip40,
    kPicDip28,
    kPicDip18,
};

// The package key of the units that may run on the cable: pkg= or isp=.
inline constexpr DeviceKey kPic16fPackageKey{"pkg=", KeyKind::kVariant, 0, 0, 99, false};
inline constexpr DeviceKey kPic16fIspKey{"isp=", KeyKind::kVariant, 0, 0, 1, false};
inline constexpr DeviceKey kPic16fVccKey{"vcc=", KeyKind::kVoltage, 0, 0, 5500, false};  // below 2500 mV: 5 V

struct Pic16fUnit {
  std::span<const PicPackage> packages;  // by pkg=; empty: the row decides
  PicEntry entry;
  PicCycle program;          // one program word; shortWaits from dly= where delayWaits
  bool delayWaits = false;   // the row's write delay + delayExtra short waits
  int32_t delayExtra = 0;
  PicCycle data;             // one data EEPROM byte
  uint8_t loadConfig = kIcspLoadConfiguration;
  uint8_t loadData = kIcspLoadData;
  uint8_t read = kIcspReadProgram;
  uint8_t readData = kIcspReadData;
  uint8_t increment = kIcspIncrement;
  uint32_t wordsPerReply = 32;
  bool checksId = false;        // blank check, write, verify, read and erase check word 0x2006
  bool readsVccKey = true;      // vcc= sets the supply; else 5 V
  bool secondConfig = false;    // cf2=: word 0x2008 after 0x2007
  bool configToOptions = true;  // the configuration read fills Options
  bool dataProgress = true;
  // The configuration write steps over 0x2004..0x2006 with increments and
  // programs word 0x2007 with this cycle (else the program cycle, the three
  // words written as erased).
  bool stepsOverReserved = false;
  PicCycle config;
  int32_t vppMv = 12700;  // inside the published MCLR window of the unit's parts
};

// Chooses the row, then the cable (isp=), the package (pkg=) or the row's own
// pins; sends nothing. fla= and ee= are read where the unit's keys have them.
bool Pic16fTake(PicState& s, PicRow* row, const Pic16fUnit& u);
// The chip with its data area at dataStart (0: none) and the configuration
// words its configuration write programs, for a HEX save.
ChipDescription Pic16fChip(const PicState& s, int32_t dataStart, const Pic16fUnit& u);
// Picture, configuration, supply and programming levels.
void Pic16fInit(PicState& s, const Pic16fUnit& u);

PicWalk Pic16fWalk(const PicState& s, const Pic16fUnit& u);
PicCycle Pic16fCycle(const PicState& s, const Pic16fUnit& u);
// Word 0x2006 against ExpectedId in a cycle of its own; no expectation passes
// without touching the chip. Another chip is named with the line's ID and
// goes on only where the operator says so (PicDeviceIdAccepted).
bool Pic16fCheckId(const PicState& s, const Pic16fUnit& u);
// The same cycle also reads the configuration word: one that shows a named
// protection bit (protectionBits, active low) at 0 fails with its message.
// Without `id` only the protection is checked.
bool Pic16fCheckChip(const PicState& s, const Pic16fUnit& u, uint32_t protectionBits, bool id = true);
// Load Configuration, then `count` words (at most the unit's reply) read.
void Pic16fReadConfigWords(const Pic16fUnit& u, uint16_t* words, uint32_t count);
// The first words (and data bytes) of the chip must read blank after an erase.
bool Pic16fErased(const PicState& s, const Pic16fUnit& u, bool code, bool data);

void Pic16fBlankCheck(PicState& s, const Pic16fUnit& u);
void Pic16fWrite(PicState& s, const Pic16fUnit& u);
void Pic16fVerify(PicState& s, const Pic16fUnit& u);
void Pic16fRead(PicState& s, const Pic16fUnit& u);
void Pic16fReadConfig(PicState& s, const Pic16fUnit& u);
// The IDs, three words stepped over as erased, word 0x2007 (and 0x2008 with cf2=).
void Pic16fWriteConfig(PicState& s, const Pic16fUnit& u);
void Pic16fReadData(PicState& s, const Pic16fUnit& u);
void Pic16fWriteData(PicState& s, const Pic16fUnit& u);

// The 16F7x table of PIC16F and P16F7X (no data EEPROM). Row 6 names no chip.
inline constexpr PicRow kPic16f7xRows[kPicRowCount] = {
    MakePicRow("Exit", 0, 0, 0, 0, 0, 0),
    MakePicRow("1: PIC16F70 2k", 0x0FFF, 0, 7, 26, 25, kPicDip28Mask),
    MakePicRow("2: PIC16F71 2k", 0x0FFF, 0, 1, 32, 31, kPicDip40Mask),
    MakePicRow("3: PIC16F72 2k", 0x0FFF, 0, 7, 26, 25, kPicDip28Mask),
    MakePicRow("4: PIC16F73 4k", 0x1FFF, 0, 7, 26, 25, kPicDip28Mask),
    MakePicRow("5: PIC16F74 4k", 0x1FFF, 0, 1, 32, 31, kPicDip40Mask),
    MakePicRow("6: PIC16F75 ???", 0, 0, 0, 0, 0, 0),
    MakePicRow("7: PIC16F76 8k", 0x3FFF, 0, 7, 26, 25, kPicDip28Mask),
    MakePicRow("8: PIC16F77 8k", 0x3FFF, 0, 1, 32, 31, kPicDip40Mask),
};
inline bool Pic16f7xServes(const PicRow& row) { return row.lastCodeAddress > 0; }
// The 16F7x take 12.75-13.25 V on MCLR (the 16F716 11-13.5 V).
inline constexpr int32_t kPic16f7xVppMv = 13000;

// The 16F7x word: Begin Programming (timed by the programmer: three short
// waits), End Programming, Increment, in the codes with the upper bits set.
inline constexpr PicCycle kPic16f7xCycle{.begin = 0xF8, .end = 0xFE, .shortWaits = 3, .load = 0xF2, .increment = 0xF6};
inline constexpr uint8_t kPic16f7xLongerWait = 0x1C;
// The 16F7x bulk erase, self-timed: Load Configuration (so the configuration
// word and IDs go too, and protection with them), Bulk Erase Program, its
// time in waits; then the first words read back blank.
void Pic16f7xErase(const PicState& s, const Pic16fUnit& u, uint16_t loaded, uint8_t bulkErase);
