// Mid-range flash PICs on the bench, driven by hand the way their programming
// guides draw the waveforms: entry, commands, data frames, cycles.
#include "sim/chips/pic_midrange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "sim/chip_catalogue.h"
#include "sim/chips/icsp_bench.h"
#include "sim/chips/pic_enhanced.h"

namespace {

constexpr uint8_t kLoadConfiguration = 0x00;
constexpr uint8_t kLoadProgram = 0x02;
constexpr uint8_t kLoadData = 0x03;
constexpr uint8_t kReadProgram = 0x04;
constexpr uint8_t kReadData = 0x05;
constexpr uint8_t kIncrement = 0x06;
// The 62xA reads this same code as its erase-and-program cycle; its programming-only cycle is the
// separate code 0x18, sent as a literal further down.
constexpr uint8_t kBeginProgramming = 0x08;
constexpr uint8_t kBulkEraseProgram = 0x09;
constexpr uint8_t kBulkEraseData = 0x0B;

// Bench time counts in nanoseconds, so a wait of 2 * kMicro shows up in a chip message as 2 us.
constexpr uint64_t kMicro = 1'000;
constexpr uint64_t kMilli = 1'000'000;

// The programmer's side of the ICSP wires, VPP before VDD.
class IcspMaster : public IcspBench {
 public:
  // Chip and part are held by reference, so the chip must be declared before the master and
  // outlive it. Tests change the chip directly, planting words or faults, and the master talks to
  // that same object.
  explicit IcspMaster(PicMidrange& chip)
      : IcspBench(chip, {chip.part().vddPin, chip.part().vssPin, chip.part().mclrPin, chip.part().clockPin,
                         chip.part().dataPin}),
        chip(chip),
        part(chip.part()) {}

  // vppMv 0: the middle of the part's MCLR window.
  void Enter(int vddMv = 5000, int vppMv = 0) {
    // The false raises VPP before VDD, which parts marked vppFirst insist on. A nonzero vppMv goes
    // through unchecked, so a test can leave the window on purpose, as 14000 and 9000 do below.
    IcspBench::Enter(false, vddMv, vppMv != 0 ? vppMv : (part.vihhMinMv + part.vihhMaxMv) / 2);
  }
  // Load, Begin Programming, the given wait, Increment Address.
  void Program(uint8_t load, uint16_t word, uint64_t waitNs) {
    Load(load, word);
    Command(kBeginProgramming);
    bench.Wait(waitNs);
    // The increment counts only if waitNs covered the cycle. After 1 ms of a 2.5 ms cycle the chip
    // reports the command as lost and the counter stays where it was.
    Command(kIncrement);
  }
  // Sends either bulk erase code and holds the lines quiet for the part's erase time, since a
  // command sent inside the cycle would be lost. What gets erased depends on where the counter
  // stands.
  void Erase(uint8_t command) {
    Command(command);
    bench.Wait(part.bulkEraseNs);
  }
  // Counts from where the counter stands: right after Load Configuration has set it to 0x2000,
  // Skip(7) ends on the configuration word at 0x2007.
  void Skip(int words) { Repeat(kIncrement, words); }

