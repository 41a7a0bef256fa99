// The electrically erased EPROM modules (PW27, SST27SF) and PTC28C: what they
// send for an erase, the erase that needs a second high-voltage pin refused
// where the programmer drops it, the write's checks, and a weak supply on every
// operation and every erase path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/contract.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "shell/shell_state.h"
#include "shell/ui_services.h"
#include "support/recording_ui.h"

namespace {

// The identity whose link keeps the second VPP pin, and one that drops it.
constexpr const char* kTwoPinFirmware = "2.10";

// A supply that turns weak once the operation's progress reaches `at`.
class SupplyFailsAt : public RecordingUi {
 public:
  SupplyFailsAt(SimProgrammer& sim, int32_t at) : sim_(sim), at_(at) { InstallUiServices(this); }
  ~SupplyFailsAt() override { InstallUiServices(nullptr); }
  void ProgressPosition(int32_t position) override {
    RecordingUi::ProgressPosition(position);
    if (position >= at_) sim_.weakSupply = true;
  }

 private:
  SimProgrammer& sim_;
  int32_t at_;
};

class EeEpromTest : public testing::Test {
 protected:
  EeEpromTest() : session(3000) {}
  // Selects on the given identity with no chip in the socket: what is sent is
  // all these tests look at.
  void Start(const char* tail, const char* firmware = kTwoPinFirmware) {
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;  // the configuration files of firmware 2 and 4
    session.scope.Assume(3000, firmware);
    ASSERT_TRUE(session.Select("X", tail));
    session.sim.ClearRecord();
    session.ui.log.clear();
  }
  // Levels of VPP set (each is sent after a 0) and the longest waits, in trace order.
  std::vector<std::string> VppLevels() const {
    std::vector<std::string> levels;
    for (const std::string& line : session.sim.trace)
      if ((line.starts_with("param 0x12") && line != "param 0x12 = 0x00") || line == "wait 0x1C")
        levels.push_back(line);
    return levels;
  }

  // The trace lines after the first `from` (the route of the second VPP pin,
  // say) up to the next `to`.
  std::vector<std::string> Between(const std::string& from, const std::string& to) const {
    const auto& t = session.sim.trace;
    const auto begin = std::find(t.begin(), t.end(), from);
    if (begin == t.end()) return {};
    return {begin + 1, std::find(begin + 1, t.end(), to)};
  }
  // Each pulse from `low` to `high` in `lines`: the `wait` lines within it.
  static std::vector<long> PulseWaits(const std::vector<std::string>& lines, const std::string& low,
                                      const std::string& high, const std::string& wait) {
    std::vector<long> pulses;
    for (auto at = std::find(lines.begin(), lines.end(), low); at != lines.end();
         at = std::find(at, lines.end(), low)) {
      const auto end = std::find(at, lines.end(), high);
      pulses.push_back(std::count(at, end, wait));
      at = end;
    }
    return pulses;
  }

  MemorySession session;
};

// PW27 erases with one 0x1C pulse at 14 V on the VPP pin and A9 and goes back
// to 12 V; SST27SF holds CE and PGM low for exactly 1000 short waits; PTC28C
// gives 11 pulses of 20 long waits with 12.5 V on pins 5 and 30.
TEST_F(EeEpromTest, EachEraseSendsItsPulse) {
  Start("PW27 2");
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(VppLevels(),
            (std::vector<std::string>{"wait 0x1C", "param 0x12 = 0x8C", "wait 0x1C", "param 0x12 = 0x78"}));
  EXPECT_EQ(session.sim.TraceWith("param 0x14 = 0x9E").size(), 1u) << "VPP on A9 as the second pin";
  EXPECT_TRUE(session.PowerIsOff());

  Start("SST27SF 3");
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.sim.TraceWith("wait short").size(), 1000u);
  EXPECT_EQ(PulseWaits(Between("param 0x14 = 0x9E", "param 0x14 = 0x00"), "pin 35 low", "pin 35 high", "wait short"),
            std::vector<long>{1000});
  EXPECT_EQ(session.sim.TraceWith("param 0x14 = 0x9E").size(), 1u);

  Start("PTC28C 1");
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(PulseWaits(Between("param 0x14 = 0x9E", "param 0x14 = 0x00"), "pin 35 low", "pin 35 high", "wait long"),
            std::vector<long>(11, 20));
  EXPECT_EQ(session.sim.TraceWith("param 0x14 = 0x05").size(), 1u);
  EXPECT_EQ(session.sim.TraceWith("param 0x14 = 0x9E").size(), 1u);
  EXPECT_EQ(session.sim.TraceWith("param 0x12 = 0x7D").size(), 1u);
  EXPECT_TRUE(session.PowerIsOff());
}

