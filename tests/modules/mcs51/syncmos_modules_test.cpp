// The SyncMOS parallel modules against the simulator's SyncMOS models: the
// SM89 parts (SM8951 and SM89516), the SM59064/SM59128 writer's parts
// (SM59064 and SM59128) and the SM89D0x behind their serial key (SM59D04).
// Round trips in the socket and on the adapter, on firmware 4 (stand-in
// files) and 6 (pin maps); the operations' own steps where the wire shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "sim/adapter_mcs51.h"
#include "sim/chips/sm59128.h"
#include "sim/chips/sm89.h"
#include "sim/chips/sm89d0x.h"

namespace {

enum class Kind { kSm89, kSm59, kSm89d0x };

// A chip in the socket or on the adapter, seen through what every model has.
struct Placed {
  std::shared_ptr<SimChip> chip;
  std::vector<uint8_t>* code = nullptr;
  ChipFaults* faults = nullptr;
};

Placed Put(Mcs51Session& session, Kind kind, const std::string& part, bool adapter = false, uint32_t size = 0) {
  const Mcs51Package& package = adapter ? Mcs51Plcc44() : Mcs51Dip40();
  Placed placed;
  if (kind == Kind::kSm89) {
    auto chip = std::make_shared<Sm89Flash>(*FindSm89Part(part), package);
    placed = {chip, &chip->code, &chip->faults};
  } else if (kind == Kind::kSm59) {
    Sm59Part found = *FindSm59Part(part);
    if (size != 0) found.codeSize = size;
    auto chip = std::make_shared<Sm59Flash>(found, package);
    placed = {chip, &chip->code, &chip->faults};
  } else {
    auto chip = std::make_shared<Sm89d0xFlash>(*FindSm89d0xPart(part));
    placed = {chip, &chip->code, &chip->faults};
  }
  if (adapter) {
    InsertOnMcs51Adapter(session.sim, placed.chip);
  } else {
    session.sim.InsertChip(placed.chip, 1);
  }
  return placed;
}

// Every position the progress bar is given.
class ProgressLog : public RecordingUi {
 public:
  ProgressLog() { InstallUiServices(this); }
  ~ProgressLog() override { InstallUiServices(nullptr); }
  void ProgressPosition(int32_t position) override {
    RecordingUi::ProgressPosition(position);
    positions.push_back(position);
  }
  std::vector<int32_t> positions;
};

// The address high bits (pins 21-28, and pin 30 as bit 8 when `pin30` is set)
// at each 256-byte reply.
std::vector<uint32_t> BlockAddresses(const std::vector<std::string>& trace, bool pin30 = false) {
  uint32_t high = 0;
  std::vector<uint32_t> at;
  for (const std::string& line : trace) {
    int pin = 0;
    char level[8] = {};
    if (std::sscanf(line.c_str(), "pin %d %7s", &pin, level) == 2 &&
        ((pin >= 21 && pin <= 28) || (pin30 && pin == 30))) {
      const uint32_t bit = pin == 30 ? 1u << 8 : 1u << (pin - 21);
      high = std::string(level) == "high" ? high | bit : high & ~bit;
    } else if (line == "block read 256") {
      at.push_back(high << 8);
    }
  }
  return at;
}

// Bulk writes that hold `bytes` somewhere.
size_t WritesHolding(const std::vector<std::vector<uint8_t>>& writes, const std::vector<uint8_t>& bytes) {
  return size_t(std::count_if(writes.begin(), writes.end(), [&](const std::vector<uint8_t>& w) {
    return std::search(w.begin(), w.end(), bytes.begin(), bytes.end()) != w.end();
  }));
}

bool Logged(const RecordingUi& ui, const std::string& text) {
  const std::vector<std::string> log = ui.LogTexts();
  return std::find(log.begin(), log.end(), text) != log.end();
}

struct Trip {
  const char* what;
  Kind kind;
  const char* name;
  const char* tail;
  const char* part;
  bool adapter;
  const char* firmware;
  uint32_t last;
  uint32_t gapStart;  // [gapStart, gapEnd) is neither written nor compared
  uint32_t gapEnd;
  uint32_t planted;
};

const Trip kTrips[] = {
    {"SM8951A", Kind::kSm89, "SM8951A", "SM8951 1", "SM8951A", false, "4.00", 0x0FFF, 0, 0, 0x0ABC},
    {"SM8958C adapter", Kind::kSm89, "SM8958C*P44", "SM8951 4", "SM8958C", true, "6.00", 0x7FFF, 0, 0, 0x7FFF},
    {"SM8954A", Kind::kSm89, "SM8954A", "SM89516 4", "SM8954A", false, "6.00", 0x3FFF, 0, 0, 0x2001},
    {"SM89516A adapter", Kind::kSm89, "SM89516A*P44", "SM89516 6", "SM89516A", true, "4.00", 0xFFFF, 0, 0, 0x8100},
    {"SM59064", Kind::kSm59, "SM59064", "SM59064 6", "SM59064", false, "4.00", 0xFFFF, 0, 0, 0xF00F},
    {"SM59128", Kind::kSm59, "SM59128", "SM59128 7", "SM59128", false, "6.00", 0x1FFFF, 0, 0, 0x1A5A5},
    {"SM59128 adapter", Kind::kSm59, "SM59128*P44", "SM59128 7", "SM59128", true, "4.00", 0x1FFFF, 0, 0, 0x00FF},
    {"SM89D04G2", Kind::kSm89d0x, "SM89D04G2", "SM59D04 3", "SM89D04G2", false, "4.00", 0x3FFF, 0, 0, 0x3FFE},
    {"SM89D02G2", Kind::kSm89d0x, "SM89D02G2", "SM59D04 2", "SM89D02G2", false, "6.00", 0x3FFF, 0x2000, 0x3000,
     0x3010},
};

class SyncmosTrip : public testing::TestWithParam<Trip> {};

// Erase, blank check, write, verify, read back into a cleared buffer; a blank
// check of the written chip fails at its first written byte; a stuck bit is
// found by verify at its address with the chip's byte. Nothing stays on.
TEST_P(SyncmosTrip, RoundTrip) {
  const Trip& t = GetParam();
  Mcs51Session session(t.firmware);
  Placed chip = Put(session, t.kind, t.part, t.adapter);
  ASSERT_NE(chip.chip, nullptr);
  std::fill(chip.code->begin(), chip.code->begin() + 0x200, 0x00);
  ASSERT_TRUE(session.Select(t.name, t.tail));
  ASSERT_TRUE(session.ui.messages.empty());
  EXPECT_EQ(ChipInfo[0], int32_t(t.last));
  Options[128] = 0;  // SM59128: no ISP area left out

  std::vector<uint32_t> reach;
  for (uint32_t a = 0; a <= t.last; ++a)
    if (a < t.gapStart || a >= t.gapEnd) reach.push_back(a);
  const std::vector<uint8_t> data = TestPattern(t.last + 1, t.last + t.planted);
  std::memset(CodeBuffer, 0xFF, t.last + 1);
  for (uint32_t a : reach) CodeBuffer[a] = data[a];

  ErrorFlag = 1;  // an earlier failure is none of this operation's
  EXPECT_EQ(session.Run(kOpErase), 0);
  for (uint32_t a : reach) ASSERT_EQ((*chip.code)[a], 0xFF) << std::hex << a;
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  for (uint32_t a : reach) ASSERT_EQ((*chip.code)[a], data[a]) << std::hex << a;
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, t.last + 2);
  EXPECT_EQ(session.Run(kOpRead), 0);
  for (uint32_t a : reach) ASSERT_EQ(CodeBuffer[a], data[a]) << std::hex << a;
  EXPECT_EQ(CodeBuffer[t.last + 1], 0) << "nothing past the chip";

