// The UV EPROM module against EPROM models in the simulated socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/memory/memory_session.h"
#include "modules/memory/wrong_chip.h"
#include "platform/end_process.h"
#include "shell/operations.h"
#include "sim/chips/eprom_27.h"
#include "sim/config_vtm2003.h"
#include "sim/sim_configurations.h"
#include "support/recording_ui.h"
#include "support/supply_invariant.h"

namespace {

struct Part {
  const char* name;  // shown name: "27C" in it picks the short default pulse
  const char* tail;
  std::function<EpromDescription()> model;
  int row;  // socket row of pin 1: 9, 7 and 5 for 24-, 28- and 32-pin chips
};

// The CMOS rows are shared by several makers: a row round-trips through Atmel's
// part (VPP 13.0 V, VCC 6.5 V) and ST's (12.75 V, 6.25 V, each +-0.25 V), whose
// models refuse a pulse outside their published levels.
const Part kParts[] = {
    {"2716_25V", "P27 3", [] { return Eprom2716(25000); }, 9},
    {"2732A", "P27 5", [] { return Eprom2732(21000); }, 9},
    {"2764A", "P27 7 #89 08 00 00", [] { return Eprom2764(12500); }, 7},
    {"AT27C256R", "P27 13 #1E 8C 00 00", [] { return AsAtmelPart(Eprom27C256(), 0x8C); }, 7},
    {"AT27C512R", "P27 14 #1E 0D 00 00", [] { return AsAtmelPart(Eprom27C512(), 0x0D); }, 7},
    {"AT27C010", "P27 16 #1E 05 00 00", [] { return AsAtmelPart(Eprom27C010(), 0x05); }, 5},
    {"27128A", "P27 10", [] { return Eprom27128(12500); }, 7},
    {"M27C256B", "P27 20 #20 8D 00 00", [] { return Eprom27C256(); }, 7},
    {"27C256", "P27 13", [] { return Eprom27C256(); }, 7},  // the shared row at ST's levels
};

// The shortest item of the pulse box that programs the part in one pulse.
int32_t PulseItemFor(const EpromDescription& d) {
  const uint64_t lengths[] = {kWait19,     2 * kWait19,  kWait1A,      2 * kWait1A,
                              5 * kWait1A, 10 * kWait1A, 20 * kWait1A, 50 * kWait1A};
  for (int32_t item = 0; item < 8; ++item)
    if (lengths[item] >= d.programPulseNs) return item;
  return 7;
}

class P27Test : public testing::Test {
 protected:
  std::shared_ptr<Eprom27> Insert(const Part& part) {
    auto chip = std::make_shared<Eprom27>(part.model());
    session.sim.InsertChip(chip, part.row);
    return chip;
  }
  void Load(const std::vector<uint8_t>& bytes, uint32_t at = 0) {
    std::copy(bytes.begin(), bytes.end(), CodeBuffer + at);
  }
  std::string ResultLine() {
    session.ui.log.clear();
    ReportResult(ErrorFlag);
    return session.ui.log.empty() ? "" : session.ui.log.back().text;
  }

  MemorySession session;
};

TEST_F(P27Test, RoundTripsThroughChipsOfEverySize) {
  for (const Part& part : kParts) {
    SCOPED_TRACE(part.name);
    auto chip = Insert(part);
    ASSERT_TRUE(session.Select(part.name, part.tail));
    session.sim.recording = false;
    const uint32_t size = static_cast<uint32_t>(chip->memory.size());
    ASSERT_EQ(uint32_t(Options[65]), size - 1);
    Options[128] = PulseItemFor(chip->description());
    const std::vector<uint8_t> data = TestPattern(size, size);
    Load(data);

    ErrorFlag = 1;  // a failure of before is no failure of this operation
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->memory, data);
    EXPECT_EQ(session.sim.vccMv, 5000) << "verify, read and blank check at 5 V";
    EXPECT_EQ(session.Run(kOpVerify), 0);

    std::memset(CodeBuffer, 0, size);
    Options[65] = 0;  // read takes whole blocks up to the end it is given and then resets the range
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 0x800, CodeBuffer)) << "the first two blocks";
    Options[65] = int32_t(size - 1);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    EXPECT_EQ(std::vector<int32_t>(Options + 64, Options + 67), (std::vector<int32_t>{0, int32_t(size - 1), 0}));

    // A programmed chip is not blank at its first programmed byte.
    auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - data.begin());
    EXPECT_EQ(ErrorValue, *first);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty());
    session.sim.RemoveChip();
  }
}

