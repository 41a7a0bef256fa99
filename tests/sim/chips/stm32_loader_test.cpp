// The STM32F10x loader model over the simulated bridge, from the maker's
// boot-loader protocol: sync on even parity, Get ID, Read and Write Memory
// with their checksums, erase, the readout commands with their resets, the
// option block and its write protection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/chip_catalogue.h"
#include "sim/chips/stm32_loader.h"
#include "sim/chips/stm_loader_host.h"

namespace {

constexpr uint32_t kBase = kStm32FlashBase;

class Stm32LoaderTest : public StmLoaderHost {
 protected:
  void Place(const char* part = "STM32F103C8") {
    Load("stm32isp");
    chip = std::make_shared<Stm32Loader>(*FindStm32LoaderPart(part));
    sim.InsertChip(StmLoaderOn(chip, kStmCablePlace), 1);
  }
  void Connect() {
    PowerUp(40, 5000);
    ASSERT_TRUE(Sync());
  }
  Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
  }

  std::shared_ptr<Stm32Loader> chip;
};

TEST_F(Stm32LoaderTest, SyncsOnlyOnEvenParityAndAnswersGetIdPerDensity) {
  const struct {
    const char* part;
    uint8_t bits;
    uint16_t parity;
    uint16_t pidAnswered;  // 0: the sync is not answered
  } kCases[] = {
      {"STM32F103C8", 11, 1, 0x410},
      {"STM32F103C6", 11, 1, 0x412},
      {"STM32F103RE", 11, 1, 0x414},
      {"STM32F103C8", 10, 0, 0},  // no parity: framing errors
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.part) + " bits " + std::to_string(c.bits));
    Place(c.part);
    PowerUp(40, 5000, c.bits, c.parity);
    ASSERT_EQ(Sync(), c.pidAnswered != 0);
    if (c.pidAnswered) {
      EXPECT_EQ(Exchange({0x02, 0xFD}, 5),
                (Bytes{0x79, 0x01, uint8_t(c.pidAnswered >> 8), uint8_t(c.pidAnswered), 0x79}));
      EXPECT_EQ(Exchange({0x02, 0x02}, 1), Bytes{kStmNack});  // a wrong complement
    }
    PowerOff();
  }
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Stm32LoaderTest, UnpoweredOrOnTheWrongSupplyTheLoaderIsSilent) {
  Place();
  PowerUp(0, 5000);
  EXPECT_FALSE(Sync());
  PowerUp(40, 3300);  // the board's regulator needs its 5 V
  EXPECT_FALSE(Sync());
  PowerUp(40, 5000);
  EXPECT_TRUE(Sync());
  PowerOff();
}

