// The dsPIC30F model against the maker's ICSP sequences, driven at its pins.
#include "sim/chips/dspic30.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

// Times are in nanoseconds; the bare 500 in the clock loops is half a period of the 1 MHz clock.
constexpr uint64_t kMicro = 1'000;
constexpr uint64_t kMilli = 1'000'000;

constexpr uint32_t kNop = 0x000000;
// These set and clear the WR bit of NVMCON, which starts an erase or write cycle and ends it.
constexpr uint32_t kBsetWr = 0xA8E761;
constexpr uint32_t kBclrWr = 0xA9E761;

// Encodes a move of a 16-bit literal into register w (0-15): the literal sits in bits 19-4, the
// register in bits 3-0. MovLit(0x4001, 10) gives 0x24001A.
uint32_t MovLit(uint16_t literal, int w) { return 0x200000 | uint32_t(literal) << 4 | uint32_t(w); }

// The programmer's side: a 1 MHz clock, data set as the clock rises and taken
// by the chip as it falls.
class Dspic30Bench {
 public:
  explicit Dspic30Bench(const char* name) : chip(*FindDspic30Part(name)), bench(chip), p(chip.part()) {
    bench.Ground(p.vssPin);
  }

  // VDD must be up before MCLR gets 12 V; the other order is a violation. Clock and data are put
  // low first, so the chip sees no stray edge on entry.
  void Enter(int vddMv = 5000) {
    bench.Set(p.clockPin, 0);
    bench.Set(p.dataPin, 0);
    bench.Supply(p.vddPin, vddMv);
    bench.Wait(10 * kMicro);
    bench.Supply(p.mclrPin, 12000);
    bench.Wait(kMilli);
  }
  // The reverse of Enter: 12 V leaves MCLR while VDD is still present.
  void Exit() {
    bench.Supply(p.mclrPin, 0);
    bench.Supply(p.vddPin, 0);
    bench.Wait(kMilli);
  }
  // Sends the least significant bit first, so the command 1 goes out as 1, 0, 0, 0.
  void Shift(uint32_t bits, int count) {
    for (int k = 0; k < count; ++k) {
      bench.Set(p.dataPin, (bits >> k) & 1);
      bench.Set(p.clockPin, 1);
      bench.Wait(500);
      bench.Set(p.clockPin, 0);
      bench.Wait(500);
    }
    bench.Wait(kMicro);
  }
  // Each instruction is a 4-bit command 0 followed by its 24 bits.
  void Six(std::initializer_list<uint32_t> ops) {
    for (uint32_t op : ops) {
      Shift(0, 4);
      Shift(op, 24);
    }
  }
  // REGOUT: eight idle clocks, then VISI sampled in each high half.
  uint16_t Regout() {
    Shift(1, 4);
    Shift(0, 8);
    uint16_t word = 0;
    for (int k = 0; k < 16; ++k) {
      bench.Set(p.clockPin, 1);
      bench.Wait(500);
      // Bit k of the word comes with clock k, least significant first. A floating pin counts as 0,
      // the same as one driven low.
      if (chip.Output(p.dataPin) == 1) word = uint16_t(word | 1u << k);
      bench.Set(p.clockPin, 0);
      bench.Wait(500);
    }
    bench.Wait(kMicro);
    return word;
  }
  // Copies Ww into VISI, with w added into the opcode's register field, then clocks VISI out.
  uint16_t Visi(int w) {
    Six({0x883C20u + uint32_t(w), kNop});
    const uint16_t v = Regout();
    Six({kNop});
    return v;
  }
  // GOTO 0x100 takes two instruction words, the second being zero and so sent as kNop. Table reads
  // before this jump are a violation, so each sequence after Enter starts here.
  void ExitResetVector() { Six({kNop, kNop, 0x040100, kNop}); }
  // The upper half of the address goes through W0 into the table page, the lower half into Ww.
  // This overwrites W0, so call it before loading data there. Address 0x100C0 becomes page 1 and
  // 0x00C0.
  void Pointer(uint32_t address, int w) {
    Six({MovLit(uint16_t(address >> 16), 0), 0x880190, MovLit(uint16_t(address), w)});
  }
  void Nvm(uint16_t op, uint64_t waitNs) {
    // W10 carries the operation into NVMCON, W8 and W9 the keys 0x55 and 0xAA. kBsetWr must follow
    // the second key at once: even a NOP between them voids the unlock. The wait has to outlast
    // the cycle, as clearing WR too early is a violation.
    Six({MovLit(op, 10), 0x883B0A, 0x200558, 0x883B38, 0x200AA9, 0x883B39, kBsetWr, kNop, kNop});
    bench.Wait(waitNs);
    Six({kBclrWr, kNop, kNop});
  }
  // Four words packed into W0-W5 and written into the latches at W7.
  void WriteFour(const uint32_t* words) {
    // The upper bytes of two words share a register: 0x123456 and 0xABCDEF become W0 = 0x3456, W1
    // = 0xAB12 and W2 = 0xCDEF.
    const uint16_t w[6] = {uint16_t(words[0]), uint16_t((words[1] >> 16 & 0xFF) << 8 | (words[0] >> 16 & 0xFF)),
                           uint16_t(words[1]), uint16_t(words[2]),
                           uint16_t((words[3] >> 16 & 0xFF) << 8 | (words[2] >> 16 & 0xFF)), uint16_t(words[3])};
    for (int n = 0; n < 6; ++n) Six({MovLit(w[n], n)});
    // Clears W6, the pointer to the source registers, so that the table writes start again from
    // W0.
    Six({0xEB0300, kNop});
    // Each pass takes three registers and fills the latches of two words. W7 moves on with the
    // writes, so the next call continues where this one stopped.
    for (int twice = 0; twice < 2; ++twice) {
      Six({0xBB0BB6, kNop, kNop, 0xBBDBB6, kNop, kNop, 0xBBEBB6, kNop, kNop, 0xBB1BB6, kNop, kNop});
    }
  }
  // A row of 32 words from `first` (a multiple of 32).
  void ProgramRow(uint32_t first, const std::vector<uint32_t>& words) {
    ExitResetVector();
    // A program word takes two addresses, so word 32 is at address 64.
    Pointer(2 * first, 7);
    for (int k = 0; k < 8; ++k) WriteFour(&words[4 * k]);
    Nvm(0x4001, 2 * kMilli);
  }
  // Four words from the read pointer in W6, unpacked from W0-W5.
  std::vector<uint32_t> ReadFour() {
    Six({0xEB0380, 0xBA1B96, kNop, kNop, 0xBADBB6, kNop, kNop, 0xBADBD6, kNop, kNop, 0xBA1BB6, kNop, kNop,
         0xBA1B96, kNop, kNop, 0xBADBB6, kNop, kNop, 0xBADBD6, kNop, kNop, 0xBA0BB6, kNop, kNop});
    uint16_t w[6];
    for (int n = 0; n < 6; ++n) w[n] = Visi(n);
    // Jumps back to 0x100 after each group of four. W6 is left alone, so the next call reads on
    // from there.
    Six({0x040100, kNop});
    // Undoes the packing of WriteFour.
    return {uint32_t(w[1] & 0xFF) << 16 | w[0], uint32_t(w[1] >> 8) << 16 | w[2], uint32_t(w[4] & 0xFF) << 16 | w[3],
            uint32_t(w[4] >> 8) << 16 | w[5]};
  }
  std::vector<uint32_t> Read(uint32_t first, int count) {
    ExitResetVector();
    Pointer(2 * first, 6);
    std::vector<uint32_t> words;
    // Reads in groups of four, so a count that is not a multiple of four is rounded up: 6 returns
    // 8 words.
    for (int k = 0; k < count; k += 4) {
      for (uint32_t word : ReadFour()) words.push_back(word);
    }
    return words;
  }
  // A 16-bit word of table space by TBLRDL [W6],[W7] into W0.
  uint16_t ReadLow(uint32_t address) {
    ExitResetVector();
    Pointer(address, 6);
    Six({0xEB0380, 0xBA0BB6, kNop, kNop});
    return Visi(0);
  }