  PicMidrange& chip;
  const PicMidrangePart& part;
};

const std::vector<std::string> kNoErrors;

// Checks the part tables against the rules the chip model and the other tests lean on: unique
// names and IDs, usable pins, power-of-two sizes, unambiguous command codes and ordered supply
// limits.
TEST(PicMidrangeParts, TableIsConsistent) {
  std::set<std::string> names;
  std::set<uint16_t> ids;
  // A copy, so that the enhanced parts can be appended and names and device IDs checked for
  // duplicates across both families.
  std::vector<PicMidrangePart> parts = PicMidrangeParts();
  parts.insert(parts.end(), PicEnhancedParts().begin(), PicEnhancedParts().end());
  for (const PicMidrangePart& part : parts) {
    SCOPED_TRACE(part.name);
    EXPECT_TRUE(names.insert(part.name).second);
    if (!part.oneTime) { EXPECT_TRUE(ids.insert(part.deviceId).second); }  // EPROM parts have no ID
    // The low five bits must be clear: the read-back tests expect the ID word to be deviceId with
    // the revision ORed into it.
    EXPECT_EQ(part.deviceId & 0x1F, 0);
    std::set<int> pins = {part.vddPin, part.vssPin, part.mclrPin, part.clockPin, part.dataPin};
    // A set drops duplicates, so a size below five means two signals share a pin. Being sorted,
    // its first and last elements are enough to check the range.
    EXPECT_EQ(pins.size(), 5u);
    EXPECT_GE(*pins.begin(), 1);
    EXPECT_LE(*pins.rbegin(), part.pinCount);
    // A power of two has no bit in common with itself minus one. The read-back test uses
    // programWords - 1 as an address mask, which works only for such sizes. Zero passes too, which
    // suits a dataBytes of 0 for a part without data EEPROM.
    EXPECT_EQ(part.programWords & (part.programWords - 1), 0u);
    EXPECT_EQ(part.dataBytes & (part.dataBytes - 1), 0u);
    std::set<int> codes;
    for (const PicIcspCode& c : part.commands) {
      // A code that is not exact is compared with the received bits after the don't-care bits are
      // cleared, so an entry with one of those bits set could never match.
      if (!c.exact) { EXPECT_EQ(c.code & part.dontCare, 0); }
      EXPECT_LT(c.code, 0x40);
      EXPECT_TRUE(codes.insert(c.code).second) << int(c.code);
    }
    // No code reaches two commands.
    for (int bits = 0; bits < 0x40; ++bits) {
      int matches = 0;
      for (const PicIcspCode& c : part.commands) {
        // With bits 5:4 ignored, an entry 0x08 answers to 0x08, 0x18, 0x28 and 0x38. An exact 0x18
        // in the same table would then give two matches for 0x18, which the limit below rejects.
        matches += c.exact ? c.code == bits : c.code == (bits & ~part.dontCare);
      }
      EXPECT_LE(matches, 1) << bits;
    }
    // The programming-only time and the command that uses it must come together: a time without
    // the command, or the command without a time, fails.
    EXPECT_EQ(part.programOnlyNs > 0,
              std::any_of(part.commands.begin(), part.commands.end(),
                          [](const PicIcspCode& c) { return c.command == PicIcsp::kBeginProgrammingOnly; }));
    EXPECT_EQ(part.cpMask & ~part.configImplemented, 0);
    EXPECT_EQ(part.cpdMask & ~part.configImplemented, 0);
    // The limit is strict: each part has supplies at which it runs but refuses a bulk erase, such
    // as the 3300 mV used on the PIC12F635 below.
    EXPECT_LT(part.vddMinMv, part.bulkEraseMinMv);
    EXPECT_LE(part.bulkEraseMinMv, part.vddMaxMv);
    ASSERT_NE(MakeSimChipByName(part.name), nullptr);
    // Parts with more than 40 pins are only checked for being in the catalogue, not for their pin
    // count.
    if (part.pinCount <= 40) { EXPECT_EQ(MakeSimChipByName(part.name)->PinCount(), part.pinCount); }
  }
}

// Program memory, data EEPROM, IDs and configuration word written and read back
// in one program-mode session each, as every part's programming guide gives it.
// The older parts, whose erases and cycles differ, have their own bench
// (pic16f_flash_test.cpp).
TEST(PicMidrange, EveryPartProgramsAndReadsBackItsMemories) {
  for (const PicMidrangePart& part : PicMidrangeParts()) {
    SCOPED_TRACE(part.name);
    const auto has = [&](PicIcsp command) {
      return std::any_of(part.commands.begin(), part.commands.end(),
                         [&](const PicIcspCode& c) { return c.command == command; });
    };
    // Program() sends no End Programming, so parts whose cycle is held open until that command
    // cannot be driven by this loop; nor can parts without a data erase or with an erase built
    // into Begin.
    if (!has(PicIcsp::kBulkEraseData) || part.eraseOnBegin || has(PicIcsp::kBeginProgrammingHeld)) continue;
    PicMidrange chip(part);
    IcspMaster icsp(chip);
    icsp.Enter();
    icsp.Erase(kBulkEraseProgram);
    icsp.Erase(kBulkEraseData);
    const int words = int(part.programWords);
    // The factory's OSCCAL word goes back as it was: anything else loses it.
    const int oscCal = part.calibration == PicCalibration::kOscCalAndBandGap
                           ? int(part.calibrationAddress & (part.programWords - 1))
                           : -1;
    const auto pattern = [&](int a) {
      // The multiplier is odd, so any 0x4000 consecutive addresses get different 14-bit words
      // (0x0007, 0x0032, 0x005D and so on), and a word stored at the wrong address shows on
      // read-back.
      return a == oscCal ? part.factoryCalibration : uint16_t(uint16_t(a * 0x2B + 7) & 0x3FFF);
    };
    // The erases do not move the counter, so the first word goes to address 0 where entry left it.
    // Program() then steps on once per word.
    for (int a = 0; a < words; ++a) icsp.Program(kLoadProgram, pattern(a), part.programNs);
    icsp.Exit();
    // A new entry sets the counter back to 0 for the read pass.
    icsp.Enter();
    for (int a = 0; a < words; ++a) {
      ASSERT_EQ(icsp.Read(kReadProgram), pattern(a)) << a;
      icsp.Command(kIncrement);
    }
    icsp.Exit();

    icsp.Enter();
    // The upper six bits of the 14-bit frame are set on purpose: the read-back expects only the
    // low byte to be stored, so 0x3F5A at address 0 must come back as 0x5A.
    for (uint32_t a = 0; a < part.dataBytes; ++a) icsp.Program(kLoadData, uint16_t(0x3F00 | (a ^ 0x5A)), part.dataProgramNs);
    icsp.Exit();
    icsp.Enter();
    for (uint32_t a = 0; a < part.dataBytes; ++a) {
      ASSERT_EQ(icsp.Read(kReadData), a ^ 0x5A) << a;
      icsp.Command(kIncrement);
    }
    icsp.Exit();

    icsp.Enter();
    icsp.Load(kLoadConfiguration, 0x3FFF);
    for (uint16_t id : {0x01, 0x12, 0x23, 0x34}) icsp.Program(kLoadProgram, id, part.programNs);
    // The four IDs fill 0x2000 to 0x2003 and leave the counter at 0x2004; three steps more reach
    // the configuration word at 0x2007.
    icsp.Skip(3);
    icsp.Program(kLoadProgram, 0x31C4, part.programNs);
    icsp.Exit();
    icsp.Enter();
    icsp.Load(kLoadConfiguration, 0);
    std::vector<uint16_t> read;
    // Eight reads cover 0x2000 to 0x2007, so index 6 is the device ID and index 7 the
    // configuration word.
    for (int k = 0; k < 8; ++k) {
      read.push_back(icsp.Read(kReadProgram));
      icsp.Command(kIncrement);
    }
    icsp.Exit();
    EXPECT_EQ(read[0], 0x01);
    EXPECT_EQ(read[3], 0x34);
    EXPECT_EQ(read[6], part.deviceId | part.revision);
    // Implemented bits come back as written; the others show the part's fixed value whatever was
    // sent.
    EXPECT_EQ(read[7], (0x31C4 & part.configImplemented) | (part.configFixed & ~part.configImplemented));
    EXPECT_EQ(icsp.bench.violations, kNoErrors);
  }
}

TEST(PicMidrange, ProgramModeNeedsVppBeforeVddAndWaitsBeforeTheFirstClock) {
  const PicMidrangePart& part = *FindPicMidrangePart("PIC16F684");
  {
    PicMidrange chip(part);
    IcspMaster icsp(chip);
    icsp.bench.Supply(part.vddPin, 5000);
    icsp.bench.Wait(kMilli);
    // With VDD already up the chip is running, so raising MCLR is reported and does not enter
    // program mode.
    icsp.bench.Supply(part.mclrPin, 12500);
    EXPECT_FALSE(chip.InProgramMode());
    ASSERT_EQ(icsp.bench.violations.size(), 1u);
    EXPECT_NE(icsp.bench.violations[0].find("VPP before VDD"), std::string::npos) << icsp.bench.violations[0];
    EXPECT_EQ(icsp.Read(kReadProgram), 0x3FFF) << "a running chip leaves ICSPDAT alone";
  }
  {
    PicMidrange chip(part);
    IcspMaster icsp(chip);
    icsp.bench.Supply(part.mclrPin, 12500);
    // Too short a lead for VPP, but the order is right: the chip still enters and only reports the
    // timing. The cases below wait 10 us, so that only their own fault is reported.
    icsp.bench.Wait(2 * kMicro);
    icsp.bench.Supply(part.vddPin, 5000);
    EXPECT_TRUE(chip.InProgramMode());
    ASSERT_EQ(icsp.bench.violations.size(), 1u);
    EXPECT_NE(icsp.bench.violations[0].find("VDD rose 2 us after VPP"), std::string::npos) << icsp.bench.violations[0];
  }
  {
    PicMidrange chip(part);
    IcspMaster icsp(chip);
    icsp.bench.Supply(part.mclrPin, 12500);
    icsp.bench.Wait(10 * kMicro);
    icsp.bench.Supply(part.vddPin, 5000);
    // No wait after VDD: the command's first clock edge comes too soon after entry.
    icsp.Command(kIncrement);
    ASSERT_EQ(icsp.bench.violations.size(), 1u);
    EXPECT_NE(icsp.bench.violations[0].find("first clock"), std::string::npos) << icsp.bench.violations[0];
  }
  {
    PicMidrange chip(part);
    IcspMaster icsp(chip);
    // The clock is high before either supply rises, so it is still high at the moment of entry.
    icsp.bench.Set(part.clockPin, 1);
    icsp.bench.Supply(part.mclrPin, 12500);
    icsp.bench.Wait(10 * kMicro);
    icsp.bench.Supply(part.vddPin, 5000);
    ASSERT_EQ(icsp.bench.violations.size(), 1u);
    EXPECT_NE(icsp.bench.violations[0].find("must be low"), std::string::npos) << icsp.bench.violations[0];
  }
  {
    PicMidrange chip(part);
    IcspMaster icsp(chip);
    // Each supply over its maximum gives its own message, hence two.
    icsp.Enter(6000, 14000);
    EXPECT_EQ(icsp.bench.violations.size(), 2u) << "VDD and MCLR over their maxima";
    icsp.bench.violations.clear();
    icsp.Exit();
    // Too low a voltage on MCLR is no fault, just no entry: the chip stays out of program mode and
    // reports nothing.
    icsp.Enter(5000, 9000);
    EXPECT_FALSE(chip.InProgramMode()) << "9 V on MCLR is below VIHH";
    EXPECT_EQ(icsp.bench.violations, kNoErrors);
  }
}

TEST(PicMidrange, ACommandInsideACycleIsLostAndReported) {
  const PicMidrangePart& part = *FindPicMidrangePart("PIC12F635");
  PicMidrange chip(part);
  IcspMaster icsp(chip);
  icsp.Enter();
  icsp.Program(kLoadProgram, 0x1234, kMilli);  // the increment comes at 1 ms of 2.5
  ASSERT_EQ(icsp.bench.violations.size(), 1u);
  EXPECT_NE(icsp.bench.violations[0].find("command 0x06"), std::string::npos) << icsp.bench.violations[0];
  EXPECT_NE(icsp.bench.violations[0].find("2.5 ms cycle: lost"), std::string::npos) << icsp.bench.violations[0];
  // With the 1 ms already waited this passes the 2.5 ms cycle. The write itself completes; only
  // the command sent inside it is dropped.
  icsp.bench.Wait(2 * kMilli);
  EXPECT_EQ(chip.Pc(), 0u) << "the increment was lost";
  EXPECT_EQ(chip.program[0], 0x1234);
  icsp.bench.violations.clear();

  // A load inside a data cycle loses its word as well.
  icsp.Load(kLoadData, 0x11);
  icsp.Command(kBeginProgramming);
  icsp.bench.Wait(part.dataProgramNs - kMilli);
  // This load falls 1 ms before the end of the data cycle and is dropped whole. The latch keeps
  // 0x11, so the next Begin Programming writes 0x11 again and not 0x22.
  icsp.Load(kLoadData, 0x22);
  EXPECT_EQ(icsp.bench.violations.size(), 1u);
  icsp.bench.Wait(2 * kMilli);
  icsp.Command(kBeginProgramming);
  icsp.bench.Wait(part.dataProgramNs);
  EXPECT_EQ(chip.data[0], 0x11);

  // Power off inside a cycle: the word is not written.
  icsp.bench.violations.clear();
  // Moves on to address 1, which is still blank, so a write that wrongly completed would show.
  icsp.Command(kIncrement);
  icsp.Load(kLoadProgram, 0x0555);
  icsp.Command(kBeginProgramming);
  icsp.Exit();
  EXPECT_EQ(chip.program[1], 0x3FFF);
  ASSERT_EQ(icsp.bench.violations.size(), 1u);
  EXPECT_NE(icsp.bench.violations[0].find("its effect is lost"), std::string::npos) << icsp.bench.violations[0];
}

TEST(PicMidrange, ConfigurationMemoryHoldsThePcUntilTheNextEntry) {
  PicMidrange chip(*FindPicMidrangePart("PIC16F688"));
  IcspMaster icsp(chip);
  icsp.Enter();
  icsp.Skip(5);
  icsp.Load(kLoadConfiguration, 0x3FFF);
  EXPECT_EQ(chip.Pc(), 0x2000u);
  // From 0x2000 six steps reach 0x2006, so the three writes that follow hit the device ID, the
  // configuration word and the calibration word in turn, and leave the counter at 0x2009. The ID
  // write is ignored without a message.
  icsp.Skip(6);
  icsp.Program(kLoadProgram, 0x0000, chip.part().programNs);  // the device ID is read-only
  icsp.Program(kLoadProgram, 0x0ABC, chip.part().programNs);  // configuration word
  icsp.Program(kLoadProgram, 0x0000, chip.part().programNs);  // the calibration word is read-only
  EXPECT_EQ(chip.Pc(), 0x2009u);
  ASSERT_EQ(icsp.bench.violations.size(), 1u) << "a write of the calibration word is reported";
  EXPECT_NE(icsp.bench.violations[0].find("calibration word at 0x2008"), std::string::npos) << icsp.bench.violations[0];
  icsp.bench.violations.clear();
  // 0x2009 plus 0x1FF7 steps is 0x4000, one past the end of configuration memory, so the counter
  // comes round to 0x2000 and not to program memory.
  icsp.Skip(0x2000 - 9);
  EXPECT_EQ(chip.Pc(), 0x2000u) << "the PC wraps inside configuration memory";
  icsp.Exit();
  icsp.Enter();
  EXPECT_EQ(chip.Pc(), 0u);
  EXPECT_EQ(chip.Word(0x2006), 0x1181);
  // 0x0ABC was written, but bits 13:12 read as ones.
  EXPECT_EQ(chip.Word(0x2007), 0x3ABC);
  EXPECT_TRUE(chip.CalibrationKept());
  // Program memory aliases above its size.
  icsp.Skip(4096);
  // After 4096 steps the counter is one past the last word of this part, and the write lands in
  // word 0.
  icsp.Program(kLoadProgram, 0x0321, chip.part().programNs);
  EXPECT_EQ(chip.program[0], 0x0321);
  EXPECT_EQ(icsp.bench.violations, kNoErrors);
}

TEST(PicMidrange, CommandCodesIgnoreEachPartsDontCareBits) {
  PicMidrange c629(*FindPicMidrangePart("PIC12F629"));
  IcspMaster a(c629);
  a.Enter();
  a.Program(0x32, 0x0777, c629.part().programNs);  // Load Data and Begin Programming with bits 5:4 set
  a.Load(0x02, 0x0111);
  // Dropping bits 5:4 turns 0x38 into 0x08, as 0x32 becomes 0x02 above.
  a.Command(0x38);
  a.bench.Wait(c629.part().programNs);
  EXPECT_EQ(c629.program[0], 0x0777);
  EXPECT_EQ(c629.program[1], 0x0111);
  EXPECT_EQ(a.bench.violations, kNoErrors);

  PicMidrange c684(*FindPicMidrangePart("PIC16F684"));
  IcspMaster b(c684);
  b.Enter();
  b.Command(0x26);  // Increment Address with bit 5 set
  EXPECT_EQ(c684.Pc(), 1u);
  // Only bit 5 is ignored on this part. Bit 4 counts, so 0x16 is not taken for 0x06: it is
  // reported and the counter stays at 1.
  b.Command(0x16);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_EQ(b.bench.violations[0], "command 0x16 not modelled");
  EXPECT_EQ(c684.Pc(), 1u);
}

// Bulk erase reach: program memory and the configuration word always, the IDs
// with the PC in configuration memory, the data EEPROM when it was protected.
TEST(PicMidrange, BulkEraseReachFollowsThePcAndKeepsTheCalibrationWord) {
  const struct {
    const char* part;
    bool loadConfiguration;
    // The OSCCAL parts lose their calibration because it sits in program memory and in the
    // configuration word, and this erase takes both.
    bool keepsCalibration;
  } cases[] = {
      {"PIC16F684", false, true},
      {"PIC16F684", true, true},
      {"PIC12F629", false, false},
      {"PIC12F675", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + (c.loadConfiguration ? " from 0x2000" : " from 0"));
    PicMidrange chip(*FindPicMidrangePart(c.part));
    for (uint32_t a = 0; a < 16; ++a) chip.program[a] = 0x1000;
    chip.ids = {1, 2, 3, 4};
    // Set before Enter, so that both protections are in force for the reads that follow.
    chip.config = 0x0000;  // CP and CPD on
    chip.data[3] = 0x42;
    IcspMaster icsp(chip);
    icsp.Enter();
    EXPECT_EQ(icsp.Read(kReadProgram), 0) << "protected";
    EXPECT_EQ(icsp.Read(kReadData), 0) << "protected";
    if (c.loadConfiguration) icsp.Load(kLoadConfiguration, 0x3FFF);
    icsp.Erase(kBulkEraseProgram);
    EXPECT_EQ(chip.program[0], 0x3FFF);
    EXPECT_EQ(chip.config, 0x3FFF);
    EXPECT_EQ(chip.ids[0], c.loadConfiguration ? 0x3FFF : 1);
    EXPECT_EQ(chip.data[3], 0xFF) << "protected data goes with its protection";
    EXPECT_EQ(chip.CalibrationKept(), c.keepsCalibration);
    icsp.Exit();
    EXPECT_EQ(icsp.bench.violations, kNoErrors);
  }
}

TEST(PicMidrange, BulkErasesNeedTheirSupplyAndDataEraseLeavesProgramMemory) {
  PicMidrange chip(*FindPicMidrangePart("PIC12F635"));
  chip.program[0] = 0x0001;
  chip.data[0] = 0x01;
  IcspMaster icsp(chip);
  icsp.Enter(3300);
  icsp.Erase(kBulkEraseProgram);
  icsp.Erase(kBulkEraseData);
  EXPECT_EQ(chip.program[0], 0x0001);
  EXPECT_EQ(chip.data[0], 0x01);
  ASSERT_EQ(icsp.bench.violations.size(), 2u);
  // Both erases are refused at 3300 mV, leaving program and data memory as they were.
  EXPECT_EQ(icsp.bench.violations[0], "bulk erase at VDD 3300 mV; it needs 4500 mV: nothing erased");
  icsp.bench.violations.clear();
  // Reads and writes work at 3.3 V.
  icsp.Program(kLoadData, 0x00, chip.part().dataProgramNs);
  EXPECT_EQ(chip.data[0], 0x00);
  icsp.Exit();
  icsp.Enter(5000);
  icsp.Erase(kBulkEraseData);
  EXPECT_EQ(chip.data[0], 0xFF);
  EXPECT_EQ(chip.program[0], 0x0001);
  EXPECT_EQ(icsp.bench.violations, kNoErrors);
}

TEST(PicMidrange, ProtectionIsReadAtEntry) {
  PicMidrange chip(*FindPicMidrangePart("PIC16F636"));
  chip.program[2] = 0x2345;
  chip.data[2] = 0x67;
  IcspMaster icsp(chip);
  icsp.Enter();
  icsp.Load(kLoadConfiguration, 0);
  icsp.Skip(7);
  // 0x3FBF is 0x3FFF with only bit 6 cleared.
  icsp.Program(kLoadProgram, 0x3FBF, chip.part().programNs);  // CP on, CPD off
  // The session ends here so that the checks run after a fresh entry with the new configuration
  // word.
  icsp.Exit();
  icsp.Enter();
  icsp.Skip(2);
  EXPECT_EQ(icsp.Read(kReadProgram), 0);
  EXPECT_EQ(icsp.Read(kReadData), 0x67);
  icsp.Load(kLoadConfiguration, 0);
  icsp.Skip(7);
  EXPECT_EQ(icsp.Read(kReadProgram), 0x3FBF) << "configuration memory stays readable";
  EXPECT_EQ(icsp.bench.violations, kNoErrors);
}

TEST(PicMidrange, PlantedFaultsShowInWhatIsReadBack) {
  PicMidrange chip(*FindPicMidrangePart("PIC16F684"));
  // A fault gives an address, a mask of stuck bits and the value they hold. Here bit 2 is stuck at
  // 0, so writing 0x3FFF leaves 0x3FFB; in the data fault bit 7 is stuck at 1, so writing 0x00
  // leaves 0x80.
  chip.faults.words.push_back({0x123, 0x0004, 0x0000});
  chip.faults.data.push_back({0x10, 0x80, 0x80});
  IcspMaster icsp(chip);
  icsp.Enter();
  icsp.Erase(kBulkEraseProgram);
  icsp.Skip(0x123);
  icsp.Program(kLoadProgram, 0x3FFF, chip.part().programNs);
  EXPECT_EQ(chip.program[0x123], 0x3FFB);
  icsp.Exit();
  icsp.Enter();
  icsp.Skip(0x10);
  icsp.Program(kLoadData, 0x00, chip.part().dataProgramNs);
  EXPECT_EQ(chip.data[0x10], 0x80);
  EXPECT_EQ(icsp.bench.violations, kNoErrors);

  // From now on a cycle never ends: after 100 ms the chip is still busy, and the increment is lost
  // as it would be inside any cycle.
  chip.faults.neverReady = true;
  icsp.Command(kBeginProgramming);
  icsp.bench.Wait(100 * kMilli);
  EXPECT_TRUE(chip.Busy());
  icsp.Command(kIncrement);
  EXPECT_EQ(icsp.bench.violations.size(), 1u);
}

// The erase of a chip without data EEPROM sends its codes with bits 5:4 set:
// 0x39, 0x32 and 0x38. The one-guide 629/675/630/676 ignore those bits;
// the 62xA decodes its programming cycles in all six bits, so 0x38 is nothing.
TEST(PicMidrange, CodesWithTheUpperBitsSetDecodeAsEachPartsTableSays) {
  const struct {
    const char* part;
    bool programs0x38;
  } cases[] = {
      {"PIC12F629", true},  {"PIC12F675", true},  {"PIC16F630", true},  {"PIC16F676", true},
      {"PIC16F627A", false}, {"PIC16F628A", false}, {"PIC16F648A", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    PicMidrange chip(*FindPicMidrangePart(c.part));
    chip.program[0] = 0x0123;
    chip.program[5] = 0x0456;
    IcspMaster icsp(chip);
    icsp.Enter();
    icsp.Command(0x39);
    icsp.bench.Wait(chip.part().bulkEraseNs);
    EXPECT_EQ(chip.program[0], 0x3FFF);
    EXPECT_EQ(chip.program[5], 0x3FFF);
    // The 62xA takes 0x32 as a program load too: the 0x0ABC latched here is what the plain 0x08
    // programs further down, after 0x38 and 0x28 have been turned away.
    icsp.Load(0x32, 0x0ABC);
    icsp.Command(0x38);
    icsp.bench.Wait(chip.part().programNs);
    if (c.programs0x38) {
      EXPECT_EQ(chip.program[0], 0x0ABC);
      EXPECT_EQ(icsp.bench.violations, kNoErrors);
    } else {
      EXPECT_EQ(chip.program[0], 0x3FFF);
      EXPECT_EQ(icsp.bench.violations, std::vector<std::string>{"command 0x38 not modelled"});
      icsp.bench.violations.clear();
      icsp.Command(0x28);
      EXPECT_EQ(icsp.bench.violations, std::vector<std::string>{"command 0x28 not modelled"});
      icsp.bench.violations.clear();
      icsp.Command(0x08);  // Begin Erase Programming Cycle
      icsp.bench.Wait(chip.part().programNs);
      EXPECT_EQ(chip.program[0], 0x0ABC);
      EXPECT_EQ(icsp.bench.violations, kNoErrors);
    }
    icsp.Exit();
  }
}

// The factory OSCCAL at 0x3FF and the band-gap bits go with a bulk erase; read
// first and programmed back, they are what the factory wrote.
TEST(PicMidrange, OscCalAndBandGapSurviveAnEraseOnlyWhenRestored) {
  for (const char* name : {"PIC12F629", "PIC12F675", "PIC16F630", "PIC16F676"}) {
    SCOPED_TRACE(name);
    PicMidrange chip(*FindPicMidrangePart(name));
    const PicMidrangePart& part = chip.part();
    ASSERT_EQ(part.calibration, PicCalibration::kOscCalAndBandGap);
    ASSERT_TRUE(chip.CalibrationKept());
    IcspMaster icsp(chip);
    icsp.Enter();
    icsp.Skip(0x3FF);
    const uint16_t osccal = icsp.Read(kReadProgram);
    // OSCCAL has to be read before this command: it moves the counter to configuration memory, and
    // only a new entry brings it back to program memory.
    icsp.Load(kLoadConfiguration, 0x3FFF);
    icsp.Skip(7);
    const uint16_t config = icsp.Read(kReadProgram);
    EXPECT_EQ(osccal, part.factoryCalibration);
    EXPECT_EQ(config & part.bandGapMask, part.factoryBandGap);
    icsp.Exit();

    icsp.Enter();
    icsp.Erase(kBulkEraseProgram);
    EXPECT_FALSE(chip.CalibrationKept());
    EXPECT_EQ(chip.Word(0x3FF), 0x3FFF);
    // Erased band-gap bits read as ones, like other erased bits.
    EXPECT_EQ(chip.Word(0x2007) & part.bandGapMask, part.bandGapMask);
    icsp.Exit();

    icsp.Enter();
    icsp.Skip(0x3FF);
    icsp.Program(kLoadProgram, osccal, part.programNs);
    icsp.Exit();
    icsp.Enter();
    icsp.Load(kLoadConfiguration, 0x3FFF);
    icsp.Skip(7);
    // The OR keeps bits 13:12 as they were read from the factory word and sets the twelve below
    // them, so the band gap is restored and no protection is programmed.
    icsp.Program(kLoadProgram, uint16_t(config | 0x0FFF), part.programNs);
    icsp.Exit();
    EXPECT_TRUE(chip.CalibrationKept());
    EXPECT_EQ(chip.Word(0x2007), (part.factoryBandGap | 0x0FFF) & part.configImplemented);
    EXPECT_EQ(icsp.bench.violations, kNoErrors);

    // Another chip's value (a calibration all the same) loses this one's.
    icsp.Enter();
    icsp.Erase(kBulkEraseProgram);
    icsp.Exit();
    icsp.Enter();
    icsp.Skip(0x3FF);
    // Flipping the lowest bit gives a word that is still a plausible calibration, so the chip must
    // compare it with its own factory value to notice the loss.
    icsp.Program(kLoadProgram, uint16_t(osccal ^ 0x0001), part.programNs);
    icsp.Exit();
    ASSERT_EQ(icsp.bench.violations.size(), 1u);
    EXPECT_NE(icsp.bench.violations[0].find("factory calibration lost"), std::string::npos);
  }
}

// 62xA: no factory calibration; the erase from program memory leaves the
// configuration word and IDs, the one from configuration memory takes them; CP
// (bit 13) hides program memory.
TEST(PicMidrange, Pic16F62xAEraseReachAndProtection) {
  for (const char* name : {"PIC16F627A", "PIC16F628A", "PIC16F648A"}) {
    SCOPED_TRACE(name);
    PicMidrange chip(*FindPicMidrangePart(name));
    const PicMidrangePart& part = chip.part();
    EXPECT_EQ(part.calibration, PicCalibration::kNone);
    EXPECT_EQ(chip.program[part.programWords - 1], 0x3FFF) << "no OSCCAL word";
    // The last word is where the OSCCAL parts keep their calibration. Planting a value there shows
    // that this erase takes it like any other word.
    chip.program[part.programWords - 1] = 0x0042;
    chip.ids = {1, 2, 3, 4};
    chip.config = 0x1FFF;  // CP on
    IcspMaster icsp(chip);
    icsp.Enter();
    // Word 0 is blank and would read 0x3FFF if it were not protected, so a 0 proves the
    // protection.
    EXPECT_EQ(icsp.Read(kReadProgram), 0) << "protected";
    icsp.Erase(kBulkEraseProgram);
    EXPECT_EQ(chip.program[part.programWords - 1], 0x3FFF);
    EXPECT_EQ(chip.config, 0x1FFF);
    EXPECT_EQ(chip.ids[0], 1);
    // Moving the counter into configuration memory is what widens the same erase command to the
    // configuration word and the IDs.
    icsp.Load(kLoadConfiguration, 0x3FFF);
    icsp.Erase(kBulkEraseProgram);
    EXPECT_EQ(chip.config, 0x3FFF);
    EXPECT_EQ(chip.ids[0], 0x3FFF);
    icsp.Exit();
    EXPECT_EQ(icsp.bench.violations, kNoErrors);

    // Entered again before reading, so that the erased configuration word is the one in force.
    icsp.Enter();
    icsp.Skip(int(part.programWords) - 1);
    EXPECT_EQ(icsp.Read(kReadProgram), 0x3FFF) << "unprotected after the erase";
    icsp.Load(kLoadConfiguration, 0x3FFF);
    icsp.Skip(6);
    EXPECT_EQ(icsp.Read(kReadProgram), part.deviceId | part.revision);
    icsp.Exit();
    EXPECT_EQ(icsp.bench.violations, kNoErrors);
  }
}

// Begin Programming Only writes over the word without erasing it, in its own
// time; Begin Erase Programming Cycle takes longer.
TEST(PicMidrange, Pic16F62xAProgrammingOnlyClearsBitsInItsOwnTime) {
  PicMidrange chip(*FindPicMidrangePart("PIC16F628A"));
  const PicMidrangePart& part = chip.part();
  chip.program[0] = 0x30F0;
  chip.data[0] = 0x0F;
  IcspMaster icsp(chip);
  icsp.Enter();
  icsp.Load(kLoadProgram, 0x3C3C);
  icsp.Command(0x18);
  icsp.bench.Wait(part.programOnlyNs);
  // Without an erase the new word is ANDed into the old one: 0x30F0 & 0x3C3C is 0x3030. The data
  // byte below follows the same rule: 0x0F & 0x3C is 0x0C.
  EXPECT_EQ(chip.program[0], 0x3030);
  icsp.Load(kLoadData, 0x3C);
  icsp.Command(0x18);
  icsp.bench.Wait(part.programOnlyNs);
  EXPECT_EQ(chip.data[0], 0x0C);
  EXPECT_EQ(icsp.bench.violations, kNoErrors);

  icsp.Load(kLoadProgram, 0x3C3C);
  icsp.Command(0x08);
  // Long enough for a programming-only cycle but not for the 8 ms one just started, so the
  // increment falls inside it.
  icsp.bench.Wait(part.programOnlyNs);
  icsp.Command(kIncrement);
  ASSERT_EQ(icsp.bench.violations.size(), 1u) << "an erase-and-program cycle outlasts a programming-only one";
  EXPECT_NE(icsp.bench.violations[0].find("8 ms cycle: lost"), std::string::npos) << icsp.bench.violations[0];
  icsp.bench.Wait(part.programNs);
  // The cycle erased the word first, so bits that were 0 in 0x3030 are 1 again and the whole of
  // 0x3C3C is stored.
  EXPECT_EQ(chip.program[0], 0x3C3C);
  EXPECT_EQ(chip.Pc(), 0u);
}

// The 62xA enters program mode with VDD or VPP first; the OSCCAL parts only
// with VPP first.
TEST(PicMidrange, EntryOrderFollowsEachPart) {
  for (const char* name : {"PIC16F630", "PIC16F628A"}) {
    SCOPED_TRACE(name);
    PicMidrange chip(*FindPicMidrangePart(name));
    IcspMaster icsp(chip);
    icsp.bench.Supply(chip.part().vddPin, 5000);
    icsp.bench.Wait(kMilli);
    icsp.bench.Supply(chip.part().mclrPin, 13000);
    // The expected result comes from the part table: where vppFirst is set, VDD first means no
    // entry and one message; otherwise the chip enters and reports nothing.
    EXPECT_EQ(chip.InProgramMode(), !chip.part().vppFirst);
    EXPECT_EQ(icsp.bench.violations.size(), chip.part().vppFirst ? 1u : 0u);
  }
}

}  // namespace
