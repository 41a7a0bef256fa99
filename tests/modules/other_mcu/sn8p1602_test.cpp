// The Sonix SN8P1 one-time-programmable module against the SN8P1 models: round
// trips for every row with both word modes, the lock choice, a word that did
// not take, a weak supply, and the pulses a word takes in each mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/other_mcu/sonix_session.h"

namespace {

struct Row {
  const char* name;  // the device list's name
  const char* part;  // the model's
  int32_t variant;
  uint32_t words;
};

const Row kRows[] = {
    {"SN8P1602 18Pin", "SN8P1602", 1, 1024}, {"SN8P1702 18Pin", "SN8P1702", 2, 1024},
    {"SN8P1702A 18Pin", "SN8P1702A", 3, 1024}, {"SN8P160X 20Pin", "SN8P160X", 4, 1024},
    {"SN8P1604 28Pin", "SN8P1604", 5, 4096},
};

// The listed line (hls=0), or the same row with hls=1.
std::string LineOf(const Row& r, bool halves) {
  return "SN8P1602 " + std::to_string(r.variant) + " len=" + std::to_string(r.words) + (halves ? " hls=1" : "");
}

void Load(const std::vector<uint8_t>& image) { std::copy(image.begin(), image.end(), CodeBuffer); }

TEST(Sn8p1RoundTrip, EveryRowInBothWordModes) {
  for (const Row& r : kRows) {
    for (bool halves : {false, true}) {
      for (const char* firmware : {"4.00", "6.00"}) {
        SCOPED_TRACE(std::string(r.name) + (halves ? " hls=1 " : " hls=0 ") + firmware);
        SonixSession session(3000, firmware);
        auto chip = session.InsertSn8p1(r.part, halves ? Sn8p1Interface::kHalfSelect : Sn8p1Interface::kByteSteps);
        ASSERT_NE(chip, nullptr);
        if (halves) {
          ASSERT_TRUE(session.Select(r.name, LineOf(r, true)));
        } else {
          ASSERT_EQ(ListedTail(r.name), LineOf(r, false));
          ASSERT_TRUE(session.SelectListed(r.name));
        }
        const int32_t last = session.LastAddress();
        ASSERT_EQ(uint32_t(last + 1), 2 * r.words);

        EXPECT_EQ(session.Run(kOpBlankCheck), 0);
        std::vector<uint8_t> image = SonixImage(r.words, 1602 + r.variant);
        image[last] |= 0x08;  // open, as the box's first choice leaves it
        Load(image);
        ASSERT_EQ(session.Run(kOpWrite), 0);
        for (uint32_t w = 0; w < r.words; ++w) ASSERT_EQ(chip->words[w], WordAt(image.data(), w)) << "word " << w;
        EXPECT_EQ(session.Run(kOpVerify), 0);

        std::fill(CodeBuffer, CodeBuffer + last + 1, 0x55);
        EXPECT_EQ(session.Run(kOpRead), 0);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer));

        uint32_t first = 0;
        while (image[first] == 0xFF) ++first;
        EXPECT_EQ(session.Run(kOpBlankCheck), 1);
        EXPECT_EQ(ErrorAddress, int32_t(first));
        EXPECT_EQ(ErrorValue, image[first]);
      }
    }
  }
}

// Option box 1 sets (open) or clears (locked) bit 3 of the last byte at every
// write, in the buffer and on the chip.
TEST(Sn8p1RoundTrip, TheLockChoiceSetsOrClearsBitThreeOfTheLastByte) {
  for (int32_t item : {0, 1}) {
    SCOPED_TRACE(item);
    SonixSession session(3000, "6.00");
    auto chip = session.InsertSn8p1("SN8P1602", Sn8p1Interface::kByteSteps);
    ASSERT_TRUE(session.SelectListed("SN8P1602 18Pin"));
    ASSERT_EQ(session.described.boxes.size(), 1u);
    const int32_t last = session.LastAddress();
    ASSERT_EQ(last, 2047);
    std::vector<uint8_t> image = SonixImage(1024, 7);
    image[last] = item == 0 ? 0x30 : 0x3F;
    Load(image);
    Options[128] = item;
    ASSERT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(CodeBuffer[last], item == 0 ? 0x38 : 0x37);
    EXPECT_EQ(chip->Locked(), item == 1);
    EXPECT_EQ(chip->words.back() >> 8, CodeBuffer[last]);
  }
}

// A word whose bit stays 0 where the buffer wants 1: the write's own
// read-back, and verify after it, name its byte and the chip's value.
TEST(Sn8p1RoundTrip, VerifyFindsAWordThatDidNotTake) {
  for (bool halves : {false, true}) {
    SCOPED_TRACE(halves);
    SonixSession session(3000, "4.00");
    const Row& r = kRows[0];
    auto chip = session.InsertSn8p1(r.part, halves ? Sn8p1Interface::kHalfSelect : Sn8p1Interface::kByteSteps);
    ASSERT_TRUE(session.Select(r.name, LineOf(r, halves)));
    std::vector<uint8_t> image = SonixImage(r.words, 5);
    image[2 * 700] = 0xFF;
    image[2047] |= 0x08;
    Load(image);
    chip->faults.stuck.push_back({700, 0x0010, 0x0000});
    for (int32_t op : {kOpWrite, kOpVerify}) {
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(ErrorAddress, 2 * 700) << op;
      EXPECT_EQ(ErrorValue, 0xEF) << op;
    }
  }
}

