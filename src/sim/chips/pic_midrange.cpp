#include "sim/chips/pic_midrange.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr uint32_t kIdCount = 4;
constexpr uint32_t kDeviceIdOffset = 6;  // from the start of configuration memory
constexpr uint16_t kBlankWord = 0x3FFF;
constexpr uint16_t kRevisionBits = 0x1F;

// The command set shared by the parts below.
const std::vector<PicIcspCode>& BaseCommands() {
  static const std::vector<PicIcspCode> commands = {
      {0x00, PicIcsp::kLoadConfiguration}, {0x02, PicIcsp::kLoadProgram},
      {0x03, PicIcsp::kLoadData},          {0x04, PicIcsp::kReadProgram},
      {0x05, PicIcsp::kReadData},          {0x06, PicIcsp::kIncrementAddress},
      {0x08, PicIcsp::kBeginProgramming},  {0x09, PicIcsp::kBulkEraseProgram},
      {0x0B, PicIcsp::kBulkEraseData},
  };
  return commands;
}

// VDD on pin 1, MCLR on 4; VSS, ICSPCLK (RA1) and ICSPDAT (RA0) by package.
void SetPinCount(PicMidrangePart& part, int pinCount) {
  part.pinCount = pinCount;
  if (pinCount == 14) {
    part.vssPin = 14;
    part.clockPin = 12;
    part.dataPin = 13;
  } else if (pinCount == 20) {
    part.vssPin = 20;
    part.clockPin = 18;
    part.dataPin = 19;
  }
}

// The PIC12F629/675 and PIC16F630/676 share one programming guide:
// the OSCCAL RETLW at 0x3FF and the band-gap bits 13:12 of the configuration
// word, which a bulk erase takes with the rest; the two upper command bits are
// don't-care, so 0x39, 0x32 and 0x38 are Bulk Erase Program Memory, Load Data
// for Program Memory and Begin Programming.
PicMidrangePart OscCalPart(const char* name, int pinCount, uint16_t deviceId) {
  PicMidrangePart part;
  part.name = name;
  SetPinCount(part, pinCount);
  part.programWords = 1024;
  part.dataBytes = 128;
  part.deviceId = deviceId;
  part.revision = 0x03;
  part.dontCare = 0x30;
  part.commands = BaseCommands();
  part.configImplemented = 0x31FF;  // bits 11:9 unimplemented, read as 0
  part.configFixed = 0;
  part.cpMask = 0x0080;
  part.cpdMask = 0x0100;
  part.calibration = PicCalibration::kOscCalAndBandGap;
  part.calibrationAddress = 0x3FF;
  part.bandGapMask = 0x3000;
  part.factoryCalibration = 0x3454;  // RETLW 0x54
  part.factoryBandGap = 0x2000;
  part.vihhMinMv = 12750;  // published VPP 12.75-13.5 V
  part.vihhMaxMv = 13500;
  return part;
}

// The 18-pin PIC16F627A/628A/648A: no factory calibration in program or
// configuration memory. Begin Erase Programming Cycle (0x08) and Begin
// Programming Only (0x18) are decoded in all six bits, so 0x38 is no command;
// the other codes ignore bits 5:4. A bulk erase of program memory leaves the
// configuration word unless the PC is in configuration memory. CP is bit 13
// alone, CPD bit 8; bits 12:9 are unimplemented and read as 1. Entry with VDD
// or VPP first.
PicMidrangePart Pic16F62xA(const char* name, uint32_t words, uint32_t dataBytes, uint16_t deviceId) {
  PicMidrangePart part;
  part.name = name;
  part.pinCount = 18;
  part.vddPin = 14;
  part.vssPin = 5;
  part.mclrPin = 4;    // RA5/MCLR/VPP
  part.clockPin = 12;  // RB6
  part.dataPin = 13;   // RB7
  part.programWords = words;
  part.dataBytes = dataBytes;
  part.deviceId = deviceId;
  part.revision = 0x02;
  part.dontCare = 0x30;
  for (const PicIcspCode& c : BaseCommands()) {
    if (c.command != PicIcsp::kBeginProgramming) part.commands.push_back(c);
  }
  part.commands.push_back({0x08, PicIcsp::kBeginProgramming, true});
  part.commands.push_back({0x18, PicIcsp::kBeginProgrammingOnly, true});
  part.configImplemented = 0x21FF;
  part.configFixed = 0x1E00;
  part.cpMask = 0x2000;
  part.cpdMask = 0x0100;
  part.eraseTakesConfig = false;
  part.vddMinMv = 3000;
  part.vppFirst = false;
  part.programNs = 8'000'000;      // erase, then program
  part.programOnlyNs = 4'000'000;
  part.dataProgramNs = 8'000'000;
  part.bulkEraseNs = 8'000'000;
  return part;
}

// Parts with the calibration word at 0x2008, left alone by bulk erases; the
// top command bit is don't-care.
PicMidrangePart CalibrationWordPart(const char* name, int pinCount, uint32_t words, uint16_t deviceId,
                                    uint16_t configImplemented, uint16_t calibration) {
  PicMidrangePart part;
  part.name = name;
  SetPinCount(part, pinCount);
  part.programWords = words;
  part.dataBytes = words >= 2048 ? 256 : 128;
  part.deviceId = deviceId;
  part.revision = 0x01;
  part.dontCare = 0x20;
  part.commands = BaseCommands();
  part.configImplemented = configImplemented;
  part.configFixed = uint16_t(0x3FFF & ~configImplemented);  // unimplemented bits read as 1
  part.cpMask = 0x0040;
  part.cpdMask = 0x0080;
  part.calibration = PicCalibration::kCalibrationWord;
  part.calibrationAddress = 0x2008;
  part.factoryCalibration = calibration;
  part.vihhMaxMv = 13000;  // published VPP 10-13 V
  return part;
}

PicMidrangePart TwoCalibrationWords(PicMidrangePart part) {
  part.calibrationWords = 2;
  part.factoryCalibration2 = 0x3F6E;  // a stand-in: no source gives a sample value
  return part;
}

// The DIP packages of the parts below: VDD, VSS, MCLR, RB6 (ICSPCLK), RB7 (ICSPDAT).
void SetDip(PicMidrangePart& part, int pinCount) {
  part.pinCount = pinCount;
  switch (pinCount) {
    case 18:
      part.vddPin = 14, part.vssPin = 5, part.mclrPin = 4, part.clockPin = 12, part.dataPin = 13;
      return;
    case 28:
      part.vddPin = 20, part.vssPin = 19, part.mclrPin = 1, part.clockPin = 27, part.dataPin = 28;
      return;
    case 20:  // VSS and AVSS on 5 and 6, AVDD and VDD on 15 and 16
      part.vddPin = 16, part.vssPin = 5, part.mclrPin = 4, part.clockPin = 13, part.dataPin = 14;
      return;
    default:  // 40; VDD also on 11, VSS on 12
      part.vddPin = 32, part.vssPin = 31, part.mclrPin = 1, part.clockPin = 39, part.dataPin = 40;
      return;
  }
}

}  // namespace

