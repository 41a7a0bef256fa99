// 28C-series parallel EEPROMs on the bench, by the makers' data sheets: write
// cycles, page loads and the byte-load time, DATA polling and the toggle bit,
// software data protection, the chip clear, and the breaches they report.
#include "sim/chips/eeprom_28c.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "sim/chips/writable_bench.h"

namespace {

constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

Eeprom28Description Part(const char* name) {
  const Eeprom28Description* part = FindEeprom28Part(name);
  if (!part) throw std::invalid_argument(name);
  return *part;
}

class Bench : public WritableBench<Eeprom28C> {
 public:
  // Settled: past the power-on delay.
  explicit Bench(Eeprom28Description d, bool settle = true) : WritableBench(std::move(d), false) {
    if (settle) bench.Wait(chip.description().powerOnDelayNs);
  }

  void Load(const std::vector<std::pair<uint32_t, uint8_t>>& bytes) {
    for (auto [a, d] : bytes) Write(a, d);
  }
  void Protect() { Load({{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}}); }
  void Unprotect() {
    Load({{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x20}});
  }
  // Past the byte-load time and the longest write.
  void Settle() { bench.Wait(chip.description().byteLoadNs + chip.description().writeMaxNs); }
};

TEST(Eeprom28C, APageLoadIsWrittenWhenTheByteLoadTimeRunsOutAndPollsMeanwhile) {
  Bench b(Part("28C256"));
  b.chip.memory[0x4042] = 0x11;
  b.Load({{0x4045, 0x3C}, {0x4041, 0x99}, {0x4045, 0x5A}, {0x407F, 0x01}});  // a byte may be loaded again
  EXPECT_TRUE(b.chip.Busy());
  int first = b.Read(0x4045);
  int second = b.Read(0x0000);  // polling from any address
  EXPECT_EQ(first & 0x80, 0x80);  // DQ7: the complement of the last byte's bit 7
  EXPECT_EQ((first ^ second) & 0x40, 0x40);  // DQ6 toggles from read to read
  b.bench.Wait(150 * kUs);  // the load ends; the internal write runs
  b.Write(0x0000, 0x00);    // and ignores the bus
  b.bench.Wait(5 * kMs - 1);
  EXPECT_TRUE(b.chip.Busy());
  b.bench.Wait(1);  // 5 ms typical
  EXPECT_FALSE(b.chip.Busy());
  EXPECT_EQ(b.Read(0x4045), 0x5A);
  EXPECT_EQ(b.Read(0x4041), 0x99);
  EXPECT_EQ(b.Read(0x407F), 0x01);
  EXPECT_EQ(b.Read(0x4042), 0x11);  // bytes not loaded stay as they were
  EXPECT_EQ(b.Read(0x0000), 0xFF);
  EXPECT_TRUE(b.bench.violations.empty());

  // Worst case: 10 ms. A byte after the byte-load time is a write of its own,
  // ignored while the first one runs.
  b.chip.worstCase = true;
  b.Write(0x0100, 0x12);
  b.bench.Wait(150 * kUs + 1);
  b.Write(0x0101, 0x34);
  b.bench.Wait(5 * kMs);
  EXPECT_EQ(b.Read(0x0100) & 0x80, 0x80);
  b.bench.Wait(5 * kMs);
  EXPECT_EQ(b.Read(0x0100), 0x12);
  EXPECT_EQ(b.Read(0x0101), 0xFF);
}

TEST(Eeprom28C, TheAddressIsTakenAtTheLaterFallingEdgeAndTheDataAtTheFirstRisingOne) {
  Bench b(Part("28C256"));
  // CE-controlled: WE falls first, CE falls with the address, CE rises first.
  b.Address(0x1111);
  b.bench.Bus(b.pins.data, 8, 0x77);
  b.bench.Set(b.pins.we, 0);
  b.Address(0x2222);
  b.bench.Set(b.pins.ce, 0);
  b.Address(0x3333);           // after the latch: does not count
  b.bench.Bus(b.pins.data, 8, 0x66);
  b.bench.Set(b.pins.ce, 1);
  b.bench.Bus(b.pins.data, 8, 0x55);  // after the first rising edge: does not count
  b.bench.Set(b.pins.we, 1);
  // OE low inhibits a write.
  b.oeDuringWrite = 0;
  b.Write(0x2223, 0x00);
  b.oeDuringWrite = 1;
  b.Settle();
  EXPECT_EQ(b.chip.memory[0x2222], 0x66);
  EXPECT_EQ(b.chip.memory[0x3333], 0xFF);
  EXPECT_EQ(b.chip.memory[0x2223], 0xFF);
}

TEST(Eeprom28C, BytesOfOneLoadMustShareAPageAndWritesWaitForThePowerOnDelay) {
  Bench b(Part("28C040"));
  b.Load({{0x300FF, 0xA1}, {0x30100, 0xA2}});  // 256-byte pages
  b.Settle();
  EXPECT_EQ(b.chip.memory[0x300FF], 0xA1);
  EXPECT_EQ(b.chip.memory[0x30100], 0xFF);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_EQ(b.bench.violations[0], "bytes for two pages in one load (at 0x30000 and 0x30100)");

  Bench cold(Part("28C040"), false);
  cold.Write(0x10, 0x10);
  cold.bench.Wait(5 * kMs - 1);
  EXPECT_FALSE(cold.chip.Busy());
  cold.Write(0x10, 0x10);  // 5 ms typical after VCC came up
  cold.bench.Wait(1);
  cold.Write(0x11, 0x11);
  cold.Settle();
  EXPECT_EQ(cold.chip.memory[0x10], 0xFF);
  EXPECT_EQ(cold.chip.memory[0x11], 0x11);
}

TEST(Eeprom28C, SoftwareDataProtectionLetsOnlyCommandedLoadsWrite) {
  Bench b(Part("28C256"));
  EXPECT_FALSE(b.chip.DataProtected());  // shipped unprotected
  b.Protect();
  b.Load({{0x0040, 0x40}, {0x0041, 0x41}});  // the rest of the load is written
  EXPECT_FALSE(b.chip.DataProtected());      // from the end of that write on
  b.Settle();
  EXPECT_TRUE(b.chip.DataProtected());
  EXPECT_EQ(b.chip.memory[0x0040], 0x40);
  EXPECT_EQ(b.chip.memory[0x5555], 0xFF);  // command bytes are not data
  EXPECT_EQ(b.chip.memory[0x2AAA], 0xFF);

  // A plain write runs the write timer and writes nothing.
  b.Write(0x0040, 0x00);
  b.bench.Wait(150 * kUs + 1 * kMs);
  EXPECT_EQ(b.Read(0x0040) & 0x80, 0x80);
  b.Settle();
  EXPECT_EQ(b.Read(0x0040), 0x40);

  // Protection survives power; the commanded write of a protected chip takes.
  b.bench.Supply(b.pins.vcc, 0);
  b.bench.Supply(b.pins.vcc, 5000);
  b.bench.Wait(5 * kMs);
  EXPECT_TRUE(b.chip.DataProtected());
  b.Protect();
  b.Load({{0x0042, 0x42}});
  b.Settle();
  EXPECT_EQ(b.chip.memory[0x0042], 0x42);

  // A command broken off is data, and data of a protected chip is dropped.
  b.Load({{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x81}});
  b.Settle();
  EXPECT_EQ(b.chip.memory[0x5555], 0xFF);
  b.bench.violations.clear();

  b.Unprotect();
  b.Load({{0x0043, 0x43}});
  b.Settle();
  EXPECT_FALSE(b.chip.DataProtected());
  EXPECT_EQ(b.chip.memory[0x0043], 0x43);
  b.Write(0x0044, 0x44);
  b.Settle();
  EXPECT_EQ(b.chip.memory[0x0044], 0x44);
  // A lone command byte of an unprotected chip is an ordinary write.
  b.Write(0x5555, 0xAA);
  b.Settle();
  EXPECT_EQ(b.chip.memory[0x5555], 0xAA);
  EXPECT_TRUE(b.bench.violations.empty());
}

TEST(Eeprom28C, CommandAddressesAreComparedOnTheLinesThePartHas) {
  Bench b(Part("28C64B"));
  b.Load({{0x1555, 0xAA}, {0x0AAA, 0x55}, {0x1555, 0xA0}});  // A13, A14 do not exist
  b.Settle();
  EXPECT_TRUE(b.chip.DataProtected());
  EXPECT_TRUE(b.bench.violations.empty());

  // Parts without data protection write command bytes as data: here a byte
  // write each, the second one arriving while the first is written.
  Bench c16(Part("28C16"));
  c16.Load({{0x555, 0xAA}, {0x2AA, 0x55}});
  c16.bench.Wait(1 * kMs);
  EXPECT_EQ(c16.chip.memory[0x555], 0xAA);
  EXPECT_EQ(c16.chip.memory[0x2AA], 0xFF);
  EXPECT_FALSE(c16.chip.DataProtected());
}

TEST(Eeprom28C, TheSixByteChipEraseClearsTheWholePartInTwentyMilliseconds) {
  Bench b(Part("28C010"));
  b.chip.memory.assign(b.chip.memory.size(), 0x00);
  b.Protect();
  b.Settle();
  b.Load({{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}});
  b.bench.Wait(150 * kUs + 20 * kMs - 1);
  EXPECT_TRUE(b.chip.Busy());
  b.bench.Wait(1);
  EXPECT_EQ(b.chip.memory, std::vector<uint8_t>(128 * 1024, 0xFF));
  EXPECT_TRUE(b.chip.DataProtected());
  EXPECT_TRUE(b.bench.violations.empty());
}

TEST(Eeprom28C, ChipClearTakesTwelveVoltsOnOeAfterVccAndATenMillisecondPulse) {
  Bench b(Part("28C256"));
  b.chip.memory.assign(b.chip.memory.size(), 0x00);
  b.chip.faults.stuck.push_back({0x1234, 0x01, 0x00});
  auto clear = [&](uint64_t pulse) {
    b.bench.Supply(b.pins.oe, 12000);
    b.bench.Set(b.pins.ce, 0);
    b.bench.Set(b.pins.we, 0);
    b.bench.Wait(pulse);
    b.bench.Set(b.pins.we, 1);
    b.bench.Set(b.pins.ce, 1);
    b.bench.Supply(b.pins.oe, 0);
  };
  clear(5 * kMs);
  EXPECT_EQ(b.chip.memory[0], 0x00);
  ASSERT_EQ(b.bench.violations.size(), 1u);
  EXPECT_EQ(b.bench.violations[0], "chip clear pulse of 5000 us, shorter than 10000 us");
  b.bench.violations.clear();
  clear(10 * kMs);
  EXPECT_EQ(b.chip.memory[0], 0xFF);
  EXPECT_EQ(b.chip.memory[0x7FFF], 0xFF);
  EXPECT_EQ(b.chip.memory[0x1234], 0xFE);
  EXPECT_TRUE(b.bench.violations.empty());

  // The high voltage before VCC, above its rating, or on a part without a chip clear.
  b.bench.Supply(b.pins.vcc, 0);
  b.bench.Supply(b.pins.oe, 12000);
  b.bench.Supply(b.pins.oe, 0);
  b.bench.Supply(b.pins.vcc, 5000);
  b.bench.Supply(b.pins.oe, 14000);
  b.bench.Supply(b.pins.oe, 0);
  Bench c64(Part("28C64B"));
  c64.bench.Supply(c64.pins.oe, 12000);
  c64.bench.Supply(c64.pins.vcc, 6500);
  EXPECT_EQ(b.bench.violations, (std::vector<std::string>{"12000 mV on pin 22 before VCC",
                                                         "14000 mV on pin 22, above its rating"}));
  EXPECT_EQ(c64.bench.violations, (std::vector<std::string>{"12000 mV on pin 22, which takes no high voltage",
                                                           "VCC at 6500 mV, above its rating"}));
}

TEST(Eeprom28C, PowerLostInAWriteIsABreachAndFaultsShowOnTheCells) {
  Bench b(Part("HN58C256"));
  b.Load({{0x0100, 0x00}});
  b.bench.Wait(30 * kUs + 1 * kMs);
  b.bench.Supply(b.pins.vcc, 0);
  EXPECT_EQ(b.bench.violations, std::vector<std::string>{"VCC lost during the internal write"});
  EXPECT_EQ(b.chip.memory[0x0100], 0xFF);

  b.bench.Supply(b.pins.vcc, 5000);
  b.chip.faults.stuck.push_back({0x0200, 0x80, 0x80});
  b.chip.faults.misread.push_back({0x0300, 0x04});
  b.Load({{0x0200, 0x00}});
  b.Settle();
  EXPECT_EQ(b.Read(0x0200), 0x80);
  EXPECT_EQ(b.Read(0x0300), 0xFB);

  b.chip.faults.neverReady = true;
  b.Load({{0x0400, 0x00}});
  b.bench.Wait(1'000 * kMs);
  EXPECT_TRUE(b.chip.Busy());
  EXPECT_EQ(b.Read(0x0400) & 0x80, 0x80);
}

// The byte-write parts: each byte its own write of the sheet's cycle time, and
// the chip clear on the parts that have one (12 V on OE elsewhere is a breach).
TEST(Eeprom28C, ByteWritePartsTakeTheirCycleTimeAndClearWhereTheyCan) {
  const struct {
    const char* name;
    uint64_t writeNs;
    bool chipClear;
  } sheets[] = {{"28C16", 1 * kMs, true},   {"2816A", 10 * kMs, true}, {"2817A", 10 * kMs, false},
                {"28C17", 1 * kMs, true},   {"2864A", 10 * kMs, true}, {"28C64", 1 * kMs, true}};
  for (const auto& sheet : sheets) {
    SCOPED_TRACE(sheet.name);
    Bench b(Part(sheet.name));
    b.Write(0x10, 0x5A);
    b.Write(0x11, 0x00);  // ignored: the first byte's write runs
    b.bench.Wait(sheet.writeNs - 1);
    EXPECT_TRUE(b.chip.Busy());
    b.bench.Wait(1);
    EXPECT_FALSE(b.chip.Busy());
    EXPECT_EQ(b.Read(0x10), 0x5A);
    EXPECT_EQ(b.Read(0x11), 0xFF);
    b.bench.Supply(b.pins.oe, 12000);
    b.bench.Set(b.pins.ce, 0);
    b.bench.Set(b.pins.we, 0);
    b.bench.Wait(10 * kMs);
    b.bench.Set(b.pins.we, 1);
    b.bench.Set(b.pins.ce, 1);
    b.bench.Supply(b.pins.oe, 0);
    b.bench.Wait(sheet.writeNs);  // without a chip clear the pulse was a write cycle
    EXPECT_EQ(b.Read(0x10), sheet.chipClear ? 0xFF : 0x5A);
    EXPECT_EQ(b.bench.violations.size(), sheet.chipClear ? 0u : 1u);
  }
}

// Every part: its size, page and pin-out as the data sheet has them.
TEST(Eeprom28C, EveryPartWritesItsFirstAndLastPageThroughItsPins) {
  for (const Eeprom28Description& d : Eeprom28Parts()) {
    SCOPED_TRACE(d.name);
    Bench b(d);
    ASSERT_EQ(b.chip.memory.size(), d.size);
    uint32_t last = d.size - 1;
    uint32_t lastPage = d.size - d.pageSize;
    if (d.pageSize > 1) {
      b.Load({{lastPage, 0x12}, {last, 0x34}});
    } else {
      b.Load({{last, 0x34}});
    }
    b.Settle();
    b.Load({{0, 0x56}});
    b.Settle();
    EXPECT_EQ(b.Read(0), 0x56);
    EXPECT_EQ(b.Read(last), 0x34);
    if (d.pageSize > 1) {
      EXPECT_EQ(b.Read(lastPage), 0x12);
    }
    EXPECT_TRUE(b.bench.violations.empty());
    EXPECT_LE(d.writeNs, d.writeMaxNs);
    EXPECT_EQ(d.vccMinMv, 4500);
    EXPECT_EQ(d.vccMaxMv, 5500);
  }
}

}  // namespace
