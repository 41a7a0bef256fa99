// The Sonix SN8P2 flash module against the SN8P2 models: round trips in the
// socket and on the in-circuit cable, on firmware 4 (the configuration shifts
// the bytes) and bit-banged on the pin maps; protection; a stuck bit; an absent
// chip and a weak supply; the word address on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/other_mcu/sonix_session.h"
#include "shell/pictures.h"

namespace {

struct Case {
  const char* name;  // the device list's name
  const char* line;  // the test's own line, or nullptr for the listed one
  const char* part;  // the model's
  bool cable;
  const char* firmware;
};

const Case kCases[] = {
    {"SN8P2602AP/S 18Pin", nullptr, "SN8P2602", false, "4.00"},
    {"SN8P2602AP/S 18Pin", nullptr, "SN8P2602", false, "6.00"},
    {"SN8P2711AP/S 14Pin", nullptr, "SN8P2711", false, "4.00"},
    {"SN8P2711AP/S 14Pin", nullptr, "SN8P2711", false, "5.00"},
    {"SN8P2722 20Pin", nullptr, "SN8P2722", false, "4.00"},
    {"SN8P2722 20Pin", nullptr, "SN8P2722", false, "6.00"},
    // In circuit any variant takes the cable's row.
    {"SN8P2602A", "SN8P2602 9 len=1024 isp=2", "SN8P2602", true, "4.00"},
    {"SN8P2602A", "SN8P2602 9 len=1024 isp=2", "SN8P2602", true, "6.00"},
};

std::string Label(const Case& c) { return std::string(c.name) + (c.cable ? " cable " : " ") + c.firmware; }

bool SelectCase(SonixSession& session, const Case& c) {
  return c.line == nullptr ? session.SelectListed(c.name) : session.Select(c.name, c.line);
}

void Load(const std::vector<uint8_t>& image) { std::copy(image.begin(), image.end(), CodeBuffer); }

TEST(Sn8p2RoundTrip, BlankWriteVerifyReadAndAStuckBit) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Label(c));
    SonixSession session(3000, c.firmware);
    auto chip = session.InsertSn8p2(c.part, c.cable);
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(SelectCase(session, c));
    EXPECT_EQ(Placement.ispVisible, c.cable);
    const int32_t last = session.LastAddress();
    const uint32_t words = uint32_t(last + 1) / 2;
    ASSERT_EQ(words, chip->words.size());

    EXPECT_EQ(session.Run(kOpBlankCheck), 0) << "a new chip is blank";

    // 0xA5C3 in word 0; the last word with its protection bit clear, which
    // the write sets in the buffer before anything goes out.
    std::vector<uint8_t> image = SonixImage(words, 26);
    image[0] = 0xC3;
    image[1] = 0xA5;
    image[last - 1] &= uint8_t(~0x02);
    Load(image);
    ASSERT_EQ(session.Run(kOpWrite), 0);
    image[last - 1] |= 0x02;
    EXPECT_EQ(CodeBuffer[last - 1], image[last - 1]);
    EXPECT_EQ(chip->words[0], 0xA5C3);
    for (uint32_t w = 0; w < words; ++w) ASSERT_EQ(chip->words[w], WordAt(image.data(), w)) << "word " << w;
    EXPECT_FALSE(chip->Protected());
    EXPECT_EQ(session.Run(kOpVerify), 0);

    std::fill(CodeBuffer, CodeBuffer + last + 1, 0x55);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(CodeBuffer[0], 0xC3);
    EXPECT_EQ(CodeBuffer[1], 0xA5);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer));

    // The blank check meets the first programmed byte.
    uint32_t first = 0;
    while (image[first] == 0xFF) ++first;
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, int32_t(first));
    EXPECT_EQ(ErrorValue, image[first]);

    // A high-byte bit that reads the other way: the write's own read-back, and
    // verify, fail at the word's odd buffer offset with the byte the chip gives.
    const uint32_t w = words / 2 + 3;
    const uint16_t flipped = uint16_t(WordAt(image.data(), w) ^ 0x0400);
    chip->faults.stuck.push_back({w, 0x0400, flipped});
    for (int32_t op : {kOpWrite, kOpVerify}) {
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(ErrorAddress, int32_t(2 * w + 1)) << op;
      EXPECT_EQ(ErrorValue, flipped >> 8) << op;
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

// Every listed line, in the socket and on the cable: its row's placement and
// size take the part it names.
TEST(Sn8p2RoundTrip, EveryListedLineWritesAndVerifiesItsPart) {
  const struct {
    const char* name;
    const char* part;
    const char* list;
  } lines[] = {
      {"SN8P2501B 14Pin", "SN8P2501", "device3000.lst"},    {"SN8P2501BX 16Pin", "SN8P2501AX", "device3000.lst"},
      {"SN8P2602AX 20Pin", "SN8P2602X", "device3000.lst"},  {"SN8P2612P/S 18Pin", "SN8P2612", "device3000.lst"},
      {"SN8P2612X 20Pin", "SN8P2612X", "device3000.lst"},   {"SN8P2613 20Pin", "SN8P2613", "device3000.lst"},
      {"SN8P2604AK/S 28Pin", "SN8P2604", "device3000.lst"}, {"SN8P26042 20Pin", "SN8P26042", "device3000.lst"},
      {"SN8P2606 40Pin", "SN8P2606", "device3000.lst"},     {"SN8P2608 48Pin", "SN8P2608", "device3000.lst"},
      {"SN8P2711AX 16Pin", "SN8P2711X", "device3000.lst"},  {"SN8P2704AK/S 28Pin", "SN8P2704A", "device3000.lst"},
      {"SN8P27142P/S 18Pin", "SN8P27142", "device3000.lst"}, {"SN8P27143 20Pin", "SN8P27143", "device3000.lst"},
      {"SN8P2714K/S 28Pin", "SN8P2714", "device3000.lst"},  {"SN8P2715P/S 32Pin", "SN8P2715", "device3000.lst"},
      {"SN8P2705AP/S 32Pin", "SN8P2705A", "device3000.lst"}, {"SN8P2706AP 40Pin", "SN8P2706A", "device3000.lst"},
      {"SN8P2708A 48Pin", "SN8P2708", "device3000.lst"},    {"SN8P2501B", "SN8P2501", "device3100isp.lst"},
      {"SN8P2604A", "SN8P2604", "device3100isp.lst"},       {"SN8P2711A", "SN8P2711", "device3100isp.lst"},
      {"SN8P2708A", "SN8P2708", "device3100isp.lst"},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.name);
    const bool cable = std::string(l.list) == "device3100isp.lst";
    SonixSession session(cable ? 3100 : 3000, "4.00");
    auto chip = session.InsertSn8p2(l.part, cable);
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(session.SelectListed(l.name, l.list));
    const uint32_t words = uint32_t(session.LastAddress() + 1) / 2;
    ASSERT_EQ(words, chip->words.size());
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    Load(SonixImage(words, words));
    ASSERT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    EXPECT_EQ(chip->words[words / 3], WordAt(CodeBuffer, words / 3));
  }
}

