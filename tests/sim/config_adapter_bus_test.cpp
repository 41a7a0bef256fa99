// The adapter-bus configurations as a flash on the adapter sees them: address
// registers, signals, bus sequences from the flash command table, program and
// read commands, samples, and the high-voltage protection on the protect pins.
#include "sim/config_adapter_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chips/flash_29f.h"
#include "sim/chips/flash_29w.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

constexpr int kTsopVcc = 21, kTsopGnd = 100, kTsopReset = 44, kTsopA9 = 12, kTsopOe = 39;
constexpr int kDipVcc = 36, kDipGnd = 20;

class AdapterBusTest : public testing::Test {
 protected:
  explicit AdapterBusTest(const std::string& firmware = "6.00") : scope(3000, firmware) {
    scope.Assume(3000, firmware);
  }

  void Load(const std::string& name) { scope.sim.SetConfiguration(MakeSimConfiguration(name)); }
  static void Signal(int n, int level) { WritePort(2, uint8_t(level ? n | 0x80 : n)); }
  static void Address(uint32_t a) {
    WriteRegister(0x15, uint8_t(a));
    WriteRegister(0x16, uint8_t(a >> 8));
    WriteRegister(0x17, uint8_t(a >> 16));
  }
  static void Bus(std::initializer_list<int> codes) {
    for (int code : codes) {
      WritePort(2, uint8_t(code * 16 + 7));
      SetControlLine(4);
      ClearControlLine(4);
    }
  }
  void PowerUp(int vccPin, int gndPin, int mv) {
    SetVccLevel(mv);
    SetGndPin(gndPin);
    SetVccPin(vccPin);
    PutCmd1(0x1B);
    Signal(2, 1);
    Signal(4, 1);
    Signal(3, 1);
    Signal(5, 1);
    Address(0);
    Signal(1, 1);
    Signal(3, 0);
    FlushCommands();
    ASSERT_TRUE(CheckPower());
  }
  static void CommandMode() {
    Signal(1, 0);
    Signal(3, 1);
    Signal(2, 0);
  }
  static void ReadMode(uint32_t a) {
    Signal(1, 1);
    Signal(3, 0);
    Signal(2, 0);
    Address(a);
  }
  static std::vector<uint8_t> ReadBlocks(uint8_t n) {
    PutCmd2(0x41, n);
    FlushCommands();
    std::vector<uint8_t> block(size_t(n) * 64);
    ReceiveBulk(block.data(), uint32_t(block.size()));
    return block;
  }
  static uint16_t Sample(uint8_t command) {
    PutCmd1(command);
    uint8_t reply[64] = {};
    ReadReply64(reply);
    return uint16_t(reply[0] | reply[1] << 8);
  }
  std::vector<uint8_t> ReadId() {
    CommandMode();
    Bus({1, 2, 7});
    Signal(1, 1);
    Address(0);
    Signal(3, 0);
    std::vector<uint8_t> id = ReadBlocks(8);
    id.resize(4);
    return id;
  }
  // Chip erase by the table, then the status polled as the modules do.
  bool Erase(int polls) {
    CommandMode();
    Bus({1, 2, 4, 1, 2});
    Address(0);
    Bus({5});
    Signal(1, 1);
    Signal(3, 0);
    for (int i = 0; i < polls; ++i) {
      for (int w = 0; w < 20; ++w) PutCmd1(0x1B);
      if (Sample(0x03) & 0x80) return true;
    }
    return false;
  }
  // Programs from `start` (bus address), `pads` fill bytes after each command.
  static void Program(bool words, uint32_t start, const std::vector<uint8_t>& data, int pads) {
    CommandMode();
    Address(start);
    for (size_t i = 0; i < data.size(); i += words ? 2 : 1) {
      if (words) {
        PutCmd3(0x42, data[i], data[i + 1]);
      } else {
        PutCmd2(0x43, data[i]);
      }
      for (int p = 0; p < pads; ++p) PutCmd1(0x00);
      if (i % 512 == 0) FlushCommands();
    }
    FlushCommands();
  }
  void Off() {
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  struct Power {
    int vcc, gnd, mv;
  };
  void RoundTrip(const std::string& wiring, std::shared_ptr<SimChip> chip, std::vector<uint8_t>& memory,
                 CellFaults& faults, const Power& power, const std::vector<uint8_t>& id);

  SimLinkScope scope;
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i * 13 + seed + (i >> 8));
  return data;
}

