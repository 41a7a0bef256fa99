// "vtm2003sm59": the DIP40 bus with the key opener of its bitstream on port 5
// below firmware 5, pin 1 clocked by pin commands from firmware 5 on; an
// SM89D04G2 opened by its key either way, then written and read over the bus.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/link_state.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/sm59128.h"
#include "sim/chips/sm89.h"
#include "sim/chips/sm89d0x.h"
#include "sim/config_mcs51.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// Drives an SM89D04G2 model through the simulated programmer's pins, ports and commands, then
// checks what the chip stores, what comes back and what the simulator reports. Open() powers the
// part and clocks in its key; the first test writes a page and reads the block around it in that
// same power session. Each Vtm2003Sm59Test runs once as firmware 4.00 and once as 6.00, and
// flushes before it looks at the simulator's state. The pin map and catalogue tests need no chip
// in the socket.
constexpr int kKeyClock = 1, kKeyEntry = 2, kKeyData = 3, kRst = 9, kPsen = 29, kAle = 30, kEa = 31;

// Sends the highest bit first, setting the data line before the clock falls and rises, then adds a
// ninth clock with data high. 0xA5 goes out as 1,0,1,0,0,1,0,1 and a closing 1.
void KeyByte(uint8_t b) {
  for (int bit = 7; bit >= 0; --bit) {
    SetPin((b >> bit) & 1, kKeyData);
    SetPinLow(kKeyClock);
    SetPinHigh(kKeyClock);
  }
  SetPinHigh(kKeyData);
  SetPinLow(kKeyClock);
  SetPinHigh(kKeyClock);
}

// P3.0..P3.7 on pins 10..17: the falling lines first.
void P3(const char* levels) {
  // Two passes over the same string. "HLLLHLLH" first lowers pins 11, 12, 13, 15 and 16, then
  // raises 10, 14 and 17.
  for (char level : {'L', 'H'}) {
    for (int i = 0; i < 8; ++i) {
      if (levels[i] == level) SetPin(level == 'H', 10 + i);
    }
  }
}

// Bits 8..15 land on pins 21..28. For 0x3FC0 port 0 gets 0xC0, pins 21..26 go high and 27 and 28
// low.
void Address16(uint32_t a) {
  WritePort(0, uint8_t(a));
  for (int bit = 8; bit < 16; ++bit) SetPin((a >> bit) & 1, 13 + bit);
}

class Vtm2003Sm59Test : public testing::TestWithParam<const char*> {
 protected:
  Vtm2003Sm59Test() : scope(3000, GetParam()), sim(scope.sim) {
    scope.Assume(3000, GetParam());
    sim.SetConfiguration(MakeSimConfiguration("vtm2003sm59"));
    chip = std::make_shared<Sm89d0xFlash>(*FindSm89d0xPart("SM89D04G2"));
    sim.InsertChip(chip, 1);
  }
  // Looks at the first character only, so it holds for single-digit major versions.
  bool OlderFirmware() const { return GetParam()[0] < '5'; }

  // VCC on under reset, entry levels, RST low, the eleven opening clocks, the key.
  void Open() {
    SetGndPin(20);
    SetVccLevel(5000);
    SetPortMode(7);
    SetPinLow(kEa);
    SetPinHigh(kKeyClock);
    SetPinLow(kKeyEntry);
    SetPinHigh(kKeyData);
    SetPinHigh(kRst);
    SetVccPin(40);
    SetPinLow(kAle);
    SetPinHigh(kEa);
    SetPinLow(kRst);
    // Below firmware 5 a 1 and then a 0 on port 5 start the key opener; from 5 on the eleven
    // clocks are made here, pin by pin.
    if (OlderFirmware()) {
      WritePort(5, 1);
      WritePort(5, 0);
    } else {
      for (int i = 0; i < 11; ++i) {
        SetPinLow(kKeyClock);
        SetPinHigh(kKeyClock);
      }
    }
    for (uint8_t b : Sm89d0xFlash::kKey) KeyByte(b);
    FlushCommands();
  }

  // Must stay above sim, a reference into this object, because members are initialised in
  // declaration order.
  SimLinkScope scope;
  SimProgrammer& sim;
  std::shared_ptr<Sm89d0xFlash> chip;
};

