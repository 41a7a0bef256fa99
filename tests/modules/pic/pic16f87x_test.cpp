// PIC1687XA, PIC16FEE, PIC16F and P16F7X against the simulated programmer and
// the mid-range flash PIC model: round trips of each modelled part in the
// socket, the 44-pin adapters and on the cable (every erase choice, blank
// check, write, verify, read, data EEPROM, IDs and configuration, planted
// faults at their addresses), the identification check, the command bytes of
// the erases, the supply-first entry, the placements, and a weak supply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/pic/pic_frame.h"
#include "modules/pic/pic_session.h"
#include "shell/pictures.h"
#include "sim/cable_board.h"
#include "sim/chip_catalogue.h"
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

// What the part's configuration word reads after `written`: its fixed bits set.
uint16_t ConfigAfter(const PicMidrangePart& part, uint16_t written) {
  return uint16_t((written & part.configImplemented) | (part.configFixed & ~part.configImplemented));
}

struct RoundTrip {
  const char* part;
  const char* key;
  const char* list;
  int32_t model;
  const char* firmware;
  const char* configuration;
  int eraseItems;  // items of the erase box; the last takes the configuration
  const char* line = nullptr;  // the listed name, where it is not the part's
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.part << " " << c.key << " " << c.model; }

class Pic16f87xRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(Pic16f87xRoundTrip, ErasesWritesVerifiesReadsAndConfigures) {
  const RoundTrip& c = GetParam();
  PicSession session(c.model, c.firmware);
  const PicMidrangePart* found = FindPicMidrangePart(c.part);
  ASSERT_NE(found, nullptr) << c.part << " is not modelled";
  std::shared_ptr<PicMidrange> chip;
  if (std::string(c.configuration) == "pic16isp") {
    auto board = MakeSimChipByName(std::string(c.part) + "-ISP");
    ASSERT_TRUE(board);
    session.sim.InsertChip(board, 1, 0, false);
    chip = std::shared_ptr<PicMidrange>(board, &static_cast<PicMidrange&>(static_cast<CableBoard&>(*board).chip()));
  } else if (std::string(c.configuration).ends_with("44")) {
    chip = std::make_shared<PicMidrange>(*found);
    session.sim.InsertChip(PicMidrangeInAdapter44(chip, std::string(c.configuration) == "pic16qfp44"), 1);
  } else {
    chip = InsertPart(session, *found);
  }
  const char* line = c.line != nullptr ? c.line : c.part;
  const std::string tail = TailUnder(line, c.key, c.list);
  ASSERT_FALSE(tail.empty());
  ASSERT_TRUE(session.Select(line, tail));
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
  EXPECT_EQ(session.Run(kOpErase), 0) << session.ui.LastLog();
  EXPECT_TRUE(AllErased(chip->program, words));
  if (hasData) {
    EXPECT_EQ(chip->data, std::vector<uint8_t>(part.dataBytes, 0xFF));
  }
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
  EXPECT_EQ(session.Run(kOpWrite), 0) << session.ui.LastLog();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip->program.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + bytes.size(), 0xEE);
  std::fill(CodeBuffer + 0x4000, CodeBuffer + 0x4010, 0x77);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer));
  EXPECT_TRUE(std::all_of(CodeBuffer + 0x4000, CodeBuffer + 0x4010, [](uint8_t b) { return b == 0x77; }));
  EXPECT_EQ(session.ui.LastLog(), "OK");

  // A stuck bit: verify finds it at its byte address with the low byte read.
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  const uint32_t stuck = words / 2 + 3;
  chip->program[stuck] = uint16_t(image[stuck] ^ 1);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * stuck));
  EXPECT_EQ(ErrorValue, uint8_t(image[stuck] ^ 1));
  chip->program[stuck] = image[stuck];

  // A bit that will not program: the write's own read-back finds it at its
  // byte address, as verify does.
  chip->faults.words.push_back({stuck, 0x0001, uint16_t(~image[stuck] & 1)});
  Options[128] = full;
  EXPECT_EQ(session.Run(kOpErase), 0);
  for (int32_t op : {kOpWrite, kOpVerify}) {
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(ErrorAddress, int32_t(2 * stuck)) << op;
    EXPECT_EQ(ErrorValue, uint8_t(image[stuck] ^ 1)) << op;
  }
  chip->faults.words.clear();

  if (hasData) {
    const std::vector<uint8_t> data = TestPattern(part.dataBytes, 31);
    std::copy(data.begin(), data.end(), CodeBuffer + 0x4200);
    EXPECT_EQ(session.Run(kOpWriteData), 0) << session.ui.LastLog();
    EXPECT_EQ(chip->data, data);
    std::fill(CodeBuffer + 0x4200, CodeBuffer + 0x4200 + data.size(), 0);
    EXPECT_EQ(session.Run(kOpReadData), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer + 0x4200));
    EXPECT_EQ(session.ui.LastLog(), "OK,Начало данных с адреса 4200h");
    const uint32_t bad = part.dataBytes - 1;
    chip->faults.data.push_back({bad, 0x01, uint8_t(~data[bad] & 0x01)});
    EXPECT_EQ(session.Run(kOpWriteData), 1);
    EXPECT_EQ(ErrorAddress, int32_t(0x4200 + bad));
    EXPECT_EQ(ErrorValue, data[bad] ^ 0x01);
    chip->faults.data.clear();
  }

  // The IDs 0x1234 as 01 12 23 34, and the configuration word(s) read back.
  const uint16_t ids[] = {0x01, 0x12, 0x23, 0x34};
  const uint16_t config = 0x3FF2;  // no protection on any of these parts
  const bool second = tail.find("cf2=1") != std::string::npos;
  Options[64] = 0x1234;
  Options[0] = config;
  Options[1] = 0x3FBC;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_TRUE(std::equal(ids, ids + 4, chip->ids.begin()));
  Options[64] = Options[0] = Options[1] = Options[65] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  char logged[40];
  if (second) {
    std::snprintf(logged, sizeof logged, "Config1=%04x, Config2=%04x", unsigned(chip->Word(0x2007)),
                  unsigned(chip->Word(0x2008)));
    EXPECT_EQ(chip->Word(0x2008), 0x3FBC | (0x3FFF & ~part.config2Implemented));
    EXPECT_EQ(Options[1], chip->Word(0x2008));
  } else {
    std::snprintf(logged, sizeof logged, "Config = %04x", unsigned(chip->Word(0x2007)));
  }
  EXPECT_EQ(session.ui.LastLog(), logged);
  EXPECT_EQ(chip->Word(0x2007), ConfigAfter(part, config));
  if (std::string(c.key) != "P16F7X") {  // P16F7X keeps what it read to itself
    EXPECT_EQ(Options[0], chip->Word(0x2007));
    EXPECT_EQ(Options[64], 0x1234);
  }

  // Erase item 0 keeps the configuration and IDs, but cannot lift code
  // protection: it says so. The full erase takes them all.
  if (c.eraseItems == 2) {
    Options[128] = 0;
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_TRUE(AllErased(chip->program, words));
    if (hasData) {
      EXPECT_EQ(chip->data, std::vector<uint8_t>(part.dataBytes, 0xFF));
    }
    EXPECT_EQ(chip->Word(0x2007), ConfigAfter(part, config));
    EXPECT_TRUE(std::equal(ids, ids + 4, chip->ids.begin()));
    Options[0] = config & ~part.cpMask;
    EXPECT_EQ(session.Run(kOpWriteConfig), 0);
    Options[128] = 0;
    EXPECT_EQ(session.Run(kOpErase), 1) << "a protected chip reads back 0";
    EXPECT_EQ(ErrorAddress, 0);
    EXPECT_TRUE(session.PowerIsOff());
  }
  Options[128] = full;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_TRUE(AllErased(chip->program, words));
  EXPECT_EQ(chip->Word(0x2007), ConfigAfter(part, 0x3FFF));
  if (second) {
    EXPECT_EQ(chip->Word(0x2008), 0x3FFF);
  }
  EXPECT_TRUE(std::all_of(chip->ids.begin(), chip->ids.end(), [](uint16_t w) { return w == 0x3FFF; }));
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Pic16f87xRoundTrip,
    testing::Values(RoundTrip{"PIC16F877A", "PIC1687XA", "device3000.lst", 3000, "4.00", "pic16dip40", 2},
                    RoundTrip{"PIC16F877A", "PIC1687XA", "device3000.lst", 3100, "6.00", "pic16dip40", 2},
                    RoundTrip{"PIC16F876A", "PIC1687XA", "device3100isp.lst", 3100, "6.00", "pic16isp", 2},
                    RoundTrip{"PIC16F84A", "PIC1687XA", "device3000.lst", 3000, "4.00", "pic16dip18", 2},
                    RoundTrip{"PIC16F628A", "PIC1687XA", "device3000.lst", 3000, "4.00", "pic16dip18", 2, "PIC16F628A(87XA)"},
                    RoundTrip{"PIC16F628A", "PIC1687XA", "device3000.lst", 3100, "6.00", "pic16dip18", 2, "PIC16F628A(87XA)"},
                    RoundTrip{"PIC16F88", "PIC1687XA", "device3000.lst", 3000, "4.00", "pic16dip18", 2},
                    RoundTrip{"PIC16F877", "PIC16FEE", "device3000.lst", 3000, "4.00", "pic16dip40", 4},
                    RoundTrip{"PIC16F877A", "PIC1687XA", "device3000.lst", 3000, "4.00", "pic16plcc44", 2, "PIC16F877A*P44"},
                    RoundTrip{"PIC16F874A", "PIC1687XA", "device3000.lst", 3100, "6.00", "pic16qfp44", 2, "PIC16F874A*Q44"},
                    RoundTrip{"PIC16F877", "PIC16FEE", "device3000.lst", 3100, "6.00", "pic16plcc44", 4, "PIC16F877*P44"},
                    RoundTrip{"PIC16F747", "PIC16F", "device3000.lst", 3000, "4.00", "pic16qfp44", 1, "PIC16F747*Q44"},
                    RoundTrip{"PIC16F873", "PIC16FEE", "device3000.lst", 3100, "6.00", "pic16dip28", 4},
                    RoundTrip{"PIC16F73", "PIC16F", "device3000.lst", 3000, "4.00", "pic16dip28", 1},
                    RoundTrip{"PIC16F77", "P16F7X", "device3000.lst", 3000, "4.00", "pic16dip40", 1, "PIC16F77(T)"}),
    [](const testing::TestParamInfo<RoundTrip>& info) {
      return std::string(info.param.part) + "_" + info.param.key + "_" + std::to_string(info.param.model) + "_" +
             info.param.configuration + "_" + std::to_string(info.index);
    });

