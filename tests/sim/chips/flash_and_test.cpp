// The AND flash at its pins, as its adapters give it: the identifier on either
// unlock pair, the word program polled through the status, the chip erase,
// the busy times, and the rules it enforces.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sim/chips/chip_bench.h"
#include "sim/chips/chip_common.h"
#include "sim/chips/flash_and.h"
#include "sim/chips/flash_status.h"

namespace {

constexpr uint64_t kAndUs = 1'000;
constexpr uint64_t kAndSecond = 1'000'000'000;

// The part on the 48-pin TSOP pin-out its adapters seat it on.
struct AndBench {
  AndBench() : chip(FlashHN29V25611(), BlockEraseTsop48Pins()), bench(chip), p(chip.pins()) {
    bench.Ground(p.gnd[0]);
    bench.Ground(p.gnd[1]);
    for (int pin : {p.ce, p.oe, p.we}) bench.Set(pin, 1);
    bench.Supply(p.vcc, 3300);
  }
  void Address(uint32_t word) { bench.Bus(p.address, 22, word); }
  void Write(uint32_t word, uint16_t data) {
    Address(word);
    bench.Bus(p.data, 16, data);
    bench.Set(p.ce, 0);
    bench.Set(p.we, 0);
    bench.Set(p.we, 1);
    bench.Set(p.ce, 1);
  }
  // The word the part drives, -1 while its outputs are off.
  int Read(uint32_t word) {
    Address(word);
    bench.Set(p.oe, 0);
    bench.Set(p.ce, 0);
    int value = 0;
    for (int b = 0; b < 16 && value >= 0; ++b) {
      int level = chip.Output(p.data[b]);
      value = level < 0 ? -1 : value | level << b;
    }
    bench.Set(p.ce, 1);
    bench.Set(p.oe, 1);
    return value;
  }
  void Unlocked(uint8_t code, uint32_t u1 = 0x555, uint32_t u2 = 0x2AA) {
    Write(u1, 0xAA);
    Write(u2, 0x55);
    Write(u1, code);
  }
  void Program(uint32_t word, uint16_t data) {
    Write(word, 0x40);
    Write(word, data);
  }
  void Erase() {
    Unlocked(0x80);
    Unlocked(0x10);
  }
  // The one broken rule since the last check, and none other.
  void Broke(const std::string& text) {
    ASSERT_EQ(bench.violations.size(), 1u) << (bench.violations.empty() ? "none" : bench.violations[0]);
    EXPECT_NE(bench.violations[0].find(text), std::string::npos) << bench.violations[0];
    bench.violations.clear();
  }

  AndFlash chip;
  ChipBench bench;
  const WideFlashPinout& p;
};

// The array reads from power-up; the identifier comes after the unlock on
// either adapter's address pair (maker at even words, device at odd ones)
// and goes with a read command or power.
TEST(AndFlashTest, IdentifierOnEitherUnlockPair) {
  AndBench w;
  w.chip.Plant(0, 0x34);
  w.chip.Plant(1, 0x12);
  EXPECT_EQ(w.Read(0), 0x1234);
  const struct {
    uint32_t u1, u2;
    uint8_t leave;
  } cases[] = {{0x555, 0x2AA, 0xF0}, {0x5555, 0x2AAA, 0xFF}, {0x555, 0x2AA, 0x00}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.u1, 4) + " " + Hex(c.leave));
    w.Unlocked(0x90, c.u1, c.u2);
    EXPECT_TRUE(w.chip.Identifying());
    EXPECT_EQ(w.Read(0), 0x07);
    EXPECT_EQ(w.Read(1), 0x25);
    EXPECT_EQ(w.Read(0x100), 0x07);
    w.Write(0, c.leave);
    EXPECT_EQ(w.Read(0), 0x1234);
  }
  w.Unlocked(0x90);
  w.bench.Supply(w.p.vcc, 0);
  w.bench.Supply(w.p.vcc, 3300);
  EXPECT_EQ(w.Read(0), 0x1234);
  EXPECT_TRUE(w.bench.violations.empty()) << w.bench.violations[0];
}

