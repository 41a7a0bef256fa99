// 16V8- and 20V8-type PLDs in edit mode on the bench: rows shifted in and
// programmed, rows loaded and shifted out, each landing on its JEDEC fuse;
// erase, security, the signature and the power-down cell; no programming
// without VPP. Each test says whether it checks a documented behaviour of the
// parts (measured by open programmers) or our reading of what no source gives.
#include "sim/chips/gal_v8.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/chip_catalogue.h"
#include "sim/sim_programmer.h"
#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

// Drives a part's edit-mode pins by hand.
class EditBench {
 public:
  explicit EditBench(GalV8& gal) : chip(gal), p(*gal.description().pinout), bench(gal) {
    bench.Ground(p.gnd);
    bench.Set(p.stb, 1);
  }
  // VCC first on the way up, VPP first on the way down.
  void Power(int vccMv, int vppMv) {
    if (vccMv > bench.pins.mv[p.vcc]) bench.Supply(p.vcc, vccMv);
    bench.Supply(p.vpp, vppMv);
    bench.Supply(p.vcc, vccMv);
  }
  void PowerUp() { Power(5000, chip.description().supplies.vppMinMv + 500); }
  void Row(int row, bool program) {
    for (int bit = 0; bit < 6; ++bit) bench.Set(p.ra[size_t(bit)], (row >> bit) & 1);
    bench.Set(p.pv, program ? 1 : 0);
  }
  // As the ATF parts want it: SCLK held `high` after each rise (the ATF20V8B's
  // 1 ms), the last one left high where `leaveHigh` (the ATF16V8C's).
  void Shift(const std::vector<int>& bits, uint64_t high = 0, bool leaveHigh = false) {
    for (size_t i = 0; i < bits.size(); ++i) {
      bench.Set(p.sdin, bits[i]);
      bench.Set(p.sclk, 1);
      if (high != 0) bench.Wait(high);
      if (!leaveHigh || i + 1 < bits.size()) bench.Set(p.sclk, 0);
    }
  }
  // Shifts `bits` into `row` and holds STB low for `pulseNs` (0: 20 ms, the
  // erase rows 100 ms).
  void Write(int row, const std::vector<int>& bits, uint64_t pulseNs = 0) {
    if (pulseNs == 0) pulseNs = row == kGalEraseRow || row == kGalEraseAllRow ? 100 * kMs : 20 * kMs;
    Row(row, true);
    bench.Set(p.sclk, 0);
    Shift(bits, chip.description().clockHighNs, chip.description().lastClockHigh);
    bench.Set(p.stb, 0);
    bench.Wait(pulseNs);
    bench.Set(p.stb, 1);
  }
  // Loads `row` and shifts out `count` positions (P/V back high for that on
  // the ATF16V8C); -1 where SDOUT floats.
  std::vector<int> Read(int row, int count) {
    bench.Set(p.sclk, 0);
    Row(row, false);
    bench.Set(p.stb, 0);
    bench.Set(p.stb, 1);
    if (chip.description().lastClockHigh) bench.Set(p.pv, 1);
    std::vector<int> bits;
    for (int i = 0; i < count; ++i) {
      bits.push_back(chip.Output(p.sdout));
      bench.Set(p.sclk, 1);
      bench.Set(p.sclk, 0);
    }
    return bits;
  }

  GalV8& chip;
  const GalPinout& p;
  ChipBench bench;
};

// Position i of a row: 0 where `zeros` says so.
std::vector<int> Bits(int count, std::initializer_list<int> zeros) {
  std::vector<int> bits(size_t(count), 1);
  for (int z : zeros) bits[size_t(z)] = 0;
  return bits;
}

