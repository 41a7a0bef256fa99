// The SyncMOS modules against the simulator's SyncMOS models: the in-circuit
// parts (SM39R12A2ICP, SM39R2051ICP, SM59R09A5) in their socket placements and
// on the cable of the models below 800, SM59RG1 in parallel mode in DIP40 and
// on the 44-pin adapter, and SM59ISP's start. Round trips, the entry key and
// its failures, the gaps of the page walks, the option registers, refused
// firmware and weak supplies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "sim/adapter_mcs51.h"
#include "sim/chips/sm59_isp_start.h"
#include "sim/chips/sm59rg1.h"
#include "sim/chips/syncmos_icp.h"

namespace {

class SyncmosSession : public Mcs51Session {
 public:
  explicit SyncmosSession(int32_t model = 3000, const std::string& firmware = "6.00")
      : Mcs51Session(firmware, model) {}

  std::shared_ptr<SyncmosIcpChip> Put(const std::string& part, const std::string& configuration) {
    auto chip = MakeSyncmosIcp(part);
    EXPECT_NE(chip, nullptr) << part;
    if (chip != nullptr) {
      EXPECT_TRUE(InsertSyncmosIcp(sim, chip, configuration)) << configuration;
    }
    return chip;
  }
  // A log line that starts with `text` (the log keeps the language's half).
  bool Logged(const std::string& text) const {
    return std::any_of(ui.log.begin(), ui.log.end(), [&](const LoggedLine& l) { return l.text.starts_with(text); });
  }
};

// The commands of the recorded bulk writes, each with its argument bytes.
std::vector<std::vector<uint8_t>> Commands(const std::vector<std::vector<uint8_t>>& writes) {
  const auto length = [](uint8_t c) -> size_t {
    if (c == 0x0A) return 3;
    if (c == 0x0E) return 4;
    if (c == 0x08 || c == 0x09 || c == 0x0B || (c >= 0x10 && c <= 0x17) || c == 0x21 || c == 0x3A ||
        c == 0x4A || c == 0x4B)
      return 2;
    return 1;
  };
  std::vector<std::vector<uint8_t>> out;
  for (const auto& w : writes) {
    for (size_t i = 0; i < w.size();) {
      const size_t n = std::min(length(w[i]), w.size() - i);
      out.emplace_back(w.begin() + long(i), w.begin() + long(i + n));
      i += n;
    }
  }
  return out;
}

size_t CountCommand(const std::vector<std::vector<uint8_t>>& commands, const std::vector<uint8_t>& command) {
  return size_t(std::count(commands.begin(), commands.end(), command));
}

// --- Round trips ---------------------------------------------------------------

struct IcpTrip {
  const char* what;
  const char* part;
  const char* configuration;
  const char* tail;
  int32_t model;
  uint32_t size;     // buffer bytes the operations reach
  uint32_t planted;  // a cell in the part's flash
};

const IcpTrip kIcpTrips[] = {
    {"SM39R16A2 DIP40", "SM39R16A2", "sm39r40pin", "SM39R12A2ICP 3 len=16383 pkg=40 cfg=0", 3000, 0x4000, 0x2345},
    {"SM39R12A2 28 pins", "SM39R12A2", "sm39r28pin", "SM39R12A2ICP 2 len=12287 pkg=28 cfg=0", 3000, 0x3000, 0x2FFF},
    {"SM39R08A2 20 pins", "SM39R08A2", "sm39r24pin", "SM39R12A2ICP 1 len=8191 pkg=20 cfg=0", 3000, 0x2000, 0x0100},
    {"SM39R08A2 cable", "SM39R08A2", "sm39r_59r_icp", "SM39R12A2ICP 1 len=8191 cfg=0", 81, 0x2000, 0x1FFF},
    {"SM39R4051", "SM39R4051", "SM39R4051(DIP20)", "SM39R2051ICP 2 pkg=20", 3000, 0x1000, 0x0ABC},
    {"SM39R2051", "SM39R2051", "SM39R4051(DIP20)", "SM39R2051ICP 1 pkg=20", 3000, 0x1000, 0x0C01},
    {"SM39R2051 cable", "SM39R2051", "sm39r_59r_icp", "SM39R2051ICP 1", 82, 0x1000, 0x03FF},
    {"SM59R09A5 DIP40", "SM59R09A5", "sm59r09a5icp_40pin", "SM59R09A5 2", 3000, 0x10000, 0xFFFE},
    {"SM59R09A5 44 pins", "SM59R09A5", "sm59r09a5icp_44pin", "SM59R09A5 3", 3000, 0x10000, 0x8000},
    {"SM59R09A5 48 pins", "SM59R09A5", "sm59r09a5icp_48pin", "SM59R09A5 4", 3100, 0x10000, 0x0040},
    {"SM59R09A5 cable", "SM59R09A5", "sm39r_59r_icp", "SM59R09A5 2", 81, 0x10000, 0x1234},
};

class SyncmosIcpTrip : public testing::TestWithParam<IcpTrip> {};

TEST_P(SyncmosIcpTrip, WriteVerifyReadEraseAndAPlantedFault) {
  const IcpTrip& t = GetParam();
  SyncmosSession session(t.model);
  auto chip = session.Put(t.part, t.configuration);
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(session.Select(t.what, t.tail));
  ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  session.sim.recording = false;
  const std::vector<uint8_t> data = TestPattern(t.size, t.planted);
  Load(data);
  const auto mismatches = [&](const std::vector<uint8_t>& wanted, const uint8_t* got) {
    size_t n = 0;
    for (uint32_t a = 0; a < t.size; ++a) n += chip->InFlash(a) && wanted[a] != got[a];
    return n;
  };

  ErrorFlag = 1;  // an earlier failure is none of this operation's
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(mismatches(data, chip->Code().data()), 0u);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, t.size);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(mismatches(data, CodeBuffer), 0u);
  for (uint32_t a = 0; a < t.size; ++a) {
    if (!chip->InFlash(a)) {
      ASSERT_EQ(CodeBuffer[a], 0) << "read into the gap at " << a;
    }
  }