  Dspic30 chip;
  ChipBench bench;
  const Dspic30Part& p;
};

// The words fit in 24 bits and all three bytes change from one to the next: seed 0 gives 0x000000,
// 0x010305, 0x02060A.
std::vector<uint32_t> Pattern(uint32_t seed) {
  std::vector<uint32_t> words(32);
  for (uint32_t k = 0; k < 32; ++k) words[k] = (seed * 0x9E3779u + k * 0x10305u) & 0xFFFFFF;
  return words;
}

TEST(Dspic30Test, IdentificationReadsDevidAndDevrev) {
  for (const char* name : {"dsPIC30F2010", "dsPIC30F4011", "dsPIC30F6014A"}) {
    Dspic30Bench b(name);
    b.Enter();
    EXPECT_EQ(b.ReadLow(0xFF0000), b.p.deviceId) << name;
    EXPECT_EQ(b.ReadLow(0xFF0002), b.p.revision) << name;
    b.Exit();
    EXPECT_EQ(b.bench.violations, std::vector<std::string>{}) << name;
  }
}

// Row programming at the bottom, in the middle and above 32K words (table
// page 1), read back through the packed four-word reads.
TEST(Dspic30Test, RowsProgramAndReadBackOnEveryPage) {
  Dspic30Bench b("dsPIC30F6014A");
  b.Enter();
  for (uint32_t first : {0u, 4096u + 64u, 32768u + 96u, 49152u - 32u}) {
    const std::vector<uint32_t> words = Pattern(first);
    b.ProgramRow(first, words);
    EXPECT_EQ(b.Read(first, 32), words) << first;
    EXPECT_EQ(b.chip.program[first + 5], words[5]);
  }
  EXPECT_EQ(b.chip.program[32], 0xFFFFFFu) << "the rows around stay erased";
  b.Exit();
  EXPECT_EQ(b.bench.violations, std::vector<std::string>{});
}

