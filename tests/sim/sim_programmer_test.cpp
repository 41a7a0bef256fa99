#include "sim/sim_programmer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/chips/eeprom_24c.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<uint8_t> In(SimProgrammer& sim, size_t size) {
  std::vector<uint8_t> data(size);
  data.resize(sim.BulkIn(data.data(), size));
  return data;
}

TEST(SimProgrammer, IdentityAnswersAndStateReply) {
  SimProgrammer sim;
  sim.SetIdentity(2049, "5.03");
  Bytes ask = {0x0E, 0x11, 0, 0, 0x07};
  sim.BulkOut(ask.data(), ask.size());
  Bytes reply = In(sim, 64);
  ASSERT_EQ(reply.size(), 64u);
  EXPECT_EQ(std::string(reply.begin(), reply.begin() + 16), "vtm2049 ver5.03 ");
  Bytes state = {0x0E, 0x25, 0, 0, 0x07};
  sim.BulkOut(state.data(), state.size());
  EXPECT_EQ(In(sim, 64)[0], '4');
  sim.SetIdentity(2049, "2.10");
  sim.BulkOut(state.data(), state.size());
  EXPECT_EQ(In(sim, 64)[0], 'l');
}

TEST(SimProgrammer, ContactSensingThroughAnInsertedChip) {
  SimProgrammer sim;
  sim.InsertChip(0xFFFFF, (1u << 2) | (1u << 16));  // 20-pin chip, pins 3 and 17 without contact
  Bytes sense = {0x0E, 0x2C, 1, 0, 0x0E, 0x28, 0, 0, 0x0E, 0x13, 50, 0, 0x0E, 0x15, 10, 0,
                 0x0B, 0x16, 0x0B, 0x17, 0x0B, 0x18, 0x0B, 0x19, 0x0B, 0x1A, 0x0B, 0x1B, 0x07};
  sim.BulkOut(sense.data(), sense.size());
  Bytes reply = In(sim, 64);
  uint64_t sensed = 0;
  for (int i = 0; i < 6; ++i) sensed |= uint64_t(reply[size_t(i)]) << (8 * i);
  EXPECT_EQ(sensed, 0xFFFFFu & ~((1u << 2) | (1u << 16)));

  sim.RemoveChip();  // empty socket: only the driven ground pin answers
  sim.BulkOut(sense.data(), sense.size());
  reply = In(sim, 64);
  EXPECT_EQ(reply[0], 0x00);
  EXPECT_EQ(reply[1], 0x02);  // pin 10
  EXPECT_TRUE(sim.errors.empty());
}

TEST(SimProgrammer, ProtocolFaultsAreNoticed) {
  SimProgrammer sim;
  Bytes unknown = {0x1B, 0xC3, 0x08, 0x01};
  sim.BulkOut(unknown.data(), unknown.size());
  ASSERT_EQ(sim.errors.size(), 1u);
  EXPECT_EQ(sim.errors[0], "unknown command 0xC3");
  EXPECT_EQ(sim.pins[1].driven, -1);  // the rest of that packet is lost

  Bytes straddle(64, 0x1A);
  straddle[63] = 0x08;  // a two-byte command in the last byte of a packet
  straddle.push_back(0x05);
  sim.BulkOut(straddle.data(), straddle.size());
  ASSERT_GE(sim.errors.size(), 2u);
  EXPECT_EQ(sim.errors[1], "command 0x08 straddles a packet");
}

TEST(SimProgrammer, WaitsAdvanceItsClockAndADetachedProgrammerIsSilent) {
  SimProgrammer sim;
  uint64_t before = sim.now;
  Bytes waits = {0x19, 0x1A, 0x1B};
  sim.BulkOut(waits.data(), waits.size());
  EXPECT_EQ(sim.now - before, kUsbTransferTime + kWait19 + kWait1A + kWait1B);
  sim.attached = false;
  EXPECT_EQ(sim.BulkOut(waits.data(), waits.size()), 0u);
  uint8_t data[64];
  EXPECT_EQ(sim.BulkIn(data, 64), 0u);
}

