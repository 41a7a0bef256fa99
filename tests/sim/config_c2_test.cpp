// The C2 configurations with a C8051F on each package's adapter and on the
// cable: C2 frames built from the engine's bytes reach the part, its answers
// come back in the reply, and a flash round trip passes through the wire.
#include "sim/config_c2.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// The host side, frame by frame, in the engine's bytes.
void Bits(uint32_t value, int n) {
  // Fields go out least significant bit first, with 0x61 for a one and 0x60 for a zero: Bits(2, 2)
  // queues 0x60, then 0x61.
  for (int i = 0; i < n; ++i) PutCmd1((value >> i) & 1 ? 0x61 : 0x60);
}
void Reset() {
  for (uint8_t b : {0x63, 0x62, 0x1D, 0x63}) PutCmd1(b);
}
// The address written here stays selected for the data frames that follow, so callers need this
// frame only when they change registers.
void AddressWrite(uint8_t a) {
  PutCmd1(0x61);
  Bits(3, 2);
  Bits(a, 8);
  PutCmd1(0x61);
}
void DataWrite(uint8_t d) {
  PutCmd1(0x61);
  Bits(1, 2);
  // The length field counts from zero, so 0 means one data byte.
  Bits(0, 2);
  Bits(d, 8);
  PutCmd1(0x61);
  PutCmd1(0x67);
}
// Leaves the captured byte waiting in the reply, so several reads can be queued before one fetch.
// The ones in the data field release C2D for the part to drive.
void QueueDataRead() {
  PutCmd1(0x61);
  Bits(0, 4);
  PutCmd1(0x61);
  PutCmd1(0x67);
  Bits(0xFF, 8);
  PutCmd1(0x63);
  PutCmd1(0x02);
}
// Returns only the first byte, so exactly one capture should be queued before it.
uint8_t Reply() {
  uint8_t reply[64] = {};
  ReadReply64(reply);
  return reply[0];
}
uint8_t DataRead() {
  QueueDataRead();
  return Reply();
}
uint8_t AddressRead() {
  PutCmd1(0x61);
  Bits(2, 2);
  Bits(0xFF, 9);
  PutCmd1(0x63);
  PutCmd1(0x02);
  return Reply();
}
// Gives up silently after 1000 polls, so a part that hangs shows up in a later check instead of
// blocking the test.
void AwaitNotBusy() {
  for (int n = 0; n < 1000 && (AddressRead() & kC2InBusy); ++n) {
  }
}
void AwaitReady() {
  for (int n = 0; n < 1000 && !(AddressRead() & kC2OutReady); ++n) {
  }
}
// Waiting until the part has taken the byte keeps the next one from overrunning it. The
// programming data register must already be selected.
void Command(uint8_t byte) {
  DataWrite(byte);
  AwaitNotBusy();
}
uint8_t Status() {
  AwaitReady();
  return DataRead();
}
// The part answers twice, once for the command and once for the address and length. Address 0x0100
// goes out as 0x01, 0x00, then 0x80 for 128 bytes; address bits above 16 are dropped.
uint8_t OpenBlock(uint8_t command, uint32_t address) {
  Command(command);
  if (uint8_t s = Status(); s != kC2CommandOk) return s;
  Command(uint8_t(address >> 8));
  Command(uint8_t(address));
  Command(0x80);
  return Status();
}

class C2ConfigurationTest : public testing::Test {
 protected:
  C2ConfigurationTest() : scope(3000, "4.00") {}

  void Load(const std::string& configuration) {
    scope.sim.SetIdentity(3000, "4.00");
    scope.Assume(3000, "4.00");
    const std::string saved = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    LoadFpgaBitstream(configuration + ".bit");
    // Restored before the assertions, since a failing ASSERT returns at once and would leave the
    // global folder changed for later tests.
    ProgramFolder = saved;
    ASSERT_EQ(scope.sim.ConfigurationName(), configuration);
    wiring = FindC2Wiring(configuration);
    ASSERT_NE(wiring, nullptr);
  }
  void PowerUp(int mv) {
    SetGndPin(wiring->gnd);
    SetVccLevel(mv);
    SetVccPin(wiring->vdd);
    FlushCommands();
  }
  // The part wants 0x02 and then 0x01 in FPCTL straight after a reset, then time before its first
  // programming command, which the two closing 0x1B bytes provide.
  void EnterProgramming() {
    Reset();
    AddressWrite(kC2FpctlAddress);
    DataWrite(0x02);
    DataWrite(0x01);
    PutCmd1(0x1B);
    PutCmd1(0x1B);
  }

  SimLinkScope scope;
  const C2Wiring* wiring = nullptr;
};

TEST_F(C2ConfigurationTest, EveryNameReachesItsPartAndItsIdentity) {
  for (const C2Wiring& w : C2Wirings()) {
    const std::string name = w.name;
    SCOPED_TRACE(name);
    const bool cable = name == kC2CableConfiguration;
    std::string part;
    for (const C8051fPart& p : C8051fParts()) {
      // Without a break, the last part that maps to this wiring is the one tested.
      if (cable ? p.name == "C8051F320" : C2SocketConfiguration(p.name) == name) part = p.name;
    }
    ASSERT_FALSE(part.empty());
    Load(name);
    scope.sim.InsertChip(MakeSimChipByName(cable ? part + kOnIspCable : part), 1);
    Reset();
    AddressWrite(kC2DeviceIdAddress);
    EXPECT_EQ(DataRead(), 0xFF) << "no supply yet";
    PowerUp(3300);
    // The first address frame went to an unpowered part, so the interface is reset and the address
    // selected again.
    Reset();
    AddressWrite(kC2DeviceIdAddress);
    EXPECT_EQ(DataRead(), FindC8051fPart(part)->deviceId);
    AddressWrite(kC2RevIdAddress);
    EXPECT_EQ(DataRead(), FindC8051fPart(part)->revId);
    SetVccPin(0);
    FlushCommands();
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
    scope.sim.errors.clear();
  }
}