TEST(Dspic30Test, ProgrammingOnlyClearsBitsAndStuckBitsShow) {
  Dspic30Bench b("dsPIC30F2010");
  // Word 0x123 is the fourth of the row at 0x120; its bit 8 always reads 1.
  b.chip.stuck.push_back({0x123, 0x000100, 0x000100});
  b.Enter();
  b.ProgramRow(0x120, std::vector<uint32_t>(32, 0x00FF00));
  b.ProgramRow(0x120, std::vector<uint32_t>(32, 0xF0F0F0));
  const std::vector<uint32_t> read = b.Read(0x120, 32);
  // 0x00FF00 & 0xF0F0F0 = 0x00F000; the stuck bit makes 0x00F100 of it in word 3.
  EXPECT_EQ(read[0], 0x00F000u);
  EXPECT_EQ(read[3], 0x00F100u) << "the stuck bit stays 1";
  // The bulk erase brings every word back but the stuck bit's.
  b.ExitResetVector();
  b.Nvm(0x406E, 10 * kMilli);
  EXPECT_EQ(b.Read(0x120, 4)[0], 0xFFFFFFu);
  // With the bit now stuck at 0, the next erase leaves 0xFFFEFF there.
  b.chip.stuck[0].value = 0;
  b.Nvm(0x406E, 10 * kMilli);
  EXPECT_EQ(b.chip.program[0x123], 0xFFFEFFu);
  b.Exit();
  EXPECT_EQ(b.bench.violations, std::vector<std::string>{});
}

TEST(Dspic30Test, EepromRowsAndConfigurationRegisters) {
  Dspic30Bench b("dsPIC30F4011");
  b.Enter();
  // One EEPROM row of 16 words from 0x7FFC20, four words at a time from W0-W3.
  b.ExitResetVector();
  b.Six({MovLit(0x7F, 0), 0x880190, MovLit(0xFC20, 7)});
  for (int k = 0; k < 4; ++k) {
    // The words run 0x0022, 0x1122 and so on up to 0xFF22, so the last still fits in 16 bits.
    for (int j = 0; j < 4; ++j) b.Six({MovLit(uint16_t(0x1100 * (4 * k + j) + 0x22), j)});
    b.Six({0xEB0300, kNop});
    for (int j = 0; j < 4; ++j) b.Six({0xBB1BB6, kNop, kNop});
  }
  b.Nvm(0x4005, 2 * kMilli);
  // The EEPROM starts at 0x7FFC00 with two addresses a word, so 0x7FFC20 is index 0x10.
  EXPECT_EQ(b.chip.eeprom[0x10], 0x0022);
  EXPECT_EQ(b.chip.eeprom[0x1F], 0x1100 * 15 + 0x22);
  EXPECT_EQ(b.ReadLow(0x7FFC22), 0x1122);
  EXPECT_EQ(b.ReadLow(0x7FFC00), 0xFFFF);
  // FGS (0xF8000A) written whole through TBLWTL W6,[W7++].
  b.ExitResetVector();
  b.Six({MovLit(0x000A, 7), MovLit(0xF8, 0), 0x880190, MovLit(0x0005, 6), 0xBB1B86, kNop, kNop});
  b.Nvm(0x4008, 2 * kMilli);
  EXPECT_EQ(b.ReadLow(0xF8000A), 0x0005);
  EXPECT_EQ(b.ReadLow(0xF80000), 0xFFFF);
  // The bulk erase takes EEPROM and code protection with it.
  b.ExitResetVector();
  b.Nvm(0x406E, 10 * kMilli);
  EXPECT_EQ(b.ReadLow(0x7FFC22), 0xFFFF);
  EXPECT_EQ(b.ReadLow(0xF8000A), 0xFFFF);
  b.Exit();
  EXPECT_EQ(b.bench.violations, std::vector<std::string>{});
}