  const uint32_t first = *std::find_if(reach.begin(), reach.end(), [&](uint32_t a) { return data[a] != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(first));
  EXPECT_EQ(ErrorValue, data[first]);
  EXPECT_TRUE(session.PowerIsOff());

  EXPECT_EQ(session.Run(kOpErase), 0);
  std::memset(CodeBuffer, 0xFF, t.last + 1);
  for (uint32_t a : reach) CodeBuffer[a] = data[a];
  CodeBuffer[t.planted] = 0x58;
  chip.faults->stuck.push_back({t.planted, 0x02, 0x02});
  // The write's own read-back finds the bit, and so does verify.
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, int32_t(t.planted));
  EXPECT_EQ(ErrorValue, 0x5A);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(t.planted));
  EXPECT_EQ(ErrorValue, 0x5A);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Parts, SyncmosTrip, testing::ValuesIn(kTrips), [](const auto& info) {
  std::string name = info.param.what;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// Every operation of every module with a weak supply fails and leaves nothing
// on; the chip keeps its cells.
TEST(SyncmosModules, WeakSupplyEndsWithEverythingOff) {
  const struct {
    Kind kind;
    const char* name;
    const char* tail;
    const char* part;
  } cases[] = {{Kind::kSm89, "SM8951A", "SM8951 1", "SM8951A"},
               {Kind::kSm89, "SM8954A", "SM89516 4", "SM8954A"},
               {Kind::kSm59, "SM59128", "SM59128 7", "SM59128"},
               {Kind::kSm59, "SM59064", "SM59064 6", "SM59064"},
               {Kind::kSm89d0x, "SM89D04G2", "SM59D04 3", "SM89D04G2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Mcs51Session session;
    Placed chip = Put(session, c.kind, c.part);
    ASSERT_TRUE(session.Select(c.name, c.tail));
    std::memset(CodeBuffer, 0x00, 0x20000);
    session.sim.weakSupply = true;
    for (int32_t op : std::vector<int32_t>{kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect,
                                           kOpRead, kOpReadConfig, 34}) {
      if (session.described.Disables(op)) continue;
      if (op == 34 && std::string(c.tail).rfind("SM59128", 0) != 0) continue;
      ErrorFlag = 0;
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
    EXPECT_EQ(size_t(std::count(chip.code->begin(), chip.code->end(), 0xFF)), chip.code->size());
  }
}

// SM8951's erase of the 64 KB part: two passes of 64 pulses, each pulse (the
// erase mode on P3.0-P3.2, a long wait) flushed on its own.
TEST(SyncmosModules, Sm8951EraseRunsTwoPassesOfTheRowsPulses) {
  Mcs51Session session;
  Put(session, Kind::kSm89, "SM89516");
  ASSERT_TRUE(session.Select("SM89516", "SM8951 5"));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpErase), 0);
  const std::vector<uint8_t> pulse = {0x08, 10, 0x09, 11, 0x09, 12, 0x00, 0x1B};
  EXPECT_EQ(WritesHolding(session.sim.writes, pulse), 128u);
  for (const auto& w : session.sim.writes) {
    if (std::search(w.begin(), w.end(), pulse.begin(), pulse.end()) != w.end()) {
      ASSERT_EQ(std::count(w.begin(), w.end(), 0x1B), 1) << "one pulse per flush";
    }
  }
}

// SM89516's erase of row 1 (4 KB): progress in steps of 4 over 1001 short
// waits, each flushed on its own.
TEST(SyncmosModules, Sm89516EraseShowsProgressOverItsWaits) {
  Mcs51Session session;
  auto chip = std::make_shared<Sm89Flash>(Sm89Part{"SMxxx", Sm89Kind::kModeP30to35, 0x1000});
  session.sim.InsertChip(chip, 1);
  ASSERT_TRUE(session.Select("SMxxx", "SM89516 1"));
  session.sim.ClearRecord();
  ProgressLog progress;
  EXPECT_EQ(session.Run(kOpErase), 0);
  // Each wait ends its bulk write.
  EXPECT_EQ(std::count_if(session.sim.writes.begin(), session.sim.writes.end(),
                          [](const std::vector<uint8_t>& w) { return !w.empty() && w.back() == 0x1A; }),
            1001);
  ASSERT_GE(progress.positions.size(), 1000u);
  for (int32_t i = 1; i <= 1000; ++i) ASSERT_EQ(progress.positions[size_t(i - 1)], 4 * i);
}

// A stored pulse item outside the box programs with the preselected pulse, not
// without one.
TEST(SyncmosModules, APulseItemOutsideTheBoxTakesThePreselectedOne) {
  for (const auto& [tail, pulse] : {std::pair{"SM8951 1", 0x1D}, std::pair{"SM89516 2", 0x00}}) {
    SCOPED_TRACE(tail);
    Mcs51Session session;
    Placed chip = Put(session, Kind::kSm89, std::string(tail) == "SM8951 1" ? "SM8951A" : "SM8908");
    ASSERT_TRUE(session.Select("X", tail));
    const std::vector<uint8_t> data = TestPattern(chip.code->size(), 3);
    Load(data);
    Options[128] = 7;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(*chip.code, data);
    // The ALE strobe around each byte's pulse.
    EXPECT_EQ(WritesHolding(session.sim.writes, {0x09, 30, 0x09, 15, uint8_t(pulse)}) +
                  WritesHolding(session.sim.writes, {0x09, 30, uint8_t(pulse)}),
              chip.code->size() / 256);
  }
}

// SM59128 leaves the ISP area of the box out of blank check and verify: item
// 2 on the 64 KB row stops before 0xFC00, item 0 covers the whole chip.
TEST(SyncmosModules, Sm59128ComparesBelowTheIspArea) {
  Mcs51Session session;
  Placed chip = Put(session, Kind::kSm59, "SM59128", false, 0x10000);
  ASSERT_TRUE(session.Select("X", "SM59128 6"));
  EXPECT_EQ(Options[128], 2);
  (*chip.code)[0xFC10] = 0x12;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  const std::vector<uint32_t> blocks = BlockAddresses(session.sim.trace);
  ASSERT_EQ(blocks.size(), 0xFCu);
  EXPECT_EQ(blocks.back(), 0xFB00u);
  std::memset(CodeBuffer, 0xFF, 0x10000);
  EXPECT_EQ(session.Run(kOpVerify), 0);

  Options[128] = 0;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, 0xFC10);
  EXPECT_EQ(ErrorValue, 0x12);
  Options[128] = 9;  // past the box
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_TRUE(session.sim.writes.empty());
}

