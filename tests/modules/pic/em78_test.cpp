// The EM78 OTP modules on the wire: the word as two shifts, the flush cadence
// of a write, the address steps of the entries and of each word, the EM78P153's
// placement by programmer model, and the port engine of the EM78P451.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/pic/em78_session.h"

namespace {

// One command of the wire with the bulk write that carried it.
struct Command {
  std::vector<uint8_t> bytes;
  size_t write;
  bool Is(std::initializer_list<uint8_t> b) const { return bytes == std::vector<uint8_t>(b); }
};

// The commands these modules send, split by their lengths (a 0x00 is a
// one-byte command, as the packet padding is), across the bulk writes as they
// came (a long flush may reach the programmer in more than one).
std::vector<Command> Commands(const SimProgrammer& sim) {
  std::vector<uint8_t> stream;
  std::vector<size_t> writeOf;
  for (size_t w = 0; w < sim.writes.size(); ++w) {
    stream.insert(stream.end(), sim.writes[w].begin(), sim.writes[w].end());
    writeOf.insert(writeOf.end(), sim.writes[w].size(), w);
  }
  std::vector<Command> out;
  for (size_t i = 0; i < stream.size();) {
    size_t n = 1;
    switch (stream[i]) {
      case 0x0A: case 0x35: n = 3; break;
      case 0x0E: n = 4; break;
      case 0x36: n = 2; break;
      default:
        if (stream[i] >= 0x10 && stream[i] <= 0x17) n = 2;
    }
    n = std::min(n, stream.size() - i);
    out.push_back({std::vector<uint8_t>(stream.begin() + long(i), stream.begin() + long(i + n)), writeOf[i]});
    i += n;
  }
  return out;
}

bool Aux(const Command& c, uint8_t value) { return c.Is({0x0A, 0x1D, value}); }

// The words a serial write sent (35 hi 05, 35 lo 08) and the bulk write of each.
struct SentWord {
  uint16_t word;
  size_t write;
};
std::vector<SentWord> SerialWords(const std::vector<Command>& commands) {
  std::vector<SentWord> words;
  for (size_t i = 0; i + 1 < commands.size(); ++i) {
    const Command& a = commands[i];
    size_t j = i + 1;  // past the padding at a packet's end
    while (j + 1 < commands.size() && commands[j].Is({0x00})) ++j;
    const Command& b = commands[j];
    if (a.bytes.size() == 3 && a.bytes[0] == 0x35 && a.bytes[2] == 5 && b.bytes.size() == 3 && b.bytes[0] == 0x35 &&
        b.bytes[2] == 8)
      words.push_back({uint16_t((a.bytes[1] >> 3) << 8 | b.bytes[1]), a.write});
  }
  return words;
}

// Address steps (two low-high pulses on line 6, or one on line 8) between the
// programming voltage's routing and the first word.
int EntrySteps(const std::vector<Command>& commands, uint8_t line) {
  int pulses = 0;
  bool vpp = false;
  for (size_t i = 0; i + 1 < commands.size(); ++i) {
    const Command& c = commands[i];
    if (c.bytes.size() == 4 && c.bytes[0] == 0x0E && c.bytes[1] == 0x14 && c.bytes[2] != 0) vpp = true;
    if (c.bytes[0] == 0x35 || c.bytes[0] == 0x36) break;
    if (vpp && Aux(c, uint8_t(line | 0x80)) && Aux(commands[i + 1], line)) ++pulses;
  }
  return line == 6 ? pulses / 2 : pulses;
}

// The model of a listed name ("EM78P247SA(Alt)" is the EM78P247SA).
std::string PartOf(const std::string& name) { return name.substr(0, name.find('(')); }

constexpr uint16_t kWords[] = {0x1ABC, 0x0123, 0x1FFF, 0x0000, 0x1555, 0x0AAA, 0x1001, 0x00FE, 0x1E0F, 0x0F0F};

void Load(const std::vector<uint16_t>& words) {
  for (size_t k = 0; k < words.size(); ++k) {
    CodeBuffer[2 * k] = uint8_t(words[k]);
    CodeBuffer[2 * k + 1] = uint8_t(0xE0 | words[k] >> 8);  // the three upper bits are not the word's
  }
}

// Each word leaves as 35 (w >> 5) 05 then 35 (w AND FF) 08, in the order of the
// image; the first bulk write carries the first word alone, then one carries
// each following group (8 words, 128 on the EM78P153), the last partial group
// leaving with the power-down.
TEST(Em78Modules, WordsLeaveAsTwoShiftsAndFlushByGroups) {
  const struct {
    const char* name;
    size_t group;
  } cases[] = {{"EM78P458", 8}, {"EM78P447SA", 8}, {"EM78P156", 8}, {"EM78P153", 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Em78Session session;
    ASSERT_NE(session.InsertEm78(PartOf(c.name)), nullptr);
    ASSERT_TRUE(session.SelectListed(c.name));
    const size_t total = size_t(session.LastAddress() + 1) / 2;
    std::vector<uint16_t> image(total, 0x1FFF);
    for (size_t k = 0; k < total; ++k) image[k] = kWords[k % std::size(kWords)];
    Load(image);
    session.sim.ClearRecord();
    ASSERT_EQ(session.Run(kOpWrite), 0);
    const std::vector<SentWord> sent = SerialWords(Commands(session.sim));
    ASSERT_EQ(sent.size(), total);
    for (size_t k = 0; k < total; ++k) ASSERT_EQ(sent[k].word, image[k]) << k;
    EXPECT_NE(sent[0].write, sent[1].write) << "a flush after the first word";
    EXPECT_EQ(sent[1].write, sent[2].write);
    for (size_t k = 1; k + 1 < total; ++k) {
      if (k % c.group == 0) {
        EXPECT_NE(sent[k].write, sent[k + 1].write) << k;
      } else if (c.group == 8) {  // a group this short leaves in one bulk write
        EXPECT_EQ(sent[k].write, sent[k + 1].write) << k;
      }
    }
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// The first word's shifts byte for byte, and what follows them: the strobe
// between line 3 high and low (a 0x00 first on the EM78P153), then the address
// step.
TEST(Em78Modules, AWordIsShiftedStrobedAndStepped) {
  const struct {
    const char* name;
    std::vector<std::vector<uint8_t>> after;
  } cases[] = {
      {"EM78P458",
       {{0x0A, 0x1D, 0x03}, {0x19}, {0x0A, 0x1D, 0x83}, {0x0A, 0x1D, 0x86}, {0x0A, 0x1D, 0x06}, {0x0A, 0x1D, 0x86},
        {0x0A, 0x1D, 0x06}}},
      {"EM78P153", {{0x00}, {0x0A, 0x1D, 0x03}, {0x19}, {0x0A, 0x1D, 0x83}, {0x0A, 0x1D, 0x88}, {0x0A, 0x1D, 0x08}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Em78Session session;
    ASSERT_NE(session.InsertEm78(PartOf(c.name)), nullptr);
    ASSERT_TRUE(session.SelectListed(c.name));
    Load({0x1ABC});
    session.sim.ClearRecord();
    ASSERT_EQ(session.Run(kOpWrite), 0);
    const std::vector<Command> commands = Commands(session.sim);
    size_t i = 0;
    while (i < commands.size() && commands[i].bytes[0] != 0x35) ++i;
    ASSERT_LT(i + 2 + c.after.size(), commands.size());
    EXPECT_TRUE(commands[i].Is({0x35, 0xD5, 0x05})) << "bits 12..8 at the top of (w >> 5) AND FF";
    EXPECT_TRUE(commands[i + 1].Is({0x35, 0xBC, 0x08}));
    for (size_t k = 0; k < c.after.size(); ++k) EXPECT_EQ(commands[i + 2 + k].bytes, c.after[k]) << k;
  }
}

// Rows with VCC on socket pin 25 take one address step at entry, those with
// VCC on pin 8 two; the EM78P458 one, the EM78P153 one pulse on line 8.
TEST(Em78Modules, EntryStepsFollowTheRow) {
  const struct {
    const char* name;
    uint8_t line;
    int steps;
  } cases[] = {
      {"EM78P156", 6, 1},          {"EM78P456", 6, 1},    {"EM78P247SA(Alt)", 6, 2}, {"EM78P447SB(Alt)", 6, 2},
      {"EM78P247SB", 6, 2},        {"EM78P447SA", 6, 2},  {"EM78P458", 6, 1},        {"EM78P153", 8, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Em78Session session;
    ASSERT_NE(session.InsertEm78(PartOf(c.name)), nullptr);
    ASSERT_TRUE(session.SelectListed(c.name));
    session.sim.ClearRecord();
    ASSERT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(EntrySteps(Commands(session.sim), c.line), c.steps);
  }
}

// Models 3000 and up take the EM78P153 in the standard position, row 2,
// whatever row the line names; older models draw it from socket row 8.
TEST(Em78Modules, Em78p153PlacementFollowsTheModel) {
  const struct {
    int32_t model;
    int32_t chipIndex;
    const char* configuration;
  } cases[] = {{3000, 2, "em78p153std"}, {2009, 1, "em78p153"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    Em78Session session(c.model);
    ASSERT_NE(session.InsertEm78("EM78P153"), nullptr);
    ASSERT_TRUE(session.Select("EM78P153", "EMC78P153 1 cfg=0"));
    EXPECT_EQ(ChipIndex, c.chipIndex);
    EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
    EXPECT_EQ(session.LastAddress(), 0x3FF) << "512 words";
  }
}

}  // namespace
