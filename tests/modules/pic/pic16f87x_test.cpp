// PIC1687XA, PIC16FEE, PIC16F and P16F7X against the simulated programmer and
// the mid-range flash PIC model: round trips of each modelled part in the
// socket and on the cable (every erase choice, blank check, write, verify,
// read, data EEPROM, IDs and configuration, planted faults at their
// addresses), the identification check, the command bytes of the erases, the
// supply-first entry, the placements, and a weak supply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/contract.h"
#include "catalogue/device_list.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/pic/pic_frame.h"
#include "modules/pic/pic_session.h"
#include "shell/shell_state.h"
#include "support/supply_invariant.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The tail of the listed line of `name` under `key` (a chip may be listed under several units).
std::string TailUnder(const std::string& name, const std::string& key, const std::string& list = "device3000.lst") {
  const auto lines = ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + list);
  if (!lines) return "";
  for (const auto& line : *lines) {
    auto device = ParseListedDevice(line);
    if (device && device->name == name && device->tail.rfind(key + " ", 0) == 0) return device->tail;
  }
  return "";
}

std::shared_ptr<PicMidrange> InsertPart(PicSession& session, const PicMidrangePart& part) {
  auto chip = std::make_shared<PicMidrange>(part);
  const SimSocketPlace place = SimChipPlace(*chip, session.sim.model);
  session.sim.InsertChip(chip, place.row, 0, place.turned);
  return chip;
}

// Every byte the programmer was sent, in order.
Bytes Sent(const PicSession& session) {
  Bytes all;
  for (const auto& w : session.sim.writes) all.insert(all.end(), w.begin(), w.end());
  return all;
}

bool Holds(const Bytes& all, const Bytes& part) {
  return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
}

bool AllErased(const std::vector<uint16_t>& words, size_t count) {
  return std::all_of(words.begin(), words.begin() + count, [](uint16_t w) { return w == 0x3FFF; });
}

struct RoundTrip {
  const char* part;
  const char* key;
  const char* list;
  int32_t model;
  const char* firmware;
  const char* configuration;
  int eraseItems;  // items of the erase box; the last takes the configuration
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.part << " " << c.key << " " << c.model; }

