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

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "modules/memory/wrong_chip.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/eprom_27e.h"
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

struct Part {
  const char* name;
  const char* tail;
};

// 28C010A follows no programming rules we can name: its round trip shows only
// that module and model agree.
const Part kRoundTrips[] = {
    {"W27E512", "PW27 1"},   {"W27E010", "PW27 2"}, {"SST27SF512", "SST27SF 2"}, {"SST37VF010", "SST27SF 7 vcc=3300"},
    {"28C010A", "PTC28C 1"},
};

bool AllErased(const std::vector<uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

// On the identity that gives a second high voltage: erase of a programmed chip,
// blank check, write, verify and read back into a cleared buffer, then a bit
// that will not program found by the write and by verify at its chip address
// with the chip's byte. On firmware 6 (pin map) the erase is refused, the chip unchanged, and
// the rest runs alike (one row is enough there).
TEST_F(EeEpromTest, RoundTripsThroughEveryKindOfRow) {
  for (const char* firmware : {kTwoPinFirmware, "6.00"}) {
    const bool erases = firmware == kTwoPinFirmware;
    for (const Part& part : kRoundTrips) {
      SCOPED_TRACE(std::string(part.name) + " on firmware " + firmware);
      auto chip = std::make_shared<EeEprom27>(*FindEeEpromPart(part.name));
      session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
      Start(part.tail, firmware);
      session.sim.recording = false;
      const uint32_t size = uint32_t(chip->memory.size());
      ASSERT_EQ(uint32_t(Options[65]), size - 1);

      std::fill(chip->memory.begin(), chip->memory.end(), 0x00);
      EXPECT_EQ(session.Run(kOpErase), erases ? 0 : 1);
      EXPECT_EQ(chip->erases > 0, erases);
      EXPECT_EQ(AllErased(chip->memory), erases);
      if (!erases) std::fill(chip->memory.begin(), chip->memory.end(), 0xFF);
      EXPECT_EQ(session.Run(kOpBlankCheck), 0);

      std::vector<uint8_t> data = TestPattern(size, size + firmware[0]);
      std::copy(data.begin(), data.end(), CodeBuffer);
      ErrorFlag = 1;  // a failure of before is no failure of this operation
      EXPECT_EQ(session.Run(kOpWrite), 0);
      EXPECT_TRUE(chip->memory == data);
      EXPECT_EQ(session.Run(kOpVerify), 0);
      std::memset(CodeBuffer, 0, size);
      EXPECT_EQ(session.Run(kOpRead), 0);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));

      const uint32_t stuck = size - 0x1F1;
      chip->memory[stuck] = 0xFF;
      chip->faults.StickBits(stuck, 0x02);
      data[stuck] = 0x58;
      std::copy(data.begin(), data.end(), CodeBuffer);
      session.Range(stuck & ~0xFFFu, size - 1, stuck & ~0xFFFu);
      std::copy(data.begin() + (stuck & ~0xFFFu), data.end(), CodeBuffer + (stuck & ~0xFFFu));
      EXPECT_EQ(session.Run(kOpWrite), 1);
      EXPECT_EQ(ErrorAddress, int32_t(stuck));
      EXPECT_EQ(ErrorValue, 0x5A);
      EXPECT_EQ(session.Run(kOpVerify), 1);
      EXPECT_EQ(ErrorAddress, int32_t(stuck));
      EXPECT_EQ(ErrorValue, 0x5A);
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
      session.sim.RemoveChip();
      if (!erases) break;
    }
  }
}

