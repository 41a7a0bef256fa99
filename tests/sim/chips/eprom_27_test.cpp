#include "sim/chips/eprom_27.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>
#include <stdexcept>
#include <utility>

#include "sim/chips/chip_bench.h"

namespace {

// Pin-outs as the data sheets draw them.
const int kAddr24[] = {8, 7, 6, 5, 4, 3, 2, 1, 23, 22, 19, 21};
const int kData24[] = {9, 10, 11, 13, 14, 15, 16, 17};
const int kAddr28[] = {10, 9, 8, 7, 6, 5, 4, 3, 25, 24, 21, 23, 2, 26, 27, 1};
const int kData28[] = {11, 12, 13, 15, 16, 17, 18, 19};
const int kAddr32[] = {12, 11, 10, 9, 8, 7, 6, 5, 27, 26, 23, 25, 4, 28, 29, 3, 2, 30, 31, 1};
const int kData32[] = {13, 14, 15, 17, 18, 19, 20, 21};
// The 57C51C and 57C71C: the 28-pin frame with their own address lines.
const int kAddr57[] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 27, 26, 25, 24, 23};

struct Package {
  const int* address;
  const int* data;
  int ce, oe, vcc, gnd;
};
const Package kDip24 = {kAddr24, kData24, 18, 20, 24, 12};
const Package kDip28 = {kAddr28, kData28, 20, 22, 28, 14};
const Package kDip32 = {kAddr32, kData32, 22, 24, 32, 16};
const Package kDip57 = {kAddr57, kData28, 20, 22, 28, 14};

struct Part {
  EpromDescription description;
  const Package* package;
  int lines;
  int vpp;           // VPP pin
  int strobe;        // pin of the program pulse
  int active;        // its level during the pulse
  uint64_t pulseNs;  // one pulse as the data sheet gives it
  int vppMv;
  std::optional<std::pair<uint8_t, uint8_t>> id;
};