// Documented: pins, row addresses, the A/B/ATF configuration-row order.
TEST(GalV8Test, DocumentedEveryRowKindLandsOnItsJedecFusesAndReadsBack) {
  for (const char* name : {"GAL16V8", "GAL20V8B", "ATF16V8C"}) {
    SCOPED_TRACE(name);
    GalV8 gal(*FindGalPart(name));
    const GalDescription& d = gal.description();
    EditBench e(gal);
    e.PowerUp();
    ASSERT_TRUE(gal.InEditMode());

    e.Write(5, Bits(64, {2, 63}));
    e.Write(d.rows, Bits(64, {0, 40}));  // the user signature
    e.Write(kGalArchitectureRow, Bits(82, {0, 4, 5, 9, 72, 73, 77, 81}));

    std::string expected = std::string(size_t(GalFuseCount(d)), '1');
    const int f = GalFirstAfterArray(d);
    for (int fuse : {GalArrayFuse(d, 5, 2), GalArrayFuse(d, 5, 63), GalSignatureFuse(d, 0), GalSignatureFuse(d, 40),
                     f + 0, f + 145, f + 72, f + 80, f + 143, f + 76, f + 144, f + 7})
      expected[size_t(fuse)] = '0';
    EXPECT_EQ(gal.fuses.Fuses(), expected);
    EXPECT_EQ(GalArrayFuse(d, 5, 2), 2 * d.rows + 5);  // L0069 on the 16V8

    EXPECT_EQ(e.Read(5, 64), Bits(64, {2, 63}));
    EXPECT_EQ(e.Read(d.rows, 64), Bits(64, {0, 40}));
    EXPECT_EQ(e.Read(kGalArchitectureRow, 82), Bits(82, {0, 4, 5, 9, 72, 73, 77, 81}));
    EXPECT_EQ(e.Read(6, 64), Bits(64, {}));
    EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();
  }
}

// Documented: erase (63) and erase-all (62), a '1' shifted first, 100 ms.
// Our reading: without that '1' the strobe erases nothing and breaks the
// rules; programming only clears; both rows erase every cell and security.
TEST(GalV8Test, ProgrammingOnlyClearsAndTheEraseRowsEraseEverything) {
  for (int eraseRow : {kGalEraseRow, kGalEraseAllRow}) {
    SCOPED_TRACE(eraseRow);
    GalV8 gal(*FindGalPart("GAL16V8B"));
    EditBench e(gal);
    e.PowerUp();
    e.Write(0, Bits(64, {1}));
    e.Write(0, Bits(64, {2}));  // a '1' never sets a programmed cell again
    EXPECT_EQ(e.Read(0, 64), Bits(64, {1, 2}));

    e.Write(kGalSecurityRow, {1});
    e.Write(eraseRow, {1}, 90 * kMs);  // documented: the erase takes 100 ms
    EXPECT_TRUE(gal.fuses.Secured());
    EXPECT_EQ(gal.fuses.eraseCount, 0);
    EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();
    for (const std::vector<int>& shifted : {std::vector<int>{}, std::vector<int>{0}}) {
      e.Write(0, Bits(64, {5}));  // selects another row: nothing shifted for the erase row yet
      e.Write(eraseRow, shifted);
      EXPECT_EQ(gal.fuses.eraseCount, 0);
      ASSERT_EQ(e.bench.violations.size(), 1u);
      EXPECT_NE(e.bench.violations.front().find("without the 1 shifted"), std::string::npos);
      e.bench.violations.clear();
    }
    e.Write(eraseRow, {1});
    EXPECT_FALSE(gal.fuses.Secured());
    EXPECT_EQ(gal.fuses.Fuses(), std::string(2194, '1'));
    EXPECT_EQ(gal.fuses.eraseCount, 1);
    EXPECT_TRUE(e.bench.violations.empty());
  }
}