  uint32_t first = 0;
  while (!chip->InFlash(first) || data[first] == 0xFF) ++first;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(first));
  EXPECT_EQ(ErrorValue, data[first]);

  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(mismatches(std::vector<uint8_t>(t.size, 0xFF), chip->Code().data()), 0u);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);

  // A bit that keeps the opposite of what the buffer holds there.
  const uint8_t bad = data[t.planted] ^ 0x10;
  chip->faults.stuck.push_back({t.planted, 0x10, static_cast<uint8_t>(bad & 0x10)});
  Load(data);
  // The write's own read-back finds the bit, and so does verify.
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, int32_t(t.planted));
  EXPECT_EQ(ErrorValue, bad);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(t.planted));
  EXPECT_EQ(ErrorValue, bad);
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Placements, SyncmosIcpTrip, testing::ValuesIn(kIcpTrips),
                         [](const testing::TestParamInfo<IcpTrip>& info) {
                           std::string name = info.param.what;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// --- Entry ---------------------------------------------------------------------

// A chip that hears its key only on the fifth try and holds its clock line
// through two polls (a long wait apart): one operation, five F8 frames, and
// ready at the third poll.
TEST(SM39R12A2ICP, EntryAnswersOnTheFifthTryReadyOnTheThirdPoll) {
  SyncmosSession session;
  auto chip = session.Put("SM39R16A2", "sm39r40pin");
  ASSERT_TRUE(session.Select("SM39R16A2", "SM39R12A2ICP 3 len=16383 pkg=40 cfg=0"));
  chip->silentKeys = 4;
  chip->slowEntryNs = 10'000'000;
  session.sim.ClearRecord();
  ASSERT_EQ(session.Run(kOpBlankCheck), 0);
  const auto commands = Commands(session.sim.writes);
  constexpr uint8_t kData = 31, kReady = 29;
  // Each try samples its F8; the fifth also FA, 5A and FD.
  EXPECT_EQ(CountCommand(commands, {0x17, kData}), 5u + 3u);
  EXPECT_EQ(CountCommand(commands, {0x17, kReady}), 3u);
}

// A chip that never answers the key: 300 tries, the message with its Chinese
// half, ErrorFlag 1, everything off; blank check, verify, write and read stop
// there and touch no page.
TEST(SM39R12A2ICP, AChipThatNeverEntersStopsEveryOperation) {
  SyncmosSession session;
  auto chip = session.Put("SM39R16A2", "sm39r40pin");
  ASSERT_TRUE(session.Select("SM39R16A2", "SM39R12A2ICP 3 len=16383 pkg=40 cfg=0"));
  chip->deaf = true;
  for (int32_t op : {kOpBlankCheck, kOpVerify, kOpWrite, kOpRead, kOpErase, kOpWriteConfig, kOpReadConfig}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(session.Logged("Не могу стартовать ICP!"));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_EQ(CountCommand(Commands(session.sim.writes), {0x17, 31}), 300u);
  }
  EXPECT_TRUE(chip->readFrames.empty());
  EXPECT_TRUE(chip->writeFrames.empty());
  // Its Chinese half, as that log shows it.
  LanguageFlag = 1;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  LanguageFlag = 0;
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"不能启动ICP编程！"});
}

