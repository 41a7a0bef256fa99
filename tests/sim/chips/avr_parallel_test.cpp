#include "sim/chips/avr_parallel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sim/chip_catalogue.h"
#include "sim/chips/avr_serial.h"
#include "sim/chips/chip_bench.h"

namespace {

constexpr uint64_t kUs = 1'000;
constexpr uint64_t kMs = 1'000'000;

// A parallel programmer on the chip's own pins, following the data sheet's steps.
class HvBench {
 public:
  explicit HvBench(AvrParallel& chip)
      : chip_(chip), bench_(chip), part_(chip.core.part().pins), p_(chip.pins()) {}

  // VCC on with RESET, the prog-enable pins and XTAL1 at 0, /WR and /OE at 1.
  void PowerUp(int mv = 5000) {
    bench_.Set(p_.wr, 1);
    bench_.Set(p_.oe, 1);
    bench_.Ground(part_.gnd);
    bench_.Supply(part_.vcc, mv);
    bench_.Wait(100 * kUs);
  }
  void XtalPulses(int n) {
    for (int i = 0; i < n; ++i) Pulse(p_.xtal1, 1);
  }
  void Hv(int mv = 12000) { bench_.Supply(part_.reset, mv); }
  // The whole entry: six XTAL1 pulses (harmless where not needed), 12 V, the
  // first-command wait.
  // Where PAGEL shares BS1's pin, /WR is a prog-enable pin: at 0 until after 12 V.
  void Enter() {
    PowerUp();
    XtalPulses(6);
    const bool shared = p_.pagel == p_.bs1;
    if (shared) bench_.Set(p_.wr, 0);
    Hv();
    bench_.Wait(300 * kUs);
    if (shared) bench_.Set(p_.wr, 1);
  }
  void Set(int pin, int level) { bench_.Set(pin, level); }
  void Wait(uint64_t ns) { bench_.Wait(ns); }
  void Pulse(int pin, int level) {
    bench_.Set(pin, level);
    bench_.Wait(200);
    bench_.Set(pin, !level);
    bench_.Wait(200);
  }

  // XA1/XA0 and BS1 set, the byte on the data pins, a positive XTAL1 pulse.
  void Load(int xa, int bs1, uint8_t value) {
    bench_.Set(p_.xa1, xa >> 1);
    bench_.Set(p_.xa0, xa & 1);
    bench_.Set(p_.bs1, bs1);
    bench_.Bus(p_.data.data(), 8, value);
    Pulse(p_.xtal1, 1);
  }
  void Command(uint8_t c) { Load(2, 0, c); }
  void Address(uint16_t a) {
    Load(0, 1, uint8_t(a >> 8));
    Load(0, 0, uint8_t(a));
  }
  void Data(int bs1, uint8_t v) { Load(1, bs1, v); }
  // A negative /WR pulse with BS1/BS2 set, then wait out RDY/BSY.
  void Write(int bs1 = 0, int bs2 = 0) {
    bench_.Set(p_.bs1, bs1);
    bench_.Set(p_.bs2, bs2);
    Pulse(p_.wr, 0);
    EXPECT_EQ(chip_.Output(p_.rdy), 0) << "RDY/BSY low while busy";
    for (int i = 0; i < 200 && chip_.Output(p_.rdy) == 0; ++i) bench_.Wait(100 * kUs);
    EXPECT_EQ(chip_.Output(p_.rdy), 1);
    bench_.Set(p_.bs1, 0);
    bench_.Set(p_.bs2, 0);
  }
  // /OE at 0 with BS1/BS2 set: the byte on the data pins (-1 floating).
  int Read(int bs1, int bs2 = 0) {
    bench_.Set(p_.bs1, bs1);
    bench_.Set(p_.bs2, bs2);
    bench_.Set(p_.oe, 0);
    int value = bench_.Driven(p_.data.data());
    bench_.Set(p_.oe, 1);
    return value;
  }