// The supply check answers good only while VCC is switched on to a pin, and,
// with a modelled chip in the socket, only for a level the chip accepts on its
// own VCC pin: a module that forgets a supply or sets the wrong one fails.
TEST(SimProgrammer, SupplyCheckAnswersGoodOnlyForAVccTheChipAccepts) {
  const struct {
    const char* what;
    bool chip;  // a 24C02 (1.8 to 5.5 V, VCC on its pin 8) from socket row 17
    int mv;
    int pin;
    bool weakFault;
    bool good;
  } cases[] = {
      {"nothing switched on", false, 0, 0, false, false},
      {"VCC on a pin", false, 5000, 28, false, true},
      {"VCC routed at 0 V", false, 0, 28, false, false},
      {"VCC set but routed nowhere", false, 5000, 0, false, false},
      {"the weak-supply fault", false, 5000, 28, true, false},
      {"24C02 at 5 V", true, 5000, 24, false, true},
      {"24C02 at 3.3 V", true, 3300, 24, false, true},
      {"24C02 at 6 V", true, 6000, 24, false, false},
      {"24C02 with VCC on another pin", true, 5000, 28, false, false},
      {"24C02 on a weak supply", true, 5000, 24, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimProgrammer sim;
    if (c.chip) sim.InsertChip(std::make_shared<Eeprom24C>(*FindEeprom24Part("24C02")), 17);
    sim.weakSupply = c.weakFault;
    Bytes ask = {0x0E, 0x13, uint8_t(c.mv / 100), 0, 0x0E, 0x15, uint8_t(c.pin), 0, 0x0E, 0x1F, 0, 0, 0x07};
    sim.BulkOut(ask.data(), ask.size());
    Bytes reply = In(sim, 64);
    EXPECT_EQ(reply[0] & reply[1] & 1, c.good ? 1 : 0);
    // A weak supply sags on the pin itself: the chip sees it too.
    if (c.pin != 0) {
      EXPECT_EQ(sim.Millivolts(c.pin), c.weakFault ? c.mv * kWeakVccPercent / 100 : c.mv);
    }
    EXPECT_TRUE(sim.errors.empty());
  }
}

// Latched bytes a reply cannot carry are lost, and bytes latched before a 0x20
// that the configuration answers with a block of its own would open the next
// reply: both are faults of the module that sent them.
TEST(SimProgrammer, LatchedBytesNoReplyReturnsAreFaults) {
  {
    SimProgrammer sim;
    Bytes ask;  // 65 pin latches, then a 64-byte reply
    for (int k = 0; k < 65; ++k) ask.insert(ask.end(), {0x17, 1});
    ask.push_back(0x07);
    sim.BulkOut(ask.data(), ask.size());
    EXPECT_EQ(In(sim, 64).size(), 64u);
    EXPECT_EQ(sim.errors, std::vector<std::string>{"65 bytes latched for a reply of 64: 1 lost"});
  }
  struct OwnBlock : SimConfiguration {
    std::string Name() const override { return "own-block"; }
    bool Reply256(SimProgrammer& p) override {
      p.QueueIn(Bytes(256, 0xA5));
      return true;
    }
  };
  SimProgrammer sim;
  sim.SetConfiguration(std::make_unique<OwnBlock>());
  Bytes ask = {0x17, 1, 0x17, 2, 0x20, 0x07};
  sim.BulkOut(ask.data(), ask.size());
  EXPECT_EQ(In(sim, 256), Bytes(256, 0xA5));
  EXPECT_EQ(In(sim, 64), Bytes(64, 0));  // not shifted by the bytes left behind
  EXPECT_EQ(sim.errors,
            std::vector<std::string>{"2 latched bytes left behind by a 0x20 the own-block configuration answers with its own block"});
}

// Shift out and in (0x35, 0x36) and the parameters whose effect the simulator
// does not model are faults, never a made-up answer.
TEST(SimProgrammer, CommandsItDoesNotModelAreFaults) {
  const struct {
    Bytes command;
    const char* fault;
  } cases[] = {
      {{0x35, 0x1F, 5}, "shift out 0x1F bits 5: not modelled"},
      {{0x36, 8}, "shift in bits 8: not modelled"},
      {{0x0E, 0x1D, 60, 20}, "ready wait on pin 60, which the socket does not have"},
      {{0x0E, 0x17, 60, 0}, "clock on pin 60: no such pin"},
      {{0x0E, 0x1A, 0, 0}, "pin option on pin 0, which the socket does not have"},
      {{0x0E, 0x2B, 60, 0}, "second VPP switch to pin 60: no such pin"},
      {{0x0E, 0x44, 1, 0}, "parameter 0x44 unknown"},
  };
  for (const auto& c : cases) {
    SimProgrammer sim;
    Bytes packet = c.command;
    packet.push_back(0x07);
    sim.BulkOut(packet.data(), packet.size());
    EXPECT_EQ(sim.errors, std::vector<std::string>{c.fault});
    EXPECT_EQ(In(sim, 64), Bytes(64, 0)) << c.fault;  // nothing latched
  }
  // No clock (0x17 with pin 0) is what every module's reset sends: nothing to model.
  SimProgrammer sim;
  Bytes noClock = {0x0E, 0x17, 0, 0};
  sim.BulkOut(noClock.data(), noClock.size());
  EXPECT_TRUE(sim.errors.empty());
}

// The clock pin is recorded; a pin option lets the programmer's driver go (the
// pin reads its pull-up, or what the chip drives) until the option is taken back.
TEST(SimProgrammer, ClockPinAndPinOptions) {
  SimProgrammer sim;
  Bytes set = {0x0E, 0x17, 19, 0, 0x09, 14, 0x0E, 0x1A, 14, 0, 0x17, 14, 0x08, 14, 0x0E, 0x1B, 14, 0, 0x07};
  sim.BulkOut(set.data(), set.size());
  EXPECT_EQ(sim.clockPin, 19);
  EXPECT_EQ(In(sim, 64)[0], 1) << "released: the pull-up";
  EXPECT_EQ(sim.pins[14].driven, 1);
  EXPECT_FALSE(sim.pins[14].released);
  EXPECT_TRUE(sim.errors.empty());
}

TEST(SimProgrammer, ShortRepliesAndTheSuppliesLeftOn) {
  SimProgrammer sim;
  sim.shortReplies = 1;
  Bytes ask = {0x07, 0x07};
  sim.BulkOut(ask.data(), ask.size());
  EXPECT_EQ(In(sim, 64).size(), 10u);
  EXPECT_EQ(In(sim, 64).size(), 64u);

  // What the programmer leaves switched: a level above 0 V routed to a pin.
  Bytes on = {0x0E, 0x13, 50, 0, 0x0E, 0x15, 24, 0, 0x0E, 0x14, 1, 0, 0x0E, 0x20, 40, 0};
  sim.BulkOut(on.data(), on.size());
  EXPECT_EQ(sim.PinsCarryingSupply(), (std::vector<int>{24, 40}));  // VPP is at 0 V
  Bytes vpp = {0x0E, 0x12, 125, 0, 0x0E, 0x13, 0, 0, 0x0E, 0x20, 0, 0};
  sim.BulkOut(vpp.data(), vpp.size());
  EXPECT_EQ(sim.PinsCarryingSupply(), (std::vector<int>{1}));
}

}  // namespace