TEST(SM59R09A5, TheKeyMustBeAnswered00010100) {
  SyncmosSession session;
  auto chip = session.Put("SM59R09A5", "sm59r09a5icp_40pin");
  ASSERT_TRUE(session.Select("SM59R09A5", "SM59R09A5 2"));
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);  // 00 01 01 00: in
  chip->refusesKey = true;                     // 00 01 01 01
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_TRUE(session.Logged("Устр-во отсутствует!"));
  EXPECT_TRUE(session.PowerIsOff());
  chip->readFrames.clear();
  EXPECT_EQ(session.Run(kOpRead), 1);
  EXPECT_TRUE(chip->readFrames.empty());
}

// A weak supply: the operation fails before any frame, with nothing left on.
TEST(SyncmosIcp, WeakSupplyLeavesNothingOn) {
  const struct {
    const char* part;
    const char* configuration;
    const char* tail;
  } cases[] = {
      {"SM39R16A2", "sm39r40pin", "SM39R12A2ICP 3 len=16383 pkg=40 cfg=0"},
      {"SM39R4051", "SM39R4051(DIP20)", "SM39R2051ICP 2 pkg=20"},
      {"SM59R09A5", "sm59r09a5icp_40pin", "SM59R09A5 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    SyncmosSession session;
    auto chip = session.Put(c.part, c.configuration);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    session.sim.weakSupply = true;
    for (int32_t op : {kOpWrite, kOpVerify, kOpErase}) {
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.PowerIsOff());
    }
    EXPECT_TRUE(chip->writeFrames.empty());
    EXPECT_TRUE(chip->readFrames.empty());
  }
}

// Firmware below 6: refused at selection with nothing sent, and every later
// operation fails with the same message.
TEST(SyncmosIcp, FirmwareBelow6IsRefused) {
  for (const char* tail : {"SM39R12A2ICP 3 len=16383 pkg=40 cfg=0", "SM39R2051ICP 2 pkg=20", "SM59R09A5 2"}) {
    SCOPED_TRACE(tail);
    SyncmosSession session(3000, "5.00");
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("X", tail));
    ASSERT_EQ(session.ui.messages.size(), 1u);
    EXPECT_TRUE(session.ui.messages[0].starts_with("Эта ИМС не поддерживается!"));
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpRead), 1);
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// --- Page walks ----------------------------------------------------------------

// le1=0x0FFF, le2=0x2000: the page that would start at 0x1000 starts at 0x2000;
// a read leaves the buffer between them as it was, and the write skips it too.
TEST(SM39R12A2ICP, AGapJumpsFrom0x1000To0x2000) {
  SyncmosSession session;
  auto chip = session.Put("SM39R16A2", "sm39r40pin");
  ASSERT_TRUE(session.Select("SM39R16A2", "SM39R12A2ICP 3 len=16383 le1=4095 le2=8192 pkg=40 cfg=0"));
  std::memset(CodeBuffer, 0xA5, 0x4000);
  ASSERT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(chip->readFrames.size(), (0x1000u + 0x2000u) / 64u);
  EXPECT_EQ(std::count(chip->readFrames.begin(), chip->readFrames.end(), 0x0FC0u), 1);
  EXPECT_EQ(std::count_if(chip->readFrames.begin(), chip->readFrames.end(),
                          [](uint32_t a) { return a >= 0x1000 && a < 0x2000; }),
            0);
  EXPECT_TRUE(std::all_of(CodeBuffer + 0x1000, CodeBuffer + 0x2000, [](uint8_t b) { return b == 0xA5; }));
  EXPECT_EQ(CodeBuffer[0x0FFF], 0xFF);
  EXPECT_EQ(CodeBuffer[0x2000], 0xFF);
  ASSERT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(std::count_if(chip->writeFrames.begin(), chip->writeFrames.end(),
                          [](uint32_t a) { return a >= 0x1000 && a < 0x2000; }),
            0);
  EXPECT_EQ(chip->writeFrames.size(), (0x1000u + 0x2000u) / 128u);
}

