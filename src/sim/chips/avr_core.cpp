#include "sim/chips/avr_core.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

using Src = AvrClockSource;
constexpr Src kExt{Src::kExternal, 0};
constexpr Src kOff{Src::kNone, 0};
constexpr Src Rc(uint32_t hz) { return {Src::kInternal, hz}; }

// ATmega8/16/32/64/128/8515/8535: calibrated RC at 1, 2, 4 and 8 MHz; external
// clock, RC, low-frequency crystal and crystal from the board.
constexpr AvrClockTable kMega8Clocks = {kExt, Rc(1'000'000), Rc(2'000'000), Rc(4'000'000), Rc(8'000'000),
                                        kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt};
// ATmega48/88/168: 0001 reserved, RC 8 MHz, 128 kHz oscillator.
constexpr AvrClockTable kMega48Clocks = {kExt, kOff, Rc(8'000'000), Rc(128'000), kExt, kExt, kExt, kExt,
                                         kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt};
// ATmega161: crystal or external clock only.
constexpr AvrClockTable kMega161Clocks = {kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt,
                                          kOff, kOff, kOff, kOff, kOff, kOff, kOff, kOff};
// ATmega163: calibrated RC at 1 MHz (CKSEL 0010 to 0100).
constexpr AvrClockTable kMega163Clocks = {kExt, kExt, Rc(1'000'000), Rc(1'000'000), Rc(1'000'000), kExt,
                                          kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt};
// ATmega162: RC 8 MHz (0010), external clock, crystals.
constexpr AvrClockTable kMega162Clocks = {kExt, kOff, Rc(8'000'000), kOff, kExt, kExt, kExt, kExt,
                                          kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt};
// ATtiny2313: RC 4 MHz (0010), RC 8 MHz (0100), 128 kHz (0110), external
// clock and crystals.
constexpr AvrClockTable kTiny2313Clocks = {kExt, kOff, Rc(4'000'000), kOff, Rc(8'000'000), kOff, Rc(128'000), kOff,
                                           kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt};
// The AT90S parts: a crystal or clock from the board, nothing inside (the
// AT90S1200's RC oscillator left out).
constexpr AvrClockTable kAt90sClocks = {kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt,
                                        kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt};
// ATtiny13: CKSEL1..0 only: RC 4.8 and 9.6 MHz, 128 kHz oscillator.
constexpr AvrClockTable kTiny13Clocks = {kExt, Rc(4'800'000), Rc(9'600'000), Rc(128'000), kOff, kOff, kOff, kOff,
                                         kOff, kOff, kOff, kOff, kOff, kOff, kOff, kOff};
// ATtiny25/45/85: PLL (16 MHz), RC 8 MHz, ATtiny15 mode (1.6 MHz), 128 kHz.
constexpr AvrClockTable kTiny25Clocks = {kExt, Rc(16'000'000), Rc(8'000'000), Rc(1'600'000), Rc(128'000), kOff,
                                         kExt, kOff, kExt, kExt, kExt, kExt, kExt, kExt, kExt, kExt};

constexpr AvrPins kDip28{28, 7, 8, 1, 17, 18, 19, 9};
constexpr AvrPins kDip40{40, 10, 11, 9, 6, 7, 8, 13};
constexpr AvrPins kDip40Vcc40{40, 40, 20, 9, 6, 7, 8, 19};  // ATmega8515
constexpr AvrPins kAt90sDip20{20, 20, 10, 1, 17, 18, 19, 5};  // AT90S1200, AT90S2313
constexpr AvrPins kTqfp64{64, 21, 22, 20, 2, 3, 11};     // PDI PE0, PDO PE1, SCK PB1
constexpr AvrPins kDip8{8, 8, 4, 1, 5, 6, 7};
constexpr AvrPins kTiny26Dip20{20, 5, 6, 10, 1, 2, 3, 7};     // MOSI PB0, MISO PB1, SCK PB2
constexpr AvrPins kTiny2313Dip20{20, 20, 10, 1, 17, 18, 19};  // MOSI PB5, MISO PB6, SCK PB7

constexpr uint8_t kAtmel = 0x1E;

// The published wait delays of a part, in microseconds as the reference table
// gives them (flash byte or page, EEPROM byte or page, chip erase, fuse, lock).
AvrPart Waits(AvrPart p, uint64_t flashUs, uint64_t eepromUs, uint64_t eraseUs, uint64_t fuseUs, uint64_t lockUs) {
  constexpr uint64_t kUs = 1'000;
  p.flashNs = flashUs * kUs;
  p.eepromNs = eepromUs * kUs;
  p.eraseNs = eraseUs * kUs;
  p.fuseNs = fuseUs * kUs;
  p.lockNs = lockUs * kUs;
  return p;
}

AvrPart Sized(const char* name, uint32_t flash, uint16_t pageWords, uint32_t eeprom, uint8_t sig1, uint8_t sig2) {
  AvrPart p;
  p.name = name;
  p.flashBytes = flash;
  p.flashPageWords = pageWords;
  p.eepromBytes = eeprom;
  p.eepromPageBytes = 4;
  p.signature = {kAtmel, sig1, sig2};
  return p;
}

// ATmega8 to ATmega128, ATmega8515/8535: fuse low and high (and extended on the
// 64 and 128), SPIEN and EESAVE in the high byte, four calibration bytes
// (1, 2, 4, 8 MHz), serial EEPROM pages on the 16 and 32 only, 4.5 V to 5.5 V.
AvrPart MegaClassic(AvrPart p, uint8_t highDefault, AvrPins pins) {
  p.calibration = {0xA9, 0xAE, 0xB2, 0xB6};
  p.fuseDefaults = {0xE1, highDefault, 0xFF};
  p.spien = {1, 0x20};
  p.eesave = {1, 0x08};
  p.clocks = &kMega8Clocks;
  p.pins = pins;
  return p;
}

AvrPart WithExtended(AvrPart p, uint8_t defaults, uint8_t mask) {
  p.fuseCount = 3;
  p.fuseDefaults[2] = defaults;
  p.fuseMasks[2] = mask;
  return p;
}

AvrPart LowVoltage(AvrPart p, const char* suffix, int minMv) {
  p.name += suffix;
  p.minMv = minMv;
  return p;
}

// The newer parts: poll RDY/BSY, EEPROM pages loaded and written by serial
// instructions, CKDIV8 programmed as delivered, 2.7 V to 5.5 V.
AvrPart Newer(AvrPart p, const AvrClockTable& clocks, AvrPins pins) {
  p.serialEepromPages = true;
  p.pollInstruction = true;
  p.minMv = 2700;
  p.clocks = &clocks;
  p.pins = pins;
  return p;
}

// ATmega48/88/168 and ATtiny25/45/85: CKDIV8 in the low byte; RSTDISBL, DWEN,
// SPIEN and EESAVE in the high byte; one calibration byte (8 MHz), the
// ATtiny25/45/85 a second one below.
AvrPart HighByteLayout(AvrPart p, uint8_t extDefault, uint8_t extMask, uint8_t lockMask, uint8_t calibration) {
  p = WithExtended(p, extDefault, extMask);
  p.fuseDefaults[0] = 0x62;
  p.fuseDefaults[1] = 0xDF;
  p.lockMask = lockMask;
  p.calibration = {calibration};
  p.ckdiv8 = {0, 0x80};
  p.rstdisbl = {1, 0x80};
  p.dwen = {1, 0x40};
  p.spien = {1, 0x20};
  p.eesave = {1, 0x08};
  return p;
}

// The ATmega48's chip erase takes five times its siblings'.
AvrPart Mega48(AvrPart p, uint8_t extDefault, uint8_t extMask, uint8_t lockMask, uint64_t eraseUs) {
  p = Newer(HighByteLayout(p, extDefault, extMask, lockMask, 0x9C), kMega48Clocks, kDip28);
  return Waits(p, 4'500, 3'600, eraseUs, 4'500, 4'500);
}

// Two calibration bytes (avr.tsv): 8 MHz, then 6.4 MHz for the ATtiny15
// compatibility mode (the data sheet's signature row); the values are made up.
AvrPart Tiny25(AvrPart p) {
  p = Newer(HighByteLayout(p, 0xFF, 0x01, 0x03, 0x8E), kTiny25Clocks, kDip8);
  p.calibration.push_back(0x71);
  return Waits(p, 4'500, 4'000, 4'500, 9'000, 9'000);
}

// ATtiny13: two fuse bytes; SPIEN, EESAVE and CKDIV8 in the low one, RSTDISBL
// and DWEN in the high one; calibration for 9.6 and 4.8 MHz.
AvrPart Tiny13(AvrPart p) {
  p.calibration = {0x5D, 0x63};
  p.fuseDefaults = {0x6A, 0xFF, 0xFF};
  p.fuseMasks = {0xFF, 0x1F, 0x00};
  p.lockMask = 0x03;
  p.spien = {0, 0x80};
  p.eesave = {0, 0x40};
  p.ckdiv8 = {0, 0x10};
  p.rstdisbl = {1, 0x01};
  p.dwen = {1, 0x08};
  p.ckselMask = 0x03;
  return Waits(Newer(p, kTiny13Clocks, kDip8), 4'500, 4'000, 4'000, 4'500, 4'500);
}

// ATmega161 and ATmega163: EEPROM written byte by byte in parallel mode, no
// poll instruction, 4.0 V to 5.5 V.
AvrPart OlderMega(AvrPart p) {
  p.parallelEepromBytes = true;
  p.eepromPageBytes = 1;
  p.minMv = 4000;
  return p;
}

// ATmega161: one fuse byte (BOOTRST, SPIEN, SUT, CKSEL2..0), no calibrated
// oscillator.
AvrPart Mega161(AvrPart p) {
  p = OlderMega(p);
  p.fuseCount = 1;
  p.fuseDefaults = {0xDA, 0xFF, 0xFF};
  p.fuseMasks = {0x77, 0x00, 0x00};
  p.spien = {0, 0x20};
  p.clocks = &kMega161Clocks;
  p.ckselMask = 0x07;
  p.pins = kDip40Vcc40;
  return Waits(p, 14'000, 3'400, 28'000, 2'000, 2'000);
}

// ATmega163: fuse low (BODLEVEL, BODEN, SPIEN, CKSEL3..0), fuse high (BOOTSZ1..0,
// BOOTRST), one calibration byte (1 MHz). Shipped on its internal RC
// oscillator (CKSEL 0010): the reference table's 0xDF would mean a crystal,
// which no data sheet at hand confirms.
AvrPart Mega163(AvrPart p) {
  p = OlderMega(p);
  p.fuseDefaults = {0xD2, 0xFF, 0xFF};
  p.fuseMasks = {0xEF, 0x07, 0x00};
  p.spien = {0, 0x20};
  p.calibration = {0xA4};
  p.clocks = &kMega163Clocks;
  p.pins = kDip40;
  return Waits(p, 16'000, 4'000, 32'000, 2'000, 2'000);
}

// ATmega162: the ATmega8515 pin-out with the newer fuse layout (CKDIV8 low,
// M161C and BODLEVEL in the extended byte), one calibration byte (8 MHz), EEPROM
// pages of 4 bytes (loaded and written by serial instructions too), 2.7 V to
// 5.5 V.
AvrPart Mega162(AvrPart p) {
  p = WithExtended(p, 0xFF, 0x1E);
  p.fuseDefaults[0] = 0x62;
  p.fuseDefaults[1] = 0x99;
  p.calibration = {0x9B};
  p.ckdiv8 = {0, 0x80};
  p.spien = {1, 0x20};
  p.eesave = {1, 0x08};
  p.clocks = &kMega162Clocks;
  p.pollInstruction = true;
  p.serialEepromPages = true;
  p.minMv = 2700;
  p.pins = kDip40Vcc40;
  return Waits(p, 4'500, 9'000, 9'000, 16'000, 16'000);
}

// ATtiny26: fuse low (PLLCK, CKOPT, SUT, CKSEL), fuse high (RSTDISBL, SPIEN,
// EESAVE, BODLEVEL, BODEN), LB1/LB2 (written in the second byte of the serial
// instruction), four calibration bytes (1, 2, 4, 8 MHz), 4.5 V to 5.5 V.
AvrPart Tiny26(AvrPart p) {
  p.calibration = {0xA2, 0xA7, 0xAB, 0xB0};
  p.fuseDefaults = {0xE1, 0xF7, 0xFF};
  p.fuseMasks = {0xFF, 0x1F, 0x00};
  p.lockMask = 0x03;
  p.spien = {1, 0x08};
  p.eesave = {1, 0x04};
  p.rstdisbl = {1, 0x10};
  p.clocks = &kMega8Clocks;
  p.pollInstruction = true;
  p.lockInSecondByte = true;
  p.pins = kTiny26Dip20;
  return Waits(p, 4'500, 9'000, 9'000, 9'000, 9'000);
}

// ATtiny2313: CKDIV8 in the low byte; DWEN, EESAVE, SPIEN, WDTON, BODLEVEL,
// RSTDISBL in the high byte; SELFPRGEN alone in the extended one; calibration
// bytes for 4 and 8 MHz.
AvrPart Tiny2313(AvrPart p) {
  p = WithExtended(p, 0xFF, 0x01);
  p.fuseDefaults[0] = 0x64;
  p.fuseDefaults[1] = 0xDF;
  p.lockMask = 0x03;
  p.calibration = {0x5E, 0x63};
  p.ckdiv8 = {0, 0x80};
  p.dwen = {1, 0x80};
  p.eesave = {1, 0x40};
  p.spien = {1, 0x20};
  p.rstdisbl = {1, 0x01};
  return Waits(Newer(p, kTiny2313Clocks, kTiny2313Dip20), 4'500, 4'000, 9'000, 9'000, 9'000);
}

// The AT90S parts, one record for both of their programming interfaces.
// Serial: flash and EEPROM written byte by byte (each part's published
// delays, given with the list below), lock bits LB1/LB2 in the second byte of
// their write. Parallel (classic), from memory of their data sheets, which no
// reference table gives: each /WR on a flash or EEPROM byte or the lock bits
// is followed by RDY/BSY low for at most 0.9 ms; chip erase and fuse
// programming are timed by the /WR pulse itself, 10 ms and 1.5 ms typical.
// No calibration, 4.0 V to 6.0 V. SPIEN and FSTRT (RCEN on the AT90S1200) are
// written in parallel mode; the 4434/8535 write FSTRT serially too; the
// 2333/4433 have SPIEN, BODLEVEL, BODEN and CKSEL2..0. Lock bits LB1 and LB2
// are held in bits 0 and 1.
AvrPart At90s(AvrPart p, AvrSerialSet set, AvrPins pins) {
  p.flashPageWords = 0;
  p.eepromPageBytes = 1;
  p.parallelEepromBytes = true;
  p.serialSet = set;
  p.fuseCount = 1;
  p.fuseDefaults = {0xDF, 0xFF, 0xFF};
  p.fuseMasks = {0x21, 0x00, 0x00};
  p.spien = {0, 0x20};
  if (set == AvrSerialSet::kAt90sFuses) {
    p.fuseDefaults[0] = 0xDA;
    p.fuseMasks[0] = 0x3F;
  }
  p.lockMask = 0x03;
  p.clocks = &kAt90sClocks;
  p.minMv = 4000;
  p.maxMv = 6000;
  p.classic = {900'000, 10'000'000, 1'500'000};
  p.pins = pins;
  return p;
}

// ATtiny28: parallel programming only; 2 KiB flash, no EEPROM; INTCAP and
// CKSEL3..0, shipped with the internal oscillator (CKSEL 0010);
// one calibration byte (the value is made up); the L grade takes 2.7 V to
// 5.5 V, the V grade 1.8 V.
constexpr AvrPins kTiny28Dip28{28, 7, 8, 1, 0, 0, 0};
AvrPart Tiny28(const char* name, int minMv) {
  AvrPart p = At90s(Sized(name, 2048, 0, 0, 0x91, 0x07), AvrSerialSet::kAt90s, kTiny28Dip28);
  p.serialInterface = false;
  p.fuseDefaults[0] = 0xF2;
  p.fuseMasks[0] = 0x1F;
  p.spien = {};
  p.clocks = nullptr;
  p.calibration = {0x9A};
  p.minMv = minMv;
  p.maxMv = 5500;
  return p;
}

// The 8-pin parts programmed at high voltage over their serial lines
// (AT90S2323/2343, ATtiny11/12/15): flash and EEPROM written byte by byte, one
// fuse byte, LB1/LB2, one calibration byte on the ATtiny parts. The ATtiny11
// has no EEPROM and no serial programming (no SPIEN); the ATtiny12/15 keep
// BODLEVEL, BODEN, SPIEN and RSTDISBL in the fuse's high bits. RSTDISBL is bit
// 4 on all three ATtiny parts (the ATtiny11's FSTRT bit 3): what the ATtiny11's
// published factory byte 0xF4 means with reset enabled.
constexpr AvrPins kEightPinXtal{8, 8, 4, 1, 5, 6, 7, 2};

AvrPart EightPinTiny(AvrPart p, uint8_t fuseDefault, uint8_t fuseMask, int minMv) {
  p = At90s(p, AvrSerialSet::kAt90s, kEightPinXtal);
  p.fuseDefaults[0] = fuseDefault;
  p.fuseMasks[0] = fuseMask;
  p.spien = fuseMask & 0x20 ? AvrFuseBit{0, 0x20} : AvrFuseBit{};
  p.rstdisbl = {0, 0x10};
  p.clocks = nullptr;
  p.minMv = minMv;
  p.maxMv = 5500;
  return p;
}

std::vector<AvrPart> EightPinHighVoltageParts() {
  using S = AvrSerialSet;
  // Both shipped 0xDE: the 2343's RCEN (its internal oscillator) and the
  // 2323's FSTRT programmed.
  AvrPart at90s2323 = At90s(Sized("AT90S2323", 2048, 0, 128, 0x91, 0x02), S::kAt90s, kEightPinXtal);
  AvrPart at90s2343 = At90s(Sized("AT90S2343", 2048, 0, 128, 0x91, 0x03), S::kAt90s, kEightPinXtal);
  at90s2323.fuseDefaults[0] = at90s2343.fuseDefaults[0] = 0xDE;
  AvrPart tiny11 = EightPinTiny(Sized("ATtiny11", 1024, 0, 0, 0x90, 0x04), 0xF4, 0x1F, 4000);
  tiny11.calibration = {0x58};
  AvrPart tiny12 = EightPinTiny(Sized("ATtiny12", 1024, 0, 64, 0x90, 0x05), 0x52, 0xFF, 4000);
  tiny12.calibration = {0x52};
  AvrPart tiny15 = EightPinTiny(Sized("ATtiny15", 1024, 0, 64, 0x90, 0x06), 0x5C, 0xF3, 2700);
  tiny15.calibration = {0x6E};
  // The ATtiny11's chip erase is published; its flash, fuse and lock delays
  // are not: the ATtiny12's stand in.
  return {Waits(at90s2323, 9'000, 9'000, 18'000, 9'000, 9'000), Waits(at90s2343, 9'000, 9'000, 18'000, 9'000, 9'000),
          Waits(tiny11, 4'500, 0, 20'000, 9'000, 9'000), Waits(tiny12, 4'500, 9'000, 20'000, 9'000, 9'000),
          Waits(tiny15, 4'100, 8'200, 8'200, 9'000, 9'000)};
}

std::vector<AvrPart> BuildParts() {
  using S = AvrSerialSet;
  // Serial delays: a byte 4 ms on the 1200, 2313 and 8515 and 9 ms on the
  // others, chip erase 20 ms, lock bits 9 ms; the 1200, 2313, 4414 and 8515
  // have no fuse write in serial mode (their 9 ms as the lock bits').
  const auto fast = [](AvrPart p) { return Waits(p, 4'000, 4'000, 20'000, 9'000, 9'000); };
  const auto slow = [](AvrPart p) { return Waits(p, 9'000, 9'000, 20'000, 9'000, 9'000); };
  const std::vector<AvrPart> at90s = {
      fast(At90s(Sized("AT90S1200", 1024, 0, 64, 0x90, 0x01), S::kAt90s, kAt90sDip20)),
      fast(At90s(Sized("AT90S2313", 2048, 0, 128, 0x91, 0x01), S::kAt90s, kAt90sDip20)),
      slow(At90s(Sized("AT90S2333", 2048, 0, 128, 0x91, 0x05), S::kAt90sFuses, kDip28)),
      slow(At90s(Sized("AT90S4433", 4096, 0, 256, 0x92, 0x03), S::kAt90sFuses, kDip28)),
      slow(At90s(Sized("AT90S4414", 4096, 0, 256, 0x92, 0x01), S::kAt90s, kDip40Vcc40)),
      fast(At90s(Sized("AT90S8515", 8192, 0, 512, 0x93, 0x01), S::kAt90s, kDip40Vcc40)),
      slow(At90s(Sized("AT90S4434", 4096, 0, 256, 0x92, 0x02), S::kAt90sFstrt, kDip40)),
      slow(At90s(Sized("AT90S8535", 8192, 0, 512, 0x93, 0x03), S::kAt90sFstrt, kDip40)),
      Tiny28("ATtiny28L", 2700),
      Tiny28("ATtiny28V", 1800),
  };
  AvrPart mega161 = Mega161(Sized("ATmega161", 16384, 64, 512, 0x94, 0x01));
  AvrPart mega162 = Mega162(Sized("ATmega162", 16384, 64, 512, 0x94, 0x04));
  AvrPart mega163 = Mega163(Sized("ATmega163", 16384, 64, 512, 0x94, 0x02));
  AvrPart mega8 = MegaClassic(Sized("ATmega8", 8192, 32, 512, 0x93, 0x07), 0xD9, kDip28);
  mega8.rstdisbl = {1, 0x80};
  AvrPart mega16 = MegaClassic(Sized("ATmega16", 16384, 64, 512, 0x94, 0x03), 0x99, kDip40);
  AvrPart mega32 = MegaClassic(Sized("ATmega32", 32768, 64, 1024, 0x95, 0x02), 0x99, kDip40);
  mega16.serialEepromPages = mega32.serialEepromPages = true;
  AvrPart mega64 =
      WithExtended(MegaClassic(Sized("ATmega64", 65536, 128, 2048, 0x96, 0x02), 0x99, kTqfp64), 0xFD, 0x03);
  AvrPart mega128 = Waits(
      WithExtended(MegaClassic(Sized("ATmega128", 131072, 128, 4096, 0x97, 0x02), 0x99, kTqfp64), 0xFD, 0x03),
      5'000, 10'000, 10'000, 4'500, 4'500);
  mega64.eepromPageBytes = mega128.eepromPageBytes = 8;
  AvrPart mega8515 = MegaClassic(Sized("ATmega8515", 8192, 32, 512, 0x93, 0x06), 0xD9, kDip40Vcc40);
  AvrPart mega8535 = MegaClassic(Sized("ATmega8535", 8192, 32, 512, 0x93, 0x08), 0xD9, kDip40);
  AvrPart mega48 = Mega48(Sized("ATmega48", 4096, 32, 256, 0x92, 0x05), 0xFF, 0x01, 0x03, 45'000);
  AvrPart mega88 = Mega48(Sized("ATmega88", 8192, 32, 512, 0x93, 0x0A), 0xF9, 0x07, 0x3F, 9'000);
  AvrPart mega168 = Mega48(Sized("ATmega168", 16384, 64, 512, 0x94, 0x06), 0xF9, 0x07, 0x3F, 9'000);
  AvrPart tiny26 = Tiny26(Sized("ATtiny26", 2048, 16, 128, 0x91, 0x09));
  AvrPart tiny2313 = Tiny2313(Sized("ATtiny2313", 2048, 16, 128, 0x91, 0x0A));
  AvrPart tiny13 = Tiny13(Sized("ATtiny13", 1024, 16, 64, 0x90, 0x07));
  AvrPart tiny25 = Tiny25(Sized("ATtiny25", 2048, 16, 128, 0x91, 0x08));
  AvrPart tiny45 = Tiny25(Sized("ATtiny45", 4096, 32, 256, 0x92, 0x06));
  AvrPart tiny85 = Tiny25(Sized("ATtiny85", 8192, 32, 512, 0x93, 0x0B));

  std::vector<AvrPart> parts = at90s;
  // The standard parts, then their low-voltage grades: the same silicon in a
  // wider supply window.
  for (const AvrPart* p :
       {&mega8, &mega16, &mega32, &mega64, &mega128, &mega8515, &mega8535, &mega161, &mega163, &tiny26}) {
    parts.push_back(*p);
    parts.push_back(LowVoltage(*p, "L", 2700));
  }
  for (const AvrPart* p :
       {&mega48, &mega88, &mega168, &mega162, &tiny13, &tiny25, &tiny45, &tiny85, &tiny2313}) {
    parts.push_back(*p);
    parts.push_back(LowVoltage(*p, "V", 1800));
  }
  // The 8-pin parts have no parallel programming interface.
  for (AvrPart& p : EightPinHighVoltageParts()) {
    p.classic = {};
    parts.push_back(std::move(p));
  }
  return parts;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

const AvrPart* FindIn(const std::vector<AvrPart>& parts, std::string_view name) {
  for (const AvrPart& part : parts) {
    if (SameName(part.name, name)) return &part;
  }
  return nullptr;
}

// Every chip once; the two lists below are views of it.
const std::vector<AvrPart>& AllParts() {
  static const std::vector<AvrPart> parts = BuildParts();
  return parts;
}

}  // namespace

const std::vector<AvrPart>& AvrParts() {
  static const std::vector<AvrPart> parts = [] {
    std::vector<AvrPart> serial;
    for (const AvrPart& p : AllParts()) {
      if (p.serialInterface) serial.push_back(p);
    }
    return serial;
  }();
  return parts;
}

const AvrPart* FindAvrPart(std::string_view name) { return FindIn(AvrParts(), name); }

AvrPart AvrClassicParallel(const AvrPart& part) {
  AvrPart p = part;
  if (p.classic.byteNs == 0) return p;
  p.flashNs = p.eepromNs = p.lockNs = p.classic.byteNs;
  p.eraseNs = p.classic.erasePulseNs;
  p.fuseNs = p.classic.fusePulseNs;
  return p;
}

const std::vector<AvrPart>& AvrClassicParts() {
  static const std::vector<AvrPart> parts = [] {
    std::vector<AvrPart> classic;
    for (const AvrPart& p : AllParts()) {
      if (p.classic.byteNs != 0) classic.push_back(AvrClassicParallel(p));
    }
    return classic;
  }();
  return parts;
}

const AvrPart* FindAvrClassicPart(std::string_view name) { return FindIn(AvrClassicParts(), name); }

AvrCore::AvrCore(const AvrPart& part, SimBreach breach) : part_(part), breach_(std::move(breach)) {
  part_.flashBytes = PowerOfTwoAtLeast(std::max<uint32_t>(part.flashBytes, 2));
  part_.flashPageWords = uint16_t(std::min(PowerOfTwoAtLeast(std::max<uint32_t>(part.flashPageWords, 1)),
                                           part_.flashBytes / 2));  // 1 for byte-wise parts: a harmless buffer
  part_.eepromBytes = part.eepromBytes ? PowerOfTwoAtLeast(part.eepromBytes) : 0;
  part_.eepromPageBytes =
      uint8_t(std::min<uint32_t>(PowerOfTwoAtLeast(std::max<uint32_t>(part.eepromPageBytes, 1)), 128));
  if (part_.fuseCount < 1 || part_.fuseCount > 3) part_.fuseCount = 2;
  flash.assign(part_.flashBytes, 0xFF);
  eeprom.assign(part_.eepromBytes, 0xFF);
  for (int i = 0; i < 3; ++i) fuses[size_t(i)] = uint8_t(part_.fuseDefaults[size_t(i)] | ~part_.fuseMasks[size_t(i)]);
  calibration = part_.calibration;
  PowerUp();
}

void AvrCore::Sync(uint64_t now) {
  clock_.Sync(now);
  Settle();
}

void AvrCore::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Settle();
}

bool AvrCore::Busy() {
  Settle();
  return cycle_.Running();
}

void AvrCore::PowerUp() {
  lowLatch_ = 0xFF;
  flashPage_.assign(PageBytes(), 0xFF);
  eepromPage_.assign(part_.eepromPageBytes, 0xFF);
  eepromLoaded_.assign(part_.eepromPageBytes, false);
}

void AvrCore::PowerDown() {
  if (cycle_.Running()) breach_("power removed during a write cycle");
  cycle_.Abort();
  kind_ = Cycle::kNone;
}

void AvrCore::CancelCycle() {
  cycle_.Abort();
  kind_ = Cycle::kNone;
}

void AvrCore::Settle() {
  if (cycle_.Ended(clock_, flashFaults.neverReady ? flashFaults : eepromFaults)) Finish();
}

bool AvrCore::Refuse(const char* what) {
  if (!Busy()) return false;
  breach_(std::string(what) + " during a write cycle, ignored");
  return true;
}

void AvrCore::StartCycle(Cycle kind, uint64_t ns) {
  kind_ = kind;
  cycle_.Start(clock_, ns);
  Settle();
}

void AvrCore::Finish() {
  switch (kind_) {
    case Cycle::kErase:
      std::fill(flash.begin(), flash.end(), 0xFF);
      flashFaults.ApplyStuck(flash, 0, uint32_t(flash.size()));
      if (!Programmed(part_.eesave)) {
        std::fill(eeprom.begin(), eeprom.end(), 0xFF);
        eepromFaults.ApplyStuck(eeprom, 0, uint32_t(eeprom.size()));
      }
      lock = 0xFF;
      break;
    case Cycle::kFlashPage:
      for (uint32_t i = 0; i < pending_.size(); ++i) {
        uint32_t address = target_ + i;
        flash[address] = flashFaults.Programmed(address, uint8_t(flash[address] & pending_[i]));
      }
      break;
    case Cycle::kFlashByte:
      flash[target_] = flashFaults.Programmed(target_, uint8_t(flash[target_] & value_));
      break;
    case Cycle::kEeprom:
      eeprom[target_] = eepromFaults.Programmed(target_, value_);
      break;
    case Cycle::kEepromPage:
      for (uint32_t i = 0; i < pending_.size(); ++i) {
        if (pendingLoaded_[i]) eeprom[target_ + i] = eepromFaults.Programmed(target_ + i, pending_[i]);
      }
      break;
    case Cycle::kFuse:
      fuses[size_t(fuseIndex_)] = uint8_t(value_ | ~part_.fuseMasks[size_t(fuseIndex_)]);
      break;
    case Cycle::kLock:
      lock = uint8_t(lock & (value_ | ~part_.lockMask));
      break;
    case Cycle::kNone:
      break;
  }
  kind_ = Cycle::kNone;
}

bool AvrCore::ChipErase() {
  if (Refuse("chip erase")) return false;
  StartCycle(Cycle::kErase, part_.eraseNs);
  return true;
}

void AvrCore::LoadFlashPage(uint32_t wordIndex, bool high, uint8_t value) {
  if (Refuse("load flash page")) return;
  if (!high) {
    lowLatch_ = value;
    return;
  }
  uint32_t word = wordIndex & (part_.flashPageWords - 1u);
  flashPage_[word * 2] = lowLatch_;
  flashPage_[word * 2 + 1] = value;
}

bool AvrCore::WriteFlashPage(uint32_t wordAddress) {
  if (Refuse("write flash page")) return false;
  if (WritesLocked()) return false;
  uint32_t words = part_.flashBytes / 2;
  uint32_t page = (wordAddress & (words - 1)) & ~(part_.flashPageWords - 1u);
  target_ = page * 2;
  pending_ = flashPage_;
  flashPage_.assign(PageBytes(), 0xFF);
  StartCycle(Cycle::kFlashPage, part_.flashNs);
  return true;
}

bool AvrCore::WriteFlashByte(uint32_t byteAddress, uint8_t value) {
  if (Refuse("write flash")) return false;
  if (WritesLocked()) return false;
  target_ = byteAddress & (part_.flashBytes - 1);
  value_ = value;
  StartCycle(Cycle::kFlashByte, part_.flashNs);
  return true;
}

bool AvrCore::WriteEeprom(uint32_t address, uint8_t value) {
  if (Refuse("write EEPROM")) return false;
  if (!part_.eepromBytes || WritesLocked()) return false;
  target_ = address & (part_.eepromBytes - 1);
  value_ = value;
  StartCycle(Cycle::kEeprom, part_.eepromNs);
  return true;
}

void AvrCore::LoadEepromPage(uint32_t index, uint8_t value) {
  if (Refuse("load EEPROM page")) return;
  uint32_t i = index & (part_.eepromPageBytes - 1u);
  eepromPage_[i] = value;
  eepromLoaded_[i] = true;
}

bool AvrCore::WriteEepromPage(uint32_t address) {
  if (Refuse("write EEPROM page")) return false;
  if (!part_.eepromBytes || WritesLocked()) return false;
  uint32_t bytes = std::min<uint32_t>(part_.eepromPageBytes, part_.eepromBytes);
  target_ = (address & (part_.eepromBytes - 1)) & ~(bytes - 1);
  pending_.assign(eepromPage_.begin(), eepromPage_.begin() + bytes);
  pendingLoaded_.assign(eepromLoaded_.begin(), eepromLoaded_.begin() + bytes);
  eepromPage_.assign(part_.eepromPageBytes, 0xFF);
  eepromLoaded_.assign(part_.eepromPageBytes, false);
  StartCycle(Cycle::kEepromPage, part_.eepromNs);
  return true;
}

bool AvrCore::WriteFuse(int index, uint8_t value, bool keepSpien) {
  if (Refuse("write fuse")) return false;
  if (index < 0 || index >= part_.fuseCount || WritesLocked()) return false;
  if (keepSpien && part_.spien.mask && part_.spien.byte == index) {
    value = uint8_t((value & ~part_.spien.mask) | (fuses[size_t(index)] & part_.spien.mask));
  }
  fuseIndex_ = index;
  value_ = value;
  StartCycle(Cycle::kFuse, part_.fuseNs);
  return true;
}

bool AvrCore::WriteLock(uint8_t value) {
  if (Refuse("write lock bits")) return false;
  value_ = value;
  StartCycle(Cycle::kLock, part_.lockNs ? part_.lockNs : part_.fuseNs);
  return true;
}

int AvrCore::ReadFlash(uint32_t byteAddress) {
  uint32_t address = byteAddress & (part_.flashBytes - 1);
  if (Busy()) {
    // Data polling: the page under way reads 0xFF; anything else is not served.
    bool polled = (kind_ == Cycle::kFlashPage && address >= target_ && address - target_ < pending_.size()) ||
                  (kind_ == Cycle::kFlashByte && address == target_);
    if (!polled) breach_("read flash during a write cycle, ignored");
    return polled ? 0xFF : -1;
  }
  if (ReadsLocked()) return -1;
  return flashFaults.Read(address, flash[address]);
}

int AvrCore::ReadEeprom(uint32_t address) {
  if (!part_.eepromBytes) return -1;
  uint32_t a = address & (part_.eepromBytes - 1);
  if (Busy()) {
    bool polled = (kind_ == Cycle::kEeprom && a == target_) ||
                  (kind_ == Cycle::kEepromPage && a >= target_ && a - target_ < pending_.size());
    if (!polled) breach_("read EEPROM during a write cycle, ignored");
    return polled ? 0xFF : -1;
  }
  if (ReadsLocked()) return -1;
  return eepromFaults.Read(a, eeprom[a]);
}

int AvrCore::ReadFuse(int index) const {
  if (index < 0 || index >= part_.fuseCount) return -1;
  return fuses[size_t(index)];
}

int AvrCore::ReadLock() const { return uint8_t(lock | ~part_.lockMask); }

int AvrCore::Signature(int index) const { return index >= 0 && index < 3 ? part_.signature[size_t(index)] : -1; }

int AvrCore::Calibration(int index) const {
  return index >= 0 && size_t(index) < calibration.size() ? calibration[size_t(index)] : -1;
}

bool AvrCore::Programmed(const AvrFuseBit& bit) const {
  return bit.mask && bit.byte < 3 && (fuses[bit.byte] & bit.mask) == 0;
}

uint32_t AvrCore::ClockHz(uint32_t externalHz) const {
  if (!part_.clocks) return 0;
  const AvrClockSource& source = (*part_.clocks)[fuses[0] & part_.ckselMask & 0x0F];
  uint32_t hz = source.kind == AvrClockSource::kInternal ? source.hz
                : source.kind == AvrClockSource::kExternal ? externalHz
                                                           : 0;
  return Programmed(part_.ckdiv8) ? hz / 8 : hz;
}

bool AvrCore::SerialRefused() const {
  bool debugWire = Programmed(part_.dwen) && (ReadLock() & 0x03) == 0x03;
  return !Programmed(part_.spien) || Programmed(part_.rstdisbl) || debugWire;
}