void SetFlashPicPins(PicMidrangePart& part, int pinCount) {
  switch (pinCount) {
    case 8:
    case 14:
    case 20:
      part.vddPin = 1, part.vssPin = 8, part.mclrPin = 4, part.clockPin = 6, part.dataPin = 7;
      SetPinCount(part, pinCount);
      return;
    case 64:  // TQFP: VDD 10, VSS 9, MCLR 7, RB6 42, RB7 37
      part.pinCount = pinCount;
      part.vddPin = 10, part.vssPin = 9, part.mclrPin = 7, part.clockPin = 42, part.dataPin = 37;
      return;
    default:
      SetDip(part, pinCount);
      return;
  }
}

namespace {

// Older flash parts enter with VDD or VPP first; the revision is in bits 4:0
// of the device ID. Their times are the worst cases of the programming sheets
// as remembered (no sheet at hand).
PicMidrangePart FlashPart(const char* name, int pinCount, uint32_t words, uint32_t dataBytes, uint16_t deviceId) {
  PicMidrangePart part;
  part.name = name;
  SetDip(part, pinCount);
  part.programWords = words;
  part.dataBytes = dataBytes;
  part.deviceId = deviceId;
  part.revision = 0x04;
  part.vppFirst = false;
  part.eraseTakesConfig = false;
  return part;
}

// The sets of the internally timed parts (16F87x, 16F84A, 16F62x): both
// programming cycles decoded in all six bits, the others with bits 5:4
// don't-care; erases by Bulk Erase Setup1/Setup2, or (16F84A, 16F62x) by Bulk
// Erase Program or Data, each started by Begin Programming.
void InternallyTimed(PicMidrangePart& part, bool bulkEraseCommands) {
  part.dontCare = 0x30;
  part.commands = {
      {0x00, PicIcsp::kLoadConfiguration}, {0x02, PicIcsp::kLoadProgram},
      {0x03, PicIcsp::kLoadData},          {0x04, PicIcsp::kReadProgram},
      {0x05, PicIcsp::kReadData},          {0x06, PicIcsp::kIncrementAddress},
      {0x08, PicIcsp::kBeginProgramming, true}, {0x18, PicIcsp::kBeginProgrammingOnly, true},
      {0x01, PicIcsp::kBulkEraseSetup1},   {0x07, PicIcsp::kBulkEraseSetup2},
  };
  if (bulkEraseCommands) {
    part.commands.push_back({0x09, PicIcsp::kBulkEraseProgram});
    part.commands.push_back({0x0B, PicIcsp::kBulkEraseData});
    part.eraseOnBegin = true;
  }
  part.programNs = 8'000'000;  // erase, then program
  part.programOnlyNs = 4'000'000;
  part.dataProgramNs = 8'000'000;
  part.bulkEraseNs = 10'000'000;
}

// PIC16F870-877: CP1:CP0 in bits 13:12 and 5:4, CPD bit 8, bit 10 reads 1.
PicMidrangePart Pic16F87x(const char* name, int pinCount, uint32_t words, uint32_t dataBytes, uint16_t deviceId) {
  PicMidrangePart part = FlashPart(name, pinCount, words, dataBytes, deviceId);
  InternallyTimed(part, false);
  part.configImplemented = 0x3BFF;
  part.configFixed = 0x0400;
  part.cpMask = 0x3030;
  part.cpdMask = 0x0100;
  return part;
}

// PIC16F84A (CP in bits 13:4, protecting data too) and PIC16F627/628 (CP1:CP0
// in bits 13:12 and 11:10, CPD bit 8, bit 9 reads 1).
PicMidrangePart Pic16F84A() {
  PicMidrangePart part = FlashPart("PIC16F84A", 18, 1024, 64, 0x0560);
  InternallyTimed(part, true);
  part.cpMask = 0x3FF0;
  part.cpdMask = 0x3FF0;
  part.vihhMinMv = 12000;  // published VPP 12-14 V
  part.vihhMaxMv = 14000;
  return part;
}

PicMidrangePart Pic16F62x(const char* name, uint32_t words, uint16_t deviceId) {
  PicMidrangePart part = FlashPart(name, 18, words, 128, deviceId);
  InternallyTimed(part, true);
  part.configImplemented = 0x3DFF;
  part.configFixed = 0x0200;
  part.cpMask = 0x3C00;
  part.cpdMask = 0x0100;
  part.vddMinMv = 3000;
  return part;
}

// Externally timed parts: Begin Programming Only (0x18) held until End
// Programming (0x17) writes the latches; Chip Erase (0x1F). All six bits decoded.
void ExternallyTimed(PicMidrangePart& part, uint32_t latches) {
  part.dontCare = 0;
  part.commands = {
      {0x00, PicIcsp::kLoadConfiguration}, {0x02, PicIcsp::kLoadProgram},
      {0x03, PicIcsp::kLoadData},          {0x04, PicIcsp::kReadProgram},
      {0x05, PicIcsp::kReadData},          {0x06, PicIcsp::kIncrementAddress},
      {0x08, PicIcsp::kBeginProgramming},  {0x18, PicIcsp::kBeginProgrammingHeld},
      {0x17, PicIcsp::kEndProgramming},    {0x09, PicIcsp::kBulkEraseProgram},
      {0x0B, PicIcsp::kBulkEraseData},     {0x1F, PicIcsp::kChipErase},
  };
  part.writeLatches = latches;
  part.programNs = 8'000'000;
  part.dataProgramNs = 8'000'000;
  part.heldProgramNs = 2'000'000;
  part.bulkEraseNs = 8'000'000;
  part.chipEraseNs = 8'000'000;
}

// PIC16F873A-877A: bits 12 and 5:4 read 1, CP bit 13, CPD bit 8; eight latches
// (four on the 873A/874A).
PicMidrangePart Pic16F87xA(const char* name, int pinCount, uint32_t words, uint16_t deviceId) {
  PicMidrangePart part = FlashPart(name, pinCount, words, words / 32, deviceId);
  ExternallyTimed(part, words >= 8192 ? 8 : 4);
  part.configImplemented = 0x2FCF;
  part.configFixed = 0x1030;
  part.cpMask = 0x2000;
  part.cpdMask = 0x0100;
  return part;
}

// PIC16F818/819 and PIC16F87/88 (their second word at 0x2008: IESO, FCMEN):
// CP bit 13, CPD bit 8, four latches.
PicMidrangePart Pic16F8x(const char* name, uint32_t words, uint32_t dataBytes, uint16_t deviceId, bool config2) {
  PicMidrangePart part = FlashPart(name, 18, words, dataBytes, deviceId);
  ExternallyTimed(part, 4);
  part.cpMask = 0x2000;
  part.cpdMask = 0x0100;
  if (config2) {
    part.config2Address = 0x2008;
    part.config2Implemented = 0x0003;
  }
  return part;
}

// PIC16F7x: no data EEPROM; Begin Programming (0x08) held until End
// Programming (0x0E); Bulk Erase Program (self-timed) takes the configuration
// word and IDs only from configuration memory. Bits 5:4 don't-care.
PicMidrangePart Pic16F7x(const char* name, int pinCount, uint32_t words, uint16_t deviceId,
                         uint16_t configImplemented, uint16_t cpMask, uint16_t config2Implemented = 0) {
  PicMidrangePart part = FlashPart(name, pinCount, words, 0, deviceId);
  part.dontCare = 0x30;
  part.commands = {
      {0x00, PicIcsp::kLoadConfiguration}, {0x02, PicIcsp::kLoadProgram},
      {0x04, PicIcsp::kReadProgram},       {0x06, PicIcsp::kIncrementAddress},
      {0x08, PicIcsp::kBeginProgrammingHeld}, {0x0E, PicIcsp::kEndProgramming},
      {0x09, PicIcsp::kBulkEraseProgram},
  };
  part.configImplemented = configImplemented;
  part.configFixed = uint16_t(0x3FFF & ~configImplemented);
  part.cpMask = cpMask;
  part.heldProgramNs = 1'000'000;
  part.bulkEraseNs = 30'000'000;
  part.vihhMinMv = 12750;  // published VPP 12.75-13.25 V (the 16F716 below)
  part.vihhMaxMv = 13250;
  if (config2Implemented) {
    part.config2Address = 0x2008;
    part.config2Implemented = config2Implemented;
  }
  return part;
}

// PIC16F716: BOREN, BORV, CP bit 13; MCLR takes 11-13.5 V (published).
PicMidrangePart Pic16F716() {
  PicMidrangePart part = Pic16F7x("PIC16F716", 18, 2048, 0x1140, 0x20CF, 0x2000);
  part.vihhMinMv = 11000;
  part.vihhMaxMv = 13500;
  return part;
}

// The EPROM and OTP PIC16C6x/7x/62x and PIC12C67x: Begin Programming (0x08)
// held until End Programming (0x0E), 100 us pulses repeated until the word
// reads back; no erase command. VPP 12.75-13.25 V, either supply first.
// CP pairs in bits 13:8 and 5:4 where the part has them (read as 1 where not).
// No device ID. From memory of the EPROM programming sheet.
PicMidrangePart EpromPart(const char* name, int pinCount, uint32_t words, uint16_t configImplemented,
                          uint16_t cpMask) {
  PicMidrangePart part = FlashPart(name, pinCount, words, 0, 0);
  part.revision = 0;
  part.dontCare = 0x30;
  part.commands = {
      {0x00, PicIcsp::kLoadConfiguration}, {0x02, PicIcsp::kLoadProgram},
      {0x04, PicIcsp::kReadProgram},       {0x06, PicIcsp::kIncrementAddress},
      {0x08, PicIcsp::kBeginProgrammingHeld}, {0x0E, PicIcsp::kEndProgramming},
  };
  part.configImplemented = configImplemented;
  part.configFixed = uint16_t(0x3FFF & ~configImplemented);
  part.cpMask = cpMask;
  part.oneTime = true;
  part.heldProgramNs = 100'000;
  part.vihhMinMv = 12750;
  part.vihhMaxMv = 13250;
  part.vddMinMv = 4000;
  part.bulkEraseMinMv = 5500;
  part.programVddMinMv = 4750;  // VDD 5 V +-0.25 V while programming
  return part;
}

// The 16C717/770/771 carry a device ID at 0x2006 (one source only: piklab's
// part data).
PicMidrangePart WithDeviceId(PicMidrangePart part, uint16_t deviceId) {
  part.deviceId = deviceId;
  return part;
}

// The 8-pin PIC12C671/672: the factory OSCCAL RETLW in the last word.
PicMidrangePart Pic12C67x(const char* name, uint32_t words, uint16_t oscCal) {
  PicMidrangePart part = EpromPart(name, 8, words, 0x3FFF, 0x3F60);
  part.vddPin = 1, part.vssPin = 8, part.mclrPin = 4, part.clockPin = 6, part.dataPin = 7;
  part.calibration = PicCalibration::kOscCalAndBandGap;
  part.calibrationAddress = words - 1;
  part.factoryCalibration = oscCal;
  return part;
}

// The PIC16F88x, 16F91x and 16F72x: Begin Programming internally timed
// (0x08) or held until End Programming (0x0A), both writing the block of
// latches over what is there; Row Erase (0x11); bit 5 don't-care. Bulk Erase
// Program takes the configuration words and IDs only with the PC in
// configuration memory; the calibration word stays whatever the PC. Times are
// the worst cases of the programming sheets as remembered: 2.5 ms a block,
// 5 ms a configuration word (erase and write), 6 ms a data byte or a bulk
// erase, externally timed at least 1 ms.
PicMidrangePart LatchedPart(const char* name, int pinCount, uint32_t words, uint32_t dataBytes, uint16_t deviceId,
                            uint32_t latches) {
  PicMidrangePart part;
  part.name = name;
  SetFlashPicPins(part, pinCount);
  part.programWords = words;
  part.dataBytes = dataBytes;
  part.deviceId = deviceId;
  part.revision = 0x05;
  part.dontCare = 0x20;
  part.commands = {
      {0x00, PicIcsp::kLoadConfiguration}, {0x02, PicIcsp::kLoadProgram},
      {0x04, PicIcsp::kReadProgram},       {0x06, PicIcsp::kIncrementAddress},
      {0x08, PicIcsp::kBeginProgramming},  {0x18, PicIcsp::kBeginProgrammingHeld},
      {0x0A, PicIcsp::kEndProgramming},    {0x09, PicIcsp::kBulkEraseProgram},
      {0x11, PicIcsp::kRowErase},
  };
  if (dataBytes) {
    part.commands.push_back({0x03, PicIcsp::kLoadData});
    part.commands.push_back({0x05, PicIcsp::kReadData});
    part.commands.push_back({0x0B, PicIcsp::kBulkEraseData});
  }
  part.eraseTakesConfig = false;
  part.writeLatches = latches;
  part.latchedProgramming = true;
  part.rowWords = 16;
  part.programNs = 2'500'000;
  part.configProgramNs = 5'000'000;
  part.dataProgramNs = 6'000'000;
  part.heldProgramNs = 1'000'000;
  part.bulkEraseNs = 6'000'000;
  part.rowEraseNs = 2'500'000;
  part.vddMinMv = 2000;
  part.vihhMinMv = 10000;
  part.vihhMaxMv = 13000;
  return part;
}

// PIC16F882-887: DEBUG, LVP, FCMEN, IESO, BOREN1:0, CPD 7, CP 6, MCLRE,
// PWRTE, WDTE, FOSC2:0 in the first word; WRT1:0 and BOR4V in the second at
// 0x2008; the factory calibration (FCAL, POR, BOR) at 0x2009. MCLR takes
// 10-12 V (published, one source).
PicMidrangePart Pic16F88x(const char* name, int pinCount, uint32_t words, uint32_t dataBytes, uint16_t deviceId) {
  PicMidrangePart part = LatchedPart(name, pinCount, words, dataBytes, deviceId, words >= 8192 ? 8 : 4);
  part.cpMask = 0x0040;
  part.cpdMask = 0x0080;
  part.config2Address = 0x2008;
  part.config2Implemented = 0x0700;
  part.calibration = PicCalibration::kCalibrationWord;
  part.calibrationAddress = 0x2009;
  part.factoryCalibration = 0x1B2D;
  part.vihhMaxMv = 12000;
  return part;
}

// PIC16F913-917 and 946: one configuration word (bit 13 reads 1; DEBUG 12,
// CPD 7, CP 6) and the factory calibration at 0x2008 and 0x2009.
PicMidrangePart Pic16F91x(const char* name, int pinCount, uint32_t words, uint16_t deviceId) {
  PicMidrangePart part = LatchedPart(name, pinCount, words, 256, deviceId, words >= 8192 ? 8 : 4);
  part.configImplemented = 0x1FFF;
  part.configFixed = 0x2000;
  part.cpMask = 0x0040;
  part.cpdMask = 0x0080;
  part.calibration = PicCalibration::kCalibrationWord;
  part.calibrationAddress = 0x2008;
  part.calibrationWords = 2;
  part.factoryCalibration = 0x1A6B;
  part.factoryCalibration2 = 0x2C93;  // a stand-in: no source gives a sample value
  return part;
}

// PIC16F722-727: no data EEPROM; DEBUG 13, PLLEN 12, BORV 10, BOREN1:0, CP 6,
// MCLRE, PWRTE, WDTE, FOSC2:0; VCAPEN1:0 in the second word at 0x2008; the
// factory calibration at 0x2009 and 0x200A. The low-voltage process takes MCLR
// to 9 V at most and erases from 2.7 V.
PicMidrangePart Pic16F72x(const char* name, int pinCount, uint32_t words, uint16_t deviceId) {
  PicMidrangePart part = LatchedPart(name, pinCount, words, 0, deviceId, 4);
  part.calibration = PicCalibration::kCalibrationWord;
  part.calibrationAddress = 0x2009;
  part.calibrationWords = 2;
  part.factoryCalibration = 0x2A4C;  // stand-ins: no source gives sample values
  part.factoryCalibration2 = 0x1F3B;
  part.configImplemented = 0x377F;
  part.configFixed = 0x0880;
  part.cpMask = 0x0040;
  part.config2Address = 0x2008;
  part.config2Implemented = 0x0030;
  part.rowWords = 32;
  part.vddMinMv = 1800;
  part.bulkEraseMinMv = 2700;
  part.vihhMinMv = 8000;
  part.vihhMaxMv = 9000;
  return part;
}

}  // namespace

