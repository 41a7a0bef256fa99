// The 16-bit 3-wire serial EEPROM modules (AK64SCI, BR90 on the byte engine,
// M6M80021 on control lines) against the 3-wire chip model in the simulated
// socket, chosen by their lines in the built device list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/memory/spi25_session.h"
#include "shell/buffer_files.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/eeprom_3wire.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"

namespace {

std::string WithLen(std::string tail, const char* len) {
  if (len == nullptr) return tail;
  const size_t at = tail.find("len=") + 4;
  return tail.replace(at, tail.find(' ', at) == std::string::npos ? std::string::npos : tail.find(' ', at) - at, len);
}

class ThreeWireTest : public testing::Test {
 protected:
  explicit ThreeWireTest(int32_t model = 3000) : session(model) {}
  std::shared_ptr<ThreeWireEeprom> Insert(const std::string& name, const char* len = nullptr) {
    auto chip = std::static_pointer_cast<ThreeWireEeprom>(MakeSimChipByName(name));
    const SimSocketPlace place = SimChipPlace(*chip, session.sim.model);
    session.sim.InsertChip(chip, place.row, 0, place.turned);
    EXPECT_TRUE(session.Select(name, WithLen(ListedTail(name), len))) << name;
    return chip;
  }
  static uint32_t Size() { return uint32_t(ChipInfo[lastCodeAddress]) + 1; }
  // The "spi out" bytes of each selection, in order.
  std::vector<std::vector<std::string>> Frames() const {
    std::vector<std::vector<std::string>> frames;
    for (const std::string& line : session.sim.trace) {
      if (line == "spi select") frames.emplace_back();
      if (line.rfind("spi out ", 0) == 0 && !frames.empty()) frames.back().push_back(line.substr(8));
    }
    return frames;
  }
  SpiSession session;
};

struct RoundTrip {
  const char* name;
  const char* len;  // len= in place of the listed one
  uint32_t bytes;   // what the chip holds
};

class ThreeWireRoundTrip : public ThreeWireTest, public testing::WithParamInterface<RoundTrip> {};

// Write, verify and read back through the chip; then a stuck bit is found by
// verify at its address with the chip's byte, and no supply is left on. The AK
// parts' start (CS falling while SK is high) is documented, their op-codes
// the sibling's; the BR90 and M6M80021 op-codes and bus are our reading.
TEST_P(ThreeWireRoundTrip, WritesVerifiesAndReadsTheChip) {
  const RoundTrip& part = GetParam();
  auto chip = Insert(part.name, part.len);
  session.sim.recording = false;
  ASSERT_EQ(chip->memory.size(), part.bytes);
  const std::vector<uint8_t> data = TestPattern(part.bytes, part.bytes);
  std::copy(data.begin(), data.end(), CodeBuffer);

  ErrorFlag = 1;
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->memory.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, part.bytes);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));

  // A bit stuck against the data: every module reads the chip back after
  // writing and fails there, and verify finds it too.
  const uint32_t bad = part.bytes - 5;
  chip->faults.stuck.push_back({bad, 0x40, uint8_t(~data[bad] & 0x40)});
  for (int32_t op : {kOpWrite, kOpVerify}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(ErrorAddress, int32_t(bad));
    EXPECT_EQ(ErrorValue, data[bad] ^ 0x40);
  }
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
}

// Documented for BR90's WC (pin 6, or 8 turned by two pins), our reading for
// the AK parts' protect pin: one that floats low (no contact) refuses every
// word, and the write's read-back reports the first word instead of success.
TEST_F(ThreeWireTest, AProtectPinHeldLowFailsTheWrite) {
  for (const char* name : {"AK6420", "BR9040", "BR9080AF"}) {
    SCOPED_TRACE(name);
    auto chip = Insert(name);
    const int socketPin = session.sim.SocketPinOf(chip->part().pins.protect);
    ASSERT_GT(socketPin, 0);
    const SimSocketPlace place = SimChipPlace(*chip, session.sim.model);
    session.sim.InsertChip(chip, place.row, uint64_t(1) << (socketPin - 1), place.turned);
    session.sim.recording = false;
    std::fill(CodeBuffer, CodeBuffer + chip->memory.size(), 0x00);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошибка записи!"});
    EXPECT_EQ(ErrorAddress, 0);
    EXPECT_EQ(ErrorValue, 0xFF);
    EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
    session.sim.recording = true;
    session.sim.RemoveChip();
  }
}

