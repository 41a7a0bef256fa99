// The command-byte ISSI parts (IS89C52), the MSU29 parts (MSU2958, MSU2964)
// and the PT2804/PT2808 through the control port (TP2804, TP2808), as seen on
// the wire: what each operation sends, with an empty socket where the chip's
// answers do not matter. The round trips through the chip models are in
// command_flash_trip_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "modules/mcs51/tp280x.h"

namespace {

using Bytes = std::vector<uint8_t>;

size_t Occurrences(const Bytes& w, const Bytes& pattern) {
  size_t n = 0;
  for (auto it = w.begin(); (it = std::search(it, w.end(), pattern.begin(), pattern.end())) != w.end(); ++it) ++n;
  return n;
}

// The values written to programmer port 2 (the control byte), in order.
std::vector<uint8_t> ControlWrites(const std::vector<std::string>& trace) {
  std::vector<uint8_t> values;
  for (const std::string& line : trace) {
    if (line.starts_with("port 2 = ")) values.push_back(uint8_t(std::stoul(line.substr(9), nullptr, 16)));
  }
  return values;
}

std::vector<int32_t> GoOps(const ParsedDirectives& d) {
  std::vector<int32_t> ops;
  for (const GoItem& item : d.go) ops.push_back(item.op);
  return ops;
}

// Selection and describe of each key: the contact values, the Go list (no
// entry naming an operation the module has not got) and the tools left on.
TEST(CommandFlashWire, DescribeReportsWhatTheModulesServe) {
  const struct {
    const char* name;
    const char* tail;
    int32_t last;
    int32_t gnd;  // 0: no contact check
    std::vector<int32_t> go;
  } cases[] = {
      {"IS89C52A", "IS89C52 2", 0x1FFF, 0, {21, 22, 23, 24, 26}},
      {"MSU2958", "MSU2958 8", 0x7FFF, 20, {21, 22, 23, 24, 26}},
      {"MSU2964(4K)", "MSU2964 5", 0x0FFF, 20, {21, 22, 23, 24, 26}},
      {"PT2804", "TP2804 5 vcc=5000", 0xFFFF, 20, {21, 22, 23, 24}},
      {"PT2808", "TP2808 6 vcc=5000", 0x1FFFF, 20, {21, 22, 23, 24}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Mcs51Session session;
    ASSERT_TRUE(session.Select(c.name, c.tail));
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_EQ(ChipInfo[0], c.last);
    EXPECT_EQ(ChipInfo[5], c.gnd);
    EXPECT_EQ(ChipInfo[6], c.gnd == 0 ? 0 : -1);
    EXPECT_EQ(ChipInfo[7], c.gnd == 0 ? 0 : 0x1FF);
    EXPECT_EQ(GoOps(session.described), c.go);
    for (int32_t op : {25, 28, 29}) EXPECT_TRUE(session.described.Disables(op)) << op;
  }
}

// The 8 KB ISSI part: 32 pages of 256 program commands, one bulk write each,
// and the upper 4 KB addressed with P2.4 (pin 25) high, page by page.
TEST(CommandFlashWire, Is89c52WritesPagesOfProgramCommands) {
  Mcs51Session session;
  ASSERT_TRUE(session.Select("IS89C52A", "IS89C52 2"));
  std::memset(CodeBuffer, 0x00, 0x2000);
  session.sim.ClearRecord();
  session.Run(kOpWrite);
  const Bytes programCommand{0x21, 0x40, 0x09, 27};  // 0x40 on P0, latched by P2.6 low
  std::vector<size_t> perWrite;
  for (const Bytes& w : session.sim.writes) {
    const size_t n = Occurrences(w, programCommand);
    if (n > 0) perWrite.push_back(n);
  }
  EXPECT_EQ(perWrite, std::vector<size_t>(32, 256));
  // Pin 25 (address bit 12) goes high once, at page 0x1000.
  size_t high = 0;
  for (const std::string& line : session.sim.trace) {
    if (line == "reply 256" || line == "block read 256") break;  // the read-back after the write
    if (line == "pin 25 high") ++high;
  }
  EXPECT_EQ(high, 16u);
  EXPECT_TRUE(session.PowerIsOff());
}

// An IS89LV part is powered at 3.3 V from selection on; the grid's security
// bits decide which security commands go out; none asked is refused before
// anything reaches the chip.
TEST(CommandFlashWire, Is89c52SupplyAndSecurityBits) {
  Mcs51Session session;
  ASSERT_TRUE(session.Select("IS89LV52A", "IS89C52 4"));
  EXPECT_FALSE(session.sim.TraceWith("param 0x13 = 0x21").empty()) << "3300 mV";
  EXPECT_TRUE(session.sim.TraceWith("param 0x13 = 0x32").empty());

  const Bytes securityCommand[] = {{0x21, 0x60, 0x09, 27}, {0x21, 0x70, 0x09, 27}, {0x21, 0x80, 0x09, 27}};
  for (int32_t bits : {0, 0b101, 0b111}) {
    SCOPED_TRACE(bits);
    session.sim.ClearRecord();
    Options[0] = bits;
    ErrorFlag = 1;
    EXPECT_EQ(session.Run(kOpProtect), bits == 0 ? 1 : 0);
    size_t sent[3] = {};
    for (const Bytes& w : session.sim.writes)
      for (int k = 0; k < 3; ++k) sent[k] += Occurrences(w, securityCommand[k]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sent[k], size_t((bits >> k) & 1)) << k;
    EXPECT_EQ(session.sim.TraceWith("param 0x15 = 0x28").empty(), bits == 0) << "the chip was powered";
    EXPECT_TRUE(session.PowerIsOff());
  }
}

size_t EraseWaits(Mcs51Session& session) {
  session.sim.ClearRecord();
  session.Run(kOpErase);
  return session.sim.TraceWith("wait 0x1C").size();
}

// The erase-delay box: 5, 10 or 20 steps; an item the box has not got takes
// the preselected one. Both erases end unpowered.
TEST(CommandFlashWire, MsuEraseStepsAndPowerDown) {
  Mcs51Session session;
  ASSERT_TRUE(session.Select("MSU2958", "MSU2958 8"));
  const struct {
    int32_t item;
    size_t waits;
  } choices[] = {{0, 5}, {1, 10}, {2, 20}, {7, 10}, {-1, 10}};
  for (const auto& c : choices) {
    Options[128] = c.item;
    EXPECT_EQ(EraseWaits(session), c.waits) << c.item;
    EXPECT_TRUE(session.PowerIsOff()) << c.item;
  }

  ASSERT_TRUE(session.Select("MSU2964", "MSU2964 1"));
  for (const auto& c : {std::pair<int32_t, size_t>{0, 100}, {2, 300}, {7, 200}}) {
    Options[128] = c.first;
    session.sim.ClearRecord();
    session.Run(kOpErase);
    // The long waits of the erase, beyond those of the supply checks.
    const size_t longWaits = session.sim.TraceWith("wait long").size();
    EXPECT_GE(longWaits, c.second) << c.first;
    EXPECT_LT(longWaits, c.second + 60) << c.first;
    EXPECT_TRUE(session.PowerIsOff()) << c.first;
  }
}

// MSU2964 reads 64 sampled bytes per reply: a 4 KB setting takes 64 replies.
TEST(CommandFlashWire, Msu2964ReadsSixtyFourBytesPerReply) {
  Mcs51Session session;
  ASSERT_TRUE(session.Select("MSU2964(4K)", "MSU2964 5"));
  session.sim.ClearRecord();
  session.Run(kOpRead);
  EXPECT_EQ(session.sim.TraceWith("reply 64").size(), 64u + 1u) << "and the supply check's";
  EXPECT_TRUE(session.sim.TraceWith("reply 256").empty());
  EXPECT_TRUE(session.PowerIsOff());
}

// The control byte is kept from one operation to the next: the first
// power-on after start writes 0xAE first, later ones 0xAF.
TEST(CommandFlashWire, Tp2804KeepsItsControlByte) {
  Mcs51Session session;
  ResetTpControl();
  ASSERT_TRUE(session.Select("PT2804(4K)", "TP2804 1 vcc=5000"));
  for (uint8_t first : {0xAE, 0xAF}) {
    session.sim.ClearRecord();
    session.Run(kOpRead);
    const std::vector<uint8_t> control = ControlWrites(session.sim.trace);
    ASSERT_FALSE(control.empty());
    EXPECT_EQ(control.front(), first);
  }
}

// Without vcc= the PT28xx are powered at 5 V, not at 0 V.
TEST(CommandFlashWire, Tp280xWithoutVccRunAtFiveVolts) {
  for (const char* tail : {"TP2804 5", "TP2808 6"}) {
    Mcs51Session session;
    ASSERT_TRUE(session.Select("PT28", tail)) << tail;
    EXPECT_FALSE(session.sim.TraceWith("param 0x13 = 0x32").empty()) << tail;
    EXPECT_TRUE(session.sim.TraceWith("param 0x13 = 0x00").empty()) << tail;
  }
}

// Row 1 still writes all 1024 pages of the array; the top byte goes out
// unprogrammed whatever the buffer held.
TEST(CommandFlashWire, Tp2804WritesTheWholeArray) {
  Mcs51Session session;
  ASSERT_TRUE(session.Select("PT2804(4K)", "TP2804 1 vcc=5000"));
  std::memset(CodeBuffer, 0x00, 0x10000);
  CodeBuffer[0xFFFF] = 0x12;
  session.sim.ClearRecord();
  session.Run(kOpWrite);
  const std::vector<uint8_t> control = ControlWrites(session.sim.trace);
  EXPECT_EQ(std::count(control.begin(), control.end(), 0x57), 0x10000) << "one strobe per byte";
  EXPECT_EQ(std::count(control.begin(), control.end(), 0xD5), 1024) << "one close per page";
  EXPECT_EQ(CodeBuffer[0xFFFF], 0xFF);
  EXPECT_TRUE(session.PowerIsOff());
}

// Reading row 6 of TP2808 switches control bit 6 (address bit 16) on once,
// before the block at 0x10000.
TEST(CommandFlashWire, Tp2808SetsBitSixOnceWhenReadingRowSix) {
  Mcs51Session session;
  ASSERT_TRUE(session.Select("PT2808", "TP2808 6 vcc=5000"));
  session.sim.ClearRecord();
  session.Run(kOpRead);
  size_t replies = 0;
  size_t repliesBeforeBit6 = 0;
  size_t switchedOn = 0;
  bool bit6 = false;
  for (const std::string& line : session.sim.trace) {
    if (line == "reply 256" || line == "block read 256") ++replies;
    if (replies == 0 || !line.starts_with("port 2 = ")) continue;
    const bool on = (std::stoul(line.substr(9), nullptr, 16) & 0x40) != 0;
    if (on && !bit6) {
      ++switchedOn;
      repliesBeforeBit6 = replies;
    }
    bit6 = on;
  }
  EXPECT_EQ(replies, 512u);
  EXPECT_EQ(switchedOn, 1u);
  EXPECT_EQ(repliesBeforeBit6, 256u);
  EXPECT_TRUE(session.PowerIsOff());
}

// A weak supply: every operation fails and leaves nothing on.
TEST(CommandFlashWire, WeakSupplyEndsWithEverythingOff) {
  const struct {
    const char* name;
    const char* tail;
  } cases[] = {{"IS89C52A", "IS89C52 2"},
               {"MSU2958", "MSU2958 8"},
               {"MSU2964", "MSU2964 1"},
               {"PT2804", "TP2804 5 vcc=5000"},
               {"PT2808", "TP2808 6 vcc=5000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Mcs51Session session;
    ASSERT_TRUE(session.Select(c.name, c.tail));
    session.sim.weakSupply = true;
    Options[0] = 7;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
      if (session.described.Disables(op)) continue;
      ErrorFlag = 0;
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
  }
}

}  // namespace