const std::vector<PicMidrangePart>& PicMidrangeParts() {
  static const std::vector<PicMidrangePart> parts = {
      OscCalPart("PIC12F629", 8, 0x0F80),
      OscCalPart("PIC12F675", 8, 0x0FC0),
      OscCalPart("PIC16F630", 14, 0x10C0),
      OscCalPart("PIC16F676", 14, 0x10E0),
      Pic16F62xA("PIC16F627A", 1024, 128, 0x1040),
      Pic16F62xA("PIC16F628A", 2048, 128, 0x1060),
      Pic16F62xA("PIC16F648A", 4096, 256, 0x1100),
      // WURE in bit 12 of the configuration word; bit 13 unimplemented; a
      // second calibration word at 0x2009.
      TwoCalibrationWords(CalibrationWordPart("PIC12F635", 8, 1024, 0x0FA0, 0x1FFF, 0x2B5C)),
      TwoCalibrationWords(CalibrationWordPart("PIC16F636", 14, 2048, 0x10A0, 0x1FFF, 0x2B1A)),
      // Bits 13:12 unimplemented.
      CalibrationWordPart("PIC16F684", 14, 2048, 0x1080, 0x0FFF, 0x29E4),
      CalibrationWordPart("PIC16F688", 14, 4096, 0x1180, 0x0FFF, 0x2A36),
      // The 20-pin PIC16F685/687/689/690: the configuration word of the 16F684.
      CalibrationWordPart("PIC16F685", 20, 4096, 0x04A0, 0x0FFF, 0x2A12),
      CalibrationWordPart("PIC16F687", 20, 2048, 0x1320, 0x0FFF, 0x29C8),
      CalibrationWordPart("PIC16F689", 20, 4096, 0x1340, 0x0FFF, 0x2A5E),
      CalibrationWordPart("PIC16F690", 20, 4096, 0x1400, 0x0FFF, 0x2B04),
      Pic16F87x("PIC16F870", 28, 2048, 64, 0x0D00),
      Pic16F87x("PIC16F871", 40, 2048, 64, 0x0D20),
      Pic16F87x("PIC16F872", 28, 2048, 64, 0x08E0),
      Pic16F87x("PIC16F873", 28, 4096, 128, 0x0960),
      Pic16F87x("PIC16F874", 40, 4096, 128, 0x0920),
      Pic16F87x("PIC16F876", 28, 8192, 256, 0x09E0),
      Pic16F87x("PIC16F877", 40, 8192, 256, 0x09A0),
      Pic16F87xA("PIC16F873A", 28, 4096, 0x0E40),
      Pic16F87xA("PIC16F874A", 40, 4096, 0x0E60),
      Pic16F87xA("PIC16F876A", 28, 8192, 0x0E00),
      Pic16F87xA("PIC16F877A", 40, 8192, 0x0E20),
      Pic16F84A(),
      Pic16F62x("PIC16F627", 1024, 0x07A0),
      Pic16F62x("PIC16F628", 2048, 0x07C0),
      Pic16F8x("PIC16F818", 1024, 128, 0x04C0, false),
      Pic16F8x("PIC16F819", 2048, 256, 0x04E0, false),
      Pic16F8x("PIC16F87", 4096, 256, 0x0720, true),
      Pic16F8x("PIC16F88", 4096, 256, 0x0760, true),
      // 16F72-77: CP bit 4, BOREN bit 6; 16F737-777: FOSC2, MCLRE, BORV1:0, CCPMX, CP bit 13, and IESO, FCMEN,
      // BORSEN in the second word.
      Pic16F7x("PIC16F72", 28, 2048, 0x00A0, 0x005F, 0x0010),
      Pic16F7x("PIC16F73", 28, 4096, 0x0600, 0x005F, 0x0010),
      Pic16F7x("PIC16F74", 40, 4096, 0x0620, 0x005F, 0x0010),
      Pic16F7x("PIC16F76", 28, 8192, 0x0640, 0x005F, 0x0010),
      Pic16F7x("PIC16F77", 40, 8192, 0x0660, 0x005F, 0x0010),
      Pic16F716(),
      Pic16F7x("PIC16F737", 28, 4096, 0x0BA0, 0x39FF, 0x2000, 0x0043),
      Pic16F7x("PIC16F747", 40, 4096, 0x0BE0, 0x39FF, 0x2000, 0x0043),
      Pic16F7x("PIC16F767", 28, 8192, 0x0EA0, 0x39FF, 0x2000, 0x0043),
      Pic16F7x("PIC16F777", 40, 8192, 0x0DE0, 0x39FF, 0x2000, 0x0043),
      // 16C61/71: CP bit 4 alone; the others CP1:CP0 in 13:12, 11:10, 9:8 and 5:4, BODEN bit 6.
      EpromPart("PIC16C61", 18, 1024, 0x001F, 0x0010),
      EpromPart("PIC16C71", 18, 1024, 0x001F, 0x0010),
      EpromPart("PIC16C62", 28, 2048, 0x3F7F, 0x3F30),
      EpromPart("PIC16C63", 28, 4096, 0x3F7F, 0x3F30),
      EpromPart("PIC16C64", 40, 2048, 0x3F7F, 0x3F30),
      EpromPart("PIC16C64A", 40, 2048, 0x3F7F, 0x3F30),
      EpromPart("PIC16C65", 40, 4096, 0x3F7F, 0x3F30),
      EpromPart("PIC16C65A", 40, 4096, 0x3F7F, 0x3F30),
      EpromPart("PIC16C72", 28, 2048, 0x3F7F, 0x3F30),
      EpromPart("PIC16C73", 28, 4096, 0x3F7F, 0x3F30),
      EpromPart("PIC16C74", 40, 4096, 0x3F7F, 0x3F30),
      EpromPart("PIC16C74A", 40, 4096, 0x3F7F, 0x3F30),
      EpromPart("PIC16C76", 28, 8192, 0x3F7F, 0x3F30),
      EpromPart("PIC16C77", 40, 8192, 0x3F7F, 0x3F30),
      EpromPart("PIC16C620", 18, 512, 0x3F7F, 0x3F30),
      EpromPart("PIC16C621", 18, 1024, 0x3F7F, 0x3F30),
      EpromPart("PIC16C622", 18, 2048, 0x3F7F, 0x3F30),
      // 20 pins; CP pairs in bits 13:12 and 9:8, BORV 11:10, bit 7 unimplemented.
      // Their calibration words in configuration memory are not modelled.
      WithDeviceId(EpromPart("PIC16C770", 20, 2048, 0x3F7F, 0x3300), 0x0AE0),
      WithDeviceId(EpromPart("PIC16C771", 20, 4096, 0x3F7F, 0x3300), 0x0B00),
      Pic12C67x("PIC12C671", 1024, 0x3480),
      Pic12C67x("PIC12C672", 2048, 0x3490),
      Pic16F88x("PIC16F882", 28, 2048, 128, 0x2000),
      Pic16F88x("PIC16F883", 28, 4096, 256, 0x2020),
      Pic16F88x("PIC16F884", 40, 4096, 256, 0x2040),
      Pic16F88x("PIC16F886", 28, 8192, 256, 0x2060),
      Pic16F88x("PIC16F887", 40, 8192, 256, 0x2080),
      Pic16F91x("PIC16F913", 28, 4096, 0x13E0),
      Pic16F91x("PIC16F914", 40, 4096, 0x13C0),
      Pic16F91x("PIC16F916", 28, 8192, 0x13A0),
      Pic16F91x("PIC16F917", 40, 8192, 0x1380),
      Pic16F91x("PIC16F946", 64, 8192, 0x1460),
      Pic16F72x("PIC16F722", 28, 2048, 0x1880),
      Pic16F72x("PIC16F723", 28, 4096, 0x1860),
      Pic16F72x("PIC16F724", 40, 4096, 0x1840),
      Pic16F72x("PIC16F726", 28, 8192, 0x1820),
      Pic16F72x("PIC16F727", 40, 8192, 0x1800),
  };
  return parts;
}