// Row 7 drives address bit 16 on pin 30 whenever an address is set; the
// other rows leave pin 30 out of the address.
TEST(SyncmosModules, Sm59128Row7DrivesBit16OnPin30) {
  Mcs51Session session;
  Put(session, Kind::kSm59, "SM59128");
  ASSERT_TRUE(session.Select("SM59128", "SM59128 7"));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpRead), 0);
  const std::vector<uint32_t> blocks = BlockAddresses(session.sim.trace, true);
  ASSERT_EQ(blocks.size(), 512u);
  for (uint32_t k = 0; k < 512; ++k) ASSERT_EQ(blocks[k], k << 8);

  Mcs51Session small;
  Put(small, Kind::kSm59, "SM59128", false, 0x8000);
  ASSERT_TRUE(small.Select("X", "SM59128 5"));
  small.sim.ClearRecord();
  EXPECT_EQ(small.Run(kOpRead), 0);
  EXPECT_TRUE(small.sim.TraceWith("pin 30 ").empty());
}

// The ISP size: op 25 programs the box's item and reads it back, op 29 reads
// it into the box (a size past the box as none), op 34 erases the area.
TEST(SyncmosModules, Sm59128IspAreaConfiguration) {
  Mcs51Session session;
  auto chip = std::make_shared<Sm59Flash>(*FindSm59Part("SM59128"));
  session.sim.InsertChip(chip, 1);
  ASSERT_TRUE(session.Select("SM59128", "SM59128 7"));
  Options[128] = 2;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->config, 2);
  EXPECT_TRUE(session.PowerIsOff());

  std::fill(chip->code.begin(), chip->code.end(), 0x00);
  const uint32_t isp = chip->IspStart();
  ASSERT_LT(isp, chip->code.size());
  EXPECT_EQ(session.Run(34), 0);
  EXPECT_TRUE(std::all_of(chip->code.begin() + isp, chip->code.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(chip->code[isp - 1], 0x00);

  chip->config = 0x0A;
  session.ui.log.clear();
  Options[128] = 5;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_TRUE(Logged(session.ui, "ISP=0a,"));
  EXPECT_EQ(Options[128], 0);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// SM59064's fuse value f is programmed at 0x100 + 2f after an erase of the
// old one and read back; a chip that keeps another value fails the write.
TEST(SyncmosModules, Sm59064FuseIsWrittenAndReadBack) {
  Mcs51Session session;
  auto chip = std::make_shared<Sm59Flash>(*FindSm59Part("SM59064"));
  session.sim.InsertChip(chip, 1);
  ASSERT_TRUE(session.Select("SM59064", "SM59064 6"));
  Options[0] = 3;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->config, 3);
  EXPECT_EQ(Options[0], 3);
  // The fuse cycle's address 0x106: 0x06 on port 0, bit 8 (pin 21) high.
  EXPECT_GE(WritesHolding(session.sim.writes, {0x10, 0x06, 0x08, 21}), 1u);
  EXPECT_TRUE(session.PowerIsOff());

  chip->configFaults.stuck.push_back({0, 0x0F, 0x05});
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_TRUE(Logged(session.ui, "Ошибка зап. фуза!"));
  EXPECT_TRUE(session.PowerIsOff());

  Options[0] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], chip->config & 0x0F);
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// SM59064's erase: the fuse value, then two passes of 100 progress steps.
TEST(SyncmosModules, Sm59064EraseShowsTwoPassesOfProgress) {
  Mcs51Session session;
  auto chip = std::make_shared<Sm59Flash>(*FindSm59Part("SM59064"));
  session.sim.InsertChip(chip, 1);
  chip->config = 0x03;
  ASSERT_TRUE(session.Select("SM59064", "SM59064 6"));
  ProgressLog progress;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->config, 0xFF);
  ASSERT_GE(progress.positions.size(), 201u);
  for (int pass = 0; pass < 2; ++pass)
    for (int j = 1; j <= 100; ++j) ASSERT_EQ(progress.positions[size_t(pass * 100 + j - 1)], 655 * j);
  EXPECT_EQ(progress.positions[200], -1);
}