// Documented: the ATF16V8C takes the last SCLK of a row left high at the
// strobe and P/V high while it reads out; the ATF20V8B 1 ms after each SCLK
// rise while a row goes in. Our reading: doing otherwise breaks the rules.
// The other parts take neither.
TEST(GalV8Test, DocumentedTheAtfPartsClocking) {
  const auto violations = [](const char* part, const std::function<void(EditBench&)>& drive) {
    GalV8 gal(*FindGalPart(part));
    EditBench e(gal);
    e.PowerUp();
    drive(e);
    return e.bench.violations;
  };
  const auto writeLastLow = [](EditBench& e) {
    e.Row(4, true);
    e.Shift(Bits(64, {1}), e.chip.description().clockHighNs);
    e.bench.Set(e.p.stb, 0);
    e.bench.Wait(20 * kMs);
    e.bench.Set(e.p.stb, 1);
  };
  const auto readWithPvLow = [](EditBench& e) {
    e.Row(4, false);
    e.bench.Set(e.p.stb, 0);
    e.bench.Set(e.p.stb, 1);
    e.Shift(Bits(64, {}));
  };
  const auto quickClock = [](EditBench& e) {
    e.Row(4, true);
    e.Shift(Bits(64, {1}), 900'000);
  };
  const auto rules = [&](EditBench& e) {
    e.Write(4, Bits(64, {1}));
    EXPECT_EQ(e.Read(4, 64), Bits(64, {1}));
  };
  EXPECT_EQ(violations("ATF16V8C", writeLastLow),
            std::vector<std::string>{"program strobe with SCLK low: the part takes the last SCLK left high"});
  EXPECT_EQ(violations("ATF16V8C", readWithPvLow).size(), 64u);
  EXPECT_EQ(violations("ATF20V8B", quickClock).size(), 64u);
  EXPECT_EQ(violations("ATF20V8B", quickClock).front(),
            "SCLK fell 900 us after its rise while sending; the part needs 1 ms");
  for (const char* part : {"ATF16V8C", "ATF20V8B", "ATF16V8B", "GAL20V8"}) {
    SCOPED_TRACE(part);
    EXPECT_TRUE(violations(part, rules).empty());
  }
  for (const char* part : {"ATF16V8B", "GAL20V8"}) {
    SCOPED_TRACE(part);
    EXPECT_TRUE(violations(part, writeLastLow).empty());
    EXPECT_TRUE(violations(part, readWithPvLow).empty());
    EXPECT_TRUE(violations(part, quickClock).empty());
  }
}

// Documented: row 58 reads the 8-byte PES: Lattice's maker byte 0xA1 at
// PES[3] and the device byte at PES[2]; the ATF parts' text ends V8B / V8C.
// Our reading: the rest of it, byte i at positions 8 i.. (bit 0 first), and no
// program strobe on row 58.
TEST(GalV8Test, DocumentedThePesRowReadsTheMakersBytes) {
  const auto pes = [](EditBench& e) {
    const std::vector<int> bits = e.Read(kGalPesRow, 64);
    std::string bytes(8, '\0');
    for (size_t i = 0; i < bits.size(); ++i) bytes[i / 8] = char(bytes[i / 8] | (bits[i] == 1 ? 1 << (i % 8) : 0));
    return bytes;
  };
  const struct {
    const char* part;
    uint8_t device;
    uint8_t algorithm;
  } kLattice[] = {{"GAL16V8", 0x00, 2}, {"GAL16V8B", 0x1A, 5}, {"GAL20V8", 0x20, 2}, {"GAL20V8B", 0x3A, 5}};
  for (const auto& c : kLattice) {
    SCOPED_TRACE(c.part);
    GalV8 gal(*FindGalPart(c.part));
    EditBench e(gal);
    e.PowerUp();
    const std::string bytes = pes(e);
    EXPECT_EQ(uint8_t(bytes[3]), 0xA1);
    EXPECT_EQ(uint8_t(bytes[2]), c.device);
    EXPECT_EQ(bytes[1] & 0x0F, c.algorithm);
    EXPECT_TRUE(e.bench.violations.empty()) << e.bench.violations.front();
  }
  // Algorithm 5 encodes the level this model takes: 14 V for the GAL20V8B.
  GalV8 b(*FindGalPart("GAL20V8B"));
  EditBench eb(b);
  eb.PowerUp();
  EXPECT_EQ((uint8_t(pes(eb)[5]) >> 1 & 31) * 500 + 5000, 14000);
  for (const char* part : {"ATF16V8B", "ATF20V8B", "ATF16V8C"}) {
    SCOPED_TRACE(part);
    GalV8 gal(*FindGalPart(part));
    EditBench e(gal);
    e.PowerUp();
    EXPECT_EQ(pes(e), part);
    e.Write(kGalPesRow, Bits(64, {0}));
    EXPECT_EQ(pes(e), part);
    EXPECT_EQ(e.bench.violations, std::vector<std::string>{"program strobe on the PES row 58"});
  }
}

// Documented: a low pulse on /STB with P/V low loads the row. Our reading: it
// loads as the strobe falls, so a program pulse that P/V then turns into a
// read loads nothing, and a read that starts with the strobe low sees the
// register as it was.
TEST(GalV8Test, OnlyAVerifyStrobeLoadsTheRow) {
  GalV8 gal(*FindGalPart("ATF16V8B"));
  EditBench e(gal);
  e.PowerUp();
  e.Write(2, Bits(64, {4}));
  e.Write(3, Bits(64, {}));  // the register holds all ones
  e.Row(3, true);
  e.bench.Set(e.p.stb, 0);  // a program pulse left standing
  e.Row(2, false);          // P/V low during it
  e.bench.Set(e.p.stb, 1);
  std::vector<int> bits;
  for (int i = 0; i < 64; ++i) {
    bits.push_back(gal.Output(e.p.sdout));
    e.bench.Set(e.p.sclk, 1);
    e.bench.Set(e.p.sclk, 0);
  }
  EXPECT_EQ(bits, Bits(64, {}));
  EXPECT_EQ(e.Read(2, 64), Bits(64, {4}));
  EXPECT_TRUE(e.bench.violations.empty());
}

// Documented: the ATF16V8C's power-down cell on row 59 (JEDEC fuse 2194): a 0
// programs it and it reads back there. Parts without it have no row 59.
TEST(GalV8Test, DocumentedThePowerDownCellOfTheAtf16v8c) {
  GalV8 gal(*FindGalPart("ATF16V8C"));
  EditBench e(gal);
  e.PowerUp();
  EXPECT_EQ(GalPowerDownFuse(gal.description()), 2194);
  EXPECT_EQ(e.Read(kGalPowerDownRow, 1), std::vector<int>{1});
  e.Write(kGalPowerDownRow, {0});
  EXPECT_EQ(gal.fuses.Cell(2194), 0);
  EXPECT_EQ(e.Read(kGalPowerDownRow, 1), std::vector<int>{0});
  e.Write(kGalEraseRow, {1});
  EXPECT_EQ(gal.fuses.Cell(2194), 1);  // our reading: the erase clears it too
  EXPECT_TRUE(e.bench.violations.empty());

  GalV8 b(*FindGalPart("ATF16V8B"));
  EditBench eb(b);
  eb.PowerUp();
  eb.Write(kGalPowerDownRow, {0});
  EXPECT_EQ(eb.bench.violations, std::vector<std::string>{"program strobe on row 59, which the part does not have"});
}

// Documented: a 1 on row 61 sets security; the signature stays readable ([L]).
// Our reading: the rest reads erased.
TEST(GalV8Test, DocumentedSecurityTakesAOneAndHidesAllButTheSignature) {
  GalV8 gal(*FindGalPart("GAL20V8"));
  EditBench e(gal);
  e.PowerUp();
  e.Write(3, Bits(64, {7}));
  e.Write(40, Bits(64, {9}));
  e.Write(kGalArchitectureRow, Bits(82, {1}));
  e.Write(kGalSecurityRow, {0});  // a 0 leaves the chip open
  EXPECT_FALSE(gal.fuses.Secured());
  e.Write(kGalSecurityRow, {1});
  EXPECT_TRUE(gal.fuses.Secured());

  EXPECT_EQ(e.Read(3, 64), Bits(64, {}));
  EXPECT_EQ(e.Read(kGalArchitectureRow, 82), Bits(82, {}));
  EXPECT_EQ(e.Read(40, 64), Bits(64, {9}));
  EXPECT_EQ(gal.fuses.Cell(GalArrayFuse(gal.description(), 3, 7)), 0);
}

// Our reading: the windows and pulse times (the header says which levels are sourced).
TEST(GalV8Test, NoProgrammingWithoutVppAtThePartsLevelOrAFullPulse) {
  struct Case {
    const char* what;
    int vppMv;
    uint64_t pulseNs;
  } cases[] = {
      {"no VPP", 0, 20 * kMs},
      {"VPP below the level", 11000, 20 * kMs},
      {"a short pulse", 12000, 5 * kMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GalV8 gal(*FindGalPart("GAL16V8B"));
    EditBench e(gal);
    e.Power(5000, c.vppMv);
    e.Write(0, Bits(64, {0}), c.pulseNs);
    e.Write(kGalSecurityRow, {1}, c.pulseNs);
    EXPECT_EQ(gal.fuses.Fuses(), std::string(2194, '1'));
    EXPECT_FALSE(gal.fuses.Secured());
    if (c.vppMv != 12000) {
      EXPECT_EQ(gal.Output(12), -1);  // not in edit mode: SDOUT is no answer
    }
  }

  // A 16.5 V part is not programmed at 12 V; 12 V parts are harmed by 16.5 V.
  GalV8 old(*FindGalPart("GAL16V8"));
  EditBench e(old);
  e.Power(5000, 12000);
  e.Write(0, Bits(64, {0}));
  EXPECT_EQ(old.fuses.Cell(0), 1);
  GalV8 b(*FindGalPart("GAL16V8B"));
  EditBench eb(b);
  eb.Power(5000, 16500);
  ASSERT_EQ(eb.bench.violations.size(), 1u);
  EXPECT_NE(eb.bench.violations[0].find("above the part's"), std::string::npos);
}

TEST(GalV8Test, PowerOrderAndRowsThePartLacksAreViolations) {
  GalV8 gal(*FindGalPart("ATF16V8B"));
  EditBench e(gal);
  e.Power(0, 12000);
  e.Power(5000, 12000);
  e.Write(45, Bits(64, {0}));  // no row 45 on a 16V8
  e.Read(kGalEraseRow, 1);
  e.Power(0, 12000);  // VCC off before VPP
  const std::vector<std::string> expected = {
      "VPP 12000 mV applied without VCC",
      "program strobe on row 45, which the part does not have",
      "verify strobe on row 63, which cannot be read",
      "VCC left its window (0 mV) while VPP was on",
  };
  EXPECT_EQ(e.bench.violations, expected);
}

TEST(GalV8Test, PlantedFaultsShowThroughEditMode) {
  GalV8 gal(*FindGalPart("GAL16V8"));
  const GalDescription& d = gal.description();
  gal.fuses.StickCell(GalArrayFuse(d, 5, 2), 1);
  EditBench e(gal);
  e.PowerUp();
  e.Write(5, Bits(64, {2, 3}));
  EXPECT_EQ(e.Read(5, 64), Bits(64, {3}));

  gal.fuses.eraseNeverEnds = true;
  for (int i = 0; i < 3; ++i) e.Write(kGalEraseRow, {1});
  EXPECT_EQ(gal.fuses.eraseCount, 3);
  EXPECT_EQ(e.Read(kGalArchitectureRow, 82), std::vector<int>(82, 0));
}

TEST(GalV8Test, TheCatalogueKnowsEveryPartByName) {
  for (const GalDescription& d : GalParts()) {
    auto chip = MakeSimChipByName(d.name);
    ASSERT_NE(chip, nullptr) << d.name;
    EXPECT_EQ(chip->Name(), d.name);
    EXPECT_EQ(chip->PinCount(), d.rows == 32 ? 20 : 24);
    EXPECT_EQ(GalFuseCount(d), (d.rows == 32 ? 2194 : 2706) + (d.powerDownCell ? 1 : 0));
  }
  EXPECT_NE(MakeSimChipByName("gal16v8"), nullptr);
}

}  // namespace