const PicMidrangePart* FindPicMidrangePart(std::string_view name) {
  for (const PicMidrangePart& part : PicMidrangeParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

PicMidrange::PicMidrange(const PicMidrangePart& part) : part_(part) {
  part_.programWords = std::min(PowerOfTwoAtLeast(part.programWords), part.configBase);
  part_.dataBytes = part.dataBytes ? std::min(PowerOfTwoAtLeast(part.dataBytes), 256u) : 0;
  part_.writeLatches = std::clamp(PowerOfTwoAtLeast(part.writeLatches), 1u, part_.programWords);
  part_.rowWords = std::clamp(PowerOfTwoAtLeast(part.rowWords), 1u, part_.programWords);
  program.assign(part_.programWords, kBlankWord);
  latches_.assign(part_.writeLatches, kBlankWord);
  data.assign(part_.dataBytes, 0xFF);
  ids.fill(kBlankWord);
  switch (part_.calibration) {
    case PicCalibration::kOscCalAndBandGap:
      program[part_.calibrationAddress & (part_.programWords - 1)] = part_.factoryCalibration;
      config = uint16_t((kBlankWord & ~part_.bandGapMask) | (part_.factoryBandGap & part_.bandGapMask));
      knownOscCal_ = part_.factoryCalibration;
      knownBandGap_ = uint16_t(part_.factoryBandGap & part_.bandGapMask);
      break;
    case PicCalibration::kCalibrationWord:
      calibrationWords = {part_.factoryCalibration, part_.factoryCalibration2};
      break;
    case PicCalibration::kNone:
      break;
  }
}

uint16_t PicMidrange::Word(uint32_t address) const {
  if (address < part_.configBase) return program[address & (part_.programWords - 1)];
  if (address - part_.configBase < kIdCount) return ids[address - part_.configBase];
  if (address == part_.configBase + kDeviceIdOffset) return uint16_t(part_.deviceId | (part_.revision & kRevisionBits));
  if (address == part_.configAddress) {
    return uint16_t((config & part_.configImplemented) | (part_.configFixed & ~part_.configImplemented));
  }
  if (IsCalibrationWord(address)) return calibrationWords[address - part_.calibrationAddress];
  if (part_.config2Address && address == part_.config2Address) {
    return uint16_t((config2 & part_.config2Implemented) | (kBlankWord & ~part_.config2Implemented));
  }
  return kBlankWord;
}

void PicMidrange::SetWord(uint32_t address, uint16_t value) {
  value &= kBlankWord;
  if (address < part_.configBase) {
    program[address & (part_.programWords - 1)] = value;
  } else if (address - part_.configBase < kIdCount) {
    ids[address - part_.configBase] = value;
  } else if (address == part_.configBase + kDeviceIdOffset) {
    part_.deviceId = uint16_t(value & ~kRevisionBits);
    part_.revision = uint8_t(value & kRevisionBits);
  } else if (address == part_.configAddress) {
    config = value;
  } else if (IsCalibrationWord(address)) {
    calibrationWords[address - part_.calibrationAddress] = value;
  } else if (part_.config2Address && address == part_.config2Address) {
    config2 = value;
  }
}

bool PicMidrange::Writable(uint32_t address) const {
  return address < part_.configBase || address - part_.configBase < kIdCount || address == part_.configAddress ||
         (part_.config2Address && address == part_.config2Address);
}

bool PicMidrange::IsCalibrationWord(uint32_t address) const {
  return part_.calibration == PicCalibration::kCalibrationWord && address >= part_.calibrationAddress &&
         address - part_.calibrationAddress < std::min<uint32_t>(part_.calibrationWords, 2);
}

bool PicMidrange::Programmable(uint32_t address) {
  if (IsCalibrationWord(address)) {
    Violation("programming cycle on the calibration word at " + Hex(address, 4) +
              ": the factory's calibration is read-only, nothing written");
    return false;
  }
  return Writable(address);
}

bool PicMidrange::CalibrationKept() const {
  switch (part_.calibration) {
    case PicCalibration::kOscCalAndBandGap:
      return program[part_.calibrationAddress & (part_.programWords - 1)] == part_.factoryCalibration &&
             (config & part_.bandGapMask) == (part_.factoryBandGap & part_.bandGapMask);
    case PicCalibration::kCalibrationWord:
      return calibrationWords[0] == part_.factoryCalibration &&
             (part_.calibrationWords < 2 || calibrationWords[1] == part_.factoryCalibration2);
    case PicCalibration::kNone:
      return true;
  }
  return true;
}

bool PicMidrange::ProtectsCode() const { return part_.cpMask && (config & part_.cpMask) != part_.cpMask; }

bool PicMidrange::ProtectsData() const { return part_.cpdMask && (config & part_.cpdMask) != part_.cpdMask; }

uint16_t PicMidrange::Stuck(uint32_t address, uint16_t value) const {
  for (const PicFaults::Stuck& s : faults.words) {
    if (s.address == address) value = uint16_t((value & ~s.mask) | (s.value & s.mask));
  }
  return uint16_t(value & kBlankWord);
}

uint8_t PicMidrange::StuckData(uint32_t address, uint8_t value) const {
  for (const ChipFaults::Stuck& s : faults.data) {
    if (s.address == address) value = uint8_t((value & ~s.mask) | (s.value & s.mask));
  }
  return value;
}

int PicMidrange::Output(int pin) const {
  return pin == part_.dataPin && mode_ == Mode::kProgram ? serial_.Driving() : -1;
}

void PicMidrange::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Settle();
}

void PicMidrange::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  Settle();
  Power(pins);
  const int clock = pins.Level(part_.clockPin);
  if (mode_ == Mode::kProgram && clock != serial_.ClockLevel()) Clock(clock, pins.Level(part_.dataPin));
  serial_.SetClockLevel(clock);
}

