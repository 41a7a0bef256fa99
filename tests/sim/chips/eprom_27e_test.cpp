// Electrically erasable EPROMs on the bench, by the makers' data sheets: the
// erase with the erase voltage on the VPP pin and A9 at once under the program
// strobe, its shortest pulse, programming and the signature, and the breaches.
#include "sim/chips/eprom_27e.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

// Pin-outs as the data sheets draw them: the 28- and 32-pin EPROM ones, and the
// 32-pin one with A18 on pin 1 (OE/VPP on 24, /PGM on 31).
const int kAddr28[] = {10, 9, 8, 7, 6, 5, 4, 3, 25, 24, 21, 23, 2, 26, 27, 1};
const int kData28[] = {11, 12, 13, 15, 16, 17, 18, 19};
const int kAddr32[] = {12, 11, 10, 9, 8, 7, 6, 5, 27, 26, 23, 25, 4, 28, 29, 3, 2, 30, 31};
const int kAddr32A18On1[] = {12, 11, 10, 9, 8, 7, 6, 5, 27, 26, 23, 25, 4, 28, 29, 3, 2, 30, 1};
const int kData32[] = {13, 14, 15, 17, 18, 19, 20, 21};

struct Package {
  const int* address;
  const int* data;
  int ce, oe, vcc, gnd;
};
const Package kDip28 = {kAddr28, kData28, 20, 22, 28, 14};
const Package kDip32 = {kAddr32, kData32, 22, 24, 32, 16};
const Package kDip32A18On1 = {kAddr32A18On1, kData32, 22, 24, 32, 16};

struct Sheet {
  const char* name;
  const Package* package;
  int lines;
  int vpp;   // VPP pin
  int pgm;   // /PGM pin; 0: CE is the program strobe
  int vccMv;
  int programMv;
  uint64_t programNs;  // one program pulse as the sheet gives it
  int eraseMv;         // on VPP and A9
  int id;              // manufacturer << 8 | device; -1: none
};

const std::vector<Sheet>& Sheets() {
  static const std::vector<Sheet> sheets = {
      {"W27E256", &kDip28, 15, 1, 0, 5000, 12000, 100 * kUs, 14000, 0xDA02},
      {"W27E512", &kDip28, 16, 22, 0, 5000, 12000, 100 * kUs, 14000, 0xDA08},
      {"W27E010", &kDip32, 17, 1, 31, 5000, 12000, 100 * kUs, 14000, 0xDA01},
      {"W27E020", &kDip32, 18, 1, 31, 5000, 12000, 100 * kUs, 14000, 0xDA85},
      {"W27E040", &kDip32, 19, 1, 0, 5000, 12000, 100 * kUs, 14000, 0xDA86},
      {"W27C512", &kDip28, 16, 22, 0, 5000, 12000, 100 * kUs, 14000, 0xDA08},
      {"W27C010", &kDip32, 17, 1, 31, 5000, 12000, 100 * kUs, 14000, 0xDA01},
      {"W27C020", &kDip32, 18, 1, 31, 5000, 12000, 100 * kUs, 14000, 0xDA85},
      {"W27C040", &kDip32, 19, 1, 0, 5000, 12000, 100 * kUs, 14000, 0xDA86},
      {"SST27SF256", &kDip28, 15, 1, 0, 5000, 12000, 20 * kUs, 12000, 0xBFA3},
      {"SST27SF512", &kDip28, 16, 22, 0, 5000, 12000, 20 * kUs, 12000, 0xBFA4},
      {"SST27SF010", &kDip32, 17, 1, 31, 5000, 12000, 20 * kUs, 12000, 0xBFA5},
      {"SST27SF020", &kDip32, 18, 1, 31, 5000, 12000, 20 * kUs, 12000, 0xBFA6},
      {"SST27SF040", &kDip32A18On1, 19, 24, 0, 5000, 12000, 20 * kUs, 12000, 0xBFA7},
      {"SST37VF512", &kDip32A18On1, 16, 24, 31, 3300, 12000, 20 * kUs, 12000, 0xBFC4},
      {"SST37VF010", &kDip32A18On1, 17, 24, 31, 3300, 12000, 20 * kUs, 12000, 0xBFC5},
      {"SST37VF020", &kDip32A18On1, 18, 24, 31, 3300, 12000, 20 * kUs, 12000, 0xBFC6},
      {"SST37VF040", &kDip32A18On1, 19, 24, 31, 3300, 12000, 20 * kUs, 12000, 0xBFC2},
      {"28C010A", &kDip32, 17, 1, 31, 5000, 12500, 100 * kUs, 12500, -1},
      {"28C020", &kDip32, 18, 1, 31, 5000, 12500, 100 * kUs, 12500, -1},
  };
  return sheets;
}

