// The 57C51C/57C71C module against a part wired as its rows place it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modules/memory/memory_session.h"
#include "shell/shell_state.h"

namespace {

// A 28-pin part at socket row 7 (chip pin n on socket pin n + 6) with the
// address lines where the module drives them: A0..A7 on socket pins 16..9, A8..A14
// on 8, 7, 33, 32, 31, 30, 29. It drives its byte with CE and OE low and no
// programming voltage, and with VPP on its VPP pin takes the byte on the bus
// when OE rises.
class WiredEprom : public SimChip {
 public:
  WiredEprom(uint32_t size, int vppSocketPin) : memory(size, 0xFF), vppPin_(vppSocketPin - 6) {}
  std::string Name() const override { return "57C71 part"; }
  int PinCount() const override { return 28; }
  void Inputs(const SimChipPins& pins) override {
    static constexpr int kAddress[15] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 27, 26, 25, 24, 23};
    static constexpr int kData[8] = {11, 12, 13, 15, 16, 17, 18, 19};
    uint32_t address = 0;
    for (int bit = 0; bit < 15; ++bit) address |= uint32_t(pins.Level(kAddress[bit])) << bit;
    address &= uint32_t(memory.size() - 1);
    uint8_t data = 0;
    for (int bit = 0; bit < 8; ++bit) data = uint8_t(data | pins.Level(kData[bit]) << bit);
    bool powered = pins.Millivolts(28) >= 4500 && pins.Grounded(14);
    bool vpp = pins.Millivolts(vppPin_) >= 12000;
    bool oe = pins.Level(22);
    if (powered && vpp && oe && !oeWas_) memory[address] &= data;
    oeWas_ = oe;
    reading_ = powered && !vpp && !pins.Level(20) && !oe;
    output_ = memory[address];
  }
  int Output(int pin) const override {
    static constexpr int kData[8] = {11, 12, 13, 15, 16, 17, 18, 19};
    for (int bit = 0; bit < 8; ++bit)
      if (pin == kData[bit]) return reading_ ? (output_ >> bit) & 1 : -1;
    return -1;
  }

  std::vector<uint8_t> memory;

 private:
  int vppPin_;
  bool oeWas_ = false;
  bool reading_ = false;
  uint8_t output_ = 0xFF;
};

struct Row {
  const char* tail;
  uint32_t size;
  int vppSocketPin;
};
const Row kRows[] = {{"P57C71 1", 0x4000, 29}, {"P57C71 2", 0x8000, 26}};

TEST(P57C71Test, RoundTripsThroughBothParts) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.tail);
    MemorySession session;
    auto chip = std::make_shared<WiredEprom>(row.size, row.vppSocketPin);
    session.sim.InsertChip(chip, 7);
    ASSERT_TRUE(session.Select("WS57C71C", row.tail));
    session.sim.recording = false;
    const std::vector<uint8_t> data = TestPattern(row.size, row.size + 1);
    std::copy(data.begin(), data.end(), CodeBuffer);

    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->memory, data);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, row.size);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));

    auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - data.begin());
    EXPECT_EQ(ErrorValue, *first);

    // Verify names the address, which is the buffer offset, and the chip's byte.
    chip->memory[0x1234] = uint8_t(~data[0x1234]);
    chip->memory[0x2345] = uint8_t(~data[0x2345]);
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, 0x1234);
    EXPECT_EQ(ErrorValue, chip->memory[0x1234]);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty());
  }
}

TEST(P57C71Test, DescribeGivesTheWholeChipAndNoRange) {
  MemorySession session;
  ASSERT_TRUE(session.Select("WS57C51C", "P57C71 1"));
  EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 6), (std::vector<int32_t>{0x3FFF, 0, 0, 8, 0, 20}));
  EXPECT_EQ(UnpackPinMask(ChipInfo), 0x3FFFFFF80ull);  // socket pins 8-34
  EXPECT_EQ(session.ui.sockets.back(), (RecordingUi::Socket{7, 28, false, 0, "28 Пин"}));
  std::vector<std::string> list;
  for (size_t i = 0; Directives[i] != nullptr; ++i) {
    list.emplace_back(Directives[i]);
    if (list.back() == "$end") break;
  }
  EXPECT_EQ(list, (std::vector<std::string>{"$Fonc:", "22 Пров.", "23 Зпс. ", "24 Сверка",
                                            "$DisTool:", "21,25,26,28,29,30,31,", "$end"}));
}

TEST(P57C71Test, AWeakSupplyEndsEveryOperationWithPowerOff) {
  MemorySession session;
  auto chip = std::make_shared<WiredEprom>(0x8000, 26);
  session.sim.InsertChip(chip, 7);
  ASSERT_TRUE(session.Select("WS57C71C", "P57C71 2"));
  session.sim.weakSupply = true;
  for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"}) << op;
    EXPECT_TRUE(session.PowerIsOff()) << op;
  }
  EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
}

}  // namespace