// The identification check compares word 0x2006 without its revision bits;
// no expected ID reads nothing; a mismatch names both IDs and, answered no,
// touches nothing more.
TEST(Pic16f87x, TheIdentificationCheckLeavesOutTheRevision) {
  struct Case {
    uint8_t expected0, expected1;
    uint16_t deviceId;
    uint8_t revision;
    bool passes;
  };
  const Case cases[] = {
      {0x0D, 0x00, 0x0D00, 0x00, true}, {0x0D, 0x00, 0x0D00, 0x0F, true}, {0x0D, 0x00, 0x0E20, 0x00, false},
      {0x0D, 0x60, 0x0D60, 0x03, true}, {0x0D, 0x60, 0x0D00, 0x03, false}, {0x00, 0x00, 0x0E20, 0x05, true},
  };
  const PicMidrangePart* base = FindPicMidrangePart("PIC16F628A");
  ASSERT_TRUE(base);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " rev " << int(c.revision));
    PicSession session;
    PicMidrangePart part = *base;
    part.deviceId = c.deviceId;
    part.revision = c.revision;
    auto chip = InsertPart(session, part);
    ASSERT_TRUE(session.Select("PIC16F628A(87XA)", TailUnder("PIC16F628A(87XA)", "PIC1687XA")));
    ExpectedId[0] = c.expected0;
    ExpectedId[1] = c.expected1;
    session.sim.ClearRecord();
    std::fill(CodeBuffer, CodeBuffer + 4096, 0);
    EXPECT_EQ(session.Run(kOpWrite), c.passes ? 0 : 1);
    EXPECT_EQ(chip->program[0], c.passes ? 0 : 0x3FFF) << "a refused chip is left untouched";
    // One load of configuration for the check, one where the write's read-back
    // looks at the protection.
    const size_t idReads = session.sim.TraceWith("icsp 0x00").size();
    EXPECT_EQ(idReads, (c.expected0 == 0 && c.expected1 == 0 ? 0u : 1u) + (c.passes ? 1u : 0u));
    if (!c.passes) {
      char named[160];
      std::snprintf(named, sizeof named, "Не та микросхема: ожидается ID %02X %02X, прочитано %02X %02X", c.expected0,
                    c.expected1, (c.deviceId >> 8) & 0x3F, c.deviceId & 0xE0);
      EXPECT_EQ(session.ui.LastLog(), named);
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_EQ(LastReadId[1], (c.deviceId >> 8) & 0x3F);
    }
    // The configuration read is not guarded.
    EXPECT_EQ(session.Run(kOpReadConfig), 0);
    EXPECT_EQ(Options[65], c.deviceId);
  }
}