// The SM39R2051's row walks its two halves, 0x000-0x3FF and 0xC00-0xFFF.
TEST(SM39R2051ICP, Row1WalksBothHalves) {
  SyncmosSession session;
  auto chip = session.Put("SM39R2051", "SM39R4051(DIP20)");
  ASSERT_TRUE(session.Select("SM39R2051", "SM39R2051ICP 1 pkg=20"));
  ASSERT_EQ(session.Run(kOpRead), 0);
  std::vector<uint32_t> expected;
  for (uint32_t a = 0; a < 0x400; a += 64) expected.push_back(a);
  for (uint32_t a = 0xC00; a < 0x1000; a += 64) expected.push_back(a);
  EXPECT_EQ(chip->readFrames, expected);
}

// ln1=0x2000, ln2=0xF000: pages 0x0000-0x1F00 and 0xF000-0xFF00 are written,
// and verify compares exactly those: a difference between them is not the
// write's, one in a written page is found.
TEST(SM59R09A5, WritesAndVerifiesTheSamePages) {
  SyncmosSession session;
  auto chip = session.Put("SM59R09A5", "sm59r09a5icp_40pin");
  ASSERT_TRUE(session.Select("SM59R09A5", "SM59R09A5 2 ln1=8192 ln2=61440"));
  const std::vector<uint8_t> data = TestPattern(0x10000, 3);
  Load(data);
  ASSERT_EQ(session.Run(kOpWrite), 0);
  std::vector<uint32_t> pages;
  for (uint32_t p = 0; p < 0x2000; p += 256) pages.push_back(p);
  for (uint32_t p = 0xF000; p < 0x10000; p += 256) pages.push_back(p);
  EXPECT_EQ(chip->writeFrames, pages);
  EXPECT_TRUE(std::all_of(chip->Code().begin() + 0x2000, chip->Code().begin() + 0xF000,
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(session.Run(kOpVerify), 0);
  CodeBuffer[0xF010] ^= 0x01;
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0xF010);
  EXPECT_EQ(ErrorValue, data[0xF010]);
}

// Without ln1= and ln2= every page is written and verified; the blank check
// covers the whole array, not its first 4 KB.
TEST(SM59R09A5, WithoutLn1EverythingIsWrittenAndVerified) {
  SyncmosSession session;
  auto chip = session.Put("SM59R09A5", "sm59r09a5icp_40pin");
  ASSERT_TRUE(session.Select("SM59R09A5", "SM59R09A5 2"));
  chip->Code()[0xC000] = 0x7E;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, 0xC000);
  EXPECT_EQ(session.Run(kOpErase), 0);
  std::memset(CodeBuffer, 0xFF, 0x10000);
  CodeBuffer[0xEEEE] = 0x12;
  chip->writeFrames.clear();
  ASSERT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->writeFrames.size(), 256u);
  chip->Code()[0xEEEE] = 0x10;
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0xEEEE);
}

// --- Options -------------------------------------------------------------------

// The erase's pauses: 10 long waits after FC 03, 20 after FC 07, one short
// wait after FC 0D and one long wait at the end.
TEST(SM39R12A2ICP, EraseWaitsAsTheChipNeeds) {
  SyncmosSession session;
  session.Put("SM39R16A2", "sm39r40pin");
  ASSERT_TRUE(session.Select("SM39R16A2", "SM39R12A2ICP 3 len=16383 pkg=40 cfg=0"));
  session.sim.ClearRecord();
  ASSERT_EQ(session.Run(kOpErase), 0);
  // Runs of consecutive waits in the command stream, as (command, count).
  std::vector<std::pair<uint8_t, size_t>> runs;
  uint8_t previous = 0;
  for (const auto& c : Commands(session.sim.writes)) {
    const bool wait = c.size() == 1 && (c[0] == 0x1A || c[0] == 0x1B);
    if (wait && c[0] == previous) {
      ++runs.back().second;
    } else if (wait) {
      runs.emplace_back(c[0], 1);
    }
    previous = wait ? c[0] : 0;
  }
  const std::vector<std::pair<uint8_t, size_t>> erase = {{0x1B, 10}, {0x1B, 20}, {0x1A, 1}, {0x1B, 1}};
  EXPECT_NE(std::search(runs.begin(), runs.end(), erase.begin(), erase.end()), runs.end());
}