// The key opens the writer on both firmware generations: the older firmware
// clocks its opening from port 5, the newer gets eleven clocks on pin 1. Row 2
// reads 0-0x1FFF and 0x3000-0x3FFF only; a chip that reads blank, as a locked
// one does, then has C0 read at 0.
TEST(SyncmosModules, Sm59d04KeyOpensTheWriterAndRow2SkipsItsGap) {
  for (const char* firmware : {"4.00", "6.00"}) {
    SCOPED_TRACE(firmware);
    Mcs51Session session(firmware);
    auto chip = std::make_shared<Sm89d0xFlash>(*FindSm89d0xPart("SM89D02G2"));
    session.sim.InsertChip(chip, 1);
    ASSERT_TRUE(session.Select("SM89D02G2", "SM59D04 2"));
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
    std::vector<uint32_t> expected;
    for (uint32_t a = 0; a < 0x4000; a += 0x100)
      if (a < 0x2000 || a >= 0x3000) expected.push_back(a);
    expected.push_back(0);
    EXPECT_EQ(BlockAddresses(session.sim.trace), expected);
    const bool portPulse = WritesHolding(session.sim.writes, {0x15, 1}) != 0 ||
                           !session.sim.TraceWith("port 5").empty();
    EXPECT_EQ(portPulse, std::string(firmware) == "4.00");
  }
}

