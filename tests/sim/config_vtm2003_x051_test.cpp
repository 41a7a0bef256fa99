// "vtm2003" as a 20-pin 8051 in the lower half of the socket sees it: 0x26
// drives P1 on socket pins 22 to 29 in port mode 15, mode 9 releases them and
// 0x25 samples them; the ports, the pin commands and the clock reach the
// chip's own pins. Driven through the link against the chip models.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/at89c2051.h"
#include "sim/chips/p97c2051.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

constexpr uint8_t kChipData = 0x26, kSample = 0x25;
constexpr uint8_t kWait100Us = 0x19, kWait1Ms = 0x1A, kWait10Ms = 0x1B;
// Socket pins of the DIP20 from row 11.
constexpr int kRst = 11, kP30 = 12, kXtal1 = 15, kP32 = 16, kGnd = 20, kVcc = 30;
constexpr int kP33 = 17, kP34 = 18, kP35 = 19, kP37 = 21;

class Vtm2003X051Test : public testing::Test {
 protected:
  Vtm2003X051Test() : scope(3000, "4.00") {
    scope.Assume(3000, "4.00");
    scope.sim.SetConfiguration(MakeSimConfiguration("vtm2003"));
  }
  void Mode(int p33, int p34, int p35, int p37) {
    SetPin(p33, kP33);
    SetPin(p34, kP34);
    SetPin(p35, kP35);
    SetPin(p37, kP37);
  }
  std::vector<uint8_t> Reply() {
    std::vector<uint8_t> reply(64);
    ReadReply64(reply.data());
    return reply;
  }
  SimLinkScope scope;
};

TEST_F(Vtm2003X051Test, AnAtmelPartIsWrittenAndReadBackThroughTheDataPins) {
  auto chip = std::make_shared<At89cX051>(*FindAt89cX051Part("AT89C2051"));
  scope.sim.InsertChip(chip, StandardSocketRow(20));
  const uint8_t data[3] = {0x5A, 0x00, 0xC3};

  SetGndPin(kGnd);
  SetClockPin(0);
  SetVccLevel(5000);
  SetVppLevel(12000);
  SetPortMode(15);
  SetPinLow(kRst);
  SetPinLow(kXtal1);
  SetPinHigh(kP32);
  FlushCommands();
  SetVccPin(kVcc);
  PutCmd1(kWait10Ms);
  SetPinHigh(kRst);
  Mode(0, 1, 1, 1);
  FlushCommands();
  SetVppPin(kRst);
  for (uint8_t byte : data) {
    PutCmd2(kChipData, byte);
    SetPinLow(kP32);
    PutCmd1(kWait100Us);
    SetPinHigh(kP32);
    PutCmd1(kWait1Ms);
    PutCmd1(kWait1Ms);
    SetPinHigh(kXtal1);
    SetPinLow(kXtal1);
    FlushCommands();
  }
  SetVppPin(0);
  SetPinLow(kRst);
  SetPinHigh(kRst);  // the counter back to 0
  SetPortMode(9);
  Mode(0, 0, 1, 1);
  for (int i = 0; i < 4; ++i) {
    PutCmd1(kSample);
    SetPinHigh(kXtal1);
    SetPinLow(kXtal1);
  }
  const std::vector<uint8_t> reply = Reply();
  EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + 4), (std::vector<uint8_t>{0x5A, 0x00, 0xC3, 0xFF}));
  EXPECT_EQ(chip->code[2], 0xC3);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST_F(Vtm2003X051Test, PortsAndTheClockPinReachA97cPart) {
  auto chip = std::make_shared<P97cX051>(*FindP97cX051Part("97C2051"));
  scope.sim.InsertChip(chip, StandardSocketRow(20));
  SetVccLevel(5000);
  SetPortMode(15);
  for (uint8_t port : {1, 2, 3}) WritePort(port, 0x00);
  for (uint8_t port : {1, 2, 3}) WritePort(port, 0xFF);
  SetGndPin(kGnd);
  SetVccPin(kVcc);
  SetClockPin(kXtal1);
  SetVppLevel(12500);
  SetPinHigh(kP30);
  SetPinLow(kRst);
  PutCmd1(kWait10Ms);
  SetPinHigh(kRst);
  SetPinLow(kP30);
  PutCmd1(kWait10Ms);
  FlushCommands();
  ASSERT_TRUE(chip->InProgrammingMode());

  // Identification: the signature mode, a sample, a step on P3.0, a sample.
  SetPortMode(9);
  Mode(0, 0, 0, 0);
  PutCmd1(kSample);
  SetPinHigh(kP30);
  PutCmd1(kSample);
  std::vector<uint8_t> reply = Reply();
  EXPECT_EQ(reply[0], 0x9C);
  EXPECT_EQ(reply[1], 0x21);

  // Port 2 carries the mode pins: 0xF3 is lock bit 2's levels.
  SetPortMode(15);
  WritePort(2, 0xF3);
  SetVppPin(kRst);
  for (int i = 0; i < 25; ++i) {
    SetPinLow(kP32);
    PutCmd1(0x1D);
    SetPinHigh(kP32);
  }
  SetVppPin(0);
  FlushCommands();
  EXPECT_TRUE(chip->LockBit(2));
  EXPECT_FALSE(chip->LockBit(1));

  // Without the clock on XTAL1 it answers nothing: the pull-ups read 0xFF.
  SetClockPin(0);
  SetPortMode(9);
  Mode(0, 0, 0, 0);
  SetPinLow(kP30);
  SetPinHigh(kRst);
  PutCmd1(kSample);
  reply = Reply();
  EXPECT_EQ(reply[0], 0xFF);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST(X051Catalogue, TheTwentyPinNamesGiveTheirModelsInRowEleven) {
  const struct {
    const char* name;
    size_t size;
  } parts[] = {{"AT89C1051", 1024}, {"at89c2051", 2048}, {"AT89C4051", 4096}, {"SM891051", 1024},
               {"SM892051", 2048},  {"SM894051", 4096},  {"97C1051", 1024},   {"97C2051", 2048}};
  for (const auto& p : parts) {
    SCOPED_TRACE(p.name);
    const std::shared_ptr<SimChip> chip = MakeSimChipByName(p.name);
    const auto* x051 = dynamic_cast<const X051Chip*>(chip.get());
    ASSERT_NE(x051, nullptr);
    EXPECT_EQ(x051->code.size(), p.size);
    const SimSocketPlace place = SimChipPlace(*chip, 3000);
    EXPECT_EQ(place.row, 11);
    EXPECT_FALSE(place.turned);
  }
}

}  // namespace