// Protect at 0 writes register 2 (0x54) and the chip is protected; group 1
// never writes register 11; the clock item "XTAL1=Osc,2=IO" gives 0xE7; an
// item without a code gives 0xFF and the box opens on item 0.
TEST(SM39R12A2ICP, OptionRegisters) {
  SyncmosSession session;
  auto chip = session.Put("SM39R16A2", "sm39r40pin");
  ASSERT_TRUE(session.Select("SM39R16A2", "SM39R12A2ICP 3 len=16383 pkg=40 cfg=1"));
  EXPECT_EQ(Options[128], 0) << "the clock box opens on an item with a code";
  Options[2] = 0;     // Protect
  Options[3] = 0x81;  // WDTEN, LVR: bit 1 follows bit 0
  Options[128] = 5;   // XTAL1=Osc,2=IO
  Options[5] = 0xF8;
  Options[130] = 2;
  Options[131] = 3;
  Options[8] = 0xC3;
  Options[11] = 0x00;
  ASSERT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->optionWrites, (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
  const auto& o = chip->Options();
  EXPECT_EQ(o[2], 0x54);
  EXPECT_EQ(o[3], 0x83);
  EXPECT_EQ(o[4], 0xE7);
  EXPECT_EQ(o[5], 0x08);
  EXPECT_EQ(o[6], 3);
  EXPECT_EQ(o[7], 3);
  EXPECT_EQ(o[8], 0xC3);
  EXPECT_EQ(o[11], 0xFF);

}

// Group 0 writes 11; the Protect row at 1 leaves register 2 alone; an item
// past the clock table gives 0xFF.
TEST(SM39R12A2ICP, OptionRegistersOfGroup0) {
  SyncmosSession second;
  auto fresh = second.Put("SM39R16A2", "sm39r40pin");
  ASSERT_TRUE(second.Select("SM39R16A2", "SM39R12A2ICP 3 len=16383 pkg=40 cfg=0"));
  Options[2] = 1;
  Options[128] = 9;
  Options[11] = 0x5A;
  ASSERT_EQ(second.Run(kOpWriteConfig), 0);
  EXPECT_EQ(fresh->optionWrites, (std::vector<int>{3, 4, 5, 6, 7, 8, 11}));
  EXPECT_EQ(fresh->Options()[4], 0xFF);
  EXPECT_EQ(fresh->Options()[11], 0x5A);
  EXPECT_FALSE(fresh->Protected());

  // The configuration read only logs: the grid keeps its values.
  Options[8] = 0x11;
  second.ui.log.clear();
  ASSERT_EQ(second.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[8], 0x11);
  ASSERT_FALSE(second.ui.log.empty());
  EXPECT_EQ(second.ui.LastLog().size(), 12u * 3u);
}

// "XTAL1=Osc,2=IO" writes 0xE7 to register 4; the pin-function item times 4 to 5.
TEST(SM39R2051ICP, OptionRegisters) {
  SyncmosSession session;
  auto chip = session.Put("SM39R4051", "SM39R4051(DIP20)");
  ASSERT_TRUE(session.Select("SM39R4051", "SM39R2051ICP 2 pkg=20"));
  EXPECT_EQ(Options[128], 9);
  Options[2] = 1;
  Options[128] = 8;
  Options[129] = 3;
  ASSERT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->optionWrites, (std::vector<int>{3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(chip->Options()[4], 0xE7);
  EXPECT_EQ(chip->Options()[5], 12);
}

// Options written by op 25 come back through op 29 into the grid and boxes.
TEST(SM59R09A5, OptionRoundTrip) {
  SyncmosSession session;
  auto chip = session.Put("SM59R09A5", "sm59r09a5icp_40pin");
  ASSERT_TRUE(session.Select("SM59R09A5", "SM59R09A5 2"));
  Options[3] = 0x7E;
  Options[4] = 0x10;
  Options[128] = 0x0C;
  Options[5] = 0xA5;
  Options[129] = 4;
  Options[130] = 9;
  Options[64] = 0x3C;
  Options[65] = 0xC3;
  ASSERT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->Options()[4], 0x1C);
  EXPECT_EQ(chip->Options()[11], 0xC3);
  for (int k : {3, 4, 5, 64, 65, 128, 129, 130}) Options[k] = 0;
  session.ui.log.clear();
  ASSERT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[3], 0x7E);
  EXPECT_EQ(Options[4], 0x10);
  EXPECT_EQ(Options[128], 0x0C);
  EXPECT_EQ(Options[5], 0xA5);
  EXPECT_EQ(Options[129], 4);
  EXPECT_EQ(Options[130], 9);
  EXPECT_EQ(Options[64], 0x3C);
  EXPECT_EQ(Options[65], 0xC3);
  ASSERT_FALSE(session.ui.log.empty());
  EXPECT_TRUE(session.ui.LastLog().starts_with("Option:  "));

  // The lock writes register 2 with 0 and reads it back.
  ASSERT_EQ(session.Run(kOpProtect), 0);
  EXPECT_EQ(chip->Options()[2], 0x00);
}

// The Go lists: the configuration written after verify, by op 25. SM59ISP's
// start reads nothing back and is no Go item: its tool runs it.
TEST(SyncmosIcp, GoListsWriteTheConfigurationAfterVerify) {
  const struct {
    const char* tail;
    std::vector<std::string> go;
  } cases[] = {
      {"SM39R12A2ICP 3 len=16383 pkg=40 cfg=0", {"21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг"}},
      {"SM39R2051ICP 2 pkg=20", {"21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг"}},
      {"SM59R09A5 2", {"21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг", "26 Защ."}},
      {"SM59RG1 1 len=8192", {"21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "25 Зп.Кфг"}},
      {"SM59ISP 1 len=65536", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    SyncmosSession session;
    ASSERT_TRUE(session.Select("X", c.tail));
    std::vector<std::string> go;
    for (const char* const* d = Directives; *d != nullptr && std::string(*d) != "$DisTool:"; ++d)
      if (std::string(*d) != "$Fonc:") go.push_back(*d);
    EXPECT_EQ(go, c.go);
  }
}

// --- SM59RG1 -------------------------------------------------------------------

struct ParallelTrip {
  const char* what;
  const char* part;
  bool adapter;
  const char* tail;
  uint32_t planted;
};
const ParallelTrip kParallelTrips[] = {
    {"SM59R02G1 DIP40", "SM59R02G1", false, "SM59RG1 1 len=8192", 0x1234},
    {"SM59R01G1 PLCC44", "SM59R01G1", true, "SM59RG1 4 len=8192", 0x1FFF},
};

class Sm59rg1Trip : public testing::TestWithParam<ParallelTrip> {};

TEST_P(Sm59rg1Trip, WriteVerifyReadEraseAndAPlantedFault) {
  const ParallelTrip& t = GetParam();
  SyncmosSession session;
  auto chip = std::make_shared<Sm59rg1Chip>(t.part, t.adapter ? Mcs51Plcc44() : Mcs51Dip40());
  if (t.adapter) {
    InsertOnMcs51Adapter(session.sim, chip);
  } else {
    session.sim.InsertChip(chip, 1);
  }
  ASSERT_TRUE(session.Select(std::string(t.part) + (t.adapter ? "*P44" : ""), t.tail));
  ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  EXPECT_EQ(ChipInfo[0], 0x1FFF) << "the last address, not the size";
  const std::vector<uint8_t> data = TestPattern(0x2000, t.planted);
  Load(data);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->Code(), data);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, 0x2001);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  EXPECT_EQ(CodeBuffer[0x2000], 0);
  const auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, first - data.begin());
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->Code(), std::vector<uint8_t>(0x2000, 0xFF));
  const uint8_t bad = data[t.planted] ^ 0x04;
  chip->faults.stuck.push_back({t.planted, 0x04, static_cast<uint8_t>(bad & 0x04)});
  Load(data);
  // The write's own read-back finds the bit, and so does verify.
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, int32_t(t.planted));
  EXPECT_EQ(ErrorValue, bad);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(t.planted));
  EXPECT_EQ(ErrorValue, bad);
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Placements, Sm59rg1Trip, testing::ValuesIn(kParallelTrips),
                         [](const testing::TestParamInfo<ParallelTrip>& info) {
                           std::string name = info.param.what;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// With le1=0x1C00 and le2=0x2000 the blocks from 0x1C00 are read but neither
// written nor compared.
TEST(SM59RG1, BlocksInTheGapAreReadButNotWrittenOrCompared) {
  SyncmosSession session;
  auto chip = std::make_shared<Sm59rg1Chip>("SM59R02G1");
  session.sim.InsertChip(chip, 1);
  ASSERT_TRUE(session.Select("SM59R02G1", "SM59RG1 1 len=8192 le1=7168 le2=8192"));
  std::memset(CodeBuffer, 0x00, 0x2000);
  ASSERT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(std::all_of(chip->Code().begin(), chip->Code().begin() + 0x1C00, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(chip->Code().begin() + 0x1C00, chip->Code().end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(session.Run(kOpVerify), 0);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(CodeBuffer[0x1C00], 0xFF);
  EXPECT_EQ(CodeBuffer[0x1FFF], 0xFF);
}

// Protect at 1 leaves option byte 2 and puts register 3's value at 3; 0x1F
// (pin function disabled) gives 0x10 at 5, 0x0F gives 0x0F.
TEST(SM59RG1, OptionBytes) {
  for (const int32_t five : {0x1F, 0x0F}) {
    SCOPED_TRACE(five);
    SyncmosSession session;
    auto chip = std::make_shared<Sm59rg1Chip>("SM59R02G1");
    session.sim.InsertChip(chip, 1);
    ASSERT_TRUE(session.Select("SM59R02G1", "SM59RG1 1 len=8192"));
    Options[2] = 1;
    Options[3] = 0x01;
    Options[128] = 5;
    Options[5] = five;
    Options[129] = 1;
    Options[130] = 2;
    Options[8] = 0x5A;
    ASSERT_EQ(session.Run(kOpWriteConfig), 0);
    const auto& page = chip->OptionPage();
    EXPECT_EQ(page[2], 0xFF);
    EXPECT_EQ(page[3], 0x03);
    EXPECT_EQ(page[4], 0xE7);
    EXPECT_EQ(page[5], five == 0x1F ? 0x10 : 0x0F);
    EXPECT_EQ(page[6], 2);
    EXPECT_EQ(page[7], 2);
    EXPECT_EQ(page[8], 0x5A);
    EXPECT_FALSE(chip->Protected());
  }
}

TEST(SM59RG1, WeakSupplyLeavesNothingOn) {
  SyncmosSession session;
  auto chip = std::make_shared<Sm59rg1Chip>("SM59R02G1");
  session.sim.InsertChip(chip, 1);
  ASSERT_TRUE(session.Select("SM59R02G1", "SM59RG1 1 len=8192"));
  session.sim.weakSupply = true;
  for (int32_t op : {kOpWrite, kOpErase, kOpWriteConfig}) {
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(session.PowerIsOff());
  }
  EXPECT_EQ(chip->Code(), std::vector<uint8_t>(0x2000, 0xFF));
}

// --- SM59ISP -------------------------------------------------------------------

// Go runs the start alone; the chip takes the key. The tools that move code
// bytes are refused and send nothing.
TEST(SM59ISP, StartTakesTheKey) {
  for (const char* part : {"SM59R16A2", "SM59G04"}) {
    SCOPED_TRACE(part);
    SyncmosSession session;
    auto chip = std::make_shared<Sm59IspStartChip>(part);
    session.sim.InsertChip(chip, 1);
    ASSERT_TRUE(session.Select(part, std::string("SM59ISP ") + (part[4] == 'R' ? "1 len=65536" : "2 len=16384")));
    ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
    EXPECT_EQ(ChipInfo[1], ChipInfo[0] + 1) << "one past the last code address";
    EXPECT_EQ(ChipInfo[2], 0);
    ASSERT_EQ(session.Run(kOpReadId), 0);
    EXPECT_EQ(chip->Starts(), 1);  // taken; the service ends with the supply
    EXPECT_EQ(chip->StartKey(), (std::vector<uint8_t>{0x55, 0xAA, 0x66, 0x99, 0x5A, 0xA5, 0x60, 0xFF}));
    EXPECT_TRUE(session.PowerIsOff());
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}) {
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.Logged("Эта ИМС не поддерживается!"));
      EXPECT_TRUE(session.sim.writes.empty());
    }
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

}  // namespace