namespace {

TEST(DipPlacement, ChipPinsLandOnTheirSocketPins) {
  const struct {
    int chipPin, pinCount, row, socketPins, socket;
  } cases[] = {
      {1, 24, 9, 40, 9},   {12, 24, 9, 40, 20}, {13, 24, 9, 40, 21}, {24, 24, 9, 40, 32},
      {1, 32, 5, 40, 5},   {32, 32, 5, 40, 36}, {14, 28, 7, 40, 20}, {28, 28, 7, 40, 34},
      {1, 8, 1, 40, 1},    {8, 8, 1, 40, 40},   {5, 8, 1, 40, 37},   {48, 48, 1, 48, 48},
      {25, 48, 1, 48, 25}, {1, 40, 2, 40, 0},   {0, 8, 1, 40, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DipSocketPin(c.chipPin, c.pinCount, c.row, c.socketPins), c.socket)
        << c.chipPin << "/" << c.pinCount << "@" << c.row;
  }
}

// Turned end for end: the same rows, pin 1 at the far end of the right-hand side.
TEST(DipPlacement, ATurnedChipKeepsItsRowsWithPinOneAtTheOtherEnd) {
  const struct {
    int chipPin, pinCount, row, socket;
  } cases[] = {
      {1, 14, 8, 27}, {4, 14, 8, 30}, {7, 14, 8, 33}, {8, 14, 8, 8}, {12, 14, 8, 12}, {14, 14, 8, 14},
      {1, 20, 5, 27}, {4, 20, 5, 30}, {18, 20, 5, 12}, {20, 20, 5, 14},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DipSocketPin(c.chipPin, c.pinCount, c.row, 40, true), c.socket) << c.chipPin << "/" << c.pinCount;
  }
}

