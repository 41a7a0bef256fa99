// PIC16F_NEW and PIC16F_NEW2 against the simulated programmer: the word cycle
// and its delay box, the supply level of every operation, what the shell is
// shown and refused, and round trips through the mid-range and enhanced
// mid-range models (erase, blank check, write, verify, read, data EEPROM,
// ID and configuration words, planted faults found at their addresses).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/contract.h"
#include "catalogue/device_list.h"
#include "link/link_state.h"
#include "modules/pic/pic_frame.h"
#include "modules/pic/pic_session.h"
#include "shell/operations.h"
#include "shell/shell_state.h"
#include "support/supply_invariant.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<Bytes>;

constexpr const char* kNew887 = "PIC16F_NEW 8 fla=8191 ee=256 dly=5 pkg=40 cfg=0 vcc=5000";
constexpr const char* kNew2Small = "PIC16F_NEW2 1 fla=31 ee=16 dly=5 pkg=18 cfg=3 cfs=2";

// The short waits between each Begin Programming and the next command, and
// whether End Programming closed every cycle before Increment Address.
struct Cycles {
  std::vector<int> waits;
  bool endedEach = true;
};

Cycles CyclesOf(const Writes& writes) {
  Cycles c;
  for (size_t k = 0; k < writes.size(); ++k) {
    if (writes[k] != Bytes{0x31, 0x08}) continue;
    size_t j = k + 1;
    int waits = 0;
    for (; j < writes.size() && writes[j] == Bytes{0x1A}; ++j) ++waits;
    c.waits.push_back(waits);
    const bool ended = j + 1 < writes.size() && writes[j] == Bytes{0x31, 0x0A} && writes[j + 1] == Bytes{0x31, 0x06};
    c.endedEach = c.endedEach && ended;
  }
  return c;
}

// The VCC levels (in tenths of a volt) an operation set, in order.
std::vector<int> VccLevels(const Writes& writes) {
  std::vector<int> levels;
  for (const Bytes& w : writes)
    if (w.size() == 4 && w[0] == 0x0E && w[1] == 0x13) levels.push_back(w[2]);
  return levels;
}

// Runs one operation on an empty socket and keeps what went over the wire.
Writes RunRecorded(PicSession& session, int32_t op) {
  session.sim.ClearRecord();
  SimulatorFaultsExpected empty("an empty socket answers no reads");
  SupplyLeftOnByDesign none("nothing checked here but the bytes");
  session.Run(op);
  session.sim.errors.clear();
  return session.sim.writes;
}

struct DelayCase {
  const char* dly;  // the dly= part of the line, "" without
  int32_t box;      // Options [130]
  int waits;
};

// PIC16F_NEW: two short waits without dly=, halved by "Быстро", doubled by
// "Медлн."; dly=1 halved waits not at all. Each word ends with 0x0A, then 0x06.
TEST(Pic16fNew, TheDelayBoxSetsTheWaitsOfEveryWord) {
  const DelayCase cases[] = {{"", 0, 2}, {"", 1, 1}, {"", 2, 4}, {"dly=1 ", 1, 0}, {"dly=5 ", 0, 5}, {"dly=5 ", 2, 10}};
  for (const DelayCase& c : cases) {
    SCOPED_TRACE(std::string(c.dly) + std::to_string(c.box));
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16F887", std::string("PIC16F_NEW 8 fla=63 ee=4 ") + c.dly + "pkg=40 cfg=0"));
    Options[130] = c.box;
    Options[64] = 0x1234;
    const Cycles write = CyclesOf(RunRecorded(session, kOpWrite));
    EXPECT_EQ(write.waits, std::vector<int>(64, c.waits));
    EXPECT_TRUE(write.endedEach);
    const Cycles config = CyclesOf(RunRecorded(session, kOpWriteConfig));
    EXPECT_EQ(config.waits, std::vector<int>(4 + 3 + 3, c.waits)) << "IDs, three stepped words, three words";
    EXPECT_TRUE(config.endedEach);
    // A data byte: one long wait, then End Programming.
    const Writes data = RunRecorded(session, kOpWriteData);
    const auto begin = std::find(data.begin(), data.end(), Bytes{0x31, 0x08});
    ASSERT_LT(begin + 3, data.end());
    EXPECT_EQ(Writes(begin, begin + 4), (Writes{{0x31, 0x08}, {0x1B}, {0x31, 0x0A}, {0x31, 0x06}}));
  }
}

struct SupplyCase {
  const char* tail;
  int32_t op;
  std::vector<int> levels;
};