TEST_F(Stm32LoaderTest, EraseWriteAndReadBackWithAPlantedFault) {
  Place();
  chip->faults.stuck.push_back({0x123, 0x01, 0x01});
  chip->Flash()[0x40] = 0x00;  // not blank before the erase
  Connect();
  EXPECT_EQ(EraseAll(), Acks(2));
  EXPECT_EQ(chip->Flash()[0x40], 0xFF);
  const Bytes data = Pattern(256, 0x31);
  EXPECT_EQ(WriteMemory(kBase + 0x100, data), Acks(3));
  Bytes expected = data;
  expected[0x23] = uint8_t(data[0x23] | 0x01);  // programmed 0x26: the stuck bit stays 1
  EXPECT_EQ(ReadMemory(kBase + 0x100, 256), WithData(3, expected));
  // The last byte of a 64 KiB part reads; one past it is refused at the address.
  EXPECT_EQ(ReadMemory(kBase + 0xFFFF, 1), WithData(3, {0xFF}));
  EXPECT_EQ(Exchange({0x11, 0xEE}, 1), Acks(1));
  EXPECT_EQ(Exchange(Address(kBase + 0x10000), 1), Bytes{kStmNack});
  PowerOff();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Stm32LoaderTest, WritesAreRefusedOverProgrammedFlashOrWithABadChecksum) {
  Place();
  Connect();
  EXPECT_EQ(WriteMemory(kBase, {0x12, 0x34, 0x56, 0x78}), Acks(3));
  EXPECT_EQ(WriteMemory(kBase, {0x10, 0x34, 0x56, 0x78}), (Bytes{kStmAck, kStmAck, kStmNack}));
  EXPECT_EQ(WriteMemory(kBase + 4, {0x01, 0x02}, false), (Bytes{kStmAck, kStmAck, kStmNack}));
  EXPECT_EQ(ReadMemory(kBase, 8), WithData(3, {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Programming a half-word to 0x0000 is allowed over anything.
  EXPECT_EQ(WriteMemory(kBase, {0x00, 0x00}), Acks(3));
  PowerOff();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Stm32LoaderTest, EraseAcknowledgesOnlyAfterTheMassEraseTime) {
  Place();
  Connect();
  ReplyWait(50);  // 5 ms: shorter than the data sheet's 20 ms
  EXPECT_EQ(Exchange({0x43, 0xBC, 0xFF, 0x00}, 2), Acks(1));
  ReplyWait(1000);
  EXPECT_EQ(Receive(1), Acks(1));  // the late ACK arrives
  PowerOff();
}

TEST_F(Stm32LoaderTest, ReadoutProtectionRefusesReadsUntilUnprotectErasesEverything) {
  Place();
  Connect();
  EXPECT_EQ(WriteMemory(kBase, Pattern(16, 1)), Acks(3));
  EXPECT_EQ(Exchange({0x82, 0x7D}, 2), Acks(2));
  EXPECT_EQ(chip->resets, 1);
  EXPECT_TRUE(chip->ReadProtected());
  // The chip reset: it needs a new sync, then refuses reads but tells its ID.
  EXPECT_TRUE(Exchange({0x02, 0xFD}, 5).empty());
  ASSERT_TRUE(Sync());
  EXPECT_EQ(Exchange({0x11, 0xEE}, 1), Bytes{kStmNack});
  EXPECT_EQ(Exchange({0x31, 0xCE}, 1), Bytes{kStmNack});
  EXPECT_EQ(Exchange({0x43, 0xBC}, 1), Bytes{kStmNack});
  EXPECT_EQ(Exchange({0x82, 0x7D}, 1), Bytes{kStmNack});
  EXPECT_EQ(Exchange({0x02, 0xFD}, 5).front(), kStmAck);
  EXPECT_EQ(Exchange({0x92, 0x6D}, 2), Acks(2));
  ASSERT_TRUE(Sync());
  EXPECT_FALSE(chip->ReadProtected());
  EXPECT_EQ(ReadMemory(kBase, 16), WithData(3, Bytes(16, 0xFF)));
  const std::vector<uint8_t> factory = Stm32FactoryOptions();
  EXPECT_EQ(ReadMemory(kStm32OptionBase, 16), WithData(3, factory));
  PowerOff();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Stm32LoaderTest, OptionBlockWriteResetsAndItsWriteProtectionHolds) {
  Place();
  Connect();
  // RDP 0xA5, user 0x07, data 0xFF, WRP0 0xFE (the first 4 KiB), WRP1..3 0xFF.
  const Bytes block = {0xA5, 0x5A, 0x07, 0xF8, 0xFF, 0x00, 0xFF, 0x00,
                       0xFE, 0x01, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
  EXPECT_EQ(WriteMemory(kStm32OptionBase, block), Acks(3));
  EXPECT_EQ(chip->resets, 1);
  ASSERT_TRUE(Sync());
  EXPECT_EQ(ReadMemory(kStm32OptionBase, 16), WithData(3, block));
  EXPECT_EQ(WriteMemory(kBase + 0xFFE, {1, 2}), (Bytes{kStmAck, kStmAck, kStmNack}));
  EXPECT_EQ(WriteMemory(kBase + 0x1000, {1, 2}), Acks(3));
  EXPECT_EQ(EraseAll(), (Bytes{kStmAck, kStmNack}));
  // A pair whose complement is wrong loads as 0xFF: RDP 0xA5 without 0x5A protects.
  Bytes broken = block;
  broken[1] = 0x00;
  EXPECT_EQ(WriteMemory(kStm32OptionBase, broken), Acks(3));
  ASSERT_TRUE(Sync());
  EXPECT_TRUE(chip->ReadProtected());
  EXPECT_EQ(Exchange({0x11, 0xEE}, 1), Bytes{kStmNack});
  PowerOff();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Stm32LoaderTest, SettingsATestUses) {
  // A silent loader, a loader that refuses the erase, a chip that never finishes.
  Place();
  chip->silentLoader = true;
  PowerUp(40, 5000);
  EXPECT_FALSE(Sync());
  PowerOff();
  chip->silentLoader = false;
  chip->refuseErase = true;
  Connect();
  EXPECT_EQ(EraseAll(), (Bytes{kStmAck, kStmNack}));
  chip->refuseErase = false;
  chip->faults.neverReady = true;
  EXPECT_EQ(EraseAll(), Acks(1));
  PowerOff();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Stm32LoaderTest, CommandsOutsideTheModelAreSimulatorErrors) {
  Place();
  Connect();
  EXPECT_EQ(Exchange({0x00, 0xFF}, 1), Bytes{kStmNack});
  ASSERT_FALSE(sim.errors.empty());
  EXPECT_NE(sim.errors.front().find("0x00 not modelled"), std::string::npos);
  sim.errors.clear();
  PowerOff();
}

TEST_F(Stm32LoaderTest, CatalogueNamesPlaceTheChipOnTheCableOrInTheAdapter) {
  for (const char* name : {"STM32F103C8", "stm32f103cb-ISP", "STM32F103C8_LQFP48", "STM32F103RB"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(MakeSimChipByName(name), nullptr);
  }
  EXPECT_EQ(MakeSimChipByName("STM32F103RB_LQFP48"), nullptr);
  // In the 48-pin adapter: supply on 26, ground 25, the lines on 10 and 11.
  Load("stm32isp48");
  sim.InsertChip(MakeSimChipByName("STM32F103C8_LQFP48"), 1);
  SetGndPin(25);
  PowerUp(26, 3300);
  EXPECT_TRUE(Sync());
  PowerOff();
}

}  // namespace