// A program reads busy, then ready, and the word reads back after a read
// command; a later program may only clear more bits. A word that needs a 0
// raised breaks the rule, keeps its cells and ends at the longest time with
// the program error, which stands until a read command. Far words of the
// array are kept, sector by sector.
TEST(AndFlashTest, ProgramPolledThenReadBack) {
  AndBench w;
  const AndFlashDescription& d = w.chip.description();
  EXPECT_EQ(w.Read(0x1000), 0xFFFF);
  w.Program(0x1000, 0xA55A);
  EXPECT_EQ(w.Read(0x1000), 0x00);
  w.bench.Wait(d.programNs);
  EXPECT_EQ(w.Read(0x1000), 0x80);
  w.Write(0, 0xFF);
  EXPECT_EQ(w.Read(0x1000), 0xA55A);
  EXPECT_EQ(w.Read(0x1001), 0xFFFF);
  w.Program(0x1000, 0x2050);
  w.bench.Wait(d.programNs);
  w.Program(0x3FFFFF, 0x0000);
  w.bench.Wait(d.programNs);
  w.Write(0, 0x00);
  EXPECT_EQ(w.Read(0x1000), 0x2050);
  EXPECT_EQ(w.Read(0x3FFFFF), 0x0000);
  EXPECT_EQ(w.chip.SectorsHeld(), 2u);
  EXPECT_TRUE(w.bench.violations.empty()) << w.bench.violations[0];

  w.Program(0x1000, 0x2150);
  w.Broke("a 0 bit rises only by an erase");
  w.bench.Wait(d.programNs);
  EXPECT_EQ(w.Read(0), 0x00) << "still busy";
  w.bench.Wait(d.programMaxNs - d.programNs);
  EXPECT_EQ(w.Read(0), 0x90);
  w.Write(0, 0x70);
  EXPECT_EQ(w.Read(0), 0x90);
  w.Write(0, 0xFF);
  EXPECT_EQ(w.Read(0x1000), 0x2050);
  w.Write(0, 0x70);
  EXPECT_EQ(w.Read(0), 0x80);
  EXPECT_TRUE(w.bench.violations.empty()) << w.bench.violations[0];
}

// The chip erase reads busy for its time, takes only the status command
// meanwhile, and leaves every word erased.
TEST(AndFlashTest, ChipEraseEmptiesTheArray) {
  AndBench w;
  const AndFlashDescription& d = w.chip.description();
  w.chip.Plant(0x40, 0x00);
  w.chip.Plant(0x7FFFFE, 0x12);
  w.Erase();
  EXPECT_EQ(w.Read(0x20), 0x00);
  w.Write(0x20, 0x40);
  w.Broke("while the chip erase runs");
  w.Write(0x555, 0x70);
  w.bench.Wait(d.eraseNs - 1);
  EXPECT_EQ(w.Read(0), 0x00);
  w.bench.Wait(1);
  EXPECT_EQ(w.Read(0), 0x80);
  w.Write(0, 0xF0);
  EXPECT_EQ(w.Read(0x20), 0xFFFF);
  EXPECT_EQ(w.Read(0x3FFFFF), 0xFFFF);
  EXPECT_EQ(w.chip.SectorsHeld(), 0u);
  EXPECT_TRUE(w.bench.violations.empty()) << w.bench.violations[0];
}

// The typical and the longest times: a module that waits less than either
// sees the part busy; one that never gets ready stays busy.
TEST(AndFlashTest, BusyTimes) {
  const AndFlashDescription d = FlashHN29V25611();
  const struct {
    bool worst;
    uint64_t program, erase;
  } cases[] = {{false, d.programNs, d.eraseNs}, {true, d.programMaxNs, d.eraseMaxNs}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.worst ? "worst" : "typical");
    AndBench w;
    w.chip.worstCase = c.worst;
    w.Program(5, 0x1111);
    w.bench.Wait(c.program - 1);
    EXPECT_TRUE(w.chip.Busy());
    w.bench.Wait(1);
    EXPECT_EQ(w.Read(0), 0x80);
    w.Erase();
    w.bench.Wait(c.erase - 1);
    EXPECT_TRUE(w.chip.Busy());
    w.bench.Wait(1);
    EXPECT_EQ(w.Read(0), 0x80);
    EXPECT_TRUE(w.bench.violations.empty()) << w.bench.violations[0];
  }
  AndBench w;
  w.chip.neverReady = true;
  w.Program(5, 0x1111);
  w.bench.Wait(10 * kAndSecond);
  EXPECT_EQ(w.Read(0), 0x00);
}