// The wrong chip is never erased or written: SST27SF reads the signature
// before erase and write and names both. The right chip passes without a word.
TEST_F(EeEpromTest, SST27SFRefusesAnotherChip) {
  auto wrong = std::make_shared<EeEprom27>(*FindEeEpromPart("SST27SF020"));
  std::fill(wrong->memory.begin(), wrong->memory.end(), 0x5A);
  session.sim.InsertChip(wrong, StandardSocketRow(wrong->PinCount()));
  Start("SST27SF 3 #BF A5 00 00");
  session.Range(0, 0xFF, 0);
  std::memset(CodeBuffer, 0x11, 0x100);
  ExpectAnotherChipRefused(session, "Не та микросхема: ожидается ID BF A5, прочитано BF A6", [&] {
    return std::all_of(wrong->memory.begin(), wrong->memory.end(), [](uint8_t b) { return b == 0x5A; });
  });
  session.sim.RemoveChip();

  auto right = std::make_shared<EeEprom27>(*FindEeEpromPart("SST27SF010"));
  session.sim.InsertChip(right, StandardSocketRow(right->PinCount()));
  session.ui.log.clear();
  session.ui.questions.clear();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{});
  EXPECT_TRUE(session.ui.questions.empty());
  EXPECT_EQ(right->memory[0xFF], 0x11);
  EXPECT_TRUE(session.PowerIsOff());
}

// An erase that meets every condition but leaves the cells fails at the first
// byte that is not FF, with "Ошибка очистки!".
TEST_F(EeEpromTest, AnEraseThatLeavesTheChipProgrammedFails) {
  for (const Part& part : kRoundTrips) {
    SCOPED_TRACE(part.name);
    auto chip = std::make_shared<EeEprom27>(*FindEeEpromPart(part.name));
    chip->neverErases = true;
    session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    Start(part.tail);
    chip->memory[0x123] = 0x5C;
    EXPECT_EQ(session.Run(kOpErase), 1);
    EXPECT_GT(chip->erases, 0);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошибка очистки!"});
    EXPECT_EQ(ErrorAddress, 0x123);
    EXPECT_EQ(ErrorValue, 0x5C);
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// SST27SF reads the signature through the identification read, with the
// supply of the line (3.3 V for the SST37VF).
TEST_F(EeEpromTest, SST27SFReadsTheChipsSignature) {
  const struct {
    const char* name;
    const char* tail;
    const char* line;
  } cases[] = {{"SST27SF512", "SST27SF 2", "bf,a4"},
               {"SST27SF010", "SST27SF 3", "bf,a5"},
               {"SST37VF010", "SST27SF 7 vcc=3300", "bf,c5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chip = std::make_shared<EeEprom27>(*FindEeEpromPart(c.name));
    session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    Start(c.tail, "6.00");
    EXPECT_EQ(session.Run(kOpReadId), 0);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.line});
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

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
  for (const char* tail : {"PW27 1", "SST27SF 2", "PTC28C 2"}) {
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

// SST27SF reads back the blocks that start at a multiple of 4 KiB as it writes
// them; both read the whole range back at their end (its blocks from the one
// that holds its start) and send nothing for blocks outside the range.
TEST_F(EeEpromTest, TheWritesCheckAndSkipBlocksAsTheyShould) {
  std::memset(CodeBuffer, 0xFF, 0x10000);  // reads as the empty socket does
  const struct {
    const char* tail;
    uint32_t start, end;
    size_t pulses, blockReads;
  } cases[] = {
      {"SST27SF 2", 0x0, 0x2FFF, 0x3000, 3 + 12}, {"SST27SF 2", 0x1200, 0x1201, 2, 1 + 1},
      {"SST27SF 2", 0x1400, 0x1BFF, 0x800, 0 + 2}, {"PW27 1", 0x0, 0x3FF, 0x400, 1},
      {"PW27 1", 0xFC00, 0xFFFF, 0x400, 1},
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
      {"SST27SF 2", {kOpReadId}},  // 28 pins: VCC on socket pin 34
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
      EXPECT_TRUE(session.sim.TraceWith("param 0x14 = 0x1E").empty()) << "no high voltage on A9";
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
    if (std::string(c.tail).starts_with("PW27")) {
      EXPECT_EQ(VppLevels().back(), "param 0x12 = 0x78");
    }
    session.sim.weakSupplyUnderVpp = false;
  }
}

}  // namespace