// A quarter of a hex inverter: output pin 2 follows NOT pin 1 while VCC (14) is up.
class Inverter : public SimChip {
 public:
  std::string Name() const override { return "inverter"; }
  int PinCount() const override { return 14; }
  void Inputs(const SimChipPins& pins) override {
    powered = pins.Millivolts(14) >= 4500 && pins.Grounded(7);
    input = pins.Level(1);
  }
  int Output(int pin) const override { return pin == 2 && powered ? !input : -1; }
  bool powered = false;
  int input = 0;
};

TEST(SimProgrammer, AModelledChipAnswersThroughItsSocketPins) {
  SimProgrammer sim;
  sim.model = 2006;  // 40-pin socket
  auto chip = std::make_shared<Inverter>();
  sim.InsertChip(chip, 14);  // pin 1 in row 14: pins 14..20 and 21..27
  EXPECT_EQ(sim.SocketPinOf(7), 20);
  EXPECT_EQ(sim.SocketPinOf(14), 27);
  EXPECT_EQ(sim.chipPins, 0x3FFFull << 13);
  Bytes power = {0x0E, 0x13, 50, 0, 0x0E, 0x15, 27, 0, 0x0E, 0x16, 20, 0, 0x0E, 0x28, 0, 0};
  sim.BulkOut(power.data(), power.size());
  Bytes drive = {0x09, 14, 0x17, 15, 0x08, 14, 0x17, 15, 0x07};
  sim.BulkOut(drive.data(), drive.size());
  Bytes reply = In(sim, 64);
  EXPECT_EQ(reply[0], 1);
  EXPECT_EQ(reply[1], 0);
  EXPECT_TRUE(chip->powered);
}

// Notes, at every edge, the supply generation it is told and its VCC.
class SupplyWatcher : public SimChip {
 public:
  std::string Name() const override { return "supply watcher"; }
  int PinCount() const override { return 14; }
  void Inputs(const SimChipPins& pins) override {
    generations.push_back(pins.SupplyGeneration());
    vcc.push_back(pins.Millivolts(14));
  }
  std::vector<uint64_t> generations;
  std::vector<int> vcc;
};

// The generation is new whenever the supplies may have changed: by a command
// in the middle of a transfer, or by a field a test sets between transfers.
TEST(SimProgrammer, TheSupplyGenerationFollowsEveryChangeOfTheSupplies) {
  SimProgrammer sim;
  sim.model = 2006;
  auto chip = std::make_shared<SupplyWatcher>();
  sim.InsertChip(chip, 14);  // VCC (14) on socket pin 27
  chip->generations.clear();
  chip->vcc.clear();
  // VCC level, two edges, VCC switched on, two edges: one transfer.
  Bytes stream = {0x0E, 0x13, 50, 0, 0x09, 14, 0x08, 14, 0x0E, 0x15, 27, 0, 0x09, 14, 0x08, 14};
  sim.BulkOut(stream.data(), stream.size());
  const std::vector<uint64_t>& g = chip->generations;
  ASSERT_EQ(g.size(), 6u);
  EXPECT_EQ(chip->vcc, (std::vector<int>{0, 0, 0, 5000, 5000, 5000}));
  EXPECT_EQ(g[1], g[0]);
  EXPECT_EQ(g[2], g[0]);
  EXPECT_NE(g[3], g[2]);
  EXPECT_EQ(g[4], g[3]);
  EXPECT_EQ(g[5], g[3]);

  // Set directly: seen at the next edge, in a transfer or not.
  sim.deadVccDrivers = uint64_t(1) << 26;
  Bytes edge = {0x09, 14};
  sim.BulkOut(edge.data(), edge.size());
  ASSERT_EQ(g.size(), 7u);
  EXPECT_NE(g[6], g[5]);
  EXPECT_EQ(chip->vcc.back(), 0);
  sim.deadVccDrivers = 0;
  sim.PinsChanged();
  ASSERT_EQ(g.size(), 8u);
  EXPECT_NE(g[7], g[6]);
  EXPECT_EQ(chip->vcc.back(), 5000);
  sim.pins[27].vcc = false;
  sim.PinsChanged();
  ASSERT_EQ(g.size(), 9u);
  EXPECT_NE(g[8], g[7]);
  EXPECT_EQ(chip->vcc.back(), 0);
}

}  // namespace