// Another maker's part in the socket is never programmed: the write reads the
// signature first and names both. The right chip passes without a word.
TEST_F(P27Test, AWriteRefusesAnotherChip) {
  const Part chosen{"M27C1001", "P27 16 #20 05 00 00", [] { return Eprom27C010(); }, 5};
  auto wrong = std::make_shared<Eprom27>(AsAtmelPart(Eprom27C010(), 0x05));
  session.sim.InsertChip(wrong, chosen.row);
  ASSERT_TRUE(session.Select(chosen.name, chosen.tail));
  Options[128] = PulseItemFor(wrong->description());
  session.Range(0, 0xFF, 0);
  std::memset(CodeBuffer, 0x11, 0x100);
  ExpectAnotherChipRefused(
      session, "Не та микросхема: ожидается ID 20 05, прочитано 1E 05",
      [&] { return std::all_of(wrong->memory.begin(), wrong->memory.end(), [](uint8_t b) { return b == 0xFF; }); },
      {kOpWrite});
  session.sim.RemoveChip();

  auto right = Insert(chosen);
  Options[128] = PulseItemFor(right->description());
  session.ui.log.clear();
  session.ui.questions.clear();
  EXPECT_EQ(session.Run(kOpWrite), 0) << ResultLine();
  EXPECT_TRUE(session.ui.questions.empty());
  EXPECT_EQ(right->memory[0xFF], 0x11);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty());
}

// A bit that will not program is found at its address, with the chip's byte in
// the result line: by the write (its block check, or the 2716's read-back of the
// range after its last pulse), and by verify.
TEST_F(P27Test, AStuckBitIsFoundAtItsAddress) {
  const struct {
    const Part& part;
    uint32_t address;
    bool blockChecks;  // the write stops at the failing block
  } cases[] = {{kParts[3], 0x4D3, true}, {kParts[0], 0x123, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part.name);
    auto chip = Insert(c.part);
    ASSERT_TRUE(session.Select(c.part.name, c.part.tail));
    session.sim.recording = false;
    Options[128] = PulseItemFor(chip->description());
    std::vector<uint8_t> data = TestPattern(chip->memory.size(), 7);
    data[c.address] = 0x58;
    Load(data);
    chip->faults.StickBits(c.address, 0x02);  // stays 1: the chip reads 0x5A

    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ResultLine(), "Ошибка в:" + std::string(c.part.row == 9 ? "00123" : "004D3") + ":(5A)");
    EXPECT_TRUE(session.PowerIsOff());
    if (c.blockChecks) {
      EXPECT_TRUE(std::equal(data.begin() + 0x800, data.end(), chip->memory.begin() + 0x800, [](uint8_t, uint8_t b) {
        return b == 0xFF;
      })) << "nothing is written after the failing block";
    }
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ResultLine(), "Ошибка в:" + std::string(c.part.row == 9 ? "00123" : "004D3") + ":(5A)");
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// The range's bytes land at their chip addresses, from the buffer start on, and
// only the blocks that hold them are written and checked.
TEST_F(P27Test, AWriteLandsAtTheRangesChipAddresses) {
  const struct {
    const Part& part;
    uint32_t start, end, bufferStart;
    size_t blocksChecked;
  } cases[] = {
      {kParts[3], 0x513, 0x1A22, 0x20000, 6},   // 27C256: blocks 0x400 to 0x1800
      {kParts[3], 0x400, 0x7FF, 0x1000, 1},     // one whole block: block 0 sees nothing
      {kParts[0], 0x1F3, 0x301, 0x55, 1},       // 2716: starts off a multiple of 256; read back after
      {kParts[5], 0x1FC00, 0x2FFFF, 0x300, 1},  // 27C010: the end is held to the chip
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part.name + (" from " + std::to_string(c.start)));
    auto chip = Insert(c.part);
    ASSERT_TRUE(session.Select(c.part.name, c.part.tail));
    Options[128] = PulseItemFor(chip->description());
    const std::vector<uint8_t> data = TestPattern(0x30000, c.start);
    Load(data, c.bufferStart);
    session.Range(c.start, c.end, c.bufferStart);
    session.sim.ClearRecord();

    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(session.sim.TraceWith("block read").size(), c.blocksChecked);
    const uint32_t last = uint32_t(chip->memory.size() - 1);
    for (uint32_t a = 0; a <= last; ++a) {
      uint8_t expected = a >= c.start && a <= c.end ? data[a - c.start] : 0xFF;
      ASSERT_EQ(chip->memory[a], expected) << "chip address " << a;
    }
    EXPECT_EQ(session.Run(kOpVerify), 0);
    session.sim.RemoveChip();
  }
}