const std::vector<Part>& Parts() {
  static const std::vector<Part> parts = {
      {Eprom2716(25000), &kDip24, 11, 21, 18, 1, 50'000'000, 25000, std::nullopt},
      {Eprom2716(12500), &kDip24, 11, 21, 18, 1, 1'000'000, 12500, std::nullopt},
      {Eprom2732(21000), &kDip24, 12, 20, 18, 0, 50'000'000, 21000, std::nullopt},
      {Eprom2764(12500), &kDip28, 13, 1, 27, 0, 1'000'000, 12500, std::make_pair(0x89, 0x08)},
      {Eprom2764(21000), &kDip28, 13, 1, 27, 0, 1'000'000, 21000, std::make_pair(0x89, 0x08)},
      {Eprom27128(12500), &kDip28, 14, 1, 27, 0, 1'000'000, 12500, std::make_pair(0x89, 0x89)},
      {Eprom27C256(), &kDip28, 15, 1, 20, 0, 100'000, 12750, std::make_pair(0x20, 0x8D)},
      {Eprom27C512(), &kDip28, 16, 22, 20, 0, 100'000, 12750, std::make_pair(0x20, 0x3D)},
      {Eprom27C010(), &kDip32, 17, 1, 31, 0, 100'000, 12750, std::make_pair(0x20, 0x05)},
      {Eprom27C020(), &kDip32, 18, 1, 31, 0, 100'000, 12750, std::make_pair(0x20, 0x61)},
      {Eprom27C040(), &kDip32, 19, 1, 22, 0, 100'000, 12750, std::make_pair(0x20, 0x41)},
      {Eprom27C080(), &kDip32, 20, 24, 22, 0, 50'000, 12750, std::make_pair(0x20, 0x42)},
      {Eprom57C51C(), &kDip57, 14, 23, 20, 1, 100'000, 12750, std::nullopt},
      {Eprom57C71C(), &kDip57, 15, 20, 20, 1, 100'000, 12750, std::nullopt},  // VPP on CE
  };
  return parts;
}

bool SharedOeVpp(const Part& p) { return p.vpp == p.package->oe; }
bool SharedCeVpp(const Part& p) { return p.vpp == p.package->ce; }

// Drives a part on the bench the way its data sheet describes each mode.
class EpromBench {
 public:
  explicit EpromBench(const Part& part) : part(part), chip(part.description), bench(chip) {
    bench.Ground(part.package->gnd);
    bench.Supply(part.package->vcc, 5000);
    bench.Set(part.package->ce, 1);
    bench.Set(part.package->oe, 1);
    if (part.strobe != part.package->ce) bench.Set(part.strobe, 1);
  }

  void Address(uint32_t a) { bench.Bus(part.package->address, part.lines, a); }

  // Read mode: VPP at VCC (or OE/VPP, CE/VPP low), CE and OE low.
  int Read(uint32_t a) {
    Address(a);
    if (SharedOeVpp(part) || SharedCeVpp(part)) {
      bench.Supply(part.vpp, 0);
    } else {
      bench.Supply(part.vpp, 5000);
    }
    bench.Set(part.package->ce, 0);
    bench.Set(part.package->oe, 0);
    int value = bench.Driven(part.package->data);
    bench.Set(part.package->oe, 1);
    bench.Set(part.package->ce, 1);
    return value;
  }

  // VCC during program pulses: the middle of the published window, else 5 V.
  int ProgramVccMv() const {
    const EpromDescription& d = part.description;
    return d.programVccMaxMv != 0 ? (d.programVccMinMv + d.programVccMaxMv) / 2 : 5000;
  }

  // One program pulse: VCC at the programming level, address and data set, OE
  // high, VPP applied, the strobe pulsed (with CE low on parts with /PGM), VPP
  // removed, VCC back at 5 V.
  void Pulse(uint32_t a, uint8_t data, uint64_t ns, int vppMv, bool ceLowForPgm = true, int vccMv = 0) {
    bench.Supply(part.package->vcc, vccMv != 0 ? vccMv : ProgramVccMv());
    Address(a);
    bench.Bus(part.package->data, 8, data);
    bench.Set(part.package->oe, 1);
    bool pgmPin = part.strobe != part.package->ce;
    if (pgmPin) bench.Set(part.package->ce, ceLowForPgm ? 0 : 1);
    bench.Set(part.strobe, !part.active);  // program inhibit while VPP comes up
    bench.Supply(part.vpp, vppMv);
    bench.Set(part.strobe, part.active);
    bench.Wait(ns);
    bench.Set(part.strobe, !part.active);
    bench.Supply(part.vpp, 0);
    if (pgmPin) bench.Set(part.package->ce, 1);
    bench.Supply(part.package->vcc, 5000);
  }

  const Part& part;
  Eprom27 chip;
  ChipBench bench;
};

TEST(Eprom27, EveryPartReadsItsCellsThroughItsPinOutAndGivesItsSignature) {
  for (const Part& part : Parts()) {
    SCOPED_TRACE(part.description.name + " " + std::to_string(part.vppMv));
    EpromBench e(part);
    ASSERT_EQ(e.chip.memory.size(), size_t(1) << part.lines);
    e.chip.memory[0] = 0xA5;
    for (int k = 0; k < part.lines; ++k) e.chip.memory[size_t(1) << k] = uint8_t(0x10 + k);
    EXPECT_EQ(e.Read(0), 0xA5);
    for (int k = 0; k < part.lines; ++k) EXPECT_EQ(e.Read(uint32_t(1) << k), 0x10 + k) << "A" << k;

    // Output disable and standby float the outputs.
    e.Address(0);
    e.bench.Set(part.package->ce, 0);
    EXPECT_EQ(e.bench.Driven(part.package->data), -1);
    e.bench.Set(part.package->oe, 0);
    EXPECT_EQ(e.bench.Driven(part.package->data), 0xA5);
    e.bench.Set(part.package->ce, 1);
    EXPECT_EQ(e.bench.Driven(part.package->data), -1);

    // Electronic signature: A9 at 12 V, A0 picks the byte. Parts without one
    // read A9 as high, but 12 V breaks their rating there.
    e.bench.Supply(part.package->address[9], 12000);
    if (part.id) {
      EXPECT_EQ(e.Read(0), part.id->first);
      EXPECT_EQ(e.Read(1), part.id->second);
      EXPECT_EQ(e.bench.violations, std::vector<std::string>{});
    } else {
      EXPECT_EQ(e.Read(0), 0x19);  // the cell at A9 = 1
      EXPECT_EQ(e.bench.violations, std::vector<std::string>{"12000 mV on pin " +
                                                             std::to_string(part.package->address[9]) +
                                                             ", which takes no high voltage"});
      e.bench.violations.clear();
    }
    e.bench.Supply(part.package->address[9], 0);

    // Without supply or ground the chip does nothing.
    e.bench.Supply(part.package->vcc, 0);
    EXPECT_EQ(e.Read(0), -1);
    e.bench.Supply(part.package->vcc, 5000);
    e.bench.Ground(part.package->gnd, false);
    EXPECT_EQ(e.Read(0), -1);
  }
}

TEST(Eprom27, EveryPartProgramsOnlyUnderItsOwnConditions) {
  for (const Part& part : Parts()) {
    SCOPED_TRACE(part.description.name + " " + std::to_string(part.vppMv));
    EpromBench e(part);
    e.chip.memory[0x15] = 0xF5;
    e.Pulse(0x15, 0x3C, part.pulseNs, part.vppMv);
    EXPECT_EQ(e.Read(0x15), 0x34);  // programming only clears bits
    EXPECT_EQ(e.Read(0x14), 0xFF);
    EXPECT_EQ(e.Read(0x16), 0xFF);

    e.Pulse(0x20, 0x00, part.pulseNs / 2, part.vppMv);
    EXPECT_EQ(e.Read(0x20), 0xFF) << "half a pulse";
    e.Pulse(0x21, 0x00, part.pulseNs, part.vppMv >= 19000 ? 12750 : 21000);
    EXPECT_EQ(e.Read(0x21), 0xFF) << "wrong VPP";
    e.Pulse(0x22, 0x00, part.pulseNs, 5000);
    EXPECT_EQ(e.Read(0x22), 0xFF) << "VPP at VCC";
    if (part.strobe != part.package->ce) {
      e.Pulse(0x23, 0x00, part.pulseNs, part.vppMv, /*ceLowForPgm=*/false);
      EXPECT_EQ(e.Read(0x23), 0xFF) << "program inhibit";
    }
  }
}

const Part& PartNamed(const std::string& name) {
  for (const Part& p : Parts()) {
    if (p.description.name == name) return p;
  }
  throw std::invalid_argument(name);
}

TEST(Eprom27, PulsesOnOneByteAddUpAndVerifyReadsAtVpp) {
  EpromBench e(PartNamed("27C256"));
  e.Pulse(0x100, 0x5A, 50'000, 12750);
  EXPECT_EQ(e.Read(0x100), 0xFF);
  e.Pulse(0x100, 0x5A, 50'000, 12750);
  EXPECT_EQ(e.Read(0x100), 0x5A);
  // New data starts over.
  e.Pulse(0x101, 0x0F, 50'000, 12750);
  e.Pulse(0x101, 0xF0, 50'000, 12750);
  EXPECT_EQ(e.Read(0x101), 0xFF);

  // Program verify with VPP applied: OE low drives the cell; a pulse with OE low programs nothing.
  e.Address(0x100);
  e.bench.Supply(1, 12750);
  e.bench.Set(22, 0);
  EXPECT_EQ(e.bench.Driven(kData28), 0x5A);
  e.bench.Bus(kData28, 8, 0x00);
  e.bench.Set(20, 0);
  e.bench.Wait(1'000'000);
  e.bench.Set(20, 1);
  e.bench.Set(22, 1);
  e.bench.Supply(1, 0);
  EXPECT_EQ(e.Read(0x100), 0x5A);
}

TEST(Eprom27, OeVppAtProgrammingVoltageKeepsTheOutputsOff) {
  EpromBench e(PartNamed("27C512"));
  e.chip.memory[0] = 0x12;
  e.Address(0);
  e.bench.Set(20, 0);
  e.bench.Supply(22, 12750);
  EXPECT_EQ(e.bench.Driven(kData28), -1);
  e.bench.Supply(22, 0);
  e.bench.Set(22, 0);
  EXPECT_EQ(e.bench.Driven(kData28), 0x12);
}

// ST's and Atmel's parts program only at their published levels: a pulse with
// VCC at 5 V, or VPP outside its window, is a broken rule and programs
// nothing. 12.9 V with 6.4 V suits both.
TEST(Eprom27, APulseOutsideThePublishedLevelsIsABrokenRule) {
  const Part& st = PartNamed("27C256");
  const Part atmel = {AsAtmelPart(st.description, 0x8C), st.package, st.lines, st.vpp, st.strobe, st.active,
                      st.pulseNs, 13000, std::make_pair(0x1E, 0x8C)};
  const struct {
    const Part& part;
    int vppMv, vccMv;
    std::string fault;  // empty: programs
  } cases[] = {
      {st, 12750, 6250, ""},
      {st, 12900, 6400, ""},
      {st, 12750, 5000, "program pulse with VCC at 5000 mV, outside 6000..6500 mV"},
      {st, 13100, 6250, "program pulse with VPP at 13100 mV, outside 12500..13000 mV"},
      {atmel, 13000, 6500, ""},
      {atmel, 12900, 6400, ""},
      {atmel, 12700, 6500, "program pulse with VPP at 12700 mV, outside 12750..13250 mV"},
      {atmel, 13000, 6200, "program pulse with VCC at 6200 mV, outside 6250..6750 mV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.part.vppMv) + " " + std::to_string(c.vppMv) + " " + std::to_string(c.vccMv));
    EpromBench e(c.part);
    e.Pulse(0x40, 0x12, c.part.pulseNs, c.vppMv, true, c.vccMv);
    EXPECT_EQ(e.Read(0x40), c.fault.empty() ? 0x12 : 0xFF);
    EXPECT_EQ(e.bench.violations, c.fault.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.fault});
  }
}

TEST(Eprom27, PlantedFaultsShowAtTheirAddress) {
  EpromBench e(PartNamed("27C010"));
  e.chip.faults.StickBits(0x1234, 0x81);
  e.chip.faults.CorruptRead(0x0042, 0x10);
  e.Pulse(0x1234, 0x00, 100'000, 12750);
  e.Pulse(0x1235, 0x00, 100'000, 12750);
  EXPECT_EQ(e.Read(0x1234), 0x81);
  EXPECT_EQ(e.Read(0x1235), 0x00);
  EXPECT_EQ(e.Read(0x0042), 0xEF);
  EXPECT_EQ(e.chip.memory[0x0042], 0xFF);
}

// An NMOS part reads, its signature included, only with VPP at VCC and /PGM
// high: else the outputs give nothing. The CMOS parts read with VPP low.
TEST(Eprom27, AnNmosPartReadsWithVppAtVccAndPgmHigh) {
  const struct {
    const char* name;
    int vpp;  // the VPP pin that must sit at VCC, 0 = none
    int pgm;  // /PGM that must be high, 0 = none
  } cases[] = {{"2716", 21, 0}, {"2764", 1, 27}, {"27128", 1, 27}, {"27C256", 0, 0}, {"27C010", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EpromBench e(PartNamed(c.name));
    const Package& p = *e.part.package;
    e.chip.memory[0x12] = 0x3C;
    EXPECT_EQ(e.Read(0x12), 0x3C);
    auto readNow = [&] {
      e.bench.Set(p.ce, 0);
      e.bench.Set(p.oe, 0);
      int value = e.bench.Driven(p.data);
      e.bench.Set(p.oe, 1);
      e.bench.Set(p.ce, 1);
      return value;
    };
    const int vppPin = e.part.vpp;
    e.bench.Supply(vppPin, 0);
    e.bench.Set(vppPin, 0);
    EXPECT_EQ(readNow(), c.vpp ? -1 : 0x3C) << "VPP low";
    e.bench.Set(vppPin, 1);
    EXPECT_EQ(readNow(), 0x3C) << "VPP at a logic high";
    if (c.pgm) {
      e.bench.Set(c.pgm, 0);
      EXPECT_EQ(readNow(), -1) << "/PGM low";
      if (e.part.id) {
        e.bench.Supply(p.address[9], 12000);
        e.Address(0);
        EXPECT_EQ(readNow(), -1) << "signature with /PGM low";
        e.bench.Supply(p.address[9], 0);
      }
      e.bench.Set(c.pgm, 1);
      EXPECT_EQ(e.Read(0x12), 0x3C);
    }
    EXPECT_EQ(e.bench.violations, std::vector<std::string>{});
  }
}

// The absolute maximum ratings: no high voltage on VPP or A9 before VCC, none
// on a pin rated for none, none above the pin's rating; an unconnected pin
// takes anything.
TEST(Eprom27, HighVoltageBeforeVccOrOnAPinWithoutRatingIsABrokenRule) {
  {
    EpromBench e(PartNamed("27C256"));
    e.bench.Supply(28, 0);
    e.bench.Supply(24, 12500);  // A9
    e.bench.Supply(1, 12750);   // VPP
    e.bench.Supply(24, 0);
    e.bench.Supply(1, 0);
    e.bench.Supply(28, 5000);
    e.bench.Supply(1, 14500);
    e.bench.Supply(1, 0);
    e.bench.Supply(23, 12000);  // A11
    EXPECT_EQ(e.bench.violations,
              (std::vector<std::string>{"12500 mV on pin 24 before VCC", "12750 mV on pin 1 before VCC",
                                        "14500 mV on pin 1, above its rating",
                                        "12000 mV on pin 23, which takes no high voltage"}));
  }
  {
    EpromBench e(PartNamed("2764"));
    e.bench.Supply(26, 12500);  // not connected on the 2764
    e.bench.Supply(28, 7500);
    EXPECT_EQ(e.bench.violations, std::vector<std::string>{"VCC at 7500 mV, above its rating"});
  }
}

TEST(Eprom27, DescriptionsThePinOutCannotCarryAreRefused) {
  EpromDescription d = Eprom27C256();
  d.size = 0x7000;
  EXPECT_THROW(Eprom27{d}, std::invalid_argument);
  d = Eprom27C256();
  d.pinCount = 30;
  EXPECT_THROW(Eprom27{d}, std::invalid_argument);
  d = Eprom2764();
  d.size = 0x8000;  // A14 would be the /PGM pin
  EXPECT_THROW(Eprom27{d}, std::invalid_argument);
}

}  // namespace
