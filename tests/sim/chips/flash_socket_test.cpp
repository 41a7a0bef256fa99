// The flash models of the command-register, status-register and page-write
// kinds in the socket's standard placement, driven through the link with the
// byte-wide configuration loaded.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/flash_29c.h"
#include "sim/chips/flash_bus.h"
#include "sim/config_vtm2003.h"
#include "support/sim_link.h"

namespace {

constexpr int kCe = 26, kOe = 28;

uint8_t Reversed(uint32_t a) {
  uint8_t r = 0;
  for (int b = 0; b < 8; ++b) r = uint8_t(r | ((a >> b) & 1) << (7 - b));
  return r;
}

class FlashSocket : public testing::Test {
 protected:
  FlashSocket() : scope(3000, "4.00") {}
  void Use(const std::string& firmware, const std::string& chipName) {
    scope.Assume(3000, firmware);
    scope.sim.SetIdentity(3000, firmware);
    scope.sim.SetConfiguration(MakeVtm2003Configuration());
    chip = MakeSimChipByName(chipName);
    ASSERT_NE(chip, nullptr) << chipName;
    scope.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    SetVccLevel(5000);
    SetGndPin(20);
  }
  // The address on a 32-pin flash at the lower end: A8..A18 on 31, 30, 27, 29,
  // 8, 32, 33, 7, 6, 34, 5; /WE (35) high.
  static void Drive32(uint32_t a) {
    WritePort(1, Reversed(a));
    const int high[11] = {31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 5};
    for (int bit = 8; bit < 19; ++bit) SetPin((a >> bit) & 1, high[bit - 8]);
    SetPinHigh(35);
  }
  // The address on a 28-pin chip at the lower end, as its data sheet wires it:
  // A8..A13 on 31, 30, 27, 29, 8, 32, A14 on 7 (chip pin 1).
  void Drive28(uint32_t a) {
    WritePort(1, Reversed(a));
    const int high[7] = {31, 30, 27, 29, 8, 32, 7};
    for (int bit = 8; bit < 15; ++bit) SetPin((a >> bit) & 1, high[bit - 8]);
  }
  std::vector<uint8_t> ReadBlock() {
    PutCmd1(0x27);
    FlushCommands();
    std::vector<uint8_t> block(1024);
    EXPECT_EQ(ReceiveBulk(block.data(), 1024), 1024u);
    return block;
  }

