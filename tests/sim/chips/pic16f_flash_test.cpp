// The older mid-range flash PICs on the bench (16F87x, 16F87xA, 16F84A, 16F62x,
// 16F818/819, 16F87/88, 16F7x), each driven the way its own programming sheet
// draws it: supply first, its erase, its programming cycle, its latches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chip_catalogue.h"
#include "sim/chips/icsp_bench.h"
#include "sim/chips/pic_midrange.h"

namespace {

constexpr uint8_t kLoadConfiguration = 0x00;
constexpr uint8_t kLoadProgram = 0x02;
constexpr uint8_t kLoadData = 0x03;
constexpr uint8_t kReadProgram = 0x04;
constexpr uint8_t kReadData = 0x05;
constexpr uint8_t kIncrement = 0x06;
// Starts an internally timed write, a held write on the parts that end with 0x0E, and also the
// erases that need a separate start.
constexpr uint8_t kBegin = 0x08;
constexpr uint8_t kBulkEraseProgram = 0x09;
constexpr uint8_t kBulkEraseData = 0x0B;
constexpr uint8_t kSetup1 = 0x01;
constexpr uint8_t kSetup2 = 0x07;
// The begin code for parts that end a held write with 0x17; 0x08 is not used for writing them
// here.
constexpr uint8_t kBeginOnly = 0x18;
constexpr uint8_t kEnd17 = 0x17;
constexpr uint8_t kEnd0E = 0x0E;
constexpr uint8_t kChipErase = 0x1F;

constexpr uint64_t kMilli = IcspBench::kMilli;

// Linear search of the part's own command table, so support for a command comes from the table and
// not from the part's name.
bool Has(const PicMidrangePart& part, PicIcsp command) {
  for (const PicIcspCode& c : part.commands) {
    if (c.command == command) return true;
  }
  return false;
}

// How a part programs a word: internally timed 0x08, or held until its End Programming.
enum class Kind { kInternal, kHeld17, kHeld0E };

// Derives the cycle from two table entries. Without a held begin the part times itself; with one,
// having the chip erase command selects End 0x17 and lacking it selects End 0x0E. A part added to
// these tests must fit this split, or both its erase and its writes use the wrong codes.
Kind KindOf(const PicMidrangePart& part) {
  if (!Has(part, PicIcsp::kBeginProgrammingHeld)) return Kind::kInternal;
  return Has(part, PicIcsp::kChipErase) ? Kind::kHeld17 : Kind::kHeld0E;
}

// Wires the bench to the pins the part description names and adds erase, write and read sequences
// that branch on the part's kind. It keeps references to the chip and its description, so the chip
// must outlive the driver.
class Driver : public IcspBench {
 public:
  explicit Driver(PicMidrange& chip)
      : IcspBench(chip, {chip.part().vddPin, chip.part().vssPin, chip.part().mclrPin, chip.part().clockPin,
                         chip.part().dataPin}),
        chip(chip),
        part(chip.part()),
        kind(KindOf(chip.part())) {}

  // Supply first, MCLR inside the part's published VIHH window.
  void Enter() { IcspBench::Enter(true, 5000, (part.vihhMinMv + part.vihhMaxMv) / 2); }

  // The whole chip blank: configuration, IDs and data too.
  void EraseChip() {
    Enter();
    // Moves the counter to configuration memory at 0x2000. The erases below reach the ID words
    // only from there; from program memory the same commands leave them alone.
    Load(kLoadConfiguration, 0x3FFF);
    switch (kind) {
      case Kind::kInternal:
        // Seven increments take the counter from 0x2000 to 0x2007, the configuration word, where
        // the setup sequence erases the whole chip. The two setup codes must follow each other
        // directly, or Begin is an ordinary write.
        Repeat(kIncrement, 7);
        Command(kSetup1);
        Command(kSetup2);
        Command(kBegin);
        bench.Wait(part.bulkEraseNs);
        Command(kSetup1);
        Command(kSetup2);
        break;
      case Kind::kHeld17:
        Command(kChipErase);
        bench.Wait(part.chipEraseNs);
        break;
      case Kind::kHeld0E:
        Command(kBulkEraseProgram);
        bench.Wait(part.bulkEraseNs);
        break;
    }
    Exit();
  }

