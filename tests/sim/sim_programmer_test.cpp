#include "sim/sim_programmer.h"

#include <gtest/gtest.h>

#include <vector>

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

TEST(SimProgrammer, PowerStatusFollowsTheWeakSupplyFault) {
  SimProgrammer sim;
  Bytes ask = {0x0E, 0x1F, 0, 0, 0x07};
  sim.BulkOut(ask.data(), ask.size());
  EXPECT_EQ(In(sim, 64)[0] & 1, 1);
  sim.weakSupply = true;
  sim.BulkOut(ask.data(), ask.size());
  EXPECT_EQ(In(sim, 64)[0] & 1, 0);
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

}  // namespace