TEST_F(AdapterBusTest, EveryWiringIsRegisteredAndPlacesItsChip) {
  for (const AdapterBusWiring& w : AdapterBusWirings()) {
    EXPECT_EQ(MakeSimConfiguration(w.name)->Name(), w.name);
    EXPECT_EQ(w.data.size(), size_t(w.width)) << w.name;
    // Only supply pins may share a socket.
    std::vector<int> sorted;
    for (int socket : w.placement) {
      if (socket && std::find(w.supply.begin(), w.supply.end(), socket) == w.supply.end()) sorted.push_back(socket);
    }
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << w.name << " puts two pins together";
  }
  EXPECT_NE(FindAdapterBusWiring("TSOP48AT49F321"), nullptr);
  EXPECT_EQ(FindAdapterBusWiring("tsop48"), nullptr);
}

// Identification, erase, write from a non-zero start, read back, and a stuck
// bit found at its address.
void AdapterBusTest::RoundTrip(const std::string& wiring, std::shared_ptr<SimChip> chip, std::vector<uint8_t>& memory,
                               CellFaults& faults, const Power& power, const std::vector<uint8_t>& id) {
  SCOPED_TRACE(wiring + " " + chip->Name());
  scope.sim.RemoveChip();
  Load(wiring);
  const bool words = FindAdapterBusWiring(wiring)->width == 16;
  faults.StickBits(0x13FF, 0x04);
  std::fill(memory.begin(), memory.end(), uint8_t(0x00));
  InsertOnAdapterBus(scope.sim, chip, wiring);
  PowerUp(power.vcc, power.gnd, power.mv);
  EXPECT_EQ(ReadId(), id);
  Off();

  PowerUp(power.vcc, power.gnd, power.mv);
  ASSERT_TRUE(Erase(600));
  ReadMode(0);
  EXPECT_EQ(ReadBlocks(0x80), std::vector<uint8_t>(8192, 0xFF));

  const uint32_t start = 0x1000;  // bytes
  std::vector<uint8_t> data = Pattern(1024, 5);
  data[0x3FF] &= uint8_t(~0x04);  // the last byte: a failed program stops the chip
  Program(words, words ? start / 2 : start, data, 16);
  // The failed last program leaves the chip showing status until it is reset.
  Off();
  PowerUp(power.vcc, power.gnd, power.mv);
  ReadMode(words ? start / 2 : start);
  std::vector<uint8_t> back = ReadBlocks(16);
  for (size_t i = 0; i < data.size(); ++i) {
    uint8_t want = i == 0x3FF ? uint8_t(data[i] | 0x04) : data[i];
    ASSERT_EQ(back[i], want) << "at " << start + i;
  }
  EXPECT_EQ(memory[start - 1], 0xFF);
  Off();
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

// A 16-bit part on the TSOP48 adapter and the 29F040 in the 32-pin position.
TEST_F(AdapterBusTest, RoundTripsThroughTheTable) {
  struct Case {
    const char* wiring;
    const char* part;
    std::vector<uint8_t> id;
  };
  const Case cases[] = {
      {"tsop48at49f321", "29LV320B", {0x01, 0x00, 0xF9, 0x22}},
      {"tsop48s29gl", "29LV160T", {0x01, 0x00, 0xC4, 0x22}},
      {"at29c040dip32", "29F040", {0x01, 0xA4, 0x00, 0x00}},
      {"sst39xx040dip32", "SST39SF040", {0xBF, 0xB7, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    if (FindAdapterBusWiring(c.wiring)->width == 16) {
      auto wide = std::make_shared<Flash29w>(WideFlashPart(c.part));
      RoundTrip(c.wiring, wide, wide->memory, wide->faults, {kTsopVcc, kTsopGnd, 3300}, c.id);
    } else {
      auto narrow = std::make_shared<Flash29f>(std::string(c.part) == "29F040" ? Flash29F040() : Flash39SF040());
      RoundTrip(c.wiring, narrow, narrow->memory, narrow->faults, {kDipVcc, kDipGnd, 5000}, c.id);
    }
  }
}

// The byte-only parts on the 8-bit adapters (and a 16-bit part on the 44-pin
// SO one), each in the package the adapter takes.
TEST_F(AdapterBusTest, ByteOnlyRoundTrips) {
  struct Case {
    const char* wiring;
    const char* part;
    const WideFlashPinout* pins;
    Power power;
    std::vector<uint8_t> id;
  };
  const Case cases[] = {
      {"mbm29f008tsop40", "29F080", &Tsop40FlashPins(), {20, 13, 5000}, {0x01, 0xD5, 0x00, 0x00}},
      {"mbm29f080tsop40", "29F016", &Tsop40FlashPins(), {21, 20, 5000}, {0x01, 0xAD, 0x00, 0x00}},
      {"mbm29f008tsop40", "29F016", &Tsop40FlashPins(), {21, 13, 5000}, {0x01, 0xAD, 0x00, 0x00}},
      {"mbm29f008dip34", "MBM29F080A", &Tsop40FlashPins(), {36, 20, 5000}, {0x04, 0xD5, 0x00, 0x00}},
      {"mbm29f016tsop48", "MBM29F016A", &Tsop48FlashPins(), {21, 20, 5000}, {0x04, 0xAD, 0x00, 0x00}},
      {"mbm29f008tsop48", "29F080", &Tsop48FlashPins(), {21, 100, 5000}, {0x01, 0xD5, 0x00, 0x00}},
      {"mbm29f080sop44", "29F080", &Sop44FlashPins(), {21, 20, 5000}, {0x01, 0xD5, 0x00, 0x00}},
      {"sop44p29", "29F800B", &Sop44FlashPins(), {21, 100, 5000}, {0x01, 0x00, 0x58, 0x22}},
      {"Am29lv160sop44", "29LV160B", &Sop44FlashPins(), {21, 100, 3300}, {0x01, 0x00, 0x49, 0x22}},
  };
  for (const Case& c : cases) {
    auto chip = std::make_shared<Flash29w>(WideFlashPart(c.part), *c.pins);
    RoundTrip(c.wiring, chip, chip->memory, chip->faults, c.power, c.id);
  }
}

// Every pin a row's contact mask tests reaches the chip, and the row's VCC,
// ground, VPP and protect pins reach the chip's VCC, VSS, RESET#, A9 and OE.
TEST_F(AdapterBusTest, RowPinsReachTheChip) {
  struct Case {
    const char* wiring;
    const char* part;
    const WideFlashPinout* pins;
    int vcc, vcc2, gnd, vpp, a9, oe;
    std::vector<std::pair<int, int>> mask;
  };
  const WideFlashPinout* tsop40 = &Tsop40FlashPins();
  const WideFlashPinout* tsop48 = &Tsop48FlashPins();
  const WideFlashPinout* sop44 = &Sop44FlashPins();
  const Case cases[] = {
      {"mbm29f008tsop40", "29F016", tsop40, 20, 0, 13, 40, 14, 37, {{2, 18}, {20, 26}, {29, 40}}},
      {"mbm29f008tsop40", "29F080", tsop40, 21, 20, 13, 0, 14, 37, {{3, 18}, {20, 26}, {29, 39}}},
      {"mbm29f080tsop40", "29F080", tsop40, 21, 0, 20, 2, 27, 5, {{2, 25}, {27, 28}, {31, 40}}},
      {"mbm29f008dip34", "29F080", tsop40, 36, 0, 20, 0, 28, 30, {{4, 37}}},
      {"mbm29f016tsop48", "29F016", tsop48, 21, 0, 20, 46, 27, 1,
       {{1, 6}, {11, 28}, {30, 30}, {35, 40}, {43, 44}, {47, 48}}},
      {"mbm29f008tsop48", "29F080", tsop48, 21, 0, 100, 0, 12, 40,
       {{1, 13}, {15, 15}, {17, 17}, {19, 19}, {21, 22}, {24, 24}, {26, 26}, {28, 30}, {32, 36}, {38, 40}, {43, 43},
        {48, 48}}},
      {"mbm29f080sop44", "29F080", sop44, 21, 0, 20, 48, 27, 3, {}},
      {"sop44p29", "29F400B", sop44, 21, 0, 100, 0, 12, 39, {{2, 31}, {33, 42}}},
      {"sop44p29", "29F800B", sop44, 21, 0, 100, 0, 12, 39, {{1, 42}, {48, 48}}},
      {"sop44p29", "29LV160B", sop44, 21, 0, 100, 0, 12, 39, {{1, 42}, {47, 48}}},
      {"Am29lv160sop44", "29LV160B", sop44, 21, 0, 100, 47, 12, 39, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wiring) + " " + c.part);
    auto chip = std::make_shared<Flash29w>(WideFlashPart(c.part), *c.pins);
    InsertOnAdapterBus(scope.sim, chip, c.wiring);
    for (auto [from, to] : c.mask) {
      for (int pin = from; pin <= to; ++pin) EXPECT_TRUE((scope.sim.chipPins >> (pin - 1)) & 1) << "socket " << pin;
    }
    const WideFlashPinout& p = *c.pins;
    EXPECT_EQ(scope.sim.SocketPinOf(p.vcc), c.vcc2 ? c.vcc2 : c.vcc);
    if (c.vcc2) {
      EXPECT_EQ(scope.sim.SocketPinOf(p.vcc2), c.vcc);
    }
    for (int gnd : p.gnd) EXPECT_EQ(scope.sim.SocketPinOf(gnd), c.gnd != 100 ? c.gnd : gnd == p.gnd[0] ? 11 : 30);
    if (c.vpp) {
      EXPECT_EQ(scope.sim.SocketPinOf(p.reset), c.vpp);
    }
    EXPECT_EQ(scope.sim.SocketPinOf(p.address[9]), c.a9);
    EXPECT_EQ(scope.sim.SocketPinOf(p.oe), c.oe);
  }
}

// Every wiring's pin map, encoded by the link from its text, is the map the
// simulator knows it by; "at29c040dip32" is the table's own text, and on
// firmware 6 the 29F040 runs through it with the command table the link sends.
TEST_F(AdapterBusTest, PinMapsAreKnownAndTheTableEntryRunsTheChip) {
  for (const AdapterBusWiring& w : AdapterBusWirings()) {
    PinMapRecord record;
    ASSERT_TRUE(ParsePinMap(AdapterBusPinMapText(w), record)) << w.name;
    std::array<uint8_t, kPinMapBytes> blocks = PinMapBlocks(record);
    std::optional<SimPinMap> map = DecodePinMap(std::vector<uint8_t>(blocks.begin(), blocks.end()));
    ASSERT_TRUE(map) << w.name;
    EXPECT_TRUE(*map == AdapterBusPinMap(w)) << w.name;
    EXPECT_NE(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), "") << w.name;
  }
  const AdapterBusWiring& dip = *FindAdapterBusWiring("at29c040dip32");
  ASSERT_NE(FindFpgaString("at29c040dip32"), nullptr);
  EXPECT_EQ(AdapterBusPinMapText(dip), FindFpgaString("at29c040dip32")->text);

  auto chip = std::make_shared<Flash29f>(Flash29F040());
  InsertOnAdapterBus(scope.sim, chip, "at29c040dip32");
  ASSERT_EQ(SelectPinMap("at29c040dip32.bit"), 1);
  EXPECT_EQ(scope.sim.ConfigurationName(), "at29c040dip32");
  PowerUp(kDipVcc, kDipGnd, 5000);
  EXPECT_EQ(ReadId(), (std::vector<uint8_t>{0x01, 0xA4, 0x00, 0x00}));
  Off();
  EXPECT_TRUE(scope.sim.errors.empty());
}

class AdapterBusHighVoltageTest : public AdapterBusTest {
 protected:
  AdapterBusHighVoltageTest() : AdapterBusTest("2.00") {}

  void Pulse(uint32_t address, uint8_t waits, int count) {
    Address(address);
    PutCmd3(0x45, 0xFF, 0xFF);
    Signal(4, 0);
    for (int i = 0; i < count; ++i) PutCmd1(waits);
    Signal(4, 1);
    PutCmd1(0x1A);
    FlushCommands();
  }
  bool ProtectBit(uint32_t sectorWord) {
    CommandMode();
    Bus({1, 2, 7});
    Signal(1, 1);
    Signal(3, 0);
    Address(sectorWord | 2);
    Signal(2, 0);
    return Sample(0x01) & 1;
  }
};

// A9 and OE at 12 V on the two protect pins: a 1 ms pulse with A6 low
// protects the addressed sector; unprotect needs 10 ms with A6 high, and a
// shorter pulse is a broken rule. The protect bit reads at sector + 2.
TEST_F(AdapterBusHighVoltageTest, ProtectAndUnprotectOnTheProtectPins) {
  Load("tsop48p29");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("29LV160B"));
  InsertOnAdapterBus(scope.sim, chip, "tsop48p29");
  const uint32_t sector3 = chip->SectorStart(3) / 2;
  PowerUp(kTsopVcc, kTsopGnd, 3300);
  SetVppLevel(12000);
  Signal(3, 1);
  Signal(2, 0);
  Signal(1, 0);
  SetVppPin(kTsopA9);
  SetVppPin(kTsopOe | 0x80);
  Pulse(sector3 | 2, 0x1A, 1);
  SetVppPin(0);
  FlushCommands();
  EXPECT_TRUE(chip->Protected(3));
  EXPECT_FALSE(chip->Protected(2));
  EXPECT_TRUE(ProtectBit(sector3));
  EXPECT_FALSE(ProtectBit(chip->SectorStart(2) / 2));
  Off();

  PowerUp(kTsopVcc, kTsopGnd, 3300);
  Signal(3, 1);
  Signal(2, 0);
  Signal(1, 0);
  SetVppPin(kTsopA9);
  SetVppPin(kTsopOe | 0x80);
  Pulse(0x42, 0x1A, 1);
  EXPECT_TRUE(chip->Protected(3));
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  EXPECT_NE(scope.sim.errors[0].find("unprotect pulse"), std::string::npos) << scope.sim.errors[0];
  scope.sim.errors.clear();
  Pulse(0x42, 0x1B, 1);
  EXPECT_FALSE(chip->Protected(3));
  Off();
  EXPECT_TRUE(scope.sim.errors.empty());
}