TEST_P(Vtm2003Sm59Test, TheKeyOpensTheChipAndTheBusWritesAndReadsIt) {
  Open();
  ASSERT_TRUE(chip->WriterOpen()) << (sim.errors.empty() ? "" : sim.errors.front());
  EXPECT_EQ(sim.TraceWith("key opener").size(), OlderFirmware() ? 1u : 0u);

  // One 64-byte page at 0x3FC0, then the block that holds it read back.
  SetPortMode(15);
  SetPinLow(kPsen);
  P3("HLLLHLLH");
  Address16(0x3FC0);
  for (int i = 0; i < 64; ++i) {
    PutCmd2(0x21, uint8_t(i * 3));
    SetPinHigh(11);
    PutCmd1(0x1D);
    SetPinLow(11);
    // The low address moves on only after pin 11 has fallen. The last pass writes 0xC1 + 63, which
    // wraps to 0x00.
    WritePort(0, uint8_t(0xC1 + i));
  }
  SetPortMode(7);
  P3("HHHHLLLL");
  Address16(0x3F00);
  std::vector<uint8_t> block(256);
  ReadReply256(block.data());
  // The block starts at 0x3F00, so the page begins at offset 0xC0. Everything below must still be
  // blank, and offset 0xFF holds 63 * 3 = 0xBD.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(block[size_t(i)], i < 0xC0 ? 0xFF : uint8_t((i - 0xC0) * 3)) << i;
  SetVccPin(0);
  FlushCommands();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_P(Vtm2003Sm59Test, PortFiveIsTheOpenerOnlyBelowFirmwareFive) {
  SetVccLevel(5000);
  WritePort(5, 1);
  WritePort(5, 0);
  FlushCommands();
  if (OlderFirmware()) {
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
    EXPECT_EQ(sim.pins[kKeyClock].driven, 1);
  } else {
    // One error for each of the two port writes.
    ASSERT_EQ(sim.errors.size(), 2u);
    EXPECT_NE(sim.errors[0].find("port 5"), std::string::npos) << sim.errors[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Firmware, Vtm2003Sm59Test, testing::Values("4.00", "6.00"));

TEST(Vtm2003Sm59PinMap, DiffersFromTheOtherDip40MapOnlyByTheKeyLines) {
  PinMapRecord record;
  ASSERT_TRUE(ParsePinMap("f=0,y0=39,38,37,36,35,34,33,32,y1=1,2,3,4,5,6,7,8,sck=1,sdi=3,gnd=20,40,", record));
  const auto blocks = PinMapBlocks(record);
  EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), "vtm2003sm59");

  SimPinMap map = Vtm2003Sm59PinMap();
  EXPECT_FALSE(map == Mcs51SocketPinMap());
  EXPECT_EQ(map.sck, 1);
  EXPECT_EQ(map.sdi, 3);
  // With both key lines blanked, no other difference between the two maps may remain.
  map.sck = map.sdi = kSimNoPin;
  EXPECT_TRUE(map == Mcs51SocketPinMap());
}

// Every SyncMOS part by its name, as QUOLVENDER_PROGRAMMER=sim:MODEL:FW:CHIP takes it.
TEST(SyncmosCatalogue, EachNameGivesItsModelAndSize) {
  for (const Sm89Part& part : Sm89Parts()) {
    auto chip = MakeSimChipByName(part.name);
    auto* sm89 = dynamic_cast<Sm89Flash*>(chip.get());
    ASSERT_NE(sm89, nullptr) << part.name;
    EXPECT_EQ(sm89->code.size(), part.codeSize) << part.name;
  }
  for (const Sm59Part& part : Sm59Parts()) {
    auto chip = MakeSimChipByName(part.name);
    auto* sm59 = dynamic_cast<Sm59Flash*>(chip.get());
    ASSERT_NE(sm59, nullptr) << part.name;
    EXPECT_EQ(sm59->part().kind, part.kind) << part.name;
    EXPECT_EQ(sm59->code.size(), part.codeSize) << part.name;
  }
  for (const char* name : {"SM89D02G2", "sm89d04g2"}) {
    // The temporary pointer keeps the chip alive until the end of the statement, so the cast
    // result is valid while compared.
    EXPECT_NE(dynamic_cast<Sm89d0xFlash*>(MakeSimChipByName(name).get()), nullptr) << name;
  }
  EXPECT_EQ(MakeSimChipByName("SM89D08G2"), nullptr);
}

}  // namespace
