// EEPROMs, static RAMs and NVRAMs in their standard places, written through the
// byte-bus configuration with the programmer's own commands: page loads by
// 0x53 while WE is held low, command writes by the WE strobes, writes by
// driving pin 29, the block read, and the chips' breaches among the
// simulator's errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/eeprom_28c.h"
#include "sim/chips/static_ram.h"
#include "sim/config_vtm2003.h"
#include "support/sim_link.h"

namespace {

constexpr int kCe = 26, kOe = 28;
constexpr int kHighLines[11] = {31, 30, 27, 29, 8, 32, 7, 35, 6, 34, 5};  // A8..A18 of 28-pin and RAM parts
constexpr int kHighLinesEeprom32[11] = {31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 5};  // WE on 35

class ByteBusWrites : public testing::Test {
 protected:
  ByteBusWrites() {
    scope.Assume(3000, "4.00");
    scope.sim.SetConfiguration(MakeVtm2003Configuration());
  }
  template <typename Model>
  std::shared_ptr<Model> Insert(const char* name) {
    auto chip = std::dynamic_pointer_cast<Model>(MakeSimChipByName(name));
    scope.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    return chip;
  }
  // The chip powered at 5 V with ground on pin 20, WE (and CE, OE) high.
  void PowerUp(int vccPin, int wePin) {
    SetGndPin(20);
    SetVccLevel(5000);
    SetPinHigh(kCe);
    SetPinHigh(kOe);
    SetPinHigh(wePin);
    SetVccPin(vccPin);
    ASSERT_TRUE(CheckPower());
    PutCmd1(0x1C);
    FlushCommands();
  }
  // Address as the modules drive it: the low byte reversed on port 1, the rest
  // on its pins, the lines above the chip's size high.
  void Drive(uint32_t a, const int (&high)[11] = kHighLines) {
    a |= ~(uint32_t(scope.sim.chip() ? ChipSize() : 0) - 1);
    uint8_t reversed = 0;
    for (int b = 0; b < 8; ++b) reversed = uint8_t(reversed | ((a >> b) & 1) << (7 - b));
    WritePort(1, reversed);
    for (int bit = 8; bit < 19; ++bit) SetPin((a >> bit) & 1, high[bit - 8]);
  }
  // One command write: the address, the byte on port 2, a strobe of WE with CE low.
  void CommandWrite(uint32_t a, uint8_t d, uint8_t strobe, int wePin, const int (&high)[11] = kHighLines) {
    Drive(a, high);
    SetPinHigh(wePin);
    WritePort(2, d);
    PutCmd1(strobe);
  }
  // A page loaded by 0x53: CE and OE high, WE held low around the loads.
  void PageLoad(uint32_t a, const std::vector<uint8_t>& bytes, int wePin, const int (&high)[11] = kHighLines) {
    SetPortMode(15);
    Drive(a, high);
    SetPinHigh(kCe);
    SetPinHigh(kOe);
    SetPinLow(wePin);
    FlushCommands();
    for (uint8_t b : bytes) PutCmd2(0x53, b);
    FlushCommands();
    SetPinHigh(wePin);
    PutCmd1(0x1B);
    PutCmd1(0x1B);
    FlushCommands();
  }
  // CE high, and the internal write given its time.
  void EndWrites() {
    SetPinHigh(kCe);
    PutCmd1(0x1B);
    PutCmd1(0x1B);
    FlushCommands();
  }
  std::vector<uint8_t> Block(uint32_t a, int wePin, const int (&high)[11] = kHighLines) {
    SetPortMode(12);
    Drive(a, high);
    SetPinHigh(wePin);
    SetPinLow(kOe);
    SetPinLow(kCe);
    PutCmd1(0x27);
    FlushCommands();
    std::vector<uint8_t> block(1024);
    block.resize(ReceiveBulk(block.data(), 1024));
    SetPinHigh(kCe);
    FlushCommands();
    return block;
  }

  uint32_t ChipSize() const {
    if (auto* eeprom = dynamic_cast<Eeprom28C*>(scope.sim.chip())) return eeprom->description().size;
    return dynamic_cast<StaticRam*>(scope.sim.chip())->description().size;
  }

  SimLinkScope scope;
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(seed + i * 7);
  return bytes;
}

TEST_F(ByteBusWrites, A28C256TakesPageLoadsAndItsProtectionCommandsAtRow7) {
  auto chip = Insert<Eeprom28C>("28C256");
  EXPECT_EQ(scope.sim.SocketPinOf(27), 33);  // WE
  EXPECT_EQ(scope.sim.SocketPinOf(1), 7);    // A14
  PowerUp(34, 33);
  const std::vector<uint8_t> page = Pattern(64, 0x10);
  PageLoad(0x4040, page, 33);
  std::vector<uint8_t> block = Block(0x4000, 33);
  ASSERT_EQ(block.size(), 1024u);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 0x40, block.begin() + 0x80), page);
  EXPECT_EQ(block[0x3F], 0xFF);

  // Protect: the three command writes, then the first page again, strobed on WE.
  SetPortMode(15);
  SetPinHigh(kOe);
  SetPinLow(kCe);
  for (auto [a, d] : std::vector<std::pair<uint32_t, uint8_t>>{{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}}) {
    CommandWrite(a, d, 0x2C, 33);
  }
  Drive(0);
  SetPinHigh(33);
  for (int i = 0; i < 64; ++i) {
    WritePort(2, 0xFF);
    PutCmd1(0x2C);
    PutCmd1(0x28);
  }
  EndWrites();
  EXPECT_TRUE(chip->DataProtected());
  PageLoad(0x4040, Pattern(64, 0x80), 33);  // a stray write changes nothing
  EXPECT_EQ(std::vector<uint8_t>(chip->memory.begin() + 0x4040, chip->memory.begin() + 0x4080), page);

  SetPortMode(15);
  SetPinLow(kCe);
  for (auto [a, d] : std::vector<std::pair<uint32_t, uint8_t>>{
           {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x20}}) {
    CommandWrite(a, d, 0x2C, 33);
  }
  EndWrites();
  EXPECT_FALSE(chip->DataProtected());
  PageLoad(0x4040, Pattern(64, 0x80), 33);
  EXPECT_EQ(Block(0x4000, 33)[0x40], 0x80);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors[0];
}