// RESET# at 12 V (the row's VPP pin) lifts protection for the while.
TEST_F(AdapterBusHighVoltageTest, TemporaryUnprotectOnReset) {
  Load("tsop48p29");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("29LV160B"));
  chip->Protect(0);
  InsertOnAdapterBus(scope.sim, chip, "tsop48p29");
  for (bool vpp : {false, true}) {
    std::fill(chip->memory.begin(), chip->memory.end(), uint8_t(0xFF));
    PowerUp(kTsopVcc, kTsopGnd, 3300);
    SetVppLevel(12000);
    if (vpp) SetVppPin(kTsopReset);
    Program(true, 0, {0x34, 0x12}, 20);
    Off();
    EXPECT_EQ(chip->memory[0], vpp ? 0x34 : 0xFF) << vpp;
  }
  EXPECT_TRUE(scope.sim.errors.empty());
}

// A byte-only part on its 40-pin adapter: A9 and OE at 12 V on 14 and 37
// protect the sector at its byte address, the protect bit reads at sector + 2,
// and RESET# at 12 V on 40 lets a program into it through for the while.
TEST_F(AdapterBusHighVoltageTest, ByteOnlyPartProtectedOnItsAdapter) {
  Load("mbm29f008tsop40");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("29F080"));
  InsertOnAdapterBus(scope.sim, chip, "mbm29f008tsop40");
  const uint32_t sector5 = chip->SectorStart(5);
  PowerUp(20, 13, 5000);
  SetVppLevel(12000);
  Signal(3, 1);
  Signal(2, 0);
  Signal(1, 0);
  SetVppPin(14);
  SetVppPin(37 | 0x80);
  Pulse(sector5 | 2, 0x1A, 1);
  SetVppPin(0);
  FlushCommands();
  EXPECT_TRUE(chip->Protected(5));
  EXPECT_FALSE(chip->Protected(4));
  EXPECT_TRUE(ProtectBit(sector5));
  EXPECT_FALSE(ProtectBit(chip->SectorStart(4)));
  Off();
  for (bool vpp : {false, true}) {
    PowerUp(20, 13, 5000);
    SetVppLevel(12000);
    if (vpp) SetVppPin(40);
    Program(false, sector5 + uint32_t(vpp), {0x5A}, 20);
    Off();
    EXPECT_EQ(chip->memory[sector5 + uint32_t(vpp)], vpp ? 0x5A : 0xFF) << vpp;
  }
  EXPECT_TRUE(scope.sim.errors.empty());
}