void PicMidrange::Power(const SimChipPins& pins) {
  const uint64_t now = clock_.Now();
  vddMv_ = pins.Millivolts(part_.vddPin);
  const int mclr = pins.Millivolts(part_.mclrPin);
  const bool powered = pins.Grounded(part_.vssPin) && vddMv_ >= part_.vddMinMv;
  const bool high = mclr >= part_.vihhMinMv;
  const bool wasPowered = mode_ != Mode::kOff;
  const bool wasHigh = highVoltage_;
  highVoltage_ = high;
  if (high && !wasHigh) {
    highSince_ = now;
    vppReported_ = false;
  }
  if (high && mclr > part_.vihhMaxMv && !vppReported_) {
    vppReported_ = true;
    Violation("MCLR at " + std::to_string(mclr) + " mV, above its " + std::to_string(part_.vihhMaxMv) + " mV maximum");
  }
  if (part_.oneTime) {
    if (std::string low = LowVppReport(mclr, part_.vihhMinMv, lowVppReported_); !low.empty()) Violation(low);
  }
  if (!powered) {
    if (mode_ == Mode::kProgram) Leave("power went off");
    mode_ = Mode::kOff;
    overVoltage_ = false;
    return;
  }
  if (vddMv_ > part_.vddMaxMv && !overVoltage_) {
    overVoltage_ = true;
    Violation("VDD at " + std::to_string(vddMv_) + " mV, above its " + std::to_string(part_.vddMaxMv) + " mV maximum");
  }
  if (!wasPowered) {
    if (!high) {
      mode_ = Mode::kRun;
      return;
    }
    if (part_.vppFirst && now - highSince_ < part_.vppBeforeVddNs) {
      Violation("VDD rose " + Duration(now - highSince_) + " after VPP; program mode needs " +
            Duration(part_.vppBeforeVddNs));
    }
    Enter(pins);
    return;
  }
  if (high && !wasHigh) {
    if (part_.vppFirst) {
      Violation("VPP raised while VDD was up; this part enters program mode with VPP before VDD");
      return;
    }
    Enter(pins);
    return;
  }
  if (!high && wasHigh && mode_ == Mode::kProgram) {
    Leave("MCLR left the programming voltage");
    mode_ = Mode::kRun;
  }
}

