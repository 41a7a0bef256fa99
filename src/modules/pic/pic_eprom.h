// The 14-bit EPROM and one-time-programmable PICs over ICSP (PIC16C6x/7x/62x,
// PIC16C7xx, PIC12C67x), on the PIC frame. These chips have no electrical
// erase: a word takes one load, Begin Programming, a number of 100 µs pulse
// waits, End Programming and an increment; there is no read-back between
// pulses, and the write ends with the verify's read-back. Bits only go from 1
// to 0, so a word written twice keeps the zeros of both.
//
// The supply comes first and is checked before the programming voltage is
// routed, in every cycle. A unit keeps its table, packages, lists and the few
// points where it differs in a PicEpromUnit record; the handlers are shared.
#pragma once

#include <cstdint>

#include "modules/pic/pic_frame.h"

struct PicEpromUnit {
  PicEntry entry;
  // The pulse waits of a word: the item of option box `speedBox` plus one, or
  // `fixedPulses` when the unit has no such box (speedBox 0).
  int speedBox = 0;
  int32_t speedItems = 0;
  int32_t fixedPulses = 2;
  // Configuration read: the chip's word and ID go to Options [0] and [64] and
  // the oscillator box follows bits 1..0 (else the read only logs them).
  bool readSetsOptions = false;
  // Configuration write: bits 1..0 from the oscillator box.
  bool mergesOscillator = false;
  // A package whose last program word is the factory's OSCCAL RETLW (0: none).
  int32_t calibratedPackage = 0;
};

// The chip table of both units; a line of P16CXXX sizes and places its row
// itself, so there the rows only name the chip.
constexpr PicRow kPicEpromRows[] = {
    MakePicRow("Exit", 0, 0, 0, 0, 0, 0),
    MakePicRow("1: PIC16C64  (2k)", 0x0FFF, 0, 1, 32, 31, 0),
    MakePicRow("2: PIC16C64A (2K)", 0x0FFF, 0, 1, 32, 31, 0),
    MakePicRow("3: PIC16C65  (4K)", 0x1FFF, 0, 1, 32, 31, 0),
    MakePicRow("4: PIC16C65A (4K)", 0x1FFF, 0, 1, 32, 31, 0),
    MakePicRow("5: PIC16C74  (4K)", 0x1FFF, 0, 1, 32, 31, 0),
    MakePicRow("6: PIC16C74A (4K)", 0x1FFF, 0, 1, 32, 31, 0),
    MakePicRow("7: PIC16C71 (1K)", 0x07FF, 0, 15, 25, 16, 0),
    MakePicRow("8: PIC16C61 (1K)", 0x07FF, 0, 15, 25, 16, 0),
    MakePicRow("9: PIC16C620 (512)", 0x03FF, 0, 15, 25, 16, 0),
    MakePicRow("10: PIC16C621 (1K)", 0x07FF, 0, 15, 25, 16, 0),
    MakePicRow("11:PIC16C622 (2K)", 0x0FFF, 0, 15, 25, 16, 0),
    MakePicRow("12:PIC16C62 (2K)", 0x0FFF, 0, 7, 26, 25, 0),
    MakePicRow("13:PIC16C73 (4K)", 0x1FFF, 0, 7, 26, 25, 0),
    MakePicRow("14:PIC16C72 (2K)", 0x0FFF, 0, 7, 26, 25, 0),
    MakePicRow("15:PIC16C76 (8K)", 0x3FFF, 0, 7, 26, 25, 0),
    MakePicRow("16: PIC16C77 (8K)", 0x3FFF, 0, 1, 32, 31, 0),
};

// Program mode needs 12.75 to 13.25 V on MCLR/VPP, and a pulse programs only
// with VDD at 4.75 to 5.25 V (the units' supply).
constexpr int32_t kPicEpromVppMv = 13000;
constexpr int32_t kPicEpromSupplyMv = 5000;
constexpr int kPicOscillatorBox = 1;

// The pulse cycle of the unit; false (nothing sent) when the speed box holds
// an item it has not got.
bool PicEpromCycle(const PicState& s, const PicEpromUnit& u, PicCycle& cycle);
// The words every loop covers: all, less the factory's last word where the
// package carries one.
uint32_t PicEpromUserWords(const PicState& s, const PicEpromUnit& u);

// Selection's first traffic: picture and configuration, VPP level, a wait,
// the supply level.
void SetUpPicEprom(const PicState& s);

void PicEpromBlankCheck(PicState& s, const PicEpromUnit& u);
void PicEpromWrite(PicState& s, const PicEpromUnit& u);
void PicEpromVerify(PicState& s, const PicEpromUnit& u);
void PicEpromRead(PicState& s, const PicEpromUnit& u);
void PicEpromReadConfig(PicState& s, const PicEpromUnit& u);
void PicEpromWriteConfig(PicState& s, const PicEpromUnit& u);
// Options [0..2] from the configuration words of the loaded image (cfa=).
void PicEpromConfigFromBuffer(PicState& s);
// DeviceInfo, and for a HEX save the configuration word and IDs where operation 4 takes them.
ChipDescription PicEpromChip(const PicState& s);

// The unit as the frame runs it: the handlers bound to the unit's record.
template <const PicEpromUnit& U>
struct PicEpromOps {
  static void BlankCheck(PicState& s) { PicEpromBlankCheck(s, U); }
  static void Write(PicState& s) { PicEpromWrite(s, U); }
  static void Verify(PicState& s) { PicEpromVerify(s, U); }
  static void Read(PicState& s) { PicEpromRead(s, U); }
  static void ReadConfig(PicState& s) { PicEpromReadConfig(s, U); }
  static void WriteConfig(PicState& s) { PicEpromWriteConfig(s, U); }
  static void SetUp(PicState& s) { SetUpPicEprom(s); }
  static constexpr FamilyOp<PicState> ops[] = {
      {kOpConfigFromBuffer, PicEpromConfigFromBuffer},
      {kOpBlankCheck, BlankCheck},
      {kOpWrite, Write},
      {kOpVerify, Verify},
      {kOpWriteConfig, WriteConfig},
      {kOpRead, Read},
      {kOpReadConfig, ReadConfig},
  };
};