// Power lost while the part programs or erases: the operation is lost, the
// cells keep what they held, and the rule is broken.
TEST(AndFlashTest, PowerLostDuringAnOperation) {
  const struct {
    const char* what;
    bool erase;
  } cases[] = {{"while word 0x000005 was programmed", false}, {"during the chip erase", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AndBench w;
    w.chip.Plant(0x20, 0x5A);
    if (c.erase) {
      w.Erase();
    } else {
      w.Program(5, 0x0000);
    }
    w.bench.Wait(5 * kAndUs);
    w.bench.Supply(w.p.vcc, 0);
    w.Broke(c.what);
    w.bench.Supply(w.p.vcc, 3300);
    EXPECT_EQ(w.Read(5), 0xFFFF);
    EXPECT_EQ(w.Read(0x10), 0xFF5A);
    EXPECT_TRUE(w.bench.violations.empty()) << w.bench.violations[0];
  }
}

// A bit that will not clear fails its program with the error bit, without a
// broken rule; a cell that reads wrong shows at its own address.
TEST(AndFlashTest, PlantedFaults) {
  AndBench w;
  w.chip.faults.StickBits(0x20, 0x01);
  w.chip.faults.CorruptRead(0x43, 0x80);
  w.Program(0x10, 0x0000);
  w.bench.Wait(w.chip.description().programMaxNs);
  EXPECT_EQ(w.Read(0), 0x90);
  w.Write(0, 0xFF);
  EXPECT_EQ(w.Read(0x10), 0x0001);
  EXPECT_EQ(w.Read(0x21), 0x7FFF);
  EXPECT_EQ(w.chip.Byte(0x43), 0xFF);
  EXPECT_TRUE(w.bench.violations.empty()) << w.bench.violations[0];
}

// Writes the part has no command for break its rules and start nothing.
TEST(AndFlashTest, WritesThatAreNoCommand) {
  using Cycles = std::vector<std::pair<uint32_t, uint16_t>>;
  const Cycles erase = {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x80}, {0x555, 0xAA}, {0x2AA, 0x55}};
  Cycles sectorErase = erase;
  sectorErase.push_back({0x4000, 0x30});
  const struct {
    Cycles cycles;
    const char* why;
  } cases[] = {
      {{{0x000, 0x90}}, "no command of the part"},
      {{{0x000, 0x50}}, "no command of the part"},
      {{{0x123, 0xAA}}, "no command of the part"},
      {{{0x555, 0xAA}, {0x555, 0x55}}, "the unlock sequence broken"},
      {{{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}}, "no command of the part after the unlock"},
      {{{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x80}, {0x555, 0x10}}, "the erase sequence broken"},
      {sectorErase, "only the chip erase is modelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    AndBench w;
    w.chip.Plant(0, 0x00);
    for (auto [word, data] : c.cycles) w.Write(word, data);
    w.Broke(c.why);
    EXPECT_FALSE(w.chip.Busy());
    EXPECT_EQ(w.Read(0), 0xFF00);
  }
}

// Out of its VCC window the part neither answers nor takes a command; VCC
// above the absolute maximum, or a supply above it on another pin, breaks
// its rules; a write under way as power comes up is not taken.
TEST(AndFlashTest, SupplyRules) {
  AndBench w;
  w.bench.Supply(w.p.vcc, 2700);
  EXPECT_EQ(w.Read(0), -1);
  w.Program(0, 0x0000);
  w.bench.Supply(w.p.vcc, 3300);
  EXPECT_EQ(w.Read(0), 0xFFFF);

  w.bench.Supply(w.p.vcc, 5000);
  w.Broke("VCC above its absolute maximum");
  w.bench.Supply(w.p.vcc, 3300);
  w.bench.Supply(w.p.vpp, 12000);
  w.Broke("a supply above the part's absolute maximum");
  w.bench.Supply(w.p.vpp, 0);

  w.bench.Supply(w.p.vcc, 0);
  w.Address(0);
  w.bench.Bus(w.p.data, 16, 0x70);
  w.bench.Set(w.p.ce, 0);
  w.bench.Set(w.p.we, 0);
  w.bench.Supply(w.p.vcc, 3300);
  w.bench.Set(w.p.we, 1);
  w.bench.Set(w.p.ce, 1);
  EXPECT_EQ(w.Read(0), 0xFFFF) << "the status command was taken";
  EXPECT_TRUE(w.bench.violations.empty()) << w.bench.violations[0];
}

}  // namespace