// On every identity but models 3000 and 3100 with firmware 2 the erases are
// refused with their message and nothing is sent.
TEST_F(EeEpromTest, AnEraseNeedingASecondHighVoltageIsRefusedWhereItIsDropped) {
  for (const char* tail : {"PW27 1", "SST27SF 2", "PTC28C 3"}) {
    for (const char* firmware : {"4.00", "6.00"}) {
      SCOPED_TRACE(std::string(tail) + " " + firmware);
      Start(tail, firmware);
      EXPECT_EQ(session.Run(kOpErase), 1);
      EXPECT_EQ(session.ui.LogTexts(),
                std::vector<std::string>{"Этот программатор не подаёт второе высокое напряжение!"});
      EXPECT_TRUE(session.sim.writes.empty());
    }
  }
}

// SST27SF reads back only the blocks that start at a multiple of 4 KiB; PW27
// and SST27SF send nothing for blocks outside the range.
TEST_F(EeEpromTest, TheWritesCheckAndSkipBlocksAsTheyShould) {
  std::memset(CodeBuffer, 0xFF, 0x10000);  // reads as the empty socket does
  const struct {
    const char* tail;
    uint32_t start, end;
    size_t pulses, blockReads;
  } cases[] = {
      {"SST27SF 2", 0x0, 0x2FFF, 0x3000, 3},
      {"SST27SF 2", 0x1200, 0x1201, 2, 1},
      {"SST27SF 2", 0x1400, 0x1BFF, 0x800, 0},
      {"PW27 1", 0x0, 0x3FF, 0x400, 0},
      {"PW27 1", 0xFC00, 0xFFFF, 0x400, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + " from " + std::to_string(c.start));
    Start(c.tail);
    session.Range(c.start, c.end, 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(session.sim.TraceWith("wait 0x19").size(), c.pulses);
    EXPECT_EQ(session.sim.TraceWith("block read").size(), c.blockReads);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// SST27SF's chips have no software data protection: unprotect and protect are
// disabled tools, refused by the entry, and send nothing; identification stays.
TEST_F(EeEpromTest, SST27SFOffersNoDataProtection) {
  Start("SST27SF 2");
  EXPECT_EQ(session.described.disTool, "20,25,26,29,30,31,");
  for (int32_t op : {kOpUnprotect, kOpProtect}) {
    SCOPED_TRACE(op);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// A weak supply ends every operation with only the supply's line, nothing left
// switched on, no high voltage after it; on a later block it ends SST27SF's
// write there.
TEST_F(EeEpromTest, AWeakSupplyEndsEveryOperationAndEveryErasePath) {
  const struct {
    const char* tail;
    std::vector<int32_t> ops;
  } cases[] = {
      {"PW27 1", {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}},
      {"SST27SF 3", {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}},
      {"PTC28C 1", {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}},
  };
  for (const auto& c : cases) {
    Start(c.tail);
    session.sim.weakSupply = true;
    for (int32_t op : c.ops) {
      SCOPED_TRACE(std::string(c.tail) + " op " + std::to_string(op));
      session.ui.log.clear();
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_TRUE(session.sim.TraceWith("block read").empty());
      EXPECT_TRUE(session.sim.TraceWith("wait 0x19").empty());
    }
    session.sim.weakSupply = false;
  }

  std::memset(CodeBuffer, 0xFF, 0x10000);
  Start("SST27SF 2");
  SupplyFailsAt ui(session.sim, 0x1000);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.sim.TraceWith("wait 0x19").size(), 0x1400u) << "nothing after the block the supply failed in";
  EXPECT_TRUE(session.PowerIsOff());
  session.sim.weakSupply = false;
}

// A supply that fails once the high voltage is routed ends the erases and
// PTC28C's write there: no pulse, VPP then VCC off, PW27 back at 12 V.
TEST_F(EeEpromTest, ASupplyFailingUnderTheHighVoltageEndsTheOperationThere) {
  const struct {
    const char* tail;
    int32_t op;
    const char* route;  // the last VPP route before the pulses
    const char* pulse;
  } cases[] = {{"PW27 2", kOpErase, "param 0x14 = 0x9E", "pin 35 low"},
               {"SST27SF 3", kOpErase, "param 0x14 = 0x9E", "wait short"},
               {"PTC28C 1", kOpErase, "param 0x14 = 0x9E", "pin 35 low"},
               {"PTC28C 1", kOpWrite, "param 0x14 = 0x05", "wait 0x19"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + " op " + std::to_string(c.op));
    Start(c.tail);
    session.sim.weakSupplyUnderVpp = true;
    EXPECT_EQ(session.Run(c.op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
    const std::vector<std::string> after = Between(c.route, "no such line");
    EXPECT_EQ(std::count(after.begin(), after.end(), c.pulse), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "param 0x14 = 0x00"), 1);
    EXPECT_TRUE(session.PowerIsOff());
    if (c.tail[0] == 'P' && c.tail[1] == 'W') EXPECT_EQ(VppLevels().back(), "param 0x12 = 0x78");
    session.sim.weakSupplyUnderVpp = false;
  }
}

}  // namespace
