// The STM8S loader model over the simulated bridge, from the maker's STM8
// boot-loader manual: start conditions, even parity or reply mode, flash at
// 0x8000 erased to 0x00, writes of at most 128 bytes, no Get ID and no
// read-out commands.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/chip_catalogue.h"
#include "sim/chips/stm8_loader.h"
#include "sim/chips/stm_loader_host.h"

namespace {

class Stm8LoaderTest : public StmLoaderHost {
 protected:
  void Place(const char* part = "STM8S207C8") {
    Load("stm8isp48");
    chip = std::make_shared<Stm8Loader>(*FindStm8LoaderPart(part));
    sim.InsertChip(StmLoaderOn(chip, kStm8Lqfp48Place), 1);
  }
  // Reset low, supply on, reset released: the loader's start.
  void Start(uint8_t bits = 11, uint16_t parity = 1) {
    SetGndPin(25);
    WritePort(0, 0);
    PowerUp(26, 3300, bits, parity);
    WritePort(0, 1);
    FlushCommands();
  }

  std::shared_ptr<Stm8Loader> chip;
};

TEST_F(Stm8LoaderTest, StartsOnAnEmptyChipOrWithItsBootOptionInTheWindow) {
  const struct {
    const char* what;
    bool programmed;
    bool bootOption;
    bool protectedChip;
    bool late;  // the first 0x7F after the window
    bool answers;
  } kCases[] = {
      {"empty", false, false, false, true, true},
      {"programmed", true, false, false, false, false},
      {"programmed, boot option", true, true, false, false, true},
      {"programmed, boot option, late", true, true, false, true, false},
      {"read-out protected", false, true, true, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Place();
    if (c.programmed) chip->Flash()[0] = 0x82;
    chip->bootOptionSet = c.bootOption;
    chip->readoutProtected = c.protectedChip;
    Start();
    if (c.late) {
      for (uint64_t waited = 0; waited <= kStm8SyncWindowNs; waited += kWait1C) PutCmd1(0x1C);
    }
    EXPECT_EQ(Sync(), c.answers);
    PowerOff();
  }
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Stm8LoaderTest, HeldInResetItDoesNotRun) {
  Place();
  SetGndPin(25);
  WritePort(0, 0);
  PowerUp(26, 3300);
  EXPECT_FALSE(Sync());
  WritePort(0, 1);
  EXPECT_TRUE(Sync());
  PowerOff();
}

TEST_F(Stm8LoaderTest, RoundTripAtItsFlashAddressesInEitherFraming) {
  const struct {
    const char* part;
    bool replyMode;
  } kCases[] = {{"STM8S207C8", false}, {"STM8S105C6", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.part);
    Place(c.part);
    chip->faults.stuck.push_back({0x85, 0x80, 0x00});
    chip->Flash()[0x300] = 0x55;
    if (!c.replyMode) {
      Start();
      ASSERT_TRUE(Sync());
      ReplyWait(30000);  // 512 blocks of 3 ms
      EXPECT_EQ(EraseAll(), Acks(2));
      ReplyWait(1000);
      Bytes block(128);
      for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(0x80 | i);
      EXPECT_EQ(WriteMemory(kStm8FlashBase + 0x80, block), Acks(3));
      Bytes expected = block;
      expected[5] &= 0x7F;
      EXPECT_EQ(ReadMemory(kStm8FlashBase + 0x80, 128), WithData(3, expected));
      EXPECT_EQ(ReadMemory(kStm8FlashBase + 0x300, 4), WithData(3, Bytes(4, 0x00)));  // erased: 0x00
      // A block of 129 bytes is too long.
      EXPECT_EQ(WriteMemory(kStm8FlashBase, Bytes(129, 1)), (Bytes{kStmAck, kStmAck, kStmNack}));
    } else {
      // Reply mode: no parity, and the host sends each of the loader's
      // characters back before the next one comes.
      Start(10, 0);
      EXPECT_EQ(Exchange({0x7F}, 1), Bytes{kStmAck});
      EXPECT_EQ(Exchange({kStmAck, 0x11, 0xEE}, 1), Bytes{kStmAck});
      Bytes out = {kStmAck};
      const Bytes address = Address(kStm8FlashBase + 0x2FF);
      out.insert(out.end(), address.begin(), address.end());
      EXPECT_EQ(Exchange(out, 1), Bytes{kStmAck});
      EXPECT_EQ(Exchange({kStmAck, 0x01, 0xFE}, 3), Bytes{kStmAck});  // one character only
      EXPECT_EQ(Exchange({kStmAck}, 1), Bytes{0x00});
      EXPECT_EQ(Exchange({0x00}, 1), Bytes{0x55});
      Send({0x55});
    }
    PowerOff();
  }
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Stm8LoaderTest, InReplyModeAHostThatDoesNotSendBackIsReported) {
  Place("STM8S105C6");
  Start(10, 0);
  EXPECT_EQ(Exchange({0x7F}, 1), Bytes{kStmAck});
  Send({0x11, 0xEE});  // the ACK not sent back
  FlushCommands();
  PowerOff();
  ASSERT_FALSE(sim.errors.empty());
  EXPECT_NE(sim.errors.front().find("sent 0x11 back for 0x79"), std::string::npos) << sim.errors.front();
}

TEST_F(Stm8LoaderTest, RefusesStm32AddressesGetIdAndTheReadoutCommands) {
  Place();
  Start();
  ASSERT_TRUE(Sync());
  for (const Bytes& command : {Bytes{0x02, 0xFD}, Bytes{0x82, 0x7D}, Bytes{0x92, 0x6D}}) {
    EXPECT_EQ(Exchange(command, 1), Bytes{kStmNack});
  }
  EXPECT_EQ(Exchange({0x11, 0xEE}, 1), Acks(1));
  EXPECT_EQ(Exchange(Address(kStm32FlashBase), 1), Bytes{kStmNack});
  EXPECT_EQ(WriteMemory(kStm32FlashBase, {1, 2}), (Bytes{kStmAck, kStmNack}));
  // Past the end of a 64 KiB part.
  EXPECT_EQ(WriteMemory(kStm8FlashBase + 0x10000, {1, 2}), (Bytes{kStmAck, kStmNack}));
  PowerOff();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Stm8LoaderTest, CatalogueNamesPlaceTheChipOnTheCableOrInItsAdapter) {
  for (const char* name : {"STM8S103K3", "STM8S103K3_LQFP32", "STM8S207C8_LQFP48", "stm8s105k6-ISP"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(MakeSimChipByName(name), nullptr);
  }
  EXPECT_EQ(MakeSimChipByName("STM8S207C8_LQFP32"), nullptr);
  Load("stm8isp32");
  sim.InsertChip(MakeSimChipByName("STM8S103K3_LQFP32"), 1);
  SetGndPin(12);
  WritePort(0, 1);
  PowerUp(14, 3300);
  EXPECT_TRUE(Sync());
  PowerOff();
}

}  // namespace