// Broken rules: each reported, and the write or erase it concerns not done.
TEST(Dspic30Test, BrokenRulesAreReported) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*run)(Dspic30Bench&);
    const char* violation;
    bool lands = false;  // the row is programmed all the same
  };
  const Case cases[] = {
      {"no unlock", [](Dspic30Bench& b) {
         b.ExitResetVector();
         b.Pointer(0, 7);
         // The temporary vector lives until the end of this statement, long enough for WriteFour
         // to read its words.
         b.WriteFour(Pattern(1).data());
         b.Six({MovLit(0x4001, 10), 0x883B0A, kBsetWr});
       }, "NVMCON.WR set without 0x55, 0xAA"},
      {"NOP between 0xAA and WR", [](Dspic30Bench& b) {
         b.ExitResetVector();
         b.Pointer(0, 7);
         b.WriteFour(Pattern(1).data());
         b.Six({MovLit(0x4001, 10), 0x883B0A, 0x200558, 0x883B38, 0x200AA9, 0x883B39, kNop, kBsetWr});
       }, "NVMCON.WR set without 0x55, 0xAA"},
      {"BCLR before the row is done", [](Dspic30Bench& b) {
         b.ExitResetVector();
         b.Pointer(0, 7);
         b.WriteFour(Pattern(1).data());
         // Only 500 µs, less than the row needs. The early BCLR is reported, but the cycle runs on
         // and finishes during the wait in the loop below.
         b.Nvm(0x4001, 500 * kMicro);
       }, "instruction 0xA9E761 during an erase or write cycle", true},
      {"VPP off before the row is done", [](Dspic30Bench& b) {
         b.ExitResetVector();
         b.Pointer(0, 7);
         b.WriteFour(Pattern(1).data());
         b.Six({MovLit(0x4001, 10), 0x883B0A, 0x200558, 0x883B38, 0x200AA9, 0x883B39, kBsetWr});
         b.Exit();
       }, "ICSP mode left inside an erase or write cycle"},
      {"bulk erase at 3.3 V", [](Dspic30Bench& b) {
         b.Exit();
         // A new entry starts at the reset vector again, hence another ExitResetVector before the
         // erase.
         b.Enter(3300);
         b.ExitResetVector();
         b.Nvm(0x406E, 10 * kMilli);
       }, "bulk erase at VDD 3300 mV"},
      {"table read before GOTO 0x100", [](Dspic30Bench& b) { b.Six({0xEB0380, 0xBA0BB6}); },
       "before GOTO 0x100 left the reset vector"},
      {"an instruction not in the sequences", [](Dspic30Bench& b) {
         b.ExitResetVector();
         b.Six({0x780001});
       }, "instruction 0x780001 not modelled"},
      {"a command other than SIX and REGOUT", [](Dspic30Bench& b) { b.Shift(2, 4), b.Shift(0, 24); },
       "command 0x2 not modelled"},
  };
  for (const Case& c : cases) {
    Dspic30Bench b("dsPIC30F2010");
    // Shows whether a write or erase got through: programming Pattern(1)[0] = 0x9E3779 over it
    // would leave 0x123450, a bulk erase 0xFFFFFF.
    b.chip.program[0] = 0x123456;
    b.Enter();
    c.run(b);
    // Gives a cycle that did start time to end before the memory is checked.
    b.bench.Wait(20 * kMilli);
    ASSERT_FALSE(b.bench.violations.empty()) << c.what;
    // Only the first violation is compared; a case may cause more after it.
    EXPECT_NE(b.bench.violations[0].find(c.violation), std::string::npos) << c.what << ": " << b.bench.violations[0];
    EXPECT_EQ(b.chip.program[0] == 0x123456u, !c.lands) << c.what;
  }
}

TEST(Dspic30Test, EntryNeedsVddBeforeMclr) {
  Dspic30Bench b("dsPIC30F4012");
  b.bench.Supply(b.p.mclrPin, 12000);
  b.bench.Supply(b.p.vddPin, 5000);
  // The late VDD adds no second violation.
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_NE(b.bench.violations[0].find("MCLR at VIHH before VDD"), std::string::npos);
  EXPECT_EQ(b.chip.SupplyWindow().pin, 20);
}

}  // namespace