// The erase bytes of each unit as the chip makers give them.
TEST(Pic16f87x, EraseCommandBytes) {
  struct Case {
    const char* name;
    const char* tail;
    int32_t item;
    Bytes bytes;
  };
  const Case cases[] = {
      {"PIC16F877A", "PIC1687XA 8 fla=8192 ee=256 dly=2 pkg=40 cfg=1", 0, {0x33, 0x02, 0xFE, 0x7F, 0x31, 0x09, 0x1B}},
      {"PIC16F877A", "PIC1687XA 8 fla=8192 ee=256 dly=2 pkg=40 cfg=1", 0, {0x33, 0x03, 0xFE, 0x01, 0x31, 0x0B, 0x1B}},
      {"PIC16F877A", "PIC1687XA 8 fla=8192 ee=256 dly=2 pkg=40 cfg=1", 1, {0x33, 0x00, 0xFE, 0x7F, 0x31, 0x1F, 0x1B}},
      {"PIC16F84A", "PIC1687XA 1 fla=1024 ee=64 dly=8 pkg=18 cfg=4", 1,
       {0x33, 0x00, 0xFE, 0x7F, 0x31, 0x09, 0x31, 0x08, 0x1B}},
      {"PIC16F877", "PIC16FEE 8 fla=8192 ee=256 dly=8 pkg=40 cfg=0", 0,
       {0x33, 0xF2, 0xFE, 0x7F, 0x31, 0x01, 0x31, 0x07, 0x31, 0x08, 0x1B, 0x31, 0x01, 0x31, 0x07}},
      {"PIC16F877", "PIC16FEE 8 fla=8192 ee=256 dly=8 pkg=40 cfg=0", 3,
       {0x31, 0xF6, 0x31, 0xF6, 0x31, 0x01, 0x31, 0x07, 0x31, 0x08, 0x1B, 0x31, 0x01, 0x31, 0x07}},
      {"PIC16F77", "PIC16F 8 fla=8192 pkg=40 cfg=2", 0, {0x33, 0x00, 0x00, 0x40, 0x31, 0x09, 0x1C, 0x1C, 0x1C}},
      {"PIC16F77", "P16F7X 8", 0, {0x33, 0xF0, 0xFE, 0x7F, 0x31, 0xF9, 0x1C, 0x1C, 0x1C}},
      {"PIC16F77", "PIC16FEE 8 fla=8192 dly=8 pkg=40 cfg=2", 2, {0x33, 0xF0, 0xFE, 0x7F, 0x31, 0xF9, 0x1C, 0x1C, 0x1C}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + " item " + std::to_string(c.item));
    PicSession session;
    ASSERT_TRUE(session.Select(c.name, c.tail));
    ExpectedId[0] = ExpectedId[1] = 0;
    Options[128] = c.item;
    session.sim.ClearRecord();
    session.Run(kOpErase);  // no chip: the read-back fails, the bytes went out
    EXPECT_TRUE(Holds(Sent(session), c.bytes));
    EXPECT_TRUE(session.PowerIsOff());
  }
  // PIC1687XA has two erase choices: a third is refused before anything is sent.
  PicSession session;
  ASSERT_TRUE(session.Select("PIC16F877A", "PIC1687XA 8 fla=8192 ee=256 dly=2 pkg=40 cfg=1"));
  Options[128] = 2;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LastLog(), "Превышен диапазон!");
  EXPECT_TRUE(session.sim.writes.empty());
}