void PicMidrange::Enter(const SimChipPins& pins) {
  if (pins.Level(part_.clockPin) || pins.Level(part_.dataPin)) {
    Violation("ICSPCLK and ICSPDAT must be low when program mode is entered");
  }
  mode_ = Mode::kProgram;
  serial_.Start(clock_.Now(), pins.Level(part_.clockPin));
  pc_ = 0;
  latch_ = kBlankWord;
  latchIsData_ = false;
  latches_.assign(part_.writeLatches, kBlankWord);
  setupStep_ = 0;
  chosenErase_ = PicIcsp::kIncrementAddress;
  // The configuration word is read at entry.
  protectCode_ = ProtectsCode();
  protectData_ = ProtectsData();
  NoteCalibration();
}

// The chip's calibration as it holds it on entry (an erased word keeps what
// was known before): programming that leaves another value has lost it.
void PicMidrange::NoteCalibration() {
  if (part_.calibration != PicCalibration::kOscCalAndBandGap) return;
  const uint16_t oscCal = program[part_.calibrationAddress & (part_.programWords - 1)];
  const uint16_t bandGap = uint16_t(config & part_.bandGapMask);
  if (oscCal != kBlankWord) knownOscCal_ = oscCal;
  if (bandGap != part_.bandGapMask) knownBandGap_ = bandGap;
}

void PicMidrange::Leave(const char* why) {
  if (cycle_.kind != Cycle::kNone) {
    Violation(std::string(why) + " inside a programming or erase cycle: its effect is lost");
    cycle_.kind = Cycle::kNone;
  }
  serial_.Release();
}

void PicMidrange::Clock(int level, int dataLevel) {
  const PicIcspSerial::Completed done =
      serial_.Edge(level, dataLevel, clock_.Now(), part_.entryHoldNs, part_.frameGapNs, Breach());
  if (done.command) Command(done.bits);
  if (done.loaded) Loaded(uint16_t((done.frame >> 1) & kBlankWord));
}