// Protect programs 0xFFFD into the last word: only its bit 1 goes to 0; the
// chip then reads its code as 0: verify fails and read fails, both saying the
// chip may be protected. A bit that does not take is a failure.
TEST(Sn8p2RoundTrip, ProtectClearsBitOneOfTheLastWordAndIsReadBack) {
  for (const char* firmware : {"4.00", "6.00"}) {
    SCOPED_TRACE(firmware);
    SonixSession session(3000, firmware);
    auto chip = session.InsertSn8p2("SN8P2602");
    ASSERT_TRUE(session.SelectListed("SN8P2602AP/S 18Pin"));
    const int32_t last = session.LastAddress();
    std::vector<uint8_t> image = SonixImage(uint32_t(last + 1) / 2, 3);
    image[last - 1] = 0xFF;
    image[last] = 0xFF;
    Load(image);
    ASSERT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->words.back(), 0xFFFF);

    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_EQ(chip->words.back(), 0xFFFD) << "an erased last word reads 0xFFFD";
    EXPECT_TRUE(chip->Protected());
    EXPECT_EQ(CodeBuffer[last - 1], 0xFD) << "the buffer says so too";
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(session.ui.LogTexts().back(), "Возможно не снята защита ИМС!");
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpRead), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Возможно не снята защита ИМС!"});

    SonixSession again(3000, firmware);
    auto stubborn = again.InsertSn8p2("SN8P2602");
    ASSERT_TRUE(again.SelectListed("SN8P2602AP/S 18Pin"));
    stubborn->faults.stuck.push_back({uint32_t(stubborn->words.size() - 1), 0x0002, 0x0002});
    EXPECT_EQ(again.Run(kOpProtect), 1);
    EXPECT_TRUE(again.Logged("Ошибка защиты!"));
    EXPECT_EQ(ErrorAddress, last - 1);
  }
}