  void WriteFlashPage(uint16_t firstWord, const std::vector<uint16_t>& words) {
    Command(0x10);
    for (size_t i = 0; i < words.size(); ++i) {
      Load(0, 0, uint8_t(firstWord + i));
      Data(0, uint8_t(words[i]));
      Data(1, uint8_t(words[i] >> 8));
      bench_.Set(p_.bs1, 1);
      Pulse(p_.pagel, 1);
    }
    Load(0, 1, uint8_t(firstWord >> 8));
    Write(0);
  }
  // One EEPROM byte: latched into the page buffer by PAGEL and written by /WR,
  // or written by /WR alone on the parts without an EEPROM page buffer.
  void WriteEeprom(uint16_t address, uint8_t value) {
    Command(0x11);
    Load(0, 1, uint8_t(address >> 8));
    Load(0, 0, uint8_t(address));
    Data(0, value);
    if (!chip_.core.part().parallelEepromBytes) {
      bench_.Set(p_.bs1, 0);
      Pulse(p_.pagel, 1);
    }
    Write(0);
  }
  int Eeprom(uint16_t address) {
    Command(0x03);
    Address(address);
    return Read(0);
  }
  int Flash(uint16_t word, int high) {
    Command(0x02);
    Address(word);
    return Read(high);
  }
  std::vector<std::string> Violations() { return std::exchange(bench_.violations, {}); }