// The signature is read with the chip's own VCC pin powered and checked before
// 12 V reaches A9, VPP at VCC and /PGM high where the part wants them (the
// 2764's and 27128's rules); the parts without a signature are not sent the
// 12 V, and a weak supply ends the read with nothing left on.
TEST_F(P27Test, ReadIdentificationGivesTheChipsSignature) {
  const struct {
    const char* tail;
    std::function<EpromDescription()> model;
    int row;
    std::string line;  // empty: refused
  } cases[] = {
      {"P27 16", [] { return WithSignature(Eprom27C010(), 0x1E, 0x05); }, 5, "1e,05"},
      {"P27 13", [] { return WithSignature(Eprom27C256(), 0x1E, 0x8C); }, 7, "1e,8c"},
      {"P27 7", [] { return WithSignature(Eprom2764(12500), 0x89, 0x08); }, 7, "89,08"},
      {"P27 10", [] { return WithSignature(Eprom27128(12500), 0x89, 0x83); }, 7, "89,83"},
      {"P27 3", [] { return Eprom2716(25000); }, 9, ""},
      {"P27 5", [] { return Eprom2732(21000); }, 9, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    auto chip = std::make_shared<Eprom27>(c.model());
    session.sim.InsertChip(chip, c.row);
    ASSERT_TRUE(session.Select("X", c.tail));
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadId), c.line.empty() ? 1 : 0);
    EXPECT_EQ(session.ui.LogTexts(),
              std::vector<std::string>{c.line.empty() ? "Операция не поддерживается!" : c.line});
    if (c.line.empty()) { EXPECT_TRUE(session.sim.writes.empty()); }
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty());

    if (!c.line.empty()) {
      session.sim.weakSupply = true;
      session.ui.log.clear();
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(kOpReadId), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_TRUE(session.sim.TraceWith("param 0x14 = 0x1e").empty()) << "no 12 V on A9";
      EXPECT_TRUE(session.PowerIsOff());
      session.sim.weakSupply = false;
    }
    session.sim.RemoveChip();
  }
}