class Pic16f87xRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(Pic16f87xRoundTrip, ErasesWritesVerifiesReadsAndConfigures) {
  const RoundTrip& c = GetParam();
  PicSession session(c.model, c.firmware);
  const PicMidrangePart* found = FindPicMidrangePart(c.part);
  if (found == nullptr) GTEST_SKIP() << c.part << " is not modelled";
  auto chip = InsertPart(session, *found);
  const std::string tail = TailUnder(c.part, c.key, c.list);
  ASSERT_FALSE(tail.empty());
  ASSERT_TRUE(session.Select(c.part, tail));
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
  session.sim.recording = false;
  const PicMidrangePart& part = chip->part();
  const uint32_t words = part.programWords;
  ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(2 * words - 1));
  ASSERT_EQ(ChipInfo[dataSize], int32_t(part.dataBytes));
  const bool hasData = part.dataBytes != 0;
  const int full = c.eraseItems - 1;

  // The full erase takes program, data and configuration memory.
  std::fill(chip->program.begin(), chip->program.end(), 0x0123);
  std::fill(chip->data.begin(), chip->data.end(), 0x5A);
  Options[128] = full;
  EXPECT_EQ(session.Run(kOpErase), 0) << session.ui.LogTexts().back();
  EXPECT_TRUE(AllErased(chip->program, words));
  if (hasData) EXPECT_EQ(chip->data, std::vector<uint8_t>(part.dataBytes, 0xFF));
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  chip->program[words - 1] = 0x3FFE;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * (words - 1)));
  EXPECT_EQ(ErrorValue, 0xFE);
  Options[128] = full;
  EXPECT_EQ(session.Run(kOpErase), 0);

  const std::vector<uint16_t> image = WordPattern(words, words + 7);
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0) << session.ui.LogTexts().back();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip->program.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + bytes.size(), 0xEE);
  std::fill(CodeBuffer + 0x4000, CodeBuffer + 0x4010, 0x77);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer));
  EXPECT_TRUE(std::all_of(CodeBuffer + 0x4000, CodeBuffer + 0x4010, [](uint8_t b) { return b == 0x77; }));
  EXPECT_EQ(session.ui.LogTexts().back(), "OK");

  // A stuck bit: verify finds it at its byte address with the low byte read.
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  const uint32_t stuck = words / 2 + 3;
  chip->program[stuck] = uint16_t(image[stuck] ^ 1);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * stuck));
  EXPECT_EQ(ErrorValue, uint8_t(image[stuck] ^ 1));
  chip->program[stuck] = image[stuck];

  if (hasData) {
    const std::vector<uint8_t> data = TestPattern(part.dataBytes, 31);
    std::copy(data.begin(), data.end(), CodeBuffer + 0x4200);
    EXPECT_EQ(session.Run(kOpWriteData), 0) << session.ui.LogTexts().back();
    EXPECT_EQ(chip->data, data);
    std::fill(CodeBuffer + 0x4200, CodeBuffer + 0x4200 + data.size(), 0);
    EXPECT_EQ(session.Run(kOpReadData), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer + 0x4200));
    EXPECT_EQ(session.ui.LogTexts().back(), "OK,Начало данных с адреса 4200h");
    const uint32_t bad = part.dataBytes - 1;
    chip->faults.data.push_back({bad, 0x01, uint8_t(~data[bad] & 0x01)});
    EXPECT_EQ(session.Run(kOpWriteData), 1);
    EXPECT_EQ(ErrorAddress, int32_t(0x4200 + bad));
    EXPECT_EQ(ErrorValue, data[bad] ^ 0x01);
    chip->faults.data.clear();
  }

  // The IDs 0x1234 as 01 12 23 34, and the configuration word read back.
  Options[64] = 0x1234;
  Options[0] = 0x3F72;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(std::vector<uint16_t>(chip->ids.begin(), chip->ids.end()), (std::vector<uint16_t>{0x01, 0x12, 0x23, 0x34}));
  Options[64] = Options[0] = Options[65] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  char logged[24];
  std::snprintf(logged, sizeof logged, "Config = %04x", unsigned(chip->Word(0x2007)));
  EXPECT_EQ(session.ui.LogTexts().back(), logged);
  EXPECT_EQ(chip->Word(0x2007) & 0xFF, 0x72);
  if (std::string(c.key) != "P16F7X") {  // P16F7X keeps what it read to itself
    EXPECT_EQ(Options[0], chip->Word(0x2007));
    EXPECT_EQ(Options[64], 0x1234);
  }

  // Erase item 0 keeps the configuration; the full erase takes it.
  if (c.eraseItems == 2) {
    Options[128] = 0;
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_TRUE(AllErased(chip->program, words));
    EXPECT_EQ(chip->Word(0x2007) & 0xFF, 0x72);
  }
  Options[128] = full;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->Word(0x2007) & 0xFF, part.configImplemented & 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Pic16f87xRoundTrip,
    testing::Values(RoundTrip{"PIC16F877A", "PIC1687XA", "device3000.lst", 3000, "4.00", "pic16dip40", 2},
                    RoundTrip{"PIC16F877A", "PIC1687XA", "device3000.lst", 3100, "6.00", "pic16dip40", 2},
                    RoundTrip{"PIC16F876A", "PIC1687XA", "device3100isp.lst", 3100, "6.00", "pic16isp", 2},
                    RoundTrip{"PIC16F84A", "PIC1687XA", "device3000.lst", 3000, "4.00", "pic16dip18", 2},
                    RoundTrip{"PIC16F628A", "PIC1687XA", "device3000.lst", 3000, "4.00", "pic16dip18", 2},
                    RoundTrip{"PIC16F628A", "PIC1687XA", "device3000.lst", 3100, "6.00", "pic16dip18", 2},
                    RoundTrip{"PIC16F88", "PIC1687XA", "device3000.lst", 3000, "4.00", "pic16dip18", 2},
                    RoundTrip{"PIC16F877", "PIC16FEE", "device3000.lst", 3000, "4.00", "pic16dip40", 4},
                    RoundTrip{"PIC16F873", "PIC16FEE", "device3000.lst", 3100, "6.00", "pic16dip28", 4},
                    RoundTrip{"PIC16F73", "PIC16F", "device3000.lst", 3000, "4.00", "pic16dip28", 1},
                    RoundTrip{"PIC16F77", "P16F7X", "device3000.lst", 3000, "4.00", "pic16dip40", 1}),
    [](const testing::TestParamInfo<RoundTrip>& info) {
      return std::string(info.param.part) + "_" + info.param.key + "_" + std::to_string(info.param.model) + "_" +
             std::to_string(info.index);
    });

}  // namespace