  // Writes one word or data byte at the current address with the full cycle of the part's kind,
  // then steps the counter. Callers rely on that step: consecutive calls fill consecutive
  // addresses, and a read back needs a new entry to return to the start.
  void Program(uint8_t load, uint16_t word) {
    Load(load, word);
    switch (kind) {
      case Kind::kInternal:
        Command(kBegin);
        // Internally timed parts have separate times for data and program memory; the held kinds
        // below use one time for both.
        bench.Wait(load == kLoadData ? part.dataProgramNs : part.programNs);
        break;
      case Kind::kHeld17:
        Command(kBeginOnly);
        bench.Wait(part.heldProgramNs);
        Command(kEnd17);
        break;
      case Kind::kHeld0E:
        Command(kBegin);
        bench.Wait(part.heldProgramNs);
        Command(kEnd0E);
        break;
    }
    Command(kIncrement);
  }

  // Returns nine words from 0x2000 to 0x2008: the IDs at index 0 to 3, the device ID at 6, the
  // configuration word at 7 and, where the part has one, the second configuration word at 8.
  // Reading does not move the counter, hence the increment after each word.
  std::vector<uint16_t> ReadConfigurationMemory() {
    Enter();
    Load(kLoadConfiguration, 0x3FFF);
    std::vector<uint16_t> words;
    for (int k = 0; k < 9; ++k) {
      words.push_back(Read(kReadProgram));
      Command(kIncrement);
    }
    Exit();
    return words;
  }