TEST_F(C2ConfigurationTest, ABoardWithItsOwnSupplyAnswersWithoutTheCableVdd) {
  Load(kC2CableConfiguration);
  auto chip = std::make_shared<C8051fC2>(*FindC8051fPart("C8051F920"));
  PlaceC8051f(scope.sim, chip, kC2CableConfiguration, 3000);
  // PowerUp is left out on purpose: the programmer switches no supply or ground here.
  Reset();
  AddressWrite(kC2DeviceIdAddress);
  EXPECT_EQ(DataRead(), 0x16);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST_F(C2ConfigurationTest, FlashRoundTripOverTheWireOnAC8051F34x) {
  Load("C8051f340pin48");
  auto chip = std::make_shared<C8051fC2>(*FindC8051fPart("C8051F340"));
  // A programmed byte makes the erase visible, as it must read 0xFF afterwards.
  chip->flash()[0x1234] = 0x00;
  PlaceC8051f(scope.sim, chip, "C8051f340pin48");
  PowerUp(3300);
  EnterProgramming();
  AddressWrite(0xAD);
  Command(0x03);
  ASSERT_EQ(Status(), kC2CommandOk);
  for (uint8_t arm : {0xDE, 0xAD, 0xA5}) Command(arm);
  AwaitReady();
  EXPECT_EQ(chip->flash()[0x1234], 0xFF);

  ASSERT_EQ(OpenBlock(0x07, 0x0100), kC2CommandOk);
  for (int i = 0; i < 128; ++i) {
    DataWrite(uint8_t(i * 3 + 1));
    // Takes the place of the busy poll in Command, so the block streams out without a reply
    // fetched per byte.
    PutCmd1(0x19);
  }
  AwaitReady();
  ASSERT_EQ(DataRead(), kC2CommandOk);
  // The pattern wraps at 256 (i = 85 gives 0x00) but repeats no value within 128 bytes, so a
  // shifted or swapped byte is caught.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(chip->flash()[0x100 + size_t(i)], uint8_t(i * 3 + 1)) << i;

  ASSERT_EQ(OpenBlock(0x06, 0x0100), kC2CommandOk);
  // One reply holds 64 bytes, so the 128-byte block takes two fetches; the second starts at 64 * 3
  // + 1 = 193.
  for (int group = 0; group < 2; ++group) {
    for (int i = 0; i < 64; ++i) QueueDataRead();
    uint8_t reply[64] = {};
    ReadReply64(reply);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(reply[i], uint8_t((group * 64 + i) * 3 + 1)) << group * 64 + i;
  }

  // Locked, the same block is refused after its address.
  chip->flash()[chip->part().lockAddress] = 0x00;
  EXPECT_EQ(OpenBlock(0x06, 0x0100), kC2BadAddress);
  SetVccPin(0);
  FlushCommands();
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST_F(C2ConfigurationTest, TheEngineSamplesBeforeEachStrobeAndRefusesWhatItDoesNotKnow) {
  Load("C8051c2Pin32");
  // No part: C2D rests on its pull-up, so released strobes sample 1.
  for (uint8_t b : {0x61, 0x60, 0x61, 0x61, 0x60, 0x60, 0x60, 0x60, 0x02}) PutCmd1(b);
  // The eight samples 1, 0, 1, 1, 0, 0, 0, 0 fill the byte from bit 0 up: 1 + 4 + 8 = 0x0D.
  EXPECT_EQ(Reply(), 0x0D);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  PutCmd1(0x65);
  FlushCommands();
  ASSERT_FALSE(scope.sim.errors.empty());
  EXPECT_NE(scope.sim.errors[0].find("unknown command 0x65"), std::string::npos) << scope.sim.errors[0];
}

// The firmware-5 maps of our own texts, each recognised as its configuration.
TEST(C2PinMaps, OurTextsAreRecognised) {
  // The second and third maps differ only in the last ground number, 11 against 13, so recognition
  // has to take that into account.
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"f=11,sck=23,sdi=19,sdo=19,gnd=21,", "C8051c2isp"},
      {"f=11,sck=17,sdi=18,sdo=18,gnd=14,11,", "C8051c2Pin32"},
      {"f=11,sck=17,sdi=18,sdo=18,gnd=14,13,", "C8051f920_24pin"},
      {"f=11,sck=10,sdi=11,sdo=11,gnd=21,20,", "C8051f340pin48"},
  };
  for (const auto& c : cases) {
    PinMapRecord map;
    ASSERT_TRUE(ParsePinMap(c.text, map)) << c.text;
    const auto blocks = PinMapBlocks(map);
    EXPECT_EQ(PinMapName(std::vector<uint8_t>(blocks.begin(), blocks.end())), c.name) << c.text;
  }
}

}  // namespace