// Entry at 4.4 V; erase, write and the configuration and data writes then move
// to vcc=, reads stay. PIC16F_NEW2 reads at 3.3 V and writes at vcc=.
TEST(Pic16fNew, EveryOperationRunsAtItsSupply) {
  const char* kNew = "PIC16F_NEW 8 fla=63 ee=4 dly=5 pkg=40 cfg=0 vcc=5000";
  const char* kNew3300 = "PIC16F_NEW 8 fla=63 ee=4 dly=5 pkg=40 cfg=0 vcc=3300";
  const char* kNewNoVcc = "PIC16F_NEW 8 fla=63 ee=4 dly=5 pkg=40 cfg=0";
  const char* kNew2 = "PIC16F_NEW2 1 fla=63 ee=4 dly=5 pkg=18 cfg=3 cfs=2 vcc=5000";
  const char* kNew2NoVcc = "PIC16F_NEW2 1 fla=63 ee=4 dly=5 pkg=18 cfg=3 cfs=2";
  const SupplyCase cases[] = {
      {kNew, kOpErase, {44, 50, 44}},       {kNew, kOpBlankCheck, {44}},      {kNew, kOpWrite, {44, 50}},
      {kNew, kOpVerify, {44}},              {kNew, kOpWriteConfig, {44, 50}}, {kNew, kOpRead, {44}},
      {kNew, kOpReadConfig, {44}},          {kNew, kOpReadData, {44}},        {kNew, kOpWriteData, {44, 50, 44}},
      {kNew3300, kOpWrite, {44, 33}},       {kNew3300, kOpVerify, {44}},      {kNewNoVcc, kOpWrite, {44, 50}},
      {kNew2, kOpErase, {50, 33}},          {kNew2, kOpBlankCheck, {33}},     {kNew2, kOpWrite, {50}},
      {kNew2, kOpVerify, {33}},             {kNew2, kOpWriteConfig, {50}},    {kNew2, kOpRead, {33}},
      {kNew2, kOpReadConfig, {33}},         {kNew2, kOpReadData, {33}},       {kNew2, kOpWriteData, {50, 33}},
      {kNew2NoVcc, kOpWrite, {33}},         {kNew2NoVcc, kOpReadData, {33}},
  };
  for (const SupplyCase& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + " op " + std::to_string(c.op));
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16F887", c.tail));
    Options[129] = 0;
    Options[128] = 0;
    EXPECT_EQ(VccLevels(RunRecorded(session, c.op)), c.levels);
  }
}

// What the shell shows: the data area at 0x1E000, the lists with and without
// data EEPROM, the delay box; a chip without data EEPROM refuses the data
// operations and its erase takes the program memory whatever the box says.
TEST(Pic16fNew, DescribesTheChipAndRefusesADataAreaItHasNot) {
  PicSession session;
  ASSERT_TRUE(session.Select("PIC16F887", kNew887));
  EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 3), (std::vector<int32_t>{0x3FFF, 0x1E000, 256}));
  std::vector<int32_t> go;
  for (const GoItem& item : session.described.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24, 32, 25}));
  ASSERT_EQ(session.described.boxes.size(), 3u);
  EXPECT_EQ(session.described.boxes[2].caption, "Задержка");
  EXPECT_EQ(session.described.rows.size(), 30u);

  ASSERT_TRUE(session.Select("PIC16F726", "PIC16F_NEW 7 fla=8191 dly=5 pkg=28 cfg=2 vcc=5000"));
  EXPECT_EQ(ChipInfo[dataSize], 0);
  go.clear();
  for (const GoItem& item : session.described.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24, 25}));
  ASSERT_EQ(session.described.boxes.size(), 2u) << "no erase choice";
  for (int32_t op : {kOpReadData, kOpWriteData}) {
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Операция не поддерживается!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
  Options[129] = 7;  // no box: the program memory is erased
  const Writes erase = RunRecorded(session, kOpErase);
  EXPECT_NE(std::find(erase.begin(), erase.end(), Bytes{0x31, 0x09}), erase.end());
  EXPECT_EQ(std::find(erase.begin(), erase.end(), Bytes{0x31, 0x0B}), erase.end());
}

// Operation 4 takes Options [0..2] from the image at cfa + 7: 0x400E by
// default for PIC16F_NEW, 0x1000E for PIC16F_NEW2.
TEST(Pic16fNew, TakesTheConfigurationWordsOfALoadedImage) {
  const uint8_t words[] = {0xD4, 0x0F, 0x5C, 0x2B, 0xFF, 0x3F};
  for (auto [tail, at] : {std::pair{"PIC16F_NEW 8 fla=8191 ee=256 pkg=40 cfg=0", 0x400E},
                          std::pair{kNew2Small, 0x1000E}}) {
    SCOPED_TRACE(tail);
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16F887", tail));
    std::fill(CodeBuffer, CodeBuffer + 0x20000, 0);
    std::copy(std::begin(words), std::end(words), CodeBuffer + at);
    EXPECT_EQ(session.Run(kOpConfigFromBuffer), 0);
    EXPECT_EQ(std::vector<int32_t>(Options, Options + 3), (std::vector<int32_t>{0x0FD4, 0x2B5C, 0x3FFF}));
  }
}

// A weak supply after the entry (or after the move to vcc=): the operation
// ends there with VPP, then VCC, off.
TEST(Pic16fNew, AWeakSupplyEndsEveryOperationWithTheSuppliesOff) {
  for (const char* tail : {kNew887, kNew2Small}) {
    PicSession session;
    ASSERT_TRUE(session.Select("PIC16F887", tail));
    session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig,
                       kOpReadData, kOpWriteData}) {
      SCOPED_TRACE(std::string(tail) + " op " + std::to_string(op));
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_EQ(std::count(session.sim.writes.begin(), session.sim.writes.end(), Bytes{0x31, 0x08}), 0);
      EXPECT_EQ(Writes(session.sim.writes.end() - 2, session.sim.writes.end()),
                (Writes{{0x0E, 0x14, 0, 0}, {0x0E, 0x15, 0, 0}}));
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

}  // namespace