  PicMidrange& chip;
  const PicMidrangePart& part;
  Kind kind;
};

// The multiplier is odd, so 0x4000 consecutive addresses give 0x4000 different 14-bit values, and
// a word stored at a wrong address shows up. Address 0 gives 0x0011, address 1 gives 0x02C6.
uint16_t Pattern(uint32_t a) { return uint16_t((a * 0x2B5 + 0x11) & 0x3FFF); }

std::vector<std::string> PartsOfTheseFamilies() {
  std::vector<std::string> names;
  for (const char* n : {"PIC16F870", "PIC16F871", "PIC16F872", "PIC16F873", "PIC16F874", "PIC16F876", "PIC16F877",
                        "PIC16F873A", "PIC16F874A", "PIC16F876A", "PIC16F877A", "PIC16F84A", "PIC16F627",
                        "PIC16F628", "PIC16F818", "PIC16F819", "PIC16F87", "PIC16F88", "PIC16F72", "PIC16F73",
                        "PIC16F74", "PIC16F76", "PIC16F77", "PIC16F716", "PIC16F737", "PIC16F747", "PIC16F767",
                        "PIC16F777"}) {
    names.push_back(n);
  }
  return names;
}

// Each part blank from its own erase, every word, data byte, ID and
// configuration word written with its own cycle and read back, supply first.
TEST(Pic16FFlash, EveryPartErasesWritesAndReadsBackWithItsOwnCycles) {
  for (const std::string& name : PartsOfTheseFamilies()) {
    SCOPED_TRACE(name);
    const PicMidrangePart* found = FindPicMidrangePart(name);
    ASSERT_NE(found, nullptr);
    // The catalogue must know the name as well; the chip under test is built separately from the
    // part description.
    ASSERT_NE(MakeSimChipByName(name), nullptr);
    PicMidrange chip(*found);
    Driver icsp(chip);
    // Leaves something to erase in each memory, so that the blank checks below cannot pass on a
    // chip that was blank from the start.
    chip.program[7] = 0x0123;
    chip.config = 0x0000;  // everything protected
    if (!chip.data.empty()) chip.data[1] = 0x12;
    icsp.EraseChip();
    EXPECT_EQ(chip.program[7], 0x3FFF);
    // The fixed bits are ORed in because they do not depend on the erase; the remaining bits must
    // all read 1.
    EXPECT_EQ(chip.Word(chip.part().configAddress) | chip.part().configFixed, 0x3FFF);
    if (!chip.data.empty()) { EXPECT_EQ(chip.data[1], 0xFF); }

    const uint32_t words = chip.part().programWords;
    icsp.Enter();
    for (uint32_t a = 0; a < words; ++a) icsp.Program(kLoadProgram, Pattern(a));
    icsp.Exit();
    // Leaving and entering again puts the counter back to 0 for the read pass.
    icsp.Enter();
    for (uint32_t a = 0; a < words; ++a) {
      ASSERT_EQ(icsp.Read(kReadProgram), Pattern(a)) << a;
      icsp.Command(kIncrement);
    }
    icsp.Exit();

    if (!chip.data.empty()) {
      icsp.Enter();
      // Different for each address and within a byte as long as the address is below 0x100:
      // address 0 gets 0xA5, address 1 gets 0xA4.
      for (uint32_t a = 0; a < chip.part().dataBytes; ++a) icsp.Program(kLoadData, uint16_t(a ^ 0xA5));
      icsp.Exit();
      icsp.Enter();
      for (uint32_t a = 0; a < chip.part().dataBytes; ++a) {
        ASSERT_EQ(icsp.Read(kReadData), a ^ 0xA5) << a;
        icsp.Command(kIncrement);
      }
      icsp.Exit();
    }

    icsp.Enter();
    icsp.Load(kLoadConfiguration, 0x3FFF);
    for (uint16_t id : {0x1, 0x2, 0x3, 0x4}) icsp.Program(kLoadProgram, id);
    // The four IDs left the counter at 0x2004; three more steps reach the configuration word at
    // 0x2007. Programming that word moves on to 0x2008 for the second one.
    icsp.Repeat(kIncrement, 3);
    icsp.Program(kLoadProgram, 0x3F7A);  // protection off, some bits cleared
    icsp.Program(kLoadProgram, 0x3FFE);  // the second word where there is one
    icsp.Exit();
    const std::vector<uint16_t> cfg = icsp.ReadConfigurationMemory();
    EXPECT_EQ(cfg[0], 0x1);
    EXPECT_EQ(cfg[3], 0x4);
    EXPECT_EQ(cfg[6], chip.part().deviceId | chip.part().revision);
    EXPECT_NE(chip.part().revision, 0);
    // Unimplemented bits drop out of the written value, then the fixed bits are set whatever was
    // written.
    EXPECT_EQ(cfg[7], (0x3F7A & chip.part().configImplemented) | chip.part().configFixed);
    // Here unimplemented bits read as 1. If only bits 0 and 1 were implemented, the complement
    // would be 0x3FFC and the expected word 0x3FFE.
    if (chip.part().config2Address) { EXPECT_EQ(cfg[8], 0x3FFE | uint16_t(~chip.part().config2Implemented & 0x3FFF)); }
    EXPECT_EQ(icsp.bench.violations, std::vector<std::string>{});
  }
}

// An externally timed write held too short programs nothing; any command
// between Begin and End Programming is lost.
TEST(Pic16FFlash, HeldProgrammingNeedsItsTimeAndNothingInBetween) {
  for (const char* name : {"PIC16F877A", "PIC16F88", "PIC16F77"}) {
    SCOPED_TRACE(name);
    PicMidrange chip(*FindPicMidrangePart(name));
    Driver icsp(chip);
    // Must match the codes in Driver::Program. An internally timed part would fall through to the
    // 0x08 and 0x0E pair, so the list above may hold only parts with held programming.
    const uint8_t begin = icsp.kind == Kind::kHeld17 ? kBeginOnly : kBegin;
    const uint8_t end = icsp.kind == Kind::kHeld17 ? kEnd17 : kEnd0E;
    icsp.Enter();
    icsp.Load(kLoadProgram, 0x1234);
    icsp.Command(begin);
    icsp.bench.Wait(chip.part().heldProgramNs / 2);
    icsp.Command(end);
    EXPECT_EQ(chip.program[0], 0x3FFF);
    ASSERT_EQ(icsp.bench.violations.size(), 1u);
    EXPECT_NE(icsp.bench.violations[0].find("nothing programmed"), std::string::npos) << icsp.bench.violations[0];
    icsp.bench.violations.clear();

    // Nothing is loaded again: the latch still holds 0x1234 and the counter still stands at 0
    // after the failed cycle.
    icsp.Command(begin);
    // Were this increment obeyed, the word would not be expected at address 0.
    icsp.Command(kIncrement);
    icsp.bench.Wait(chip.part().heldProgramNs);
    icsp.Command(end);
    EXPECT_EQ(chip.program[0], 0x1234) << "the increment was lost";
    ASSERT_EQ(icsp.bench.violations.size(), 1u);
    EXPECT_NE(icsp.bench.violations[0].find("between Begin and End Programming: lost"), std::string::npos);
    icsp.Exit();
  }
}

// The 16F87xA and 16F8x write a block of latches at once: four words loaded,
// one cycle; bits only go from 1 to 0.
TEST(Pic16FFlash, OneHeldCycleWritesTheBlockOfLatches) {
  PicMidrange chip(*FindPicMidrangePart("PIC16F88"));
  Driver icsp(chip);
  // Word 6 is partly programmed beforehand to show that a write can only clear bits: 0x3333 over
  // 0x0F0F leaves 0x0303.
  chip.program[6] = 0x0F0F;
  icsp.Enter();
  // The block starts at a multiple of four, so the loads below fill the latches for addresses 4 to
  // 7.
  icsp.Repeat(kIncrement, 4);
  for (uint16_t w : {0x1111, 0x2222, 0x3333}) {
    icsp.Load(kLoadProgram, w);
    icsp.Command(kIncrement);
  }
  // The last latch gets all ones, which leaves word 7 blank. No increment follows, so the counter
  // is still inside the block when the cycle starts.
  icsp.Load(kLoadProgram, 0x3FFF);
  icsp.Command(kBeginOnly);
  icsp.bench.Wait(chip.part().heldProgramNs);
  icsp.Command(kEnd17);
  icsp.Exit();
  EXPECT_EQ(chip.program[4], 0x1111);
  EXPECT_EQ(chip.program[5], 0x2222);
  EXPECT_EQ(chip.program[6], 0x0303);
  EXPECT_EQ(chip.program[7], 0x3FFF);
  EXPECT_EQ(chip.program[3], 0x3FFF);
  EXPECT_EQ(icsp.bench.violations, std::vector<std::string>{});
}

// One flag for each memory an erase can reach; true means erased.
struct Reach {
  bool program, data, config, ids;
};

// Samples one cell of each memory, the same cells that Fill() writes. A part without data memory
// counts as erased there, which is why the PIC16F73 rows expect true for data.
Reach Look(const PicMidrange& chip) {
  return {chip.program[2] == 0x3FFF, chip.data.empty() || chip.data[2] == 0xFF, chip.config == 0x3FFF,
          chip.ids[0] == 0x3FFF};
}

// Puts a value that is not blank in each cell Look() samples; the two functions must keep using
// the same addresses. It runs before entry, when protection is read.
void Fill(PicMidrange& chip) {
  chip.program[2] = 0x0002;
  if (!chip.data.empty()) chip.data[2] = 0x02;
  chip.config = 0x3FFE;
  chip.ids[0] = 0x0001;
}

// Each erase of each family and what it leaves.
TEST(Pic16FFlash, EraseReachFollowsTheSequenceAndTheCounter) {
  // One action of a sequence. A load uses both code and word, a command only the code, and a wait
  // neither.
  struct Step {
    enum { kCommand, kLoad, kWait } what;
    uint8_t code;
    uint16_t word = 0;
  };
  using S = Step;
  const uint16_t allOnes = 0x3FFF;
  // The erase text is more than a label: the loop below compares it to pick out one row, so
  // rewording that row means changing the comparison too.
  const struct {
    const char* part;
    const char* erase;
    std::vector<Step> steps;
    Reach left;  // true: erased
  } cases[] = {
      {"PIC16F877", "setup erase of program memory",
       {{S::kLoad, kLoadProgram, allOnes}, {S::kCommand, kSetup1}, {S::kCommand, kSetup2}, {S::kCommand, kBegin},
        {S::kWait, 0}, {S::kCommand, kSetup1}, {S::kCommand, kSetup2}},
       {true, false, false, false}},
      {"PIC16F877", "setup erase of data memory",
       {{S::kLoad, kLoadData, allOnes}, {S::kCommand, kSetup1}, {S::kCommand, kSetup2}, {S::kCommand, kBegin},
        {S::kWait, 0}},
       {false, true, false, false}},
      {"PIC16F873", "setup erase at 0x2007",
       {{S::kLoad, kLoadConfiguration, allOnes}, {S::kCommand, 0x06}, {S::kCommand, 0x06}, {S::kCommand, 0x06},
        {S::kCommand, 0x06}, {S::kCommand, 0x06}, {S::kCommand, 0x06}, {S::kCommand, 0x06},
        {S::kCommand, kSetup1}, {S::kCommand, kSetup2}, {S::kCommand, kBegin}, {S::kWait, 0}},
       {true, true, true, true}},
      {"PIC16F877", "setup codes apart choose nothing",
       {{S::kLoad, kLoadProgram, 0x0000}, {S::kCommand, kSetup1}, {S::kCommand, 0x06}, {S::kCommand, kSetup2},
        {S::kCommand, kBegin}, {S::kWait, 0}},
       {false, false, false, false}},
      {"PIC16F84A", "bulk erase program, started by Begin",
       {{S::kLoad, kLoadProgram, allOnes}, {S::kCommand, kBulkEraseProgram}, {S::kCommand, kBegin}, {S::kWait, 0}},
       {true, false, false, false}},
      {"PIC16F84A", "bulk erase data, started by Begin",
       {{S::kLoad, kLoadData, allOnes}, {S::kCommand, kBulkEraseData}, {S::kCommand, kBegin}, {S::kWait, 0}},
       {false, true, false, false}},
      {"PIC16F84A", "bulk erase without Begin",
       {{S::kCommand, kBulkEraseProgram}, {S::kWait, 0}},
       {false, false, false, false}},
      {"PIC16F628", "bulk erase from configuration memory",
       {{S::kLoad, kLoadConfiguration, allOnes}, {S::kCommand, kBulkEraseProgram}, {S::kCommand, kBegin},
        {S::kWait, 0}},
       {true, false, true, true}},
      {"PIC16F877A", "chip erase from program memory",
       {{S::kLoad, kLoadProgram, allOnes}, {S::kCommand, kChipErase}, {S::kWait, 0}},
       {true, true, true, false}},
      {"PIC16F877A", "chip erase from configuration memory",
       {{S::kLoad, kLoadConfiguration, allOnes}, {S::kCommand, kChipErase}, {S::kWait, 0}},
       {true, true, true, true}},
      {"PIC16F819", "bulk erase program",
       {{S::kCommand, kBulkEraseProgram}, {S::kWait, 0}},
       {true, false, false, false}},
      {"PIC16F73", "bulk erase from 0x2000",
       {{S::kLoad, kLoadConfiguration, 0x2000}, {S::kCommand, kBulkEraseProgram}, {S::kWait, 0}},
       {true, true, true, true}},
      {"PIC16F73", "bulk erase from program memory",
       {{S::kCommand, kBulkEraseProgram}, {S::kWait, 0}},
       {true, true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + ": " + c.erase);
    PicMidrange chip(*FindPicMidrangePart(c.part));
    Fill(chip);
    Driver icsp(chip);
    icsp.Enter();
    for (const Step& s : c.steps) {
      if (s.what == Step::kCommand) icsp.Command(s.code);
      if (s.what == Step::kLoad) icsp.Load(s.code, s.word);
      // One fixed wait serves every part, so it must be at least as long as the longest erase in
      // the table.
      if (s.what == Step::kWait) icsp.bench.Wait(30 * kMilli);
    }
    icsp.Exit();
    const Reach r = Look(chip);
    EXPECT_EQ(r.program, c.left.program);
    EXPECT_EQ(r.data, c.left.data);
    EXPECT_EQ(r.config, c.left.config);
    EXPECT_EQ(r.ids, c.left.ids);
    if (std::string(c.erase) == "setup codes apart choose nothing") {
      // The lone Begin Programming wrote the loaded zero at the counter instead.
      EXPECT_EQ(chip.program[1], 0x0000);
      // This row's reports are dropped before the common check, which therefore judges only the
      // other rows.
      icsp.bench.violations.clear();
    }
    EXPECT_EQ(icsp.bench.violations, std::vector<std::string>{});
  }
}

// Protection is read at entry: a protected 16F877A reads zeros until the chip
// erase, which needs 4.5 V; a planted stuck bit shows at its address.
TEST(Pic16FFlash, ProtectionLowSupplyAndAStuckBit) {
  PicMidrange chip(*FindPicMidrangePart("PIC16F877A"));
  Driver icsp(chip);
  chip.program[0x100] = 0x1234;
  // Has to be set before Enter(), since a change made during the session would not affect the
  // reads.
  chip.config = 0x1FFF;  // CP on
  icsp.Enter();
  icsp.Repeat(kIncrement, 0x100);
  EXPECT_EQ(icsp.Read(kReadProgram), 0x0000);
  icsp.Exit();
  // Calls the base version by name because Driver::Enter() hides it and always supplies 5000 mV.
  icsp.IcspBench::Enter(true, 3300);
  icsp.Command(kChipErase);
  icsp.bench.Wait(chip.part().chipEraseNs);
  icsp.Exit();
  ASSERT_EQ(icsp.bench.violations.size(), 1u);
  EXPECT_NE(icsp.bench.violations[0].find("nothing erased"), std::string::npos);
  EXPECT_EQ(chip.program[0x100], 0x1234);
  icsp.bench.violations.clear();

  // Bit 2 of address 0x101 is stuck at 1, so programming zero there reads back as 0x0004.
  chip.faults.words.push_back({0x101, 0x0004, 0x0004});
  // Back at 5 V the erase succeeds and also clears the protection, so the next entry reads real
  // contents again.
  icsp.EraseChip();
  icsp.Enter();
  icsp.Repeat(kIncrement, 0x100);
  icsp.Program(kLoadProgram, 0x0000);
  icsp.Program(kLoadProgram, 0x0000);
  icsp.Exit();
  icsp.Enter();
  icsp.Repeat(kIncrement, 0x100);
  // The neighbour below the faulty address reads a true zero, which shows that the fault stays at
  // its own word.
  EXPECT_EQ(icsp.Read(kReadProgram), 0x0000);
  icsp.Command(kIncrement);
  EXPECT_EQ(icsp.Read(kReadProgram), 0x0004);
  icsp.Exit();
  EXPECT_EQ(icsp.bench.violations, std::vector<std::string>{});
}

}  // namespace