// The chip's extent as described: L itself for the byte-engine families (the
// listed lines give the last byte address), 2 × len= - 1 for the M6M80021,
// whose len= counts words. The buffer saved as a binary file holds the chip,
// not a byte more.
TEST_F(ThreeWireTest, DescribedExtent) {
  const struct {
    const char* name;
    int32_t last;
  } cases[] = {{"AK6420", 255},  {"AK6480AF", 1023}, {"BR9080", 1023},   {"BR9016", 2047},
               {"BR9080AF", 1023}, {"BR9016AF", 2047}, {"M6M80021P", 127}};
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(session.Select(c.name, ListedTail(c.name)));
    EXPECT_EQ(ChipInfo[lastCodeAddress], c.last);
    DataFileName = folder.File(std::string(c.name) + ".bin");
    ASSERT_TRUE(SaveBinary());
    EXPECT_EQ(ReadWholeFile(DataFileName).size(), size_t(c.last) + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, ThreeWireRoundTrip,
                         testing::Values(RoundTrip{"AK6420", nullptr, 256}, RoundTrip{"AK6480AF", nullptr, 1024},
                                         RoundTrip{"BR9040", nullptr, 512}, RoundTrip{"BR9080", nullptr, 1024},
                                         RoundTrip{"BR9016AF", nullptr, 2048},
                                         RoundTrip{"M6M80021P", "64", 128}, RoundTrip{"M6M80021FP", nullptr, 128}),
                         [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// The address of each word as the instruction and the byte after it carry it.
TEST_F(ThreeWireTest, AddressForms) {
  const struct {
    const char* name;
    const char* len;
    uint32_t offset;
    std::vector<std::string> bytes;  // instruction, address byte
  } cases[] = {
      {"AK6420", "255", 6, {"0xA4", "0x0C"}},      {"AK6480", "1023", 6, {"0xA4", "0x03"}},
      {"AK6480", "1023", 0x1FE, {"0xA4", "0xFF"}}, {"AK6480", "1023", 0x200, {"0xA5", "0x00"}},
      {"BR9080", "1023", 2, {"0xA5", "0x00"}},     {"BR9080", "1023", 4, {"0xA4", "0x80"}},
      {"BR9080", "1024", 2, {"0xA5", "0x00"}},     {"BR9016", "2047", 2, {"0xA6", "0x00"}},
      {"BR9016", "2047", 4, {"0xA5", "0x00"}},     {"BR9016", "2047", 8, {"0xA4", "0x80"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.offset));
    Insert(c.name, c.len);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    // Frame 0 is the write enable; frame 1 + word the word's write.
    const auto frames = Frames();
    ASSERT_GT(frames.size(), c.offset / 2 + 1);
    const auto& frame = frames[c.offset / 2 + 1];
    EXPECT_EQ(std::vector<std::string>(frame.begin(), frame.begin() + 2), c.bytes);
    session.sim.RemoveChip();
  }
}

// BR90 takes every data byte least significant bit first: the engine's byte
// 0x01 (the chip's 0x80, sent bit 0 first) lands as 0x80, and 0x80 as 0x01.
TEST_F(ThreeWireTest, BR90ReversesEveryDataByte) {
  auto chip = Insert("BR9040");
  chip->memory[0] = 0x80;
  chip->memory[1] = 0x01;
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(CodeBuffer[0], 0x80);
  EXPECT_EQ(CodeBuffer[1], 0x01);
  EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
}

// At len=1025 the address form reaches 512 words: the write stops there
// rather than come round to word 0.
TEST_F(ThreeWireTest, BR90WritesNoWordPastItsAddressForm) {
  auto chip = Insert("BR9080", "1025");
  session.sim.recording = false;
  const std::vector<uint8_t> data = TestPattern(1026, 4);
  std::copy(data.begin(), data.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1024, chip->memory.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0);
  EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
}

// A size without an address form is refused at selection, and every
// operation then fails with the refusal.
TEST_F(ThreeWireTest, BR90RefusesASizeWithoutAnAddressForm) {
  session.sim.InsertChip(MakeSimChipByName("BR9040"), kSpiSocketRow);
  session.Select("BR9040", "BR90 1 len=600 dly=10 vcc=5000");
  const std::string refusal = "Эта ИМС не поддерживается: len=600 (нет формы адреса)!";
  for (int32_t op : {kOpRead, kOpVerify, kOpWrite}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{refusal});
  }
  EXPECT_EQ(session.sim.TraceWith("spi out"), std::vector<std::string>{});
}

// A busy or write-protected M6M80021 refuses the write before any word.
TEST_F(ThreeWireTest, M6M80021RefusesABusyOrLockedChip) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    auto chip = Insert("M6M80021P");
    if (locked)
      chip->writeProtected = true;
    else
      chip->faults.neverReady = true;
    std::fill(CodeBuffer, CodeBuffer + 128, 0x00);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{locked ? "Запрет записи сост.!" : "Занятость!"});
    EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
    session.sim.RemoveChip();
  }
}

