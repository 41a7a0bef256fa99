// 93-series Microwire EEPROMs on the bench, as their data sheets give them.
#include "sim/chips/eeprom_93c.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kMs = 1'000'000;
constexpr int kCs = 1, kSk = 2, kDi = 3, kDo = 4, kGnd = 5, kOrg = 6, kPre = 7, kVcc = 8;

// A Microwire master on the chip's pins: CS, SK and DI driven, DO read.
struct Bench93 {
  explicit Bench93(const char* name, bool wide = true, int mv = 5000)
      : chip(*FindEeprom93Part(name)), bench(chip) {
    bench.Ground(kGnd);
    bench.Set(kOrg, wide ? 1 : 0);
    bench.Supply(kVcc, mv);
  }
  int AddressBits() const { return wide() ? chip.part().addressBits16 : chip.part().addressBits8; }
  bool wide() const { return bench.pins.level[kOrg] || chip.part().protectRegister; }
  int Width() const { return wide() ? 16 : 8; }
  int Do() const { return chip.Output(kDo); }

  void Bits(uint32_t value, int n) {
    for (int k = n - 1; k >= 0; --k) {
      bench.Set(kDi, value >> k & 1);
      bench.Set(kSk, 1);
      bench.Set(kSk, 0);
    }
  }
  // Start bit, opcode, address (or the two top bits of an opcode-00 instruction), then data.
  void Instruction(uint32_t opcode, uint32_t address, int dataBits = 0, uint32_t data = 0) {
    bench.Set(kCs, 1);
    Bits(0b100 | opcode, 3);
    Bits(address, AddressBits());
    Bits(data, dataBits);
    bench.Set(kCs, 0);
  }
  void Special(uint32_t top, int dataBits = 0, uint32_t data = 0) {
    Instruction(0b00, top << (AddressBits() - 2), dataBits, data);
  }
  void Ewen() { Special(0b11); }
  void Ewds() { Special(0b00); }
  void Write(uint32_t a, uint32_t v) { Instruction(0b01, a, Width(), v); }
  // Reads `count` locations from a on; dummy is the bit DO showed after the address.
  std::vector<uint32_t> Read(uint32_t a, int count = 1, int* dummy = nullptr) {
    bench.Set(kCs, 1);
    Bits(0b110, 3);
    Bits(a, AddressBits());
    if (dummy) *dummy = Do();
    std::vector<uint32_t> words;
    for (int i = 0; i < count; ++i) {
      uint32_t word = 0;
      for (int k = 0; k < Width(); ++k) {
        bench.Set(kSk, 1);
        bench.Set(kSk, 0);
        word = word << 1 | uint32_t(Do() == 1);
      }
      words.push_back(word);
    }
    bench.Set(kCs, 0);
    return words;
  }
  uint32_t ReadOne(uint32_t a) { return Read(a)[0]; }
  // CS high shows ready/busy on DO; returns the time it took.
  uint64_t WaitReady() {
    bench.Set(kCs, 1);
    uint64_t waited = 0;
    while (Do() == 0 && waited < 100 * kMs) {
      bench.Wait(100'000);
      bench.Set(kCs, 1);
      waited += 100'000;
    }
    bench.Set(kCs, 0);
    return waited;
  }

  Eeprom93 chip;
  ChipBench bench;
};

TEST(Eeprom93, EveryPartWritesAndReadsEachOrganisationWithItsAddressWidth) {
  for (const Eeprom93Part& part : Eeprom93Parts()) {
    for (bool wide : {false, true}) {
      if (!wide && part.addressBits8 == 0) continue;
      SCOPED_TRACE(part.name + (wide ? " x16" : " x8"));
      Bench93 t(part.name.c_str(), wide);
      const uint32_t locations = wide ? part.size / 2 : part.size;
      const uint32_t top = locations - 1;
      const uint32_t a = wide ? 0x1234 : 0x12, b = wide ? 0xA55A : 0xA5;
      t.Ewen();
      t.Write(0, a);
      EXPECT_GT(t.WaitReady(), 0u);
      t.Write(top, b);
      t.WaitReady();
      int dummy = -1;
      EXPECT_EQ(t.Read(top, 3, &dummy), (std::vector<uint32_t>{b, a, 0xFFFFu >> (wide ? 0 : 8)}))
          << "sequential read goes round to location 0";
      EXPECT_EQ(dummy, 0) << "the dummy bit";
      if (wide) {
        EXPECT_EQ(t.chip.memory[0], 0x34) << "low half first";
        EXPECT_EQ(t.chip.Word(top), b);
      } else {
        EXPECT_EQ(t.chip.memory[top], b);
      }
      // An address field wider than the memory: its top bit is not decoded.
      const int field = wide ? part.addressBits16 : part.addressBits8;
      if ((1u << field) > locations) { EXPECT_EQ(t.ReadOne((1u << (field - 1)) | top), b); }
      EXPECT_TRUE(t.bench.violations.empty());
    }
  }
}

TEST(Eeprom93, WritesNeedEwenAndEraseSetsOnes) {
  Bench93 t("93C66", false);
  t.Write(5, 0x00);
  t.WaitReady();
  EXPECT_EQ(t.ReadOne(5), 0xFFu) << "disabled at power-up";
  t.Ewen();
  t.Write(5, 0x3C);
  t.WaitReady();
  t.Write(6, 0x00);
  t.WaitReady();
  t.Instruction(0b11, 5);  // ERASE
  t.WaitReady();
  EXPECT_EQ(t.ReadOne(5), 0xFFu);
  EXPECT_EQ(t.ReadOne(6), 0x00u);
  t.Special(0b01, 8, 0x81);  // WRAL
  t.WaitReady();
  EXPECT_EQ(t.ReadOne(511), 0x81u);
  t.Special(0b10);  // ERAL
  t.WaitReady();
  EXPECT_EQ(t.ReadOne(6), 0xFFu);
  t.Ewds();
  t.Write(7, 0x00);
  t.WaitReady();
  EXPECT_EQ(t.ReadOne(7), 0xFFu) << "EWDS";
  EXPECT_TRUE(t.bench.violations.empty());
}

TEST(Eeprom93, BusyOnDoForTheWriteCycleAndNoInstructionMeanwhile) {
  for (BusyTime timing : {BusyTime::Typical, BusyTime::Worst}) {
    Bench93 t("93C46");
    t.chip.timing = timing;
    t.Ewen();
    t.Write(1, 0xBEEF);
    t.bench.Set(kCs, 1);
    EXPECT_EQ(t.Do(), 0) << "busy";
    t.bench.Set(kCs, 0);
    EXPECT_EQ(t.Do(), -1) << "CS low: DO floats";
    t.Write(2, 0x1111);  // ignored: the chip is busy
    const uint64_t took = t.WaitReady();
    EXPECT_EQ(took, timing == BusyTime::Worst ? 10 * kMs : 3 * kMs);
    t.bench.Set(kCs, 1);
    EXPECT_EQ(t.Do(), 1) << "ready until the next start bit";
    t.bench.Set(kCs, 0);
    EXPECT_EQ(t.chip.Word(1), 0xBEEF);
    EXPECT_EQ(t.chip.Word(2), 0xFFFF);
  }
}

TEST(Eeprom93, ShortOrPowerlessWritesLeaveNoDataAndLowSupplyRefusesEraseAll) {
  Bench93 t("93C86");
  t.Ewen();
  // Too few address bits: CS falls before the instruction is whole.
  t.bench.Set(kCs, 1);
  t.Bits(0b101, 3);
  t.Bits(3, 9);
  t.Bits(0x1234, 16);
  t.bench.Set(kCs, 0);
  t.WaitReady();
  EXPECT_NE(t.chip.Word(3), 0x1234);
  // Power lost during the cycle: the word is not written.
  t.Write(4, 0x0000);
  t.bench.Supply(kVcc, 0);
  t.bench.Wait(20 * kMs);
  t.bench.Supply(kVcc, 5000);
  EXPECT_EQ(t.ReadOne(4), 0xFFFFu);
  // A planted stuck bit reads back.
  t.chip.faults.stuck.push_back({10, 0x01, 0x01});
  t.Ewen();
  t.Write(5, 0x0000);
  t.WaitReady();
  EXPECT_EQ(t.ReadOne(5), 0x0001u);
  // ERAL below 4.5 V is a simulator error and erases nothing.
  Bench93 low("93C46", true, 3300);
  low.Ewen();
  low.Write(0, 0x0000);
  low.WaitReady();
  low.Special(0b10);
  low.WaitReady();
  EXPECT_EQ(low.ReadOne(0), 0u);
  ASSERT_EQ(low.bench.violations.size(), 1u);
  EXPECT_NE(low.bench.violations[0].find("4.5 V"), std::string::npos);
}

TEST(Eeprom93, TheSPartsWriteWithPeAndProtectFromTheRegisterAddressUp) {
  Bench93 t("93S46", false);  // PE low
  t.Ewen();
  t.Write(3, 0x1234);
  t.WaitReady();
  EXPECT_EQ(t.chip.Word(3), 0xFFFF) << "PE low";
  t.bench.Set(kOrg, 1);  // PE
  t.Write(3, 0x1234);
  t.WaitReady();
  EXPECT_EQ(t.chip.Word(3), 0x1234);

  // The register as shipped: all ones, flag 1 (off), one-time bit 1.
  t.bench.Set(kPre, 1);
  EXPECT_EQ(t.ReadOne(0x3F), 0xFFFFu);
  // PREN, then PRWRITE of address 16, both with CS, PE and PRE high.
  t.Special(0b11);
  t.Instruction(0b01, 16);
  t.WaitReady();
  EXPECT_TRUE(t.chip.protect.on);
  EXPECT_EQ(t.ReadOne(0x3F) >> 8, (16u << 2 | 0b01)) << "address, flag 0 (on), one-time bit 1";
  t.bench.Set(kPre, 0);
  t.Write(15, 0x0F0F);
  t.WaitReady();
  t.Write(16, 0x0000);
  t.WaitReady();
  t.Write(63, 0x0000);
  t.WaitReady();
  EXPECT_EQ(t.chip.Word(15), 0x0F0F);
  EXPECT_EQ(t.chip.Word(16), 0xFFFF);
  EXPECT_EQ(t.chip.Word(63), 0xFFFF);
  t.Special(0b01, 16, 0x0000);  // WRALL: refused while protection is on
  t.WaitReady();
  EXPECT_EQ(t.chip.Word(0), 0xFFFF);

  // PRCLEAR lifts it; then WRALL writes everything.
  t.bench.Set(kPre, 1);
  t.Special(0b11);
  t.Instruction(0b11, 0x3F);
  t.WaitReady();
  EXPECT_FALSE(t.chip.protect.on);
  t.bench.Set(kPre, 0);
  t.Special(0b01, 16, 0xFFFF);
  t.WaitReady();
  EXPECT_EQ(t.chip.Word(15), 0xFFFF);
  EXPECT_TRUE(t.bench.violations.empty());
}

TEST(Eeprom93, TheProtectRegisterNeedsEwenAndPrenAndFreezesForGood) {
  Bench93 t("93S56");  // PE high
  t.bench.Set(kPre, 1);
  t.Special(0b11);  // PREN without EWEN: not armed
  t.Instruction(0b01, 8);
  t.WaitReady();
  EXPECT_FALSE(t.chip.protect.on);
  t.bench.Set(kPre, 0);
  t.Ewen();
  t.bench.Set(kPre, 1);
  t.Instruction(0b01, 8);  // EWEN alone does not arm it
  t.WaitReady();
  EXPECT_FALSE(t.chip.protect.on);
  t.Special(0b11);
  t.Special(0b00);  // PRDS
  t.WaitReady();
  EXPECT_TRUE(t.chip.protect.frozen);
  t.Special(0b11);
  t.Instruction(0b01, 8);
  t.WaitReady();
  EXPECT_FALSE(t.chip.protect.on) << "frozen";
  // The page write is not modelled: a simulator error.
  t.bench.Set(kPre, 0);
  t.Instruction(0b11, 0);
  EXPECT_EQ(t.bench.violations.size(), 1u);
}

}  // namespace