const Sheet& SheetOf(const char* name) {
  for (const Sheet& s : Sheets()) {
    if (std::string(s.name) == name) return s;
  }
  throw std::invalid_argument(name);
}

EeEpromDescription Part(const char* name) {
  const EeEpromDescription* part = FindEeEpromPart(name);
  if (!part) throw std::invalid_argument(name);
  return *part;
}

// Drives a part on the bench the way its data sheet describes each mode.
class Bench {
 public:
  explicit Bench(const Sheet& sheet) : s(sheet), chip(Part(sheet.name)), bench(chip) {
    bench.Ground(s.package->gnd);
    bench.Supply(s.package->vcc, s.vccMv);
    bench.Set(s.package->ce, 1);
    bench.Set(s.package->oe, 1);
    if (s.pgm) bench.Set(s.pgm, 1);
  }

  int A9() const { return s.package->address[9]; }
  void Address(uint32_t a) { bench.Bus(s.package->address, s.lines, a); }

  int Read(uint32_t a, int a9Mv = 0) {
    Address(a);
    bench.Supply(A9(), a9Mv);
    bench.Set(s.package->ce, 0);
    bench.Set(s.package->oe, 0);
    int value = bench.Driven(s.package->data);
    bench.Set(s.package->oe, 1);
    bench.Set(s.package->ce, 1);
    bench.Supply(A9(), 0);
    return value;
  }

  // The strobe of programming and erasing: CE low, then /PGM low where there is
  // one, for `ns`; OE high (or at VPP) throughout.
  void Strobe(uint64_t ns) {
    bench.Set(s.package->ce, 0);
    if (s.pgm) bench.Set(s.pgm, 0);
    bench.Wait(ns);
    if (s.pgm) bench.Set(s.pgm, 1);
    bench.Set(s.package->ce, 1);
  }

  void Program(uint32_t a, uint8_t data, uint64_t ns) {
    Address(a);
    bench.Bus(s.package->data, 8, data);
    bench.Supply(s.vpp, s.programMv);
    Strobe(ns);
    bench.Supply(s.vpp, 0);
  }

  void Erase(uint64_t ns, int vppMv, int a9Mv) {
    Address(0);
    bench.Supply(s.vpp, vppMv);
    bench.Supply(A9(), a9Mv);
    Strobe(ns);
    bench.Supply(A9(), 0);
    bench.Supply(s.vpp, 0);
  }

  const Sheet& s;
  EeEprom27 chip;
  ChipBench bench;
};

TEST(EeEprom27, EveryPartProgramsSignsAndErasesThroughItsPins) {
  ASSERT_EQ(EeEpromParts().size(), Sheets().size());
  for (const Sheet& s : Sheets()) {
    SCOPED_TRACE(s.name);
    Bench b(s);
    uint32_t last = (1u << s.lines) - 1;
    ASSERT_EQ(b.chip.memory.size(), last + 1);
    b.Program(0, 0x12, s.programNs);
    b.Program(last, 0x34, s.programNs);
    EXPECT_EQ(b.Read(0), 0x12);
    EXPECT_EQ(b.Read(last), 0x34);
    if (s.id >= 0) {
      EXPECT_EQ(b.Read(0, 12000), s.id >> 8);
      EXPECT_EQ(b.Read(1, 12000), s.id & 0xFF);
    }
    b.Erase(100 * kMs, s.eraseMv, s.eraseMv);
    EXPECT_EQ(b.chip.erases, 1);
    EXPECT_EQ(b.chip.memory, std::vector<uint8_t>(last + 1, 0xFF));
    EXPECT_TRUE(b.bench.violations.empty());
  }
}