void PicMidrange::Command(uint8_t bits) {
  const uint8_t code = uint8_t(bits & ~part_.dontCare);
  const PicIcspCode* known = nullptr;
  for (const PicIcspCode& entry : part_.commands) {
    if (entry.exact ? entry.code == bits : entry.code == code) {
      known = &entry;
      break;
    }
  }
  if (!known) {
    Violation("command " + Hex(bits, 2) + " not modelled");
    return;
  }
  PicIcspSerial::Frame frame = PicIcspSerial::Frame::kCommand;
  switch (known->command) {
    case PicIcsp::kLoadConfiguration:
    case PicIcsp::kLoadProgram:
    case PicIcsp::kLoadData:
      frame = PicIcspSerial::Frame::kLoad;
      break;
    case PicIcsp::kReadProgram:
    case PicIcsp::kReadData:
      frame = PicIcspSerial::Frame::kRead;
      break;
    default:
      break;
  }
  pending_ = known->command;
  if (cycle_.kind == Cycle::kHeld) {
    serial_.Open(frame, known->command != PicIcsp::kEndProgramming);
    if (known->command == PicIcsp::kEndProgramming) {
      EndProgramming();
      CheckCalibration();
    } else {
      Violation("command " + Hex(bits, 2) + " between Begin and End Programming: lost");
    }
    return;
  }
  if (cycle_.kind != Cycle::kNone) {
    Violation("command " + Hex(bits, 2) + " " + Duration(clock_.Now() - cycle_.start) + " into a " +
          Duration(cycle_.end - cycle_.start) + " cycle: lost");
    serial_.Open(frame, true);  // its data frame is ignored too
    return;
  }
  serial_.Open(frame);
  // Bulk Erase Setup1 and Setup2 choose an erase only when they come in a row.
  const int step = setupStep_;
  setupStep_ = 0;
  if (known->command == PicIcsp::kBulkEraseSetup1) setupStep_ = 1;
  if (known->command == PicIcsp::kBulkEraseSetup2 && step == 1) setupStep_ = 2;
  if (known->command == PicIcsp::kBeginProgramming && step == 2) setupStep_ = 2;
  const PicIcsp chosen = chosenErase_;
  if (known->command != PicIcsp::kBeginProgramming) chosenErase_ = PicIcsp::kIncrementAddress;
  if (frame == PicIcspSerial::Frame::kLoad) chosenErase_ = chosen;  // the load of the erase sequence
  Execute(known->command, bits);
}

void PicMidrange::Execute(PicIcsp command, uint8_t bits) {
  switch (command) {
    case PicIcsp::kReadProgram:
      serial_.SetOut(pc_ < part_.configBase && protectCode_ ? 0 : Word(pc_));
      return;
    case PicIcsp::kReadData:
      serial_.SetOut(protectData_ || data.empty() ? 0 : data[pc_ & (part_.dataBytes - 1)]);
      return;
    case PicIcsp::kIncrementAddress:
      pc_ = pc_ < part_.configBase ? (pc_ + 1) % part_.configBase
                                    : part_.configBase + (pc_ + 1 - part_.configBase) % part_.configBase;
      return;
    case PicIcsp::kBeginProgramming:
    case PicIcsp::kBeginProgrammingOnly:
    case PicIcsp::kBeginProgrammingHeld:
      BeginProgramming(command, bits);
      return;
    case PicIcsp::kBulkEraseProgram:
    case PicIcsp::kBulkEraseData:
      if (part_.eraseOnBegin) {
        chosenErase_ = command;
        return;
      }
      BulkErase(command);
      return;
    case PicIcsp::kResetAddress:
      pc_ = 0;
      return;
    case PicIcsp::kRowErase:
      // Configuration memory and protected code go only with a bulk erase.
      if (pc_ < part_.configBase && !protectCode_) {
        Cycle cycle;
        cycle.kind = Cycle::kEraseRow;
        cycle.address = pc_;
        Start(cycle, part_.rowEraseNs);
      }
      return;
    case PicIcsp::kChipErase: {
      Cycle cycle;
      cycle.kind = Cycle::kEraseProgram;
      cycle.withIds = pc_ >= part_.configBase;
      cycle.withConfig = true;
      cycle.withData = true;
      Erase(cycle, part_.chipEraseNs);
      return;
    }
    default:
      return;  // loads finish with their data frame
  }
}

void PicMidrange::BeginProgramming(PicIcsp command, uint8_t bits) {
  if (command == PicIcsp::kBeginProgramming && setupStep_ == 2) {
    setupStep_ = 0;
    Cycle cycle;
    // On the configuration word: the whole chip; else data after a data load,
    // program memory after a program load.
    const bool chip = pc_ == part_.configAddress;
    cycle.kind = latchIsData_ && !chip ? Cycle::kEraseData : Cycle::kEraseProgram;
    cycle.withConfig = cycle.withIds = cycle.withData = chip;
    Erase(cycle, part_.bulkEraseNs);
    return;
  }
  if (command == PicIcsp::kBeginProgramming && chosenErase_ != PicIcsp::kIncrementAddress) {
    const PicIcsp chosen = chosenErase_;
    chosenErase_ = PicIcsp::kIncrementAddress;
    BulkErase(chosen);
    return;
  }
  Cycle cycle;
  cycle.over = command != PicIcsp::kBeginProgramming;
  cycle.value = latch_;
  if (latchIsData_) {
    if (data.empty()) {
      Violation("command " + Hex(bits, 2) + " after a data load on a part without data memory");
      return;
    }
    cycle.kind = Cycle::kData;
    cycle.address = pc_ & (part_.dataBytes - 1);
  } else {
    cycle.kind = Cycle::kWord;
    cycle.address = pc_;
  }
  if (command == PicIcsp::kBeginProgrammingHeld) {
    cycle.kind = Cycle::kHeld;
    cycle_ = cycle;
    cycle_.start = clock_.Now();
    cycle_.end = std::numeric_limits<uint64_t>::max();
    return;
  }
  uint64_t ns = cycle.over ? part_.programOnlyNs : latchIsData_ ? part_.dataProgramNs : part_.programNs;
  if (part_.latchedProgramming && !latchIsData_) {
    if (pc_ < part_.configBase) {
      cycle.kind = Cycle::kLatches;
    } else {
      ns = part_.configProgramNs;
    }
  }
  Start(cycle, ns);
}

void PicMidrange::BulkErase(PicIcsp command) {
  Cycle cycle;
  cycle.kind = command == PicIcsp::kBulkEraseProgram ? Cycle::kEraseProgram : Cycle::kEraseData;
  // With the PC in configuration memory the user IDs go too; data that the
  // configuration word protects never outlives its protection.
  cycle.withIds = pc_ >= part_.configBase;
  cycle.withConfig = part_.eraseTakesConfig || pc_ >= part_.configBase;
  cycle.withData = ProtectsData();
  Erase(cycle, part_.bulkEraseNs);
}

void PicMidrange::Erase(Cycle cycle, uint64_t ns) {
  if (vddMv_ < part_.bulkEraseMinMv) {
    Violation("bulk erase at VDD " + std::to_string(vddMv_) + " mV; it needs " + std::to_string(part_.bulkEraseMinMv) +
              " mV: nothing erased");
    return;
  }
  Start(cycle, ns);
}