TEST_F(ByteBusWrites, A28C040TakesA256BytePageWithWeOnPin35AtRow5) {
  auto chip = Insert<Eeprom28C>("28C040");
  EXPECT_EQ(scope.sim.SocketPinOf(31), 35);  // WE
  EXPECT_EQ(scope.sim.SocketPinOf(1), 5);    // A18
  PowerUp(36, 35);
  const std::vector<uint8_t> page = Pattern(256, 0x33);
  PageLoad(0x7FF00, page, 35, kHighLinesEeprom32);
  std::vector<uint8_t> block = Block(0x7FC00, 35, kHighLinesEeprom32);
  ASSERT_EQ(block.size(), 1024u);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 0x300, block.end()), page);
  EXPECT_EQ(chip->memory[0x7FF00], 0x33);

  // A command write strobed by 0x2B lands at its address on every line.
  SetPortMode(15);
  SetPinHigh(kOe);
  SetPinHigh(35);
  SetPinLow(kCe);
  CommandWrite(0x45555, 0x3C, 0x2B, 35, kHighLinesEeprom32);
  EndWrites();
  EXPECT_EQ(chip->memory[0x45555], 0x3C);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors[0];
}

TEST_F(ByteBusWrites, A28C256ClearsWithTwelveVoltsOnOeAndTellsOfThemBeforeVcc) {
  auto chip = Insert<Eeprom28C>("28C256");
  chip->memory.assign(chip->memory.size(), 0x00);
  SetVppLevel(12000);
  PowerUp(34, 33);
  SetVppPin(28);
  SetPinLow(kCe);
  SetPinLow(33);
  PutCmd1(0x1C);
  SetPinHigh(33);
  SetPinHigh(kCe);
  FlushCommands();
  SetVppPin(0);
  SetVccPin(0);
  EXPECT_EQ(chip->memory, std::vector<uint8_t>(0x8000, 0xFF));
  EXPECT_TRUE(scope.sim.errors.empty());

  SetVppPin(28);
  SetVppPin(0);
  EXPECT_EQ(scope.sim.errors, std::vector<std::string>{"28C256: 12000 mV on pin 22 before VCC"});
}

TEST_F(ByteBusWrites, ADs1220IsWrittenByDrivingPin29AndKeepsItsDataWithoutVcc) {
  auto chip = Insert<StaticRam>("DS1220");
  EXPECT_EQ(scope.sim.SocketPinOf(21), 29);  // WE
  EXPECT_EQ(scope.sim.SocketPinOf(24), 32);  // VCC
  PowerUp(32, 29);
  PutCmd1(0x1C);  // past the 125 ms write protection after VCC came
  SetPortMode(15);
  Drive(0x300);
  SetPinLow(kCe);
  for (uint8_t b : Pattern(256, 0x01)) {
    WritePort(2, b);
    SetPinLow(29);
    SetPinHigh(29);
    PutCmd1(0x28);
  }
  SetPinHigh(kCe);
  SetVccPin(0);
  SetVccPin(32);
  PutCmd1(0x1C);
  PutCmd1(0x1C);
  FlushCommands();
  std::vector<uint8_t> block = Block(0x200, 29);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 0x100, block.begin() + 0x200), Pattern(256, 0x01));
  EXPECT_EQ(chip->memory[0x3FF], Pattern(256, 0x01)[255]);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors[0];
}

TEST_F(ByteBusWrites, A62512KeepsItsDataAt2500MillivoltsButNotWithoutVcc) {
  auto chip = Insert<StaticRam>("62512");
  EXPECT_EQ(scope.sim.SocketPinOf(29), 33);  // WE
  EXPECT_EQ(scope.sim.SocketPinOf(31), 35);  // A15
  PowerUp(36, 33);
  SetPortMode(15);
  Drive(0xF800);
  SetPinLow(kCe);
  for (uint8_t b : Pattern(1024, 0x05)) {
    WritePort(2, b);
    PutCmd1(0x2C);
    PutCmd1(0x28);
  }
  SetPinHigh(kCe);
  FlushCommands();
  SetVccLevel(2500);
  SetVccLevel(5000);
  EXPECT_EQ(Block(0xF800, 33), Pattern(1024, 0x05));
  SetVccPin(0);
  SetVccPin(36);
  FlushCommands();
  EXPECT_NE(Block(0xF800, 33), Pattern(1024, 0x05));
  EXPECT_EQ(chip->DataLosses(), 1);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors[0];
}

// The counter stops at the top: a block read that ends there leaves every line
// high and writes nothing, where a wrap to 0 would pull WE low over the RAM.
TEST_F(ByteBusWrites, ABlockReadToTheTopOfA62512WritesNothing) {
  auto chip = Insert<StaticRam>("62512");
  const std::vector<uint8_t> image = Pattern(0x10000, 0x21);
  chip->memory = image;
  PowerUp(36, 33);
  EXPECT_EQ(Block(0xFC00, 33), std::vector<uint8_t>(image.end() - 1024, image.end()));
  PutCmd1(0x28);
  FlushCommands();
  EXPECT_EQ(chip->memory, image);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors[0];
}

}  // namespace