// Only both pins at the erase voltage, under the strobe with OE high, for the
// whole pulse erase; the pulse and the pins come from the data sheet's erase mode.
TEST(EeEprom27, EraseTakesBothPinsAtTheEraseVoltageAndTheWholePulse) {
  for (const char* name : {"W27E512", "W27E010", "SST27SF010"}) {
    SCOPED_TRACE(name);
    const Sheet& s = SheetOf(name);
    Bench b(s);
    b.Program(5, 0x00, s.programNs);
    b.Erase(100 * kMs, s.eraseMv, 0);  // VPP alone
    b.Erase(100 * kMs, 0, s.eraseMv);  // A9 alone
    if (s.eraseMv != s.programMv) b.Erase(100 * kMs, s.programMv, s.programMv);
    if (s.pgm) {  // /PGM without CE
      b.bench.Supply(s.vpp, s.eraseMv);
      b.bench.Supply(b.A9(), s.eraseMv);
      b.bench.Set(s.pgm, 0);
      b.bench.Wait(100 * kMs);
      b.bench.Set(s.pgm, 1);
      b.bench.Supply(b.A9(), 0);
      b.bench.Supply(s.vpp, 0);
    }
    EXPECT_EQ(b.Read(5), 0x00);
    EXPECT_TRUE(b.bench.violations.empty());

    b.Erase(50 * kMs, s.eraseMv, s.eraseMv);
    EXPECT_EQ(b.Read(5), 0x00);
    EXPECT_EQ(b.bench.violations, std::vector<std::string>{"erase pulse of 50000 us, shorter than 95000 us"});
    b.bench.violations.clear();
    b.Erase(95 * kMs, s.eraseMv, s.eraseMv);  // the sheet's 100 ms less 5 %
    EXPECT_EQ(b.Read(5), 0xFF);
    EXPECT_TRUE(b.bench.violations.empty());
  }
}

TEST(EeEprom27, HighVoltageBeforeVccOrAboveRatingsIsABreachAndFaultsShow) {
  Bench w(SheetOf("W27E010"));
  w.bench.Supply(32, 0);
  w.bench.Supply(1, 14000);
  w.bench.Supply(26, 14000);  // A9
  w.bench.Supply(26, 0);
  w.bench.Supply(1, 0);
  w.bench.Supply(32, 5000);
  w.bench.Supply(1, 15000);
  w.bench.Supply(1, 0);
  w.bench.Supply(2, 12000);  // A16
  EXPECT_EQ(w.bench.violations,
            (std::vector<std::string>{"14000 mV on pin 1 before VCC", "14000 mV on pin 26 before VCC",
                                      "15000 mV on pin 1, above its rating",
                                      "12000 mV on pin 2, which takes no high voltage"}));

  // The SST parts rate A9 and VPP for 13.2 V: the 14 V erase of the W27E breaks
  // it. A 3 V part at 5 V is above its VCC rating.
  Bench sst(SheetOf("SST27SF512"));
  sst.Erase(100 * kMs, 14000, 14000);
  EXPECT_EQ(sst.bench.violations, (std::vector<std::string>{"14000 mV on pin 22, above its rating",
                                                           "14000 mV on pin 24, above its rating"}));
  Bench vf(SheetOf("SST37VF010"));
  vf.bench.Supply(32, 5000);
  EXPECT_EQ(vf.bench.violations, std::vector<std::string>{"VCC at 5000 mV, above its rating"});

  // A cell whose bits will not program, and a chip whose erase takes no effect.
  Bench f(SheetOf("W27E512"));
  f.chip.faults.StickBits(0x1234, 0x81);
  f.Program(0x1234, 0x00, 100 * kUs);
  EXPECT_EQ(f.Read(0x1234), 0x81);
  f.chip.neverErases = true;
  f.Erase(100 * kMs, 14000, 14000);
  EXPECT_EQ(f.chip.erases, 1);
  EXPECT_EQ(f.Read(0x1234), 0x81);
}

}  // namespace