// A module at the levels of before (VPP 12.7 V, VCC 5 V while programming)
// breaks the published rules of these parts: the chip model says so at the
// first pulse and programs nothing. Planted: the old VPP after selection, and
// the 27c513 row, whose levels no source gives, on ST's 27C512.
TEST_F(P27Test, APulseOutsideThePublishedLevelsIsAFault) {
  const struct {
    Part part;
    int32_t plantedVppMv;  // 0: the row's own
    std::string fault;
  } cases[] = {
      // A line without identification bytes: the check before the write would
      // set the row's level again.
      {{"AT27C256R", "P27 13", [] { return AsAtmelPart(Eprom27C256(), 0x8C); }, 7},
       12700,
       "program pulse with VPP at 12700 mV, outside 12750..13250 mV"},
      {{"27C513", "P27 15", [] { return Eprom27C512(); }, 7}, 0,
       "program pulse with VCC at 5000 mV, outside 6000..6500 mV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part.name);
    auto chip = Insert(c.part);
    ASSERT_TRUE(session.Select(c.part.name, c.part.tail));
    if (c.plantedVppMv != 0) SetVppLevel(c.plantedVppMv);
    session.sim.recording = false;
    Options[128] = PulseItemFor(chip->description());
    session.Range(0, 0x3FF, 0);
    std::memset(CodeBuffer, 0x00, 0x400);
    {
      SimulatorFaultsExpected planted("a programming level outside the part's published window");
      EXPECT_EQ(session.Run(kOpWrite), 1);
      EXPECT_EQ(session.sim.errors, std::vector<std::string>{chip->Name() + ": " + c.fault});
    }
    EXPECT_EQ(ErrorAddress, 0);
    EXPECT_EQ(ErrorValue, 0xFF);
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.errors.clear();
    session.sim.RemoveChip();
  }
}

// A weak supply ends every operation before its first block, with power off.
TEST_F(P27Test, AWeakSupplyLeavesNothingSwitchedOn) {
  for (const Part* part : {&kParts[0], &kParts[3]}) {
    for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}) {
      SCOPED_TRACE(std::string(part->name) + " op " + std::to_string(op));
      auto chip = Insert(*part);
      ASSERT_TRUE(session.Select(part->name, part->tail));
      const std::vector<uint8_t> data = TestPattern(chip->memory.size(), 3);
      Load(data);
      session.sim.weakSupply = true;
      session.sim.ClearRecord();
      session.ui.log.clear();

      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_TRUE(session.sim.TraceWith("block read").empty());
      EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
      EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
      session.sim.weakSupply = false;
      session.sim.RemoveChip();
    }
  }
}

// A blank check starting near the chip's end comes round to its beginning and
// names the chip address of the first programmed byte.
TEST_F(P27Test, BlankCheckFromAnyStartNamesTheChipAddress) {
  auto chip = Insert(kParts[3]);
  ASSERT_TRUE(session.Select(kParts[3].name, kParts[3].tail));
  chip->memory[0x10] = 0x3C;
  chip->memory[0x7E80] = 0x11;
  const struct {
    uint32_t start;
    int32_t address;
    int32_t value;
  } cases[] = {{0, 0x10, 0x3C}, {0x7F00, 0x10, 0x3C}, {0x20, 0x7E80, 0x11}, {0x7E81, 0x10, 0x3C}};
  for (const auto& c : cases) {
    Options[64] = int32_t(c.start);
    EXPECT_EQ(session.Run(kOpBlankCheck), 1) << c.start;
    EXPECT_EQ(ErrorAddress, c.address) << c.start;
    EXPECT_EQ(ErrorValue, c.value) << c.start;
  }
}

// Read takes whole blocks from 0 and stops after the first block that starts
// past the range's end; the word grid then shows the whole chip again.
TEST_F(P27Test, ReadStopsAfterTheBlockPastTheEndAndResetsTheRange) {
  auto chip = Insert(kParts[4]);
  ASSERT_TRUE(session.Select(kParts[4].name, kParts[4].tail));
  const std::vector<uint8_t> data = TestPattern(chip->memory.size(), 11);
  chip->memory = data;
  std::memset(CodeBuffer, 0xEE, 0x10000);
  session.Range(0x10, 0x3FF, 0x4000);
  session.ui.chipWindowShows = 0;

  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 0x800, CodeBuffer));
  EXPECT_TRUE(std::all_of(CodeBuffer + 0x800, CodeBuffer + 0x10000, [](uint8_t b) { return b == 0xEE; }));
  EXPECT_EQ(std::vector<int32_t>(Options + 64, Options + 67), (std::vector<int32_t>{0, 0xFFFF, 0}));
  EXPECT_EQ(session.ui.chipWindowShows, 1);
  EXPECT_TRUE(session.PowerIsOff());
}