// A weak supply ends every operation after the power-up.
TEST_F(ThreeWireTest, AWeakSupplyEndsEveryOperation) {
  for (const char* name : {"AK6420", "BR9040", "M6M80021P"}) {
    Insert(name);
    session.sim.weakSupply = true;
    for (int32_t op : {kOpRead, kOpVerify, kOpWrite}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(op));
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_TRUE(session.PowerIsOff());
    }
    session.sim.weakSupply = false;
    session.sim.RemoveChip();
  }
}

class ThreeWire3100Test : public ThreeWireTest {
 protected:
  ThreeWire3100Test() : ThreeWireTest(3100) {}
};

// From model 3100 the variants move to rows 11 and 12, and ChipIndex with them.
TEST_F(ThreeWire3100Test, VariantsMoveToRows11And12) {
  for (const char* name : {"AK6440", "AK6440AF", "BR9080AF"}) {
    SCOPED_TRACE(name);
    auto chip = Insert(name);
    const bool af = std::string(name).find("AF") != std::string::npos;
    EXPECT_EQ(ChipIndex, af ? 12 : 11);
    EXPECT_EQ(session.sim.ConfigurationName(), af ? "ak6420af3100" : "ak6420std");
    session.sim.recording = false;
    const std::vector<uint8_t> data = TestPattern(chip->memory.size(), 3);
    std::copy(data.begin(), data.end(), CodeBuffer);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->memory.begin()));
    EXPECT_EQ(session.Run(kOpVerify), 0);
    EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
    session.sim.recording = true;
    session.sim.RemoveChip();
  }
}

// On firmware 6 the modules select built-in pin maps: each gives the
// simulator the configuration its commands need, and the chip round trips.
TEST(ThreeWireFirmware6, ChipsRoundTripThroughTheirPinMaps) {
  const struct {
    const char* name;
    const char* configuration;
  } cases[] = {{"AK6420", "ak6420std"},       {"BR9040AF", "ak6420af"},   {"M6M80021P", "m6m80021_8pin"},
               {"M6M80021FP", "m6m80021_10pin"}, {"X5045", "x5045dip08"}, {"X5043V14", "x5045dip14"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpiSession session;
    session.scope.Assume(3000, "6.00");
    auto chip = MakeSimChipByName(c.name);
    const SimSocketPlace place = SimChipPlace(*chip, session.sim.model);
    session.sim.InsertChip(chip, place.row, 0, place.turned);
    ASSERT_TRUE(session.Select(c.name, ListedTail(c.name)));
    EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
    session.sim.recording = false;
    const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
    const std::vector<uint8_t> data = TestPattern(size, 9);
    std::copy(data.begin(), data.end(), CodeBuffer);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, size);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + (size & ~1u), CodeBuffer));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
  }
}

}  // namespace