 private:
  AvrParallel& chip_;
  ChipBench bench_;
  AvrPins part_;
  AvrParallelPins p_;
};

int Signature(HvBench& hv, int index) {
  hv.Command(0x08);
  hv.Load(0, 0, uint8_t(index));
  return hv.Read(0);
}

TEST(AvrParallel, EntersOnlyByTheDataSheetsSteps) {
  struct Case {
    const char* part;
    int xtalPulses;
    int moveEarly;  // 0 nothing, 1 XA1, 2 BS1 at once after 12 V
    bool enters;
  };
  const Case cases[] = {
      {"ATmega8", 6, 0, true},    {"ATmega8", 5, 0, false},    {"ATmega16", 6, 0, true},
      {"ATmega8515", 6, 0, true}, {"ATmega48", 0, 0, true},    {"ATmega168", 0, 1, false},
      {"ATmega162", 6, 0, true},  {"ATmega162", 0, 0, false},  {"ATmega128", 6, 1, false},
      {"ATmega163", 0, 1, true},  {"ATmega161", 0, 2, false},  {"ATmega163L", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " pulses " + std::to_string(c.xtalPulses));
    AvrParallel chip(*FindAvrPart(c.part));
    HvBench hv(chip);
    hv.PowerUp();
    hv.XtalPulses(c.xtalPulses);
    hv.Hv();
    if (c.moveEarly) hv.Set(c.moveEarly == 1 ? chip.pins().xa1 : chip.pins().bs1, 1);
    hv.Wait(300 * kUs);
    EXPECT_EQ(chip.Programming(), c.enters);
    EXPECT_EQ(hv.Violations().empty(), c.enters);
    EXPECT_EQ(Signature(hv, 0), c.enters ? 0x1E : -1);
    EXPECT_EQ(Signature(hv, 2), c.enters ? chip.core.part().signature[2] : -1);
  }
}

// Each part's data-sheet table through its own parallel pins: signature,
// calibration bytes, the last flash page and the last EEPROM byte.
TEST(AvrParallel, EveryPartsTablesThroughItsPins) {
  const struct {
    const char* part;
    uint8_t sig1, sig2;
    uint32_t flashBytes;
    uint16_t pageWords;
    uint32_t eepromBytes;
    size_t calibration;
  } cases[] = {
      {"ATmega8", 0x93, 0x07, 8192, 32, 512, 4},         {"ATmega16", 0x94, 0x03, 16384, 64, 512, 4},
      {"ATmega32", 0x95, 0x02, 32768, 64, 1024, 4},      {"ATmega64", 0x96, 0x02, 65536, 128, 2048, 4},
      {"ATmega128", 0x97, 0x02, 131072, 128, 4096, 4},   {"ATmega8515", 0x93, 0x06, 8192, 32, 512, 4},
      {"ATmega8535", 0x93, 0x08, 8192, 32, 512, 4},      {"ATmega161", 0x94, 0x01, 16384, 64, 512, 0},
      {"ATmega162", 0x94, 0x04, 16384, 64, 512, 1},      {"ATmega163", 0x94, 0x02, 16384, 64, 512, 1},
      {"ATtiny26", 0x91, 0x09, 2048, 16, 128, 4},        {"ATtiny2313", 0x91, 0x0A, 2048, 16, 128, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    AvrParallel chip(*FindAvrPart(c.part));
    HvBench hv(chip);
    hv.Enter();
    EXPECT_EQ(Signature(hv, 0), 0x1E);
    EXPECT_EQ(Signature(hv, 1), c.sig1);
    EXPECT_EQ(Signature(hv, 2), c.sig2);
    hv.Command(0x08);
    hv.Load(0, 0, uint8_t(c.calibration));
    EXPECT_EQ(hv.Read(1), -1) << "no calibration byte past the last";
    if (c.calibration) {
      hv.Load(0, 0, uint8_t(c.calibration - 1));
      EXPECT_EQ(hv.Read(1), chip.core.part().calibration.back());
    }
    ASSERT_EQ(chip.core.flash.size(), c.flashBytes);
    ASSERT_EQ(chip.core.part().flashPageWords, c.pageWords);
    ASSERT_EQ(chip.core.eeprom.size(), c.eepromBytes);
    const uint16_t lastPage = uint16_t(c.flashBytes / 2 - c.pageWords);
    std::vector<uint16_t> words(c.pageWords, 0xFFFF);
    words.back() = 0x5AA5;
    hv.WriteFlashPage(lastPage, words);
    EXPECT_EQ(hv.Flash(uint16_t(c.flashBytes / 2 - 1), 1), 0x5A);
    EXPECT_EQ(chip.core.flash.back(), 0x5A);
    hv.WriteEeprom(uint16_t(c.eepromBytes - 1), 0x3C);
    EXPECT_EQ(hv.Eeprom(uint16_t(c.eepromBytes - 1)), 0x3C);
    EXPECT_EQ(chip.core.eeprom[c.eepromBytes - 2], 0xFF);
    EXPECT_TRUE(hv.Violations().empty());
  }
}

// The ATmega161 and 163 have no EEPROM page buffer: /WR writes the loaded byte,
// for as long as the data sheet gives. The ATmega162's third fuse byte is
// chosen by BS2.
TEST(AvrParallel, ByteWiseEepromAndThe162sExtendedFuse) {
  {
    AvrParallel chip(*FindAvrPart("ATmega163"));
    HvBench hv(chip);
    hv.Enter();
    hv.Command(0x11);
    hv.Address(0x1F0);
    hv.Data(0, 0x42);
    hv.Set(chip.pins().wr, 0);
    hv.Set(chip.pins().wr, 1);
    hv.Wait(3 * kMs);
    EXPECT_EQ(chip.Output(chip.pins().rdy), 0) << "an EEPROM byte takes 3.4 ms";
    hv.Wait(1 * kMs);
    EXPECT_EQ(chip.core.eeprom[0x1F0], 0x42);
    EXPECT_TRUE(hv.Violations().empty());
  }
  AvrParallel chip(*FindAvrPart("ATmega162"));
  HvBench hv(chip);
  hv.Enter();
  hv.Command(0x40);
  hv.Data(0, 0xE9);
  hv.Write(0, 1);
  hv.Command(0x04);
  EXPECT_EQ(hv.Read(0, 1), 0xE9 | 0xE1) << "bits the chip lacks read 1";
  EXPECT_EQ(hv.Read(1, 1), 0x99);
  EXPECT_EQ(hv.Read(0, 0), 0x62);
  EXPECT_TRUE(hv.Violations().empty());
}

// The 20-pin parts: /WR joins the prog-enable pins; the ATtiny26 wants the
// XTAL1 pulses; the ATtiny2313 enters only before the start-up delay its low
// fuse selects has run out (no crystal or clock reaches it in the socket).
TEST(AvrParallel, TheTwentyPinPartsEntry) {
  const struct {
    const char* part;
    int pulses;
    int wr;           // /WR at 12 V
    int fuseLow;      // -1 factory
    uint64_t hvAfter;  // from VCC
    bool enters;
  } cases[] = {
      {"ATtiny26", 6, 0, -1, 100 * kUs, true},       {"ATtiny26", 5, 0, -1, 100 * kUs, false},
      {"ATtiny26", 6, 1, -1, 100 * kUs, false},      {"ATtiny2313", 0, 0, -1, 200 * kUs, true},
      {"ATtiny2313", 0, 0, -1, 70 * kMs, false},     {"ATtiny2313", 0, 1, -1, 200 * kUs, false},
      {"ATtiny2313", 0, 0, 0x44, 200 * kUs, false},  {"ATtiny2313", 0, 0, 0x54, 200 * kUs, true},
      {"ATtiny2313", 0, 0, 0x54, 5 * kMs, false},    {"ATtiny2313", 0, 0, 0x60, 1000 * kMs, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " fuse " + std::to_string(c.fuseLow) + " after " +
                 std::to_string(c.hvAfter / kUs) + " us");
    AvrParallel chip(*FindAvrPart(c.part));
    if (c.fuseLow >= 0) chip.core.fuses[0] = uint8_t(c.fuseLow);
    HvBench hv(chip);
    hv.Set(chip.pins().wr, c.wr);
    hv.PowerUp();  // waits 100 us
    hv.Set(chip.pins().wr, c.wr);
    hv.XtalPulses(c.pulses);
    hv.Wait(c.hvAfter - 100 * kUs);
    hv.Hv();
    hv.Wait(300 * kUs);
    EXPECT_EQ(chip.Programming(), c.enters);
    EXPECT_EQ(hv.Violations().empty(), c.enters);
    hv.Set(chip.pins().wr, 1);
    EXPECT_EQ(Signature(hv, 2), c.enters ? chip.core.part().signature[2] : -1);
  }
}

// ATtiny2313 fuses and lock through the shared BS1 and XA1/BS2 pins.
TEST(AvrParallel, TheTiny2313sThreeFusesAndLock) {
  AvrParallel chip(*FindAvrPart("ATtiny2313"));
  HvBench hv(chip);
  hv.Enter();
  EXPECT_EQ(chip.core.calibration.size(), 2u) << "4 and 8 MHz";
  const struct {
    int bs1, bs2;
    uint8_t value;
  } fuses[] = {{0, 0, 0xE4}, {1, 0, 0x9F}, {0, 1, 0xFE}};
  for (const auto& f : fuses) {
    hv.Command(0x40);
    hv.Data(0, f.value);
    hv.Write(f.bs1, f.bs2);
  }
  hv.Command(0x20);
  hv.Data(0, 0xFC);
  hv.Write();
  hv.Command(0x04);
  EXPECT_EQ(hv.Read(0, 0), 0xE4);
  EXPECT_EQ(hv.Read(1, 1), 0x9F);
  EXPECT_EQ(hv.Read(0, 1), 0xFE);
  EXPECT_EQ(hv.Read(1, 0), 0xFC);
  EXPECT_EQ(hv.Flash(0, 0), -1) << "lock mode 3";
  EXPECT_TRUE(hv.Violations().empty());
}

TEST(AvrParallel, ByNameInTheSocket) {
  auto chip = MakeSimChipByName("atmega168-hv");
  ASSERT_NE(dynamic_cast<AvrParallel*>(chip.get()), nullptr);
  EXPECT_EQ(chip->Name(), "ATmega168");
  EXPECT_EQ(MakeSimChipByName("ATTINY13-HV"), nullptr) << "8-pin parts have no parallel interface";
  auto adapter = MakeSimChipByName("ATmega128-HV");
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(adapter->PinCount(), 40) << "the TQFP64 part comes in its adapter";
  EXPECT_EQ(adapter->SupplyWindow().pin, 10);
  auto classic = MakeSimChipByName("AT90S8515-HV");
  ASSERT_NE(dynamic_cast<AvrParallel*>(classic.get()), nullptr);
  EXPECT_EQ(classic->PinCount(), 40);
  EXPECT_NE(dynamic_cast<AvrSerial*>(MakeSimChipByName("AT90S8515").get()), nullptr) << "the same chip, serially";
}

TEST(AvrParallel, EntryRulesOnRESET) {
  AvrParallel chip(*FindAvrPart("ATmega48"));
  HvBench hv(chip);
  // 12 V before VCC: refused and reported.
  hv.Hv();
  EXPECT_FALSE(hv.Violations().empty());
  hv.PowerUp();
  EXPECT_FALSE(chip.Programming());
  hv.Violations();
  // Back to 0 V and up again: in.
  hv.Hv(0);
  hv.Hv();
  hv.Wait(20 * kUs);
  EXPECT_TRUE(chip.Programming());
  // A command before 300 us is ignored and reported.
  hv.Command(0x08);
  EXPECT_EQ(hv.Violations().size(), 1u);
  hv.Wait(300 * kUs);
  EXPECT_EQ(Signature(hv, 1), 0x92);
  // RESET down ends it.
  hv.Hv(0);
  EXPECT_FALSE(chip.Programming());
  EXPECT_EQ(hv.Read(0), -1);
}

TEST(AvrParallel, FlashPageRoundTripAndSerialLayout) {
  for (const char* name : {"ATmega8", "ATmega168", "ATmega8515"}) {
    SCOPED_TRACE(name);
    AvrParallel chip(*FindAvrPart(name));
    HvBench hv(chip);
    hv.Enter();
    hv.Command(0x80);
    hv.Write();
    const uint16_t pageWords = chip.core.part().flashPageWords;
    std::vector<uint16_t> words(pageWords);
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(0x1234 + i * 0x0101);
    hv.WriteFlashPage(uint16_t(3 * pageWords), words);
    // Low byte at the even address, as the serial interface leaves it.
    const uint32_t first = 3u * pageWords * 2;
    EXPECT_EQ(chip.core.flash[first], 0x34);
    EXPECT_EQ(chip.core.flash[first + 1], 0x12);
    EXPECT_EQ(hv.Flash(uint16_t(3 * pageWords + 1), 0), 0x35);
    EXPECT_EQ(hv.Flash(uint16_t(3 * pageWords + 1), 1), 0x13);
    EXPECT_EQ(hv.Flash(0, 0), 0xFF);
    // What the serial interface wrote reads back the same.
    chip.core.flash[10] = 0xA5;
    chip.core.flash[11] = 0x5A;
    EXPECT_EQ(hv.Flash(5, 0), 0xA5);
    EXPECT_EQ(hv.Flash(5, 1), 0x5A);
    EXPECT_TRUE(hv.Violations().empty());
  }
}

TEST(AvrParallel, EepromFusesLockAndCalibration) {
  AvrParallel chip(*FindAvrPart("ATmega168"));
  HvBench hv(chip);
  hv.Enter();
  // EEPROM page: bytes latched by PAGEL with BS1 0, written by /WR.
  hv.Command(0x11);
  hv.Load(0, 1, 0x01);
  for (uint8_t i = 0; i < 4; ++i) {
    hv.Load(0, 0, uint8_t(0x10 + i));
    hv.Data(0, uint8_t(0xC0 + i));
    hv.Set(chip.pins().bs1, 0);
    hv.Pulse(chip.pins().pagel, 1);
  }
  hv.Write(0);
  EXPECT_EQ(chip.core.eeprom[0x112], 0xC2);
  hv.Command(0x03);
  hv.Address(0x113);
  EXPECT_EQ(hv.Read(0), 0xC3);

  // Fuses: BS1/BS2 choose the byte when writing and reading.
  const struct {
    int bs1, bs2, index;
    uint8_t value;
  } fuses[] = {{0, 0, 0, 0xE2}, {1, 0, 1, 0xD7}, {0, 1, 2, 0xF9}};
  for (const auto& f : fuses) {
    hv.Command(0x40);
    hv.Data(0, f.value);
    hv.Write(f.bs1, f.bs2);
  }
  hv.Command(0x04);
  EXPECT_EQ(hv.Read(0, 0), 0xE2);
  EXPECT_EQ(hv.Read(1, 1), 0xD7);
  EXPECT_EQ(hv.Read(0, 1), 0xF9);
  EXPECT_EQ(chip.core.fuses[1], 0xD7);
  // Calibration: command 0x08, BS1 1.
  hv.Command(0x08);
  hv.Load(0, 0, 0x00);
  EXPECT_EQ(hv.Read(1), chip.core.part().calibration[0]);
  // Lock: mode 3 stops reading the flash; chip erase clears it.
  hv.Command(0x20);
  hv.Data(0, 0xFC);
  hv.Write();
  hv.Command(0x04);
  EXPECT_EQ(hv.Read(1, 0), 0xFC);
  EXPECT_EQ(hv.Flash(0, 0), -1);
  hv.Command(0x80);
  hv.Write();
  EXPECT_EQ(hv.Flash(0, 0), 0xFF);
  EXPECT_EQ(chip.core.fuses[1], 0xD7) << "fuses survive chip erase";
  EXPECT_TRUE(hv.Violations().empty());
}

TEST(AvrParallel, BrokenRulesAreReported) {
  AvrParallel chip(*FindAvrPart("ATmega8"));
  HvBench hv(chip);
  hv.Enter();
  // /WR during a cycle: ignored and reported.
  hv.Command(0x80);
  hv.Set(chip.pins().wr, 0);
  hv.Set(chip.pins().wr, 1);
  EXPECT_EQ(chip.Output(chip.pins().rdy), 0);
  hv.Set(chip.pins().wr, 0);
  hv.Set(chip.pins().wr, 1);
  EXPECT_EQ(hv.Violations().size(), 1u);
  hv.Wait(20 * kMs);
  // /WR after a read command writes nothing.
  hv.Command(0x02);
  hv.Pulse(chip.pins().wr, 0);
  EXPECT_EQ(hv.Violations().size(), 1u);
  // RESET above 12.5 V.
  hv.Hv(13500);
  EXPECT_EQ(hv.Violations().size(), 1u);
}

// The classic parts: tables, the byte-wise interface and the BS level at
// which each reads its fuse and lock byte (the other level floats).
TEST(AvrParallel, TheClassicPartsTablesByteByByte) {
  const struct {
    const char* part;
    uint8_t sig1, sig2;
    uint32_t flashBytes, eepromBytes;
    int fuseBs;
    int fuses;  // as read: lock bits unprogrammed
    size_t calibration;
  } cases[] = {
      {"AT90S4414", 0x92, 0x01, 4096, 256, 1, 0xDF, 0},  {"AT90S8515", 0x93, 0x01, 8192, 512, 1, 0xDF, 0},
      {"AT90S4434", 0x92, 0x02, 4096, 256, 1, 0xDF, 0},  {"AT90S8535", 0x93, 0x03, 8192, 512, 1, 0xDF, 0},
      {"AT90S2333", 0x91, 0x05, 2048, 128, 0, 0xDA, 0},  {"AT90S4433", 0x92, 0x03, 4096, 256, 0, 0xDA, 0},
      {"ATtiny28L", 0x91, 0x07, 2048, 0, 0, 0xF2, 1},    {"ATtiny28V", 0x91, 0x07, 2048, 0, 0, 0xF2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    const AvrPart* part = FindAvrClassicPart(c.part);
    ASSERT_NE(part, nullptr);
    // One record per chip: the serial front end sees the same chip (the ATtiny28 has no serial interface).
    const AvrPart* serial = FindAvrPart(c.part);
    if (serial) {
      EXPECT_EQ(serial->signature, part->signature);
    }
    EXPECT_EQ(serial == nullptr, std::string_view(c.part).starts_with("ATtiny28"));
    AvrParallel chip(*part);
    HvBench hv(chip);
    hv.Enter();
    ASSERT_TRUE(chip.Programming());
    EXPECT_EQ(Signature(hv, 0), 0x1E);
    EXPECT_EQ(Signature(hv, 1), c.sig1);
    EXPECT_EQ(Signature(hv, 2), c.sig2);
    hv.Command(0x08);
    hv.Load(0, 0, 0);
    EXPECT_EQ(hv.Read(1), c.calibration ? chip.core.calibration[0] : -1);
    ASSERT_EQ(chip.core.flash.size(), c.flashBytes);
    ASSERT_EQ(chip.core.eeprom.size(), c.eepromBytes);
    hv.Command(0x04);
    EXPECT_EQ(hv.Read(c.fuseBs), c.fuses);
    EXPECT_EQ(hv.Read(!c.fuseBs), -1);

    // The last flash word, high byte first: one data latch, BS chooses at /WR.
    const uint16_t last = uint16_t(c.flashBytes / 2 - 1);
    hv.Command(0x10);
    hv.Address(last);
    hv.Data(1, 0x5A);
    hv.Write(1);
    hv.Data(1, 0xA5);
    hv.Write(0);
    EXPECT_EQ(hv.Flash(last, 0), 0xA5);
    EXPECT_EQ(hv.Flash(last, 1), 0x5A);
    EXPECT_EQ(hv.Flash(uint16_t(last - 1), 1), 0xFF);
    if (c.eepromBytes) {
      hv.Command(0x11);
      hv.Address(uint16_t(c.eepromBytes - 1));
      hv.Data(0, 0x3C);
      hv.Write(0);
      EXPECT_EQ(hv.Eeprom(uint16_t(c.eepromBytes - 1)), 0x3C);
      EXPECT_EQ(chip.core.eeprom[c.eepromBytes - 2], 0xFF);
    } else {
      EXPECT_EQ(hv.Eeprom(0), -1) << "no EEPROM";
    }
    EXPECT_TRUE(hv.Violations().empty());
  }
}

// Entry: RESET and BS at 0 for 100 ns before 12 V, BS kept 100 ns after; no
// XTAL1 pulses needed.
TEST(AvrParallel, TheClassicPartsEntry) {
  const struct {
    const char* why;
    int resetBefore;  // RESET's logic level until 12 V
    bool bsLate;      // BS to 0 only just before 12 V
    bool bsEarly;     // BS to 1 at once after 12 V
    bool enters;
  } cases[] = {
      {"by the sheet", 0, false, false, true},
      {"RESET at 1", 1, false, false, false},
      {"BS set just before", 0, true, false, false},
      {"BS moved just after", 0, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    AvrParallel chip(*FindAvrClassicPart("AT90S8515"));
    const int bs = chip.pins().bs1;
    HvBench hv(chip);
    hv.Set(chip.core.part().pins.reset, c.resetBefore);
    if (c.bsLate) hv.Set(bs, 1);
    hv.PowerUp();
    if (c.bsLate) hv.Set(bs, 0);
    hv.Hv();
    if (c.bsEarly) hv.Set(bs, 1);
    hv.Wait(1 * kUs);
    hv.Set(bs, 0);
    EXPECT_EQ(chip.Programming(), c.enters);
    EXPECT_EQ(hv.Violations().empty(), c.enters);
    EXPECT_EQ(Signature(hv, 1), c.enters ? 0x93 : -1);
  }
}

// Chip erase and fuse programming last as long as /WR stays low; lock bits
// are written from bits 1 and 2 and read in bits 7 and 6; a stuck flash bit
// reads back at its address.
TEST(AvrParallel, TheClassicPartsTimedPulsesLockAndFaults) {
  AvrParallel chip(*FindAvrClassicPart("AT90S8535"));
  const int wr = chip.pins().wr;
  HvBench hv(chip);
  hv.Enter();
  chip.core.flash[0x100] = 0x00;
  chip.core.eeprom[0x10] = 0x00;
  auto pulse = [&](uint8_t command, uint64_t low) {
    hv.Command(command);
    hv.Set(wr, 0);
    hv.Wait(low);
    hv.Set(wr, 1);
  };
  pulse(0x80, 9 * kMs);
  EXPECT_EQ(hv.Violations().size(), 1u) << "a 9 ms erase pulse";
  EXPECT_EQ(chip.core.flash[0x100], 0x00);
  pulse(0x80, 10 * kMs);
  EXPECT_TRUE(hv.Violations().empty());
  EXPECT_EQ(chip.core.flash[0x100], 0xFF);
  EXPECT_EQ(chip.core.eeprom[0x10], 0xFF);

  hv.Command(0x40);
  hv.Data(0, 0xFE);  // FSTRT programmed, SPIEN erased
  pulse(0x40, 1 * kMs);
  EXPECT_EQ(hv.Violations().size(), 1u) << "a 1 ms fuse pulse";
  hv.Data(0, 0xFE);
  pulse(0x40, 2 * kMs);
  hv.Command(0x04);
  EXPECT_EQ(hv.Read(1), 0xFE) << "a 1 erases a fuse bit";

  chip.core.flashFaults.stuck.push_back({0x203, 0x04, 0x04});
  hv.Command(0x10);
  hv.Address(0x101);
  hv.Data(0, 0x00);
  hv.Write(1);
  EXPECT_EQ(hv.Flash(0x101, 1), 0x04);

  const struct {
    uint8_t written;
    int read;  // bits 7 (LB1) and 6 (LB2)
  } locks[] = {{0x06, 0xC0}, {0x02, 0x80}, {0x04, 0x00}};
  for (const auto& l : locks) {
    hv.Command(0x20);
    hv.Data(0, l.written);
    hv.Write();
    hv.Command(0x04);
    EXPECT_EQ(hv.Read(1) & 0xC0, l.read) << int(l.written);
  }
  EXPECT_EQ(hv.Flash(0x101, 0), -1) << "lock mode 3: no reading";
  EXPECT_TRUE(hv.Violations().empty());
}

}  // namespace