// Locked, the part reads 0x00 from its next entry on: the write reads the code
// back before it programs the last word, which holds the lock bit, and then
// finds the part reading as a locked one. A code word that did not take stops
// it before the lock word (the part stays open); a lock bit that did not take
// fails it; a read of the locked part says it may be locked.
TEST(Sn8p1RoundTrip, ALockedWriteReadsTheCodeBackBeforeTheLockWord) {
  const Row& r = kRows[0];
  std::vector<uint8_t> image = SonixImage(r.words, 9);
  image[2 * 300] = 0xFF;
  const int32_t last = int32_t(2 * r.words - 1);
  {
    SonixSession session(3000, "6.00");
    auto chip = session.InsertSn8p1(r.part, Sn8p1Interface::kByteSteps);
    ASSERT_TRUE(session.SelectListed(r.name));
    Load(image);
    Options[128] = 1;
    ASSERT_EQ(session.Run(kOpWrite), 0) << session.ui.LogTexts().back();
    EXPECT_TRUE(chip->Locked());
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpRead), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Возможно не снята защита ИМС!"});
  }
  {
    SonixSession session(3000, "6.00");
    auto chip = session.InsertSn8p1(r.part, Sn8p1Interface::kByteSteps);
    ASSERT_TRUE(session.SelectListed(r.name));
    Load(image);
    Options[128] = 1;
    chip->faults.stuck.push_back({300, 0x0010, 0x0000});
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, 2 * 300);
    EXPECT_FALSE(chip->Locked());
    EXPECT_EQ(chip->words.back(), 0xFFFF) << "the lock word is not written";
  }
  {
    SonixSession session(3000, "6.00");
    auto chip = session.InsertSn8p1(r.part, Sn8p1Interface::kByteSteps);
    ASSERT_TRUE(session.SelectListed(r.name));
    Load(image);
    Options[128] = 1;
    chip->faults.stuck.push_back({r.words - 1, 0x0800, 0x0800});
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_FALSE(chip->Locked());
    EXPECT_EQ(session.ui.LogTexts().front(), "Ошибка защиты!");
    EXPECT_LT(ErrorAddress, last);
  }
}

TEST(Sn8p1RoundTrip, AWeakSupplyStopsBeforeTheProgrammingVoltage) {
  SonixSession session(3000, "6.00");
  auto chip = session.InsertSn8p1("SN8P1604", Sn8p1Interface::kByteSteps);
  ASSERT_TRUE(session.SelectListed("SN8P1604 28Pin"));
  Load(std::vector<uint8_t>(8192, 0x00));
  session.sim.weakSupply = true;
  for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"}) << op;
  }
  EXPECT_TRUE(std::all_of(chip->words.begin(), chip->words.end(), [](uint16_t w) { return w == 0xFFFF; }));
}

// Commands of the module's stream, split by their lengths: port writes
// (0x10 + n, v), register writes (0x0A r v), parameters (0x0E p v 0), the
// rest one byte.
std::vector<std::vector<uint8_t>> Commands(const std::vector<std::vector<uint8_t>>& writes) {
  std::vector<std::vector<uint8_t>> commands;
  for (const auto& w : writes) {
    for (size_t i = 0; i < w.size();) {
      const uint8_t c = w[i];
      const size_t n = c == 0x0E ? 4 : c == 0x0A ? 3 : (c >= 0x10 && c <= 0x12) ? 2 : 1;
      commands.emplace_back(w.begin() + long(i), w.begin() + long(std::min(i + n, w.size())));
      i += n;
    }
  }
  return commands;
}

// One word (len=1): two data-port writes and two pulses on line 9 with hls=0,
// one pulse with hls=1.
TEST(Sn8p1Wire, AWordTakesTwoPulsesOrOne) {
  for (bool halves : {false, true}) {
    SCOPED_TRACE(halves);
    SonixSession session(3000, "4.00");
    session.InsertSn8p1("SN8P1602", halves ? Sn8p1Interface::kHalfSelect : Sn8p1Interface::kByteSteps);
    ASSERT_TRUE(session.Select("SN8P1602 18Pin", halves ? "SN8P1602 1 len=1 hls=1" : "SN8P1602 1 len=1"));
    CodeBuffer[0] = 0x5A;
    CodeBuffer[1] = 0x3C;
    session.sim.ClearRecord();
    ASSERT_EQ(session.Run(kOpWrite), 0);
    const auto commands = Commands(session.sim.writes);
    const auto count = [&](std::vector<uint8_t> c) { return std::count(commands.begin(), commands.end(), c); };
    EXPECT_EQ(count({0x12, 0x09}), halves ? 1 : 2) << "program pulses";
    EXPECT_EQ(count({0x10, 0x5A}), 1);
    EXPECT_EQ(count({0x10, 0x3C}), 1);
  }
}

}  // namespace