// The AT49BV321's protection register through the command cycles of 0x45:
// user words take data until the lock word's bit 1 is cleared.
TEST_F(AdapterBusTest, ProtectionRegisterWordsAndLock) {
  Load("tsop48at49f321");
  auto chip = std::make_shared<Flash29w>(WideFlashPart("AT49BV321"));
  InsertOnAdapterBus(scope.sim, chip, "tsop48at49f321");
  PowerUp(kTsopVcc, kTsopGnd, 3300);
  CommandMode();
  auto write = [](uint32_t address, uint16_t data) {
    for (auto [a, d] : {std::pair<uint32_t, uint16_t>{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xC0}, {address, data}}) {
      Address(a);
      PutCmd3(0x45, uint8_t(d), uint8_t(d >> 8));
      Signal(4, 0);
      Signal(4, 1);
    }
    for (int i = 0; i < 20; ++i) PutCmd1(0x00);
    FlushCommands();
  };
  write(0x85, 0x1234);
  write(0x88, 0xABCD);
  EXPECT_EQ(chip->protectionRegister[5], 0x1234);
  EXPECT_EQ(chip->protectionRegister[8], 0xABCD);
  EXPECT_FALSE(chip->ProtectionRegisterLocked());
  write(0x80, 0xFFF0);
  EXPECT_TRUE(chip->ProtectionRegisterLocked());
  write(0x86, 0x0000);
  EXPECT_EQ(chip->protectionRegister[6], 0xFFFF);
  Off();
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  EXPECT_NE(scope.sim.errors[0].find("locked"), std::string::npos) << scope.sim.errors[0];
  scope.sim.errors.clear();
}

}  // namespace