  SimLinkScope scope;
  std::shared_ptr<SimChip> chip;
};

// The shared identification read: 12.5 V on A9 (socket pin 30) of a 32-pin chip.
TEST_F(FlashSocket, ThePartsAnswerTheIdentificationReadWithTheirCodes) {
  const struct {
    const char* name;
    int32_t id;
  } cases[] = {
      {"28F256A", 0xB989}, {"28F512", 0xB889},  {"28F010", 0xB489},  {"28F020", 0xBD89},
      {"28F002BC-T", 0x7C89}, {"28F002BC-B", 0x7D89}, {"29C257", 0xDC1F}, {"29C512", 0x5D1F},
      {"29C010A", 0xD51F}, {"29C020", 0xDA1F}, {"29C040", 0x5B1F}, {"29C040A", 0xA41F},
      {"29EE512", 0x5DBF}, {"29EE010", 0x07BF}, {"29EE020", 0x10BF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Use("4.00", c.name);
    EXPECT_EQ(ReadDeviceIdBytes(36), c.id);
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors[0];
  }

  // RP# of the 28F001BX is socket pin 34, which that read leaves low: the part
  // is held in reset and answers nothing. With RP# high it answers.
  Use("4.00", "28F001BX-B");
  EXPECT_NE(ReadDeviceIdBytes(36), 0x9589);
  SetPortMode(12);
  for (int pin : {34, 35, 5}) SetPinHigh(pin);
  SetPinLow(kCe);
  SetPinLow(kOe);
  SetVccPin(36);
  SetVppLevel(12000);
  SetVppPin(30);
  SetPinLow(16);  // A0
  PutCmd1(0x03);
  SetPinHigh(16);
  PutCmd1(0x03);
  ReadReply64(ReplyBuffer);
  EXPECT_EQ(ReplyBuffer[0], 0x89);
  EXPECT_EQ(ReplyBuffer[1], 0x95);
  SetVppPin(0);
  SetVccPin(0);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors[0];
}

// The command-register parts through the configuration's strobes: the strobe's
// 10 us give the 28F010 its program pulse and its 6 us write recovery.
TEST_F(FlashSocket, CommandWritesThroughTheStrobes) {
  Use("4.00", "28F010");
  auto drive = Drive32;
  auto latch = [&] {
    SetPortMode(12);
    SetPinLow(kOe);
    PutCmd1(0x03);
    ReadReply64(ReplyBuffer);
    SetPinHigh(kOe);
    SetPortMode(15);
    return ReplyBuffer[0];
  };
  SetPinHigh(kOe);
  SetPinLow(kCe);
  SetVccPin(36);
  SetVppLevel(12000);
  SetVppPin(5);
  SetPortMode(15);
  drive(0x1ABCD);
  WritePort2Twice(0x40, 0x5A);  // set-up, data: the pulse runs until the next command
  WritePort(2, 0xC0);
  PutCmd1(0x2B);
  EXPECT_EQ(latch(), 0x5A);
  drive(0x1ABCE);
  WritePort2Twice(0x40, 0x00);
  PutCmd1(0x28);  // the next address: the pulse goes on
  WritePort2Twice(0x40, 0x00);
  WritePort(2, 0xC0);
  PutCmd1(0x2B);
  EXPECT_EQ(latch(), 0x00);
  SetVppPin(0);
  SetVccPin(0);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors[0];

  // The 28SF040: the protection released by seven CE pulses with OE low, then 0x10.
  Use("4.00", "28SF040");
  SetVccPin(36);
  SetPortMode(12);
  SetPinLow(kOe);
  SetPinHigh(kCe);
  for (uint32_t a : {0x1823, 0x1820, 0x1822, 0x0418, 0x041B, 0x0419, 0x041A}) {
    drive(a);
    SetPinLow(kCe);
    SetPinHigh(kCe);
  }
  SetPinHigh(kOe);
  SetPortMode(15);
  drive(0x7FFFF);
  SetPinLow(kCe);
  WritePort2Twice(0x10, 0x3C);
  for (int i = 0; i < 3; ++i) PutCmd1(0x00);
  EXPECT_EQ(latch(), 0x3C);
  SetVccPin(0);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors[0];
}

// From firmware 3 a page goes up with UploadBlock and is loaded by 0x4F 0x19.
TEST_F(FlashSocket, APageLoadedFromTheUploadedBlock) {
  Use("3.10", "29EE010");
  auto& flash = dynamic_cast<Flash29C&>(*chip);
  flash.SetDataProtected(false);
  std::fill(flash.memory.begin(), flash.memory.end(), 0x00);
  std::vector<uint8_t> page(180);
  std::iota(page.begin(), page.end(), uint8_t(1));

  SetPinHigh(kCe);
  SetPinHigh(kOe);
  SetVccPin(36);
  PutCmd1(0x1B);
  SetPortMode(15);
  Drive32(0x180);
  SetPinLow(35);  // /WE held low: each load is a CE strobe
  FlushCommands();
  ASSERT_EQ(UploadBlock(page.data(), 128), 128u);
  const uint64_t before = scope.sim.now;
  PutCmd4(0x4F, 0x19, 0, 100);  // the first 100 bytes
  FlushCommands();
  EXPECT_EQ(scope.sim.now - before, kUsbTransferTime + 100 * 10'000u);
  SetPinHigh(35);
  PutCmd1(0x1B);
  SetPortMode(12);
  Drive32(0x100);
  SetPinLow(kCe);
  SetPinLow(kOe);
  std::vector<uint8_t> block = ReadBlock();
  for (uint32_t i = 0; i < 0x80; ++i) ASSERT_EQ(block[i], 0x00) << i;
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(block[0x80 + i], page[i]) << i;
  for (uint32_t i = 100; i < 0x80; ++i) ASSERT_EQ(block[0x80 + i], 0xFF) << i;  // erased with the page
  EXPECT_EQ(block[0x100], 0x00);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors[0];

  PutCmd4(0x4F, 0x19, 0x01, 0x00);  // more than was uploaded
  FlushCommands();
  ASSERT_EQ(scope.sim.errors.size(), 1u);
  scope.sim.SetIdentity(3000, "2.10");  // firmware 2 has no such command
  PutCmd4(0x4F, 0x19, 0, 1);
  FlushCommands();
  ASSERT_EQ(scope.sim.errors.size(), 2u);
  EXPECT_NE(scope.sim.errors[1].find("firmware 2.10"), std::string::npos) << scope.sim.errors[1];
}

// The data sheet's wiring of a 28-pin 29C256 at the lower end: A14 on socket
// pin 7, /WE on 33. Driving A14 on 33 and holding 7 high instead, with 7 as the
// write enable, cannot work: the chip's /WE follows A14 and its A14 stays high
// for every read.
TEST_F(FlashSocket, A28PinPageFlashTakesTheDataSheetWiringOnly) {
  Use("4.00", "29C256");
  auto& flash = dynamic_cast<Flash29C&>(*chip);
  SetPinHigh(kCe);
  SetPinHigh(kOe);
  SetPinHigh(33);
  SetVccPin(34);
  PutCmd1(0x1B);
  auto writePage = [&](uint32_t page, uint8_t value, bool dataSheetWiring) {
    SetPortMode(15);
    if (dataSheetWiring) {
      Drive28(page);
      SetPinLow(33);
    } else {
      Drive28(page & 0x3FFF);
      SetPin((page >> 14) & 1, 33);
      SetPinLow(7);
    }
    for (int i = 0; i < 64; ++i) PutCmd2(0x53, value);
    FlushCommands();
    SetPinHigh(dataSheetWiring ? 33 : 7);
    PutCmd1(0x1B);
    FlushCommands();
  };
  auto readAt = [&](uint32_t a, bool dataSheetWiring) {
    SetPortMode(12);
    if (dataSheetWiring) {
      Drive28(a);
      SetPinHigh(33);
    } else {
      Drive28(a & 0x3FFF);
      SetPin((a >> 14) & 1, 33);
      SetPinHigh(7);
    }
    SetPinLow(kCe);
    SetPinLow(kOe);
    uint8_t byte = ReadBlock()[0];
    SetPinHigh(kOe);
    SetPinHigh(kCe);
    return byte;
  };
  writePage(0x0000, 0x11, true);
  writePage(0x4000, 0x22, true);
  EXPECT_EQ(readAt(0x0000, true), 0x11);
  EXPECT_EQ(readAt(0x4000, true), 0x22);
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors[0];

  writePage(0x0040, 0x33, false);
  writePage(0x4040, 0x44, false);
  EXPECT_EQ(flash.memory[0x0040], 0x33);  // the chip's A14 was low: the first page landed
  EXPECT_EQ(flash.memory[0x4040], 0xFF);  // /WE stayed high: the second never did
  EXPECT_NE(readAt(0x0040, false), 0x33);  // /WE low during the read: nothing read
  EXPECT_NE(readAt(0x4040, false), 0x44);
}

}  // namespace