// The pulse of each option item, counted in the programmer's waits for one byte.
TEST_F(P27Test, TheOptionItemChoosesThePulse) {
  Insert(kParts[3]);
  ASSERT_TRUE(session.Select(kParts[3].name, kParts[3].tail));
  session.Range(0x100, 0x100, 0);
  const struct {
    int32_t item;
    size_t shortest, shortWaits;
  } cases[] = {{0, 1, 0}, {1, 2, 0}, {2, 0, 1}, {3, 0, 2}, {4, 0, 5}, {5, 0, 10}, {6, 0, 20}, {7, 0, 50}};
  for (const auto& c : cases) {
    Options[128] = c.item;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0) << c.item;
    EXPECT_EQ(session.sim.TraceWith("wait 0x19").size(), c.shortest) << c.item;
    EXPECT_EQ(session.sim.TraceWith("wait short").size(), c.shortWaits) << c.item;
  }
  // An item the box does not have would program nothing: the write is refused.
  for (int32_t item : {8, -1}) {
    Options[128] = item;
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 1) << item;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Превышен диапазон!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// A range that holds no byte of the chip, or whose bytes run past the code
// buffer, is refused before anything is sent.
TEST_F(P27Test, ARangeOutsideTheChipOrTheBufferIsRefused) {
  auto chip = Insert(kParts[3]);
  ASSERT_TRUE(session.Select(kParts[3].name, kParts[3].tail));
  const struct {
    uint32_t start, end, bufferStart;
  } cases[] = {
      {0x200, 0x1FF, 0},                                // start after end
      {0x8000, 0xFFFF, 0},                              // beyond the chip
      {0x80000000, 0x100, 0},                           // a "negative" start
      {0, 0x7FFF, uint32_t(kCodeBufferSize) - 0x7FFF},  // the last byte would fall off the buffer
      {0, 0x7FFF, 0xFFFFFFF0},
  };
  for (const auto& c : cases) {
    for (int32_t op : {kOpWrite, kOpVerify}) {
      session.Range(c.start, c.end, c.bufferStart);
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << c.start << " " << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Превышен диапазон!"});
      EXPECT_TRUE(session.sim.writes.empty());
    }
  }
  EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
  // The last buffer byte itself is in reach.
  session.Range(0x7FFF, 0x7FFF, uint32_t(kCodeBufferSize) - 1);
  CodeBuffer[kCodeBufferSize - 1] = 0x42;
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->memory[0x7FFF], 0x42);
}

// A block that does not arrive is a link that no longer answers, never a chip
// byte: the program ends as on every lost link, supplies off.
TEST_F(P27Test, ABlockThatDoesNotArriveEndsAsALostLink) {
  auto chip = Insert(kParts[3]);
  std::memset(CodeBuffer, 0xFF, 0x8000);
  SimulatorFaultsExpected planted("a configuration that does not know the block read");
  for (int32_t op : {kOpVerify, kOpBlankCheck, kOpRead}) {
    ASSERT_TRUE(session.Select(kParts[3].name, kParts[3].tail));
    session.sim.SetConfiguration(MakeSimConfiguration("undecoded"));  // 0x27 unknown: no block comes
    session.ui.messages.clear();
    try {
      session.Run(op);
      ADD_FAILURE() << "the operation went on " << op;
    } catch (const ProcessEnded& ended) {
      EXPECT_EQ(ended.code, 1) << op;
    }
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{"Ошибка чтения USB!"}) << op;
    EXPECT_TRUE(session.PowerIsOff()) << op;
  }
}

