/*
 * Builds a fixed table of part descriptions and looks parts up in it by name. Each row passes only
 * what differs between parts to one helper, which fills in the commands, addresses, voltages and
 * timings they share. The table is built on the first call and stays unchanged until the program
 * exits, so the lookup can return pointers into it.
 */
#include "sim/chips/pic_enhanced.h"

namespace {

// Configuration word 1 (0x8007): FCMEN, IESO, CLKOUTEN, BOREN1:0, CPD 8, CP 7,
// MCLRE, PWRTE, WDTE1:0, FOSC2:0. Word 2 (0x8008): LVP, DEBUG, BORV, STVREN,
// PLLEN, VCAPEN1:0 where the part has them, WRT1:0; the rest read 1. The
// factory calibration at 0x8009 and 0x800A.
PicMidrangePart Enhanced(const char* name, int pinCount, uint32_t words, uint16_t deviceId, uint32_t latches,
                         uint32_t rowWords, uint16_t config2Implemented) {
  PicMidrangePart part;
  part.name = name;
  SetFlashPicPins(part, pinCount);
  part.programWords = words;
  part.dataBytes = 256;
  part.deviceId = deviceId;
  part.revision = 0x03;
  // Bit 4 must count here, unlike on the baseline parts with their 0x30: masking it would turn
  // 0x18 into 0x08 and 0x16 into 0x06, merging different commands.
  part.dontCare = 0x20;
  part.commands = {
      {0x00, PicIcsp::kLoadConfiguration}, {0x02, PicIcsp::kLoadProgram},
      {0x03, PicIcsp::kLoadData},          {0x04, PicIcsp::kReadProgram},
      {0x05, PicIcsp::kReadData},          {0x06, PicIcsp::kIncrementAddress},
      {0x08, PicIcsp::kBeginProgramming},  {0x18, PicIcsp::kBeginProgrammingHeld},
      {0x0A, PicIcsp::kEndProgramming},    {0x09, PicIcsp::kBulkEraseProgram},
      {0x0B, PicIcsp::kBulkEraseData},     {0x11, PicIcsp::kRowErase},
      {0x16, PicIcsp::kResetAddress},
  };
  // Fixed for every size: even the largest part, with 16384 (0x4000) program words, ends well
  // below it.
  part.configBase = 0x8000;
  part.configAddress = 0x8007;
  part.cpMask = 0x0080;
  part.cpdMask = 0x0100;
  part.config2Address = 0x8008;
  part.config2Implemented = config2Implemented;
  part.calibration = PicCalibration::kCalibrationWord;
  part.calibrationAddress = 0x8009;
  part.calibrationWords = 2;
  part.factoryCalibration = 0x1E6A;  // stand-ins: no source gives sample values
  part.factoryCalibration2 = 0x2D55;
  part.eraseTakesConfig = false;
  // Latch count and row size are independent: a 32-word row spans four groups of 8 latches on the
  // PIC16F1933, but a single group of 32 on the PIC16F1824.
  part.writeLatches = latches;
  part.latchedProgramming = true;
  part.rowWords = rowWords;
  part.vddMinMv = 1800;
  part.vddMaxMv = 5500;
  // Higher than the operating minimum, so 2000 mV is inside the supply window yet too low for a
  // bulk erase.
  part.bulkEraseMinMv = 2700;
  part.vihhMinMv = 8000;
  // Far below the flash baseline parts' 12500 mV minimum, so the two families' VIHH ranges don't
  // overlap.
  part.vihhMaxMv = 9000;
  part.vppFirst = false;
  part.entryHoldNs = 250'000;  // TENTH
  part.programNs = 2'500'000;  // TPINT, program memory
  part.configProgramNs = 5'000'000;  // TPINT, configuration memory
  part.dataProgramNs = 5'000'000;
  part.heldProgramNs = 1'000'000;  // TPEXT
  part.bulkEraseNs = 5'000'000;    // TERAB
  part.rowEraseNs = 2'500'000;     // TERAR
  return part;
}

// Differs from kConfig2 only by 0x0030, the VCAPEN pair in bits 5:4.
constexpr uint16_t kLcdConfig2 = 0x3733;  // with VCAPEN1:0
constexpr uint16_t kConfig2 = 0x3703;

}  // namespace

const std::vector<PicMidrangePart>& PicEnhancedParts() {
  static const std::vector<PicMidrangePart> parts = {
      Enhanced("PIC16F1933", 28, 4096, 0x2300, 8, 32, kLcdConfig2),
      Enhanced("PIC16F1934", 40, 4096, 0x2340, 8, 32, kLcdConfig2),
      Enhanced("PIC16F1936", 28, 8192, 0x2360, 8, 32, kLcdConfig2),
      Enhanced("PIC16F1937", 40, 8192, 0x2380, 8, 32, kLcdConfig2),
      Enhanced("PIC16F1938", 28, 16384, 0x23A0, 8, 32, kLcdConfig2),
      Enhanced("PIC16F1939", 40, 16384, 0x23C0, 8, 32, kLcdConfig2),
      Enhanced("PIC16F1946", 64, 8192, 0x2500, 32, 32, kLcdConfig2),
      Enhanced("PIC16F1947", 64, 16384, 0x2520, 32, 32, kLcdConfig2),
      Enhanced("PIC12F1822", 8, 2048, 0x2700, 16, 16, kConfig2),
      Enhanced("PIC16F1823", 14, 2048, 0x2720, 16, 16, kConfig2),
      Enhanced("PIC16F1824", 14, 4096, 0x2740, 32, 32, kConfig2),
      Enhanced("PIC16F1825", 14, 8192, 0x2760, 32, 32, kConfig2),
      Enhanced("PIC16F1826", 18, 2048, 0x2780, 8, 32, kConfig2),
      Enhanced("PIC16F1827", 18, 4096, 0x27A0, 8, 32, kConfig2),
      Enhanced("PIC16F1828", 20, 4096, 0x27C0, 32, 32, kConfig2),
      Enhanced("PIC16F1829", 20, 8192, 0x27E0, 32, 32, kConfig2),
      Enhanced("PIC12F1840", 8, 4096, 0x1B80, 32, 32, kConfig2),
  };
  return parts;
}

// Needs an exact, case-sensitive match; an unknown or empty name gives nullptr, which callers must
// check.
const PicMidrangePart* FindPicEnhancedPart(std::string_view name) {
  for (const PicMidrangePart& part : PicEnhancedParts()) {
    // The loop variable has to stay a reference: the address of a copy would dangle after the
    // return.
    if (part.name == name) return &part;
  }
  return nullptr;
}