// The data (a byte, which erases itself) or the block of latches the PC is in,
// over what is there; in configuration memory the word at the PC.
void PicMidrange::EndProgramming() {
  const Cycle cycle = cycle_;
  cycle_.kind = Cycle::kNone;
  const uint64_t held = clock_.Now() - cycle.start;
  if (part_.oneTime) {
    Pulse(cycle, held);
    return;
  }
  if (held < part_.heldProgramNs) {
    Violation("programming held " + Duration(held) + " at " + Hex(cycle.address, 4) + "; needs " +
              Duration(part_.heldProgramNs) + ": nothing programmed");
    return;
  }
  if (latchIsData_) {
    data[cycle.address] = StuckData(cycle.address, uint8_t(cycle.value));
    return;
  }
  if (cycle.address >= part_.configBase) {
    if (Programmable(cycle.address)) {
      SetWord(cycle.address, Stuck(cycle.address, uint16_t(Word(cycle.address) & cycle.value)));
    }
    return;
  }
  WriteLatches(cycle.address);
}

// Pulses of the same data at the same word add up; the word takes the data
// (bits only from 1 to 0) once they reach its programming time.
void PicMidrange::Pulse(const Cycle& cycle, uint64_t held) {
  if (vddMv_ < part_.programVddMinMv) {
    Violation("programming pulse at VDD " + std::to_string(vddMv_) + " mV; it needs " +
              std::to_string(part_.programVddMinMv) + " mV: nothing programmed");
    return;
  }
  const uint32_t address = cycle.address < part_.configBase ? cycle.address & (part_.programWords - 1) : cycle.address;
  if (!pulses_.Add(address, cycle.value, held, faults.PulseTime(address, part_.heldProgramNs)) || !Programmable(address)) {
    return;
  }
  SetWord(address, Stuck(address, uint16_t(Word(address) & cycle.value)));
}

void PicMidrange::EraseByLight() {
  const uint16_t calibration = program[part_.calibrationAddress & (part_.programWords - 1)];
  program.assign(part_.programWords, kBlankWord);
  if (part_.calibration == PicCalibration::kOscCalAndBandGap) {
    program[part_.calibrationAddress & (part_.programWords - 1)] = calibration;
  }
  ids.fill(kBlankWord);
  config = kBlankWord;
  config2 = kBlankWord;
  pulses_.Clear();
}

void PicMidrange::WriteLatches(uint32_t address) {
  const uint32_t base = address & (part_.programWords - 1) & ~(part_.writeLatches - 1);
  for (uint32_t k = 0; k < part_.writeLatches; ++k) {
    program[base + k] = Stuck(base + k, uint16_t(program[base + k] & latches_[k]));
  }
  latches_.assign(part_.writeLatches, kBlankWord);
}

void PicMidrange::Loaded(uint16_t word) {
  switch (pending_) {
    case PicIcsp::kLoadConfiguration:
      pc_ = part_.configBase;
      latch_ = word;
      latchIsData_ = false;
      return;
    case PicIcsp::kLoadProgram:
      latch_ = word;
      latchIsData_ = false;
      if (pc_ < part_.configBase) latches_[pc_ & (part_.writeLatches - 1)] = word;
      return;
    case PicIcsp::kLoadData:
      latch_ = uint16_t(word & 0xFF);
      latchIsData_ = true;
      return;
    default:
      return;
  }
}

void PicMidrange::Start(Cycle cycle, uint64_t ns) {
  cycle_ = cycle;
  cycle_.start = clock_.Now();
  cycle_.end = faults.neverReady ? std::numeric_limits<uint64_t>::max() : cycle_.start + ns;
}

void PicMidrange::Settle() {
  if (cycle_.kind == Cycle::kNone || clock_.Now() < cycle_.end) return;
  Finish();
  CheckCalibration();
}

// Programming that leaves the OSCCAL word or the band-gap bits neither as the
// chip held them nor erased has lost them: nothing on the chip knows the
// value any more.
void PicMidrange::CheckCalibration() {
  if (part_.calibration != PicCalibration::kOscCalAndBandGap) return;
  const uint16_t oscCal = program[part_.calibrationAddress & (part_.programWords - 1)];
  const uint16_t bandGap = uint16_t(config & part_.bandGapMask);
  const bool lost = (oscCal != knownOscCal_ && oscCal != kBlankWord) ||
                    (bandGap != knownBandGap_ && bandGap != part_.bandGapMask);
  if (lost && !calibrationLost_) {
    Violation("factory calibration lost: OSCCAL word " + Hex(oscCal, 4) + " (held " + Hex(knownOscCal_, 4) +
              "), band-gap bits " + Hex(bandGap, 4) + " (held " + Hex(knownBandGap_, 4) + ")");
  }
  calibrationLost_ = lost;
}

void PicMidrange::Finish() {
  const Cycle cycle = cycle_;
  cycle_.kind = Cycle::kNone;
  switch (cycle.kind) {
    case Cycle::kWord:
      if (Programmable(cycle.address)) {
        const uint32_t address = cycle.address < part_.configBase ? cycle.address & (part_.programWords - 1) : cycle.address;
        const uint16_t value = cycle.over ? uint16_t(Word(address) & cycle.value) : cycle.value;
        SetWord(address, Stuck(address, value));
      }
      return;
    case Cycle::kData: {
      const uint8_t value = uint8_t(cycle.over ? data[cycle.address] & cycle.value : cycle.value);
      data[cycle.address] = StuckData(cycle.address, value);
      return;
    }
    case Cycle::kEraseProgram:
      EraseProgram(cycle);
      return;
    case Cycle::kEraseData:
      EraseData();
      return;
    case Cycle::kLatches:
      WriteLatches(cycle.address);
      return;
    case Cycle::kEraseRow:
      EraseRow(cycle.address);
      return;
    case Cycle::kHeld:
    case Cycle::kNone:
      return;
  }
}

// Program memory (OSCCAL included) and, where the cycle reaches it, the
// configuration word (band-gap bits included); the calibration word stays.
void PicMidrange::EraseProgram(const Cycle& cycle) {
  if (cycle.withProgram) {
    for (uint32_t address = 0; address < part_.programWords; ++address) program[address] = Stuck(address, kBlankWord);
  }
  if (cycle.withConfig) {
    config = Stuck(part_.configAddress, kBlankWord);
    if (part_.config2Address) config2 = Stuck(part_.config2Address, kBlankWord);
  }
  if (cycle.withIds) {
    for (uint32_t k = 0; k < kIdCount; ++k) ids[k] = Stuck(part_.configBase + k, kBlankWord);
  }
  if (cycle.withData) EraseData();
}

void PicMidrange::EraseData() {
  for (uint32_t address = 0; address < data.size(); ++address) data[address] = StuckData(address, 0xFF);
}

void PicMidrange::EraseRow(uint32_t address) {
  const uint32_t base = address & (part_.programWords - 1) & ~(part_.rowWords - 1);
  for (uint32_t k = 0; k < part_.rowWords; ++k) program[base + k] = Stuck(base + k, kBlankWord);
}