TEST_F(P27Test, DescribeGivesTheChipAndItsLists) {
  const struct {
    const char* name;
    const char* tail;
    int32_t last;
    uint64_t mask;
    const char* radio;  // CMOS parts ("27C" in the name) start with the shortest pulse
    ShownSocket socket;
  } cases[] = {
      {"2716_25V", "P27 3", 0x7FF, 0xFFFFFF00ull, "$Radio1:04,Задержка", {9, 24, 0, "24 Пин"}},
      {"AT27C256R", "P27 13", 0x7FFF, 0x3FFFFFF80ull, "$Radio1:00,Задержка", {7, 28, 0, "28 Пин"}},
      {"AM27C010", "P27 16", 0x1FFFF, 0xDFFFFFFE0ull, "$Radio1:00,Задержка", {5, 32, 0, "32 Пин"}},
      {"2764_12.5V", "P27 7", 0x1FFF, 0x37FFFFF80ull, "$Radio1:04,Задержка", {7, 28, 0, "28 Пин"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(session.Select(c.name, c.tail));
    EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 6), (std::vector<int32_t>{c.last, 0, 0, 8, 0, 20}));
    EXPECT_EQ(UnpackPinMask(ChipInfo), c.mask);
    EXPECT_EQ(session.Socket(), c.socket);
    char end[8];
    std::snprintf(end, sizeof end, "%05x", unsigned(c.last));
    std::vector<std::string> list;
    for (size_t i = 0; Directives[i] != nullptr; ++i) {
      list.emplace_back(Directives[i]);
      if (list.back() == "$end") break;
    }
    EXPECT_EQ(list, (std::vector<std::string>{"$Fonc:",
                                              "22 Пров.",
                                              "23 Зпс. ",
                                              "24 Сверка",
                                              "$DisTool:",
                                              "21,25,26,29,30,31,",
                                              c.radio,
                                              "100 µс",
                                              "200 µс",
                                              "1 мс",
                                              "2 мс",
                                              "5 мс",
                                              "10 мс",
                                              "20 мс",
                                              "50 мс",
                                              "$Gridw:Адресное пространство <HEX>",
                                              "Начальный адрес:",
                                              "00000",
                                              "Конечный адрес:",
                                              end,
                                              "Старт буфера",
                                              "00000",
                                              "$Grid1:",
                                              "$end"}));
  }
}

// A device line the module has no row for is refused at selection, and every
// operation then says so until a good selection.
TEST_F(P27Test, AVariantWithoutARowIsRefused) {
  for (const char* tail : {"P27 0", "P27 22", "P27 99", "P57C71 3", "P57C71 0"}) {
    SCOPED_TRACE(tail);
    session.ui.messages.clear();
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("X", tail));
    const std::string variant = std::string(tail).substr(std::string(tail).find(' ') + 1);
    const std::string refusal = "Эта ИМС не поддерживается: вариант " + variant + "!";
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{refusal});
    // Only the selection's own parameter: nothing is set up for a chip the module does not know.
    EXPECT_EQ(session.sim.writes, (std::vector<std::vector<uint8_t>>{{0x0E, 0x10, 0x00, 0x00}}));
    session.sim.ClearRecord();
    EXPECT_EQ(ChipInfo[lastCodeAddress], 0);
    EXPECT_EQ(UnpackPinMask(ChipInfo), 0u);
    EXPECT_TRUE(session.described.hasGo);
    for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{refusal}) << op;
    }
    EXPECT_TRUE(session.sim.writes.empty());
  }
  Insert(kParts[3]);
  ASSERT_TRUE(session.Select(kParts[3].name, kParts[3].tail));
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
}

}  // namespace