// Words are programmed with each unit's bytes: PIC1687XA Begin Programming
// Only and End Programming, PIC16F the 16F7x pair with three short waits.
TEST(Pic16f87x, ProgramWordBytes) {
  struct Case {
    const char* tail;
    Bytes bytes;
  };
  const Case cases[] = {
      {"PIC1687XA 8 fla=8192 ee=256 dly=2 pkg=40 cfg=1", {0x33, 0x02, 0x68, 0x24, 0x31, 0x18, 0x1A, 0x1A, 0x31, 0x17, 0x31, 0x06}},
      {"PIC16FEE 8 fla=8192 ee=256 dly=2 pkg=40 cfg=0", {0x33, 0xF2, 0x68, 0x24, 0x31, 0x18, 0x1A, 0x1A, 0x1A, 0x31, 0xF6}},
      {"PIC16F 8 fla=8192 pkg=40 cfg=2", {0x33, 0xF2, 0x68, 0x24, 0x31, 0xF8, 0x1A, 0x1A, 0x1A, 0x31, 0xFE, 0x31, 0xF6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16F877A", c.tail));
    ExpectedId[0] = ExpectedId[1] = 0;
    std::fill(CodeBuffer, CodeBuffer + 0x4000, 0);
    CodeBuffer[0] = 0x34;
    CodeBuffer[1] = 0x12;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 1) << "an empty socket reads nothing of it back";
    EXPECT_TRUE(Holds(Sent(session), c.bytes));
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// Placements: P16F7X by its row's supply pin; the cable with no contact
// check; a row that names no chip refused at selection, nothing sent.
TEST(Pic16f87x, PlacementsAndRefusals) {
  {
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16F71", "P16F7X 2"));
    EXPECT_EQ(session.sim.ConfigurationName(), "pic16dip40");
    EXPECT_EQ(ChipInfo[dataSize], 0);
  }
  {
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16F73", "P16F7X 4"));
    EXPECT_EQ(session.sim.ConfigurationName(), "pic16dip28");
  }
  {
    PicSession session(3100, "6.00");
    ASSERT_TRUE(session.Select("PIC16F877A", TailUnder("PIC16F877A", "PIC1687XA", "device3100isp.lst")));
    EXPECT_EQ(session.sim.ConfigurationName(), "pic16isp");
    EXPECT_EQ(UnpackPinMask(ChipInfo), 0u);
    EXPECT_TRUE(Placement.ispVisible);
  }
  for (const char* tail : {"P16F7X 6", "PIC16F 6 fla=2048 pkg=28 cfg=2", "PIC16F 4 pkg=28 cfg=2"}) {
    SCOPED_TRACE(tail);
    PicSession session;
    session.sim.ClearRecord();
    session.Select("PIC16F75", tail);  // the module is taken, the chip refused
    EXPECT_FALSE(session.ui.messages.empty());
    EXPECT_TRUE(session.sim.writes.empty());
    EXPECT_EQ(session.Run(kOpRead), 1);
  }
}

// An 8K read in 16-word replies copies only the words: the configuration
// image from 0x4000 that a save writes out stays as it was.
TEST(Pic16f87x, AnEightKReadLeavesTheConfigurationImage) {
  for (const char* tail : {"PIC16F 8 fla=8192 pkg=40 cfg=2", "P16F7X 8"}) {
    SCOPED_TRACE(tail);
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16F77", tail));
    session.sim.recording = false;
    std::fill(CodeBuffer + 0x4000, CodeBuffer + 0x4400, 0x5A);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::all_of(CodeBuffer + 0x4000, CodeBuffer + 0x4400, [](uint8_t b) { return b == 0x5A; }));
  }
}

// A weak supply ends every operation of every unit with the supplies off.
TEST(Pic16f87x, AWeakSupplyEndsEveryOperationWithTheSuppliesOff) {
  for (const char* tail : {"PIC1687XA 8 fla=8192 ee=256 dly=2 pkg=40 cfg=1", "PIC16FEE 8 fla=8192 ee=256 dly=8 pkg=40 cfg=0",
                           "PIC16F 8 fla=8192 pkg=40 cfg=2", "P16F7X 8"}) {
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16F877A", tail));
    ExpectedId[0] = ExpectedId[1] = 0;
    session.sim.weakSupply = true;
    const bool data = std::string(tail).find("ee=") != std::string::npos;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig, kOpReadData,
                       kOpWriteData}) {
      if (!data && (op == kOpReadData || op == kOpWriteData)) continue;
      SCOPED_TRACE(std::string(tail) + " " + std::to_string(op));
      session.ui.log.clear();
      Options[128] = 0;
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LastLog(), "Питание слабое!");
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

}  // namespace