// An absent or silent chip, and a weak supply: the operation fails before any
// word goes out, with its message, and nothing is left on.
TEST(Sn8p2RoundTrip, NoChipOrAWeakSupplyStopsBeforeAnyWord) {
  for (const char* firmware : {"4.00", "6.00"}) {
    SCOPED_TRACE(firmware);
    {
      SonixSession session(3000, firmware);
      ASSERT_TRUE(session.SelectListed("SN8P2602AP/S 18Pin"));
      for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead, kOpReadId}) {
        session.ui.log.clear();
        EXPECT_EQ(session.Run(op), 1) << op;
        EXPECT_TRUE(session.Logged("Устр-во не найдено!")) << op;
      }
    }
    {
      SonixSession session(3000, firmware);
      auto chip = session.InsertSn8p2("SN8P2602");
      chip->faults.silent = true;
      ASSERT_TRUE(session.SelectListed("SN8P2602AP/S 18Pin"));
      Load(std::vector<uint8_t>(2048, 0x00));
      EXPECT_EQ(session.Run(kOpWrite), 1);
      EXPECT_TRUE(session.Logged("Устр-во не найдено!"));
      EXPECT_EQ(session.Run(kOpReadId), 1);
      EXPECT_TRUE(session.Logged("ID устр-ва : ffff"));
      chip->faults.silent = false;
      EXPECT_TRUE(std::all_of(chip->words.begin(), chip->words.end(), [](uint16_t w) { return w == 0xFFFF; }));
    }
    {
      SonixSession session(3000, firmware);
      auto chip = session.InsertSn8p2("SN8P2602");
      ASSERT_TRUE(session.SelectListed("SN8P2602AP/S 18Pin"));
      Load(std::vector<uint8_t>(2048, 0x00));
      session.sim.weakSupply = true;
      for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead, kOpReadId}) {
        session.ui.log.clear();
        EXPECT_EQ(session.Run(op), 1) << op;
        EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"}) << op;
      }
      EXPECT_TRUE(std::all_of(chip->words.begin(), chip->words.end(), [](uint16_t w) { return w == 0xFFFF; }));
      EXPECT_FALSE(chip->Protected());
    }
  }
}

// The identification: two bytes in the log.
TEST(Sn8p2RoundTrip, ReadIdLogsBothBytes) {
  SonixSession session(3000, "6.00");
  auto chip = session.InsertSn8p2("SN8P2711");
  ASSERT_TRUE(session.SelectListed("SN8P2711AP/S 14Pin"));
  EXPECT_EQ(session.Run(kOpReadId), 0);
  char expected[32];
  std::snprintf(expected, sizeof expected, "ID устр-ва : %02x%02x", unsigned(chip->part().id[0]),
                unsigned(chip->part().id[1]));
  EXPECT_EQ(session.ui.LastLog(), expected);
  EXPECT_EQ(LastReadId[0], chip->part().id[0]);
}

// Below firmware 5 the configuration shifts each byte (0x38 b): word address
// 0x1234 goes out as 03 0C 0F 30, every bit twice, and the protect word 0xFFFD
// as FF FF FF F3.
TEST(Sn8p2Wire, WordsGoOutWithEveryBitTwice) {
  SonixSession session(3000, "4.00");
  auto chip = session.InsertSn8p2("SN8P2708");
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(session.Select("SN8P2708A 48Pin", "SN8P2602 26 len=0x1235"));
  ASSERT_EQ(session.LastAddress(), 2 * 0x1235 - 1);
  session.sim.ClearRecord();
  ASSERT_EQ(session.Run(kOpProtect), 0);
  const std::vector<uint8_t> sent = session.Sent();
  const std::vector<uint8_t> frame = {0x38, 0x03, 0x38, 0x0C, 0x38, 0x0F, 0x38, 0x30,
                                      0x38, 0xFF, 0x38, 0xFF, 0x38, 0xFF, 0x38, 0xF3};
  EXPECT_NE(std::search(sent.begin(), sent.end(), frame.begin(), frame.end()), sent.end());
  EXPECT_EQ(chip->words[0x1234], 0xFFFD);
}

}  // namespace