// Lock 0 in C0 clears Ext_isp_unlock in Options before C0 is written; both
// bytes reach the chip and are read back, and a byte the chip did not take
// fails the write.
TEST(SyncmosModules, Sm59d04ConfigurationWithLockClearsIspUnlock) {
  Mcs51Session session;
  auto chip = std::make_shared<Sm89d0xFlash>(*FindSm89d0xPart("SM89D04G2"));
  session.sim.InsertChip(chip, 1);
  ASSERT_TRUE(session.Select("SM89D04G2", "SM59D04 3"));
  Options[0] = 0x7F;  // Lock 0 with Ext_isp_unlock 1
  Options[1] = 0xF3;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(Options[0], 0x5F);
  EXPECT_EQ(chip->config[0], 0x5F);
  EXPECT_EQ(chip->config[1], 0xF3);
  session.ui.log.clear();
  Options[0] = Options[1] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_TRUE(Logged(session.ui, "Config C0=5f, C1=f3"));
  EXPECT_EQ(Options[0], 0x5F);
  EXPECT_EQ(Options[1], 0xF3);
  EXPECT_TRUE(session.PowerIsOff());

  chip = std::make_shared<Sm89d0xFlash>(*FindSm89d0xPart("SM89D04G2"));
  session.sim.InsertChip(chip, 1);
  chip->configFaults.stuck.push_back({1, 0x01, 0x00});
  Options[0] = 0xFF;
  Options[1] = 0xFF;
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// A 44-pin name is refused at selection with its message and nothing sent;
// every operation then fails with the same message, sending nothing.
TEST(SyncmosModules, Sm59d04RefusesThe44PinPackage) {
  Mcs51Session session;
  session.sim.ClearRecord();
  ASSERT_TRUE(session.Select("SM89D04G2*P44", "SM59D04 3"));
  EXPECT_EQ(session.ui.messages, std::vector<std::string>{"Корпус не поддерживается!"});
  const auto atSelection = session.sim.writes;
  for (int32_t op : {kOpErase, kOpWrite, kOpRead, kOpWriteConfig}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(Logged(session.ui, "Корпус не поддерживается!"));
  }
  EXPECT_EQ(session.sim.writes, atSelection);
}

// The Go lists: SM59D04's configuration entry runs op 25, after verify;
// SM59128 erases its ISP area first; nothing locks before verify.
TEST(SyncmosModules, GoListsWriteConfigurationAndLockAfterVerify) {
  const struct {
    const char* tail;
    std::vector<int32_t> go;
  } cases[] = {{"SM59D04 3", {21, 22, 23, 24, 25}},
               {"SM59128 7", {34, 21, 22, 23, 24, 25, 26}},
               {"SM59064 6", {21, 22, 23, 24, 25, 26}},
               {"SM8951 1", {21, 22, 23, 24, 26}},
               {"SM89516 1", {21, 22, 23, 24, 26}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Mcs51Session session;
    ASSERT_TRUE(session.Select("X", c.tail));
    std::vector<int32_t> go;
    for (const GoItem& item : session.described.go) go.push_back(item.op);
    EXPECT_EQ(go, c.go);
  }
}

}  // namespace
