// The JEDEC-command flash modules against the 29F flash model in the simulated socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "modules/memory/memory_session.h"
#include "modules/memory/wrong_chip.h"
#include "shell/operations.h"
#include "sim/chips/flash_28f.h"
#include "sim/chips/flash_29f.h"
#include "sim/chips/flash_status.h"
#include "support/recording_ui.h"

namespace {

constexpr int kRow32 = 5;  // pin 1 of a 32-pin chip at the socket's lower end

// The simulator's pauses stand in for the programmer's (0x1B 10 ms, 0x1C 100 ms).
// A chip slower than the makers' parts, for the option box's erase times.
FlashDescription ErasingIn(FlashDescription d, uint64_t chipEraseNs) {
  d.sectorEraseNs = chipEraseNs / d.sectors.size();
  return d;
}

// A part of another maker on the same sector layout (the round trips erase
// whole chips only): its identification bytes from the reference tables.
FlashDescription Maker(FlashDescription d, std::string name, uint8_t maker, uint8_t device) {
  d.name = std::move(name);
  d.manufacturerId = maker;
  d.deviceId = device;
  return d;
}

struct WriteRange {
  uint32_t start, end, bufferStart;
};

struct RoundTrip {
  const char* name;
  const char* tail;
  std::function<FlashDescription()> model;
  std::vector<WriteRange> writes;
  bool bufferAtChipAddress = false;  // the module ignores the buffer start
};

const RoundTrip kRoundTrips[] = {
    {"29F256", "AMD29f040 1", [] { return Flash29fUniform("29F256", 0x8000, 0x2000, 0x01, 0x00); }, {{0, 0x7FFF, 0}}},
    {"AM29F002T",
     "AMD29f040 8 #01 B0 00 00",
     [] { return Flash29F002(true); },
     {{0x100, 0x4FF, 0x1000}, {0x3FBFD, 0x3FFFF, 0x30000}}},
    {"M29F010B",
     "P29F 3 #20 20 00 00",
     [] { return Maker(Flash29F010(), "M29F010B", 0x20, 0x20); },
     {{0x1FAF0, 0x1FFFF, 0}},
     true},
    {"MX29F001T", "MX29F 1 #C2 18 00 00", [] { return Maker(Flash29F001(true), "MX29F001T", 0xC2, 0x18); },
     {{0x7F0, 0xC0F, 0x20}}},
    {"V29C51001T",
     "V29C51004 3",
     [] { return Flash29fUniform("V29C51001T", 0x20000, 0x4000, 0x40, 0x00); },
     {{0x1FC00, 0x1FFFF, 0x400}}},
    {"AT49F010", "AT49F 1 #1F 17 00 00", [] { return Flash29fUniform("AT49F010", 0x20000, 0x4000, 0x1F, 0x17); },
     {{0x3FF, 0x800, 0}}},
    {"SST39VF010", "SST29XF 7 #BF D5 00 00", Flash39VF010, {{0x1F800, 0x1FC01, 0}}},
};

class JedecFlashTest : public testing::Test {
 protected:
  std::shared_ptr<Flash29f> Insert(const FlashDescription& d) {
    auto chip = std::make_shared<Flash29f>(d);
    session.sim.InsertChip(chip, kRow32);
    return chip;
  }
  std::string ResultLine() {
    session.ui.log.clear();
    ReportResult(ErrorFlag);
    return session.ui.log.empty() ? "" : session.ui.log.back().text;
  }
  std::vector<std::string> DirectiveList() const {
    std::vector<std::string> list;
    for (size_t i = 0; Directives[i] != nullptr; ++i) {
      list.emplace_back(Directives[i]);
      if (list.back() == "$end") break;
    }
    return list;
  }
  size_t Traced(const std::string& prefix) const { return session.sim.TraceWith(prefix).size(); }

  MemorySession session;
};

bool AllErased(const std::vector<uint8_t>& bytes, size_t from = 0, size_t to = SIZE_MAX) {
  return std::all_of(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(std::min(to, bytes.size())),
                     [](uint8_t b) { return b == 0xFF; });
}

class JedecFlashRoundTrip : public JedecFlashTest, public testing::WithParamInterface<size_t> {};

// A stale chip is erased, found blank, written in the word grid's ranges, verified
// as a whole, read back, verified again after the read, and found not blank.
TEST_P(JedecFlashRoundTrip, ThroughTheChipModel) {
  const RoundTrip& trip = kRoundTrips[GetParam()];
  auto chip = Insert(trip.model());
  std::fill(chip->memory.begin(), chip->memory.end(), 0x5A);
  ASSERT_TRUE(session.Select(trip.name, trip.tail));
  session.sim.recording = false;
  const uint32_t size = uint32_t(chip->memory.size());
  ASSERT_EQ(uint32_t(Options[65]), size - 1);

  ErrorFlag = 1;  // a failure of before is no failure of this operation
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);

  std::vector<uint8_t> image(size, 0xFF);
  for (const WriteRange& w : trip.writes) {
    const std::vector<uint8_t> data = TestPattern(w.end - w.start + 1, w.start);
    const uint32_t at = trip.bufferAtChipAddress ? w.start : w.bufferStart;
    std::copy(data.begin(), data.end(), CodeBuffer + at);
    std::copy(data.begin(), data.end(), image.begin() + w.start);
    session.Range(w.start, w.end, w.bufferStart);
    EXPECT_EQ(session.Run(kOpWrite), 0);
  }
  EXPECT_EQ(chip->memory, image);

  std::copy(image.begin(), image.end(), CodeBuffer);
  session.Range(0, size - 1, 0);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, size);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer));
  EXPECT_EQ(std::vector<int32_t>(Options + 64, Options + 67), (std::vector<int32_t>{0, int32_t(size - 1), 0}));
  EXPECT_EQ(session.Run(kOpVerify), 0) << "after a read every pin is low";

  auto first = std::find_if(image.begin(), image.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, first - image.begin());
  EXPECT_EQ(ErrorValue, *first);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryModule, JedecFlashRoundTrip, testing::Range(size_t{0}, std::size(kRoundTrips)),
                         [](const testing::TestParamInfo<size_t>& info) { return kRoundTrips[info.param].name; });

// The 512 KiB rows: the programmer's address counter takes pin 35 (the 32-pin
// chip's WE) for its A18 and carries into it past 0x3FFFF, so each block must
// drive WE high again. Blank check, read and verify go over the whole chip; the
// write crosses 0x40000 and reaches the last byte. The model breaks its rule
// (OE rising while CE and WE are low starts a write) into sim.errors.
struct UpperHalfTrip {
  const char* name;
  const char* tail;
  std::function<FlashDescription()> model;
  bool wholeChip = false;  // the whole chip written
};

// Sector layouts of AT49F040 and V29C51004 are not in the reference tables:
// uniform here, which a chip erase does not see.
const UpperHalfTrip kUpperHalfRows[] = {
    {"AM29F040", "AMD29f040 5 #01 A4 00 00", Flash29F040},
    {"AM29F004T", "AMD29f040 10 #01 77 00 00", [] { return Flash29F004(true); }},
    {"AM29F004B", "AMD29f040 11 #01 7B 00 00", [] { return Flash29F004(false); }},
    {"M29F040B", "P29F 5 #20 E2 00 00", [] { return Flash29fUniform("M29F040B", 0x80000, 0x10000, 0x20, 0xE2); }},
    {"P29F004T", "P29F 10", [] { return Flash29F004(true); }},
    {"P29F004B", "P29F 11", [] { return Flash29F004(false); }},
    {"AT49F040", "AT49F 3 #1F 13 00 00", [] { return Flash29fUniform("AT49F040", 0x80000, 0x10000, 0x1F, 0x13); }},
    {"SST39SF040", "SST29XF 5 #BF B7 00 00", Flash39SF040},
    {"SST39VF040", "SST29XF 9 #BF D7 00 00", Flash39VF040},
    {"V29C51004T", "V29C51004 5", [] { return Flash29fUniform("V29C51004T", 0x80000, 0x10000, 0x40, 0x03); }},
    {"MX29F040", "MX29F 3 #C2 A4 00 00", [] { return Flash29fUniform("MX29F040", 0x80000, 0x10000, 0xC2, 0xA4); }},
};

// Every row written whole, to its last byte (under a minute each under the
// sanitizers).
std::vector<UpperHalfTrip> WholeChipTrips() {
  std::vector<UpperHalfTrip> trips(std::begin(kUpperHalfRows), std::end(kUpperHalfRows));
  for (UpperHalfTrip& trip : trips) trip.wholeChip = true;
  return trips;
}

void PrintTo(const UpperHalfTrip& trip, std::ostream* os) { *os << trip.name; }

class JedecFlashUpperHalf : public JedecFlashTest, public testing::WithParamInterface<UpperHalfTrip> {};

TEST_P(JedecFlashUpperHalf, RoundTripsReachTheLastByte) {
  const UpperHalfTrip& trip = GetParam();
  auto chip = Insert(trip.model());
  const uint32_t size = uint32_t(chip->memory.size());
  ASSERT_EQ(size, 0x80000u);
  ASSERT_TRUE(session.Select(trip.name, trip.tail));
  session.sim.recording = false;

  // Blank check names a byte of the upper half at its address.
  chip->memory[0x5A5A5] = 0x3C;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ResultLine(), "Ошибка в:5A5A5:(3C)");
  chip->memory[0x5A5A5] = 0xFF;

  std::vector<uint8_t> image(size, 0xFF);
  const std::vector<WriteRange> writes =
      trip.wholeChip ? std::vector<WriteRange>{{0, size - 1, 0}}
                     : std::vector<WriteRange>{{0x3FC00, 0x403FF, 0x3FC00}, {0x7FC00, 0x7FFFF, 0x7FC00}};
  const std::vector<uint8_t> data = TestPattern(size, 0x29);
  for (const WriteRange& w : writes) {
    std::copy(data.begin() + w.start, data.begin() + w.end + 1, CodeBuffer + w.start);
    std::copy(data.begin() + w.start, data.begin() + w.end + 1, image.begin() + w.start);
    session.Range(w.start, w.end, w.bufferStart);
    EXPECT_EQ(session.Run(kOpWrite), 0) << std::hex << w.start;
  }
  EXPECT_EQ(chip->memory, image);

  session.Range(0, size - 1, 0);
  std::memset(CodeBuffer, 0, size);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer));

  // Verify passes every byte up to the last, and finds a fault planted there.
  chip->memory[0x7FFFF] = uint8_t(image[0x7FFFF] & 0x0F);
  if (chip->memory[0x7FFFF] == image[0x7FFFF]) chip->memory[0x7FFFF] = uint8_t(image[0x7FFFF] ^ 0x80);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0x7FFFF);
  EXPECT_EQ(ErrorValue, chip->memory[0x7FFFF]);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
}

std::string UpperHalfName(const testing::TestParamInfo<UpperHalfTrip>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(EveryRow, JedecFlashUpperHalf, testing::ValuesIn(kUpperHalfRows), UpperHalfName);
INSTANTIATE_TEST_SUITE_P(WholeChip, JedecFlashUpperHalf, testing::ValuesIn(WholeChipTrips()),
                         UpperHalfName);

// A byte whose cell holds a 0 where the buffer wants a 1 cannot take it: every
// module reads each block back after programming it and finds it at its
// address, and so does verify.
TEST_F(JedecFlashTest, AByteThatWillNotTakeItsValueIsFoundAtItsAddress) {
  for (const char* tail : {"AMD29f040 3", "P29F 3", "MX29F 1", "AT49F 1", "SST29XF 3", "V29C51004 3"}) {
    SCOPED_TRACE(tail);
    auto chip = Insert(Flash29F010());
    chip->memory[0x523] = 0x70;
    ASSERT_TRUE(session.Select("X", tail));
    std::memset(CodeBuffer, 0x77, 0x20000);
    session.Range(0x400, 0x7FF, 0x400);

    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ResultLine(), "Ошибка в:00523:(70)");
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ResultLine(), "Ошибка в:00523:(70)");
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// A chip whose program or erase never ends is a failure, found by the block's
// read-back, by verify, or after the last status poll.
TEST_F(JedecFlashTest, AChipThatNeverGetsReadyIsAFailureNotAHang) {
  const struct {
    const char* tail;
    std::vector<std::pair<int32_t, int32_t>> runs;  // operation, result
  } cases[] = {
      {"MX29F 1", {{kOpWrite, 1}}},
      {"AMD29f040 3", {{kOpWrite, 1}, {kOpVerify, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    auto chip = Insert(Flash29F010());
    chip->neverReady = true;
    ASSERT_TRUE(session.Select("X", c.tail));
    std::memset(CodeBuffer, 0x3C, 0x20000);
    session.Range(0x200, 0x2FF, 0x200);
    for (const auto& [op, result] : c.runs) EXPECT_EQ(session.Run(op), result) << op;
    EXPECT_EQ(ErrorAddress, 0x200) << "the first byte is the one that never finished";
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }

  // The erase that polls gives up after its last poll.
  auto chip = Insert(Flash29F010());
  chip->neverReady = true;
  ASSERT_TRUE(session.Select("X", "V29C51004 3"));
  session.sim.ClearRecord();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС занята: время ожидания истекло!"});
  EXPECT_EQ(Traced("latch data"), 3 * 750u) << "three reads a poll";
  EXPECT_TRUE(session.PowerIsOff());
}

// Every erase is polled until the chip says it is done: a 29F010 erasing in its
// typical time (8 s) and at its worst case (64 s) is found erased, within the
// module's longest wait; one that never finishes, or outlasts the wait, fails
// as still busy with power off, never as erased.
TEST_F(JedecFlashTest, AnEraseSucceedsOnlyOnceTheChipSaysItIsDone) {
  const struct {
    const char* tail;
    int32_t eraseItem;  // the AMD29f040 erase-time box
    bool worstCaseFits;
  } cases[] = {{"P29F 3", 0, true},         {"SST29XF 3", 0, true},  {"MX29F 1", 0, true},
               {"AMD29f040 3", 4, false},   {"AT49F 1 era=100", 0, true}, {"V29C51004 3", 0, false}};
  for (const auto& c : cases) {
    for (int chipKind = 0; chipKind < 3; ++chipKind) {  // typical, worst case, never ready
      SCOPED_TRACE(std::string(c.tail) + " chip " + std::to_string(chipKind));
      auto chip = Insert(chipKind == 1 ? AtWorstCase(Flash29F010()) : Flash29F010());
      chip->neverReady = chipKind == 2;
      std::fill(chip->memory.begin(), chip->memory.end(), 0x00);
      ASSERT_TRUE(session.Select("X", c.tail));
      session.sim.recording = false;
      Options[128] = c.eraseItem;
      session.ui.log.clear();
      const bool done = chipKind == 0 || (chipKind == 1 && c.worstCaseFits);
      EXPECT_EQ(session.Run(kOpErase), done ? 0 : 1);
      EXPECT_EQ(AllErased(chip->memory), done);
      if (!done) { EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС занята: время ожидания истекло!"}); }
      EXPECT_TRUE(session.PowerIsOff());
      session.sim.RemoveChip();
    }
  }
}

// The erase time and the byte program time of the two option boxes: a chip
// slower than the item chosen is still busy when the erase time runs out, or
// misses bytes, and the operation fails; one that is not slower passes. An item
// the box does not have is refused before anything is sent.
TEST_F(JedecFlashTest, TheOptionBoxesChooseEraseAndProgramTimes) {
  FlashDescription slow = ErasingIn(Flash29F010(), 15'000'000'000);
  slow.programNs = 55'000;
  auto chip = Insert(slow);
  ASSERT_TRUE(session.Select("AM29F010", "AMD29f040 3"));
  session.sim.recording = false;
  std::fill(chip->memory.begin(), chip->memory.end(), 0x00);
  Options[128] = 0;  // 10 s
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС занята: время ожидания истекло!"});
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  Options[128] = 1;  // 20 s
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);

  const std::vector<uint8_t> data = TestPattern(0x100, 9);
  std::copy(data.begin(), data.end(), CodeBuffer);
  session.Range(0, 0xFF, 0);
  Options[129] = 0;  // 30 us
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  Options[128] = 1;
  EXPECT_EQ(session.Run(kOpErase), 0);
  Options[129] = 5;  // 80 us
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpVerify), 0);

  session.sim.recording = true;
  const struct {
    const char* tail;
    int32_t op;
    int box, item;
  } refused[] = {{"AMD29f040 3", kOpErase, 128, 5},
                 {"AMD29f040 3", kOpErase, 128, -1},
                 {"AMD29f040 3", kOpWrite, 129, 6},
                 {"SST29XF 3", kOpWrite, 128, 3}};
  for (const auto& c : refused) {
    ASSERT_TRUE(session.Select("X", c.tail));
    Options[c.box] = c.item;
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(c.op), 1) << c.tail << " " << c.item;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Превышен диапазон!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// The range's bytes land at their chip addresses and no other address gets a
// program command. Most modules take them from the buffer start on, P29F from
// the chip address itself.
TEST_F(JedecFlashTest, AWriteProgramsTheRangeOnly) {
  for (const char* tail : {"AMD29f040 3", "P29F 3", "AT49F 1"}) {
    SCOPED_TRACE(tail);
    auto chip = Insert(Flash29F010());
    ASSERT_TRUE(session.Select("X", tail));
    const std::vector<uint8_t> data = TestPattern(0x200, 5);
    std::copy(data.begin(), data.end(), CodeBuffer);
    session.Range(0x100, 0x1FF, 0);
    session.sim.ClearRecord();

    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(Traced("bus write 0x5555 0xA0"), 0x100u);
    const uint32_t from = tail[0] == 'P' ? 0x100 : 0;
    EXPECT_TRUE(std::equal(data.begin() + from, data.begin() + from + 0x100, chip->memory.begin() + 0x100));
    EXPECT_TRUE(AllErased(chip->memory, 0, 0x100));
    EXPECT_TRUE(AllErased(chip->memory, 0x200));
    session.sim.RemoveChip();
  }
}

// The blank check covers the whole chip whatever the word grid shows, an end
// below the start included.
TEST_F(JedecFlashTest, BlankCheckCoversTheWholeChip) {
  for (const char* tail : {"P29F 1", "V29C51004 1", "SST29XF 1", "AMD29f040 1"}) {
    auto chip = Insert(Flash29fUniform("29F256", 0x8000, 0x2000, 0x01, 0x00));
    chip->memory[0x7C01] = 0x7E;
    ASSERT_TRUE(session.Select("X", tail));
    session.Range(0x200, 0x100, 0);
    EXPECT_EQ(session.Run(kOpBlankCheck), 1) << tail;
    EXPECT_EQ(ResultLine(), "Ошибка в:07C01:(7E)") << tail;
    session.sim.RemoveChip();
  }
}

// V29C51004 polls DQ7 from the 251st long wait on and stops at the first poll
// that shows the erase done.
TEST_F(JedecFlashTest, TheEraseOfV29C51004PollsUntilDone) {
  auto chip = Insert(Flash29fUniform("V29C51001T", 0x20000, 0x4000, 0x40, 0x00));
  std::fill(chip->memory.begin(), chip->memory.end(), 0x00);
  ASSERT_TRUE(session.Select("V29C51001T", "V29C51004 3"));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_FALSE(chip->Busy());
  EXPECT_TRUE(AllErased(chip->memory));

  const auto& trace = session.sim.trace;
  auto command = std::find(trace.begin(), trace.end(), "bus write 0x5555 0x10");
  auto firstPoll = std::find(command, trace.end(), "latch data");
  ASSERT_NE(firstPoll, trace.end());
  EXPECT_EQ(std::count(command, firstPoll, "wait long"), 251);
  // The erase takes 8 s: the polls (three reads each) end well before the last one.
  EXPECT_GT(Traced("latch data"), 3u);
  EXPECT_LT(Traced("latch data"), 3 * 700u);
}

// AT49F polls its erase for at most era= hundreds of long waits (10 when
// absent): a chip erasing in its typical 8 s passes within the 10 s, and fails,
// still busy, when era=3 allows 3 s. tmp= names the pin that gets the
// programming voltage while it erases.
TEST_F(JedecFlashTest, TheEraseOfAT49FWaitsEraHundredLongWaitsAtMost) {
  auto chip = Insert(Flash29F010());
  const struct {
    const char* tail;
    int32_t result;
  } cases[] = {{"AT49F 1", 0}, {"AT49F 1 era=3 tmp=5", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    std::fill(chip->memory.begin(), chip->memory.end(), 0x00);
    ASSERT_TRUE(session.Select("X", c.tail));
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpErase), c.result);
    EXPECT_EQ(AllErased(chip->memory), c.result == 0);
    EXPECT_EQ(Traced("param 0x14 = 0x05"), c.result == 1 ? 1u : 0u);
    // 300 polls and the few waits of the power-up.
    EXPECT_LT(Traced("wait long"), c.result == 0 ? 1000u : 320u);
    EXPECT_GT(Traced("wait long"), c.result == 0 ? 320u : 300u);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// The identification of each module that has one: AMD29f040 reads the three
// autoselect bytes with A9 at 12 V, the others the maker and device bytes.
TEST_F(JedecFlashTest, ReadIdentificationLogsTheChipsBytes) {
  const struct {
    const char* tail;
    std::string line;
  } cases[] = {{"AMD29f040 5", "MFG:01, Device:a4, Protect:01"},
               {"P29F 5", "01,a4"},
               {"MX29F 3", "01,a4"},
               {"AT49F 3", "01,a4"}};
  for (const auto& c : cases) {
    auto chip = Insert(Flash29F040());
    chip->Protect(0);
    ASSERT_TRUE(session.Select("X", c.tail));
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadId), 0) << c.tail;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.line}) << c.tail;
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// On a programmer that keeps a second VPP pin, AMD29f040 with upr=1 protects
// the sector at address 0 and reads the protection back: its identification
// says so, a write into it fails at its first byte, and the erase leaves it (and
// fails there). A
// chip that does not take the pulse fails the protect, and so does one that
// answers nothing (its protect bit reads 1 like every other). Without a method, or on
// a programmer that drops the second pin, the protect is refused and nothing is
// sent; the unprotect methods of upr= are not served.
TEST_F(JedecFlashTest, AMD29f040ProtectsSectorZeroAndReadsItBack) {
  ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  session.scope.Assume(3000, "2.10");
  auto chip = Insert(Flash29F040());
  std::fill(chip->memory.begin(), chip->memory.begin() + 0x10000, 0xA5);
  ASSERT_TRUE(session.Select("AM29F040", "AMD29f040 5 upr=1"));
  session.sim.recording = false;
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_TRUE(chip->Protected(0));
  EXPECT_FALSE(chip->Protected(1));
  EXPECT_TRUE(session.PowerIsOff());
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"MFG:01, Device:a4, Protect:01"});

  std::memset(CodeBuffer, 0x00, 0x20000);
  session.Range(0xFF00, 0x100FF, 0);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ResultLine(), "Ошибка в:0FF00:(A5)");
  EXPECT_EQ(session.Run(kOpErase), 1) << "the protected sector is left";
  EXPECT_EQ(ResultLine(), "Ошибка в:00000:(A5)");
  EXPECT_TRUE(AllErased(chip->memory, 0x10000));
  EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.begin() + 0x10000, [](uint8_t b) { return b == 0xA5; }));
  EXPECT_EQ(session.Run(kOpUnprotect), 1);
  EXPECT_TRUE(chip->Protected(0));
  session.sim.RemoveChip();

  FlashDescription deaf = Flash29F040();
  deaf.highVoltageProtection = false;
  chip = Insert(deaf);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошибка защиты!"});
  EXPECT_FALSE(chip->Protected(0));
  EXPECT_TRUE(session.PowerIsOff());
  session.sim.RemoveChip();
  session.sim.InsertChip((uint64_t(1) << 48) - 1);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошибка защиты!"});
  EXPECT_TRUE(session.PowerIsOff());

  session.sim.recording = true;
  const struct {
    int32_t model;
    const char* firmware;
    const char* tail;
    const char* text;
  } refused[] = {
      {3000, "2.10", "AMD29f040 5", "Ошибка защиты!"},
      {3000, "4.00", "AMD29f040 5 upr=1", "Этот программатор не подаёт второе высокое напряжение!"},
      {3100, "6.00", "AMD29f040 5 upr=1", "Этот программатор не подаёт второе высокое напряжение!"},
      // A method the module has not got is refused at selection.
      {3000, "2.10", "AMD29f040 5 upr=4", "Эта ИМС не поддерживается: upr=4 (0..3)!"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(std::string(r.tail) + " " + r.firmware);
    session.scope.Assume(r.model, r.firmware);
    ASSERT_TRUE(session.Select("AM29F040", r.tail));
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpProtect), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{r.text});
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// 12 V on RESET# (chip pin 1 of the 29F002) lifts sector protection while it
// lasts: P29F's boot-block rows erase through it, and tmp=5 lets a write reach a
// protected sector. AMD29f040 puts nothing there and leaves the sector alone.
TEST_F(JedecFlashTest, TwelveVoltsOnResetLiftsProtectionMeanwhile) {
  const struct {
    const char* tail;
    bool erasesProtected, writesProtected;
  } cases[] = {{"P29F 8", true, false}, {"P29F 8 tmp=5", true, true}, {"AMD29f040 8", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    auto chip = Insert(Flash29F002(true));
    const int boot = chip->SectorCount() - 1;
    const uint32_t bootStart = chip->SectorStart(boot);
    chip->Protect(boot);
    std::fill(chip->memory.begin(), chip->memory.end(), 0x00);
    ASSERT_TRUE(session.Select("29F002T", c.tail));
    session.sim.recording = false;

    EXPECT_EQ(session.Run(kOpErase), c.erasesProtected ? 0 : 1) << "a sector left unerased fails the erase";
    EXPECT_TRUE(AllErased(chip->memory, 0, bootStart));
    EXPECT_EQ(AllErased(chip->memory, bootStart), c.erasesProtected);
    std::fill(chip->memory.begin(), chip->memory.end(), 0xFF);
    std::memset(CodeBuffer, 0x24, 0x40000);
    session.Range(bootStart, bootStart + 0xFF, bootStart);
    EXPECT_EQ(session.Run(kOpWrite), c.writesProtected ? 0 : 1) << "a refused byte is read back";
    EXPECT_EQ(chip->memory[bootStart + 0xFF] == 0x24, c.writesProtected);
    EXPECT_TRUE(chip->Protected(boot));
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// A chip erase leaves protected sectors as they were while the chip reports
// it done: each module reads the chip back and fails at the first byte left,
// the whole chip protected or one sector of the upper half.
TEST_F(JedecFlashTest, AChipEraseThatLeavesAProtectedSectorFails) {
  const struct {
    const char* tail;
    std::function<FlashDescription()> model;
    int sector;  // -1: every sector
  } cases[] = {
      {"AMD29f040 3", Flash29F010, -1},  {"AMD29f040 5", Flash29F040, 5}, {"P29F 3", Flash29F010, 3},
      {"AT49F 1", Flash29F010, -1},      {"SST29XF 3", Flash29F010, 7},   {"V29C51004 3", Flash29F010, 2},
      {"MX29F 3", Flash29F040, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    auto chip = Insert(c.model());
    for (int k = 0; k < chip->SectorCount(); ++k)
      if (c.sector < 0 || k == c.sector) chip->Protect(k);
    std::fill(chip->memory.begin(), chip->memory.end(), 0x5A);
    ASSERT_TRUE(session.Select("X", c.tail));
    session.sim.recording = false;
    Options[128] = 0;
    session.ui.log.clear();

    EXPECT_EQ(session.Run(kOpErase), 1);
    const uint32_t first = c.sector < 0 ? 0 : chip->SectorStart(c.sector);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошибка очистки!"});
    EXPECT_EQ(ErrorAddress, int32_t(first));
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_TRUE(AllErased(chip->memory, 0, first));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
    session.sim.RemoveChip();
  }
}

// A model in the socket and its cells, whichever kind of flash it is.
struct Socketed {
  std::shared_ptr<SimChip> chip;
  std::vector<uint8_t>* memory;
};
template <class Chip, class Description>
Socketed Socket(const Description& d) {
  auto chip = std::make_shared<Chip>(d);
  return {chip, &chip->memory};
}

// The wrong chip is never erased or written: each module whose device lines
// carry identification bytes reads them with its own identification read
// before erase and write, names both and stops unless the operator goes on.
// The right chip passes without a word.
TEST_F(JedecFlashTest, EraseAndWriteRefuseAnotherChip) {
  const struct {
    const char* tail;
    std::function<Socketed()> wrong, right;
    const char* said;
  } cases[] = {
      {"AMD29f040 3 #01 20 00 00",
       [] { return Socket<Flash29f>(Maker(Flash29F010(), "M29F010B", 0x20, 0x20)); },
       [] { return Socket<Flash29f>(Flash29F010()); }, "ожидается ID 01 20, прочитано 20 20"},
      {"P29F 3 #20 20 00 00", [] { return Socket<Flash29f>(Flash29F010()); },
       [] { return Socket<Flash29f>(Maker(Flash29F010(), "M29F010B", 0x20, 0x20)); },
       "ожидается ID 20 20, прочитано 01 20"},
      {"MX29F 1 #C2 18 00 00", [] { return Socket<Flash29f>(Flash29F001(true)); },
       [] { return Socket<Flash29f>(Maker(Flash29F001(true), "MX29F001T", 0xC2, 0x18)); },
       "ожидается ID C2 18, прочитано 01 ED"},
      {"AT49F 1 #1F 17 00 00", [] { return Socket<Flash29f>(Flash29F010()); },
       [] { return Socket<Flash29f>(Maker(Flash29F010(), "AT49F010", 0x1F, 0x17)); },
       "ожидается ID 1F 17, прочитано 01 20"},
      {"PI28F 3 #89 B8 00 00", [] { return Socket<Flash28F>(Flash28F256A()); },
       [] { return Socket<Flash28F>(Flash28F512()); }, "ожидается ID 89 B8, прочитано 89 B9"},
      {"PI28F001 1 #89 94 00 00", [] { return Socket<BootBlockFlash>(Flash28F002BC(true)); },
       [] { return Socket<BootBlockFlash>(Flash28F001BX(true)); }, "ожидается ID 89 94, прочитано 89 7C"},
      // By the software identification mode, at 5 V.
      {"SST29XF 5 #BF B7 00 00", [] { return Socket<Flash29f>(Maker(Flash39SF040(), "SST39SF020A", 0xBF, 0xB6)); },
       [] { return Socket<Flash29f>(Flash39SF040()); }, "ожидается ID BF B7, прочитано BF B6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Socketed wrong = c.wrong();
    std::fill(wrong.memory->begin(), wrong.memory->end(), 0x5A);
    session.sim.InsertChip(wrong.chip, kRow32);
    ASSERT_TRUE(session.Select("X", c.tail));
    std::memset(CodeBuffer, 0x11, 0x100);
    session.Range(0, 0xFF, 0);
    ExpectAnotherChipRefused(session, std::string("Не та микросхема: ") + c.said, [&] {
      return std::all_of(wrong.memory->begin(), wrong.memory->end(), [](uint8_t b) { return b == 0x5A; });
    });
    session.sim.RemoveChip();
    session.sim.errors.clear();  // what the other chip made of the erase

    Socketed right = c.right();
    session.sim.InsertChip(right.chip, kRow32);
    session.ui.log.clear();
    session.ui.questions.clear();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{});
    EXPECT_TRUE(session.ui.questions.empty());
    EXPECT_EQ((*right.memory)[0xFF], 0x11);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
    session.sim.RemoveChip();
  }
}

// Every operation of every module ends at a weak supply with power off and the
// chip untouched.
TEST_F(JedecFlashTest, AWeakSupplyEndsEveryOperationWithPowerOff) {
  const struct {
    const char* tail;
    std::vector<int32_t> ops;
  } cases[] = {
      {"AMD29f040 3 upr=1", {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}},
      {"P29F 8 tmp=5", {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}},
      {"MX29F 1", {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}},
      {"V29C51004 3", {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}},
      {"AT49F 1", {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}},
      {"SST29XF 3", {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}},
  };
  for (const auto& c : cases) {
    auto chip = Insert(Flash29F010());
    ASSERT_TRUE(session.Select("X", c.tail));
    std::memset(CodeBuffer, 0x00, 0x20000);
    session.sim.weakSupply = true;
    for (int32_t op : c.ops) {
      SCOPED_TRACE(std::string(c.tail) + " op " + std::to_string(op));
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_EQ(Traced("bus write"), 0u);
      EXPECT_EQ(Traced("block read"), 0u);
      EXPECT_FALSE(chip->Protected(0));
    }
    EXPECT_TRUE(AllErased(chip->memory));
    session.sim.weakSupply = false;
    session.sim.RemoveChip();
  }
}

TEST_F(JedecFlashTest, DescribeGivesEachFamilysListsAndTheRowsContactMask) {
  const std::vector<std::string> fonc = {"$Fonc:", "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:"};
  auto with = [](std::vector<std::string> list, std::initializer_list<std::string> more) {
    list.insert(list.end(), more);
    return list;
  };
  const uint64_t all32 = 0xFFFFFFFF0ull, less5 = 0xFFFFFFFE0ull, less5and34 = 0xDFFFFFFE0ull, low28 = 0x3FFFFFF80ull;
  const struct {
    const char* tail;
    int32_t last;
    uint64_t mask;
    std::vector<std::string> list;
  } cases[] = {
      {"AMD29f040 5", 0x7FFFF, all32,
       with(fonc, {"20,25,29,30,31,", "$Radio1:01,Задержка очистки", "10 секунд", "20 секунд", "30 секунд", "40 секунд",
                   "50 секунд", "$Radio2:02,Задержка прогр-я", "30 µс", "40 µс", "50 µс", "60 µс", "70 µс", "80 µс"})},
      {"AMD29f040 1", 0x7FFF, 0, with(fonc, {"20,25,29,30,31,", "$Radio1:01,Задержка очистки", "10 секунд", "20 секунд",
                                             "30 секунд", "40 секунд", "50 секунд", "$Radio2:02,Задержка прогр-я",
                                             "30 µс", "40 µс", "50 µс", "60 µс", "70 µс", "80 µс"})},
      {"P29F 10", 0x7FFFF, less5and34, with(fonc, {"25,26,29,30,31,"})},
      {"MX29F 2", 0x3FFFF, less5and34, with(fonc, {"25,26,29,30,31,"})},
      {"V29C51004 2", 0xFFFF, low28, with(fonc, {"20,25,26,28,29,30,31,"})},
      {"AT49F 3", 0x7FFFF, all32, with(fonc, {"25,26,29,30,31,"})},
      {"SST29XF 4", 0x3FFFF, less5, with(fonc, {"25,26,28,29,30,31,", "$Radio1:01,Скорст", "Вс", "Норм", "Нз"})},
      {"SST29XF 6", 0xFFFF, 0, with(fonc, {"25,26,28,29,30,31,", "$Radio1:01,Скорст", "Вс", "Норм", "Нз"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 6), (std::vector<int32_t>{c.last, 0, 0, 8, 0, 20}));
    EXPECT_EQ(UnpackPinMask(ChipInfo), c.mask);
    EXPECT_EQ(session.Socket(), (ShownSocket{5, 32, 0, "32 Пин"}));
    char end[8];
    std::snprintf(end, sizeof end, "%05x", unsigned(c.last));
    EXPECT_EQ(DirectiveList(), with(c.list, {"$Gridw:Адресное пространство <HEX>", "Начальный адрес:", "00000",
                                             "Конечный адрес:", end, "Старт буфера", "00000", "$Grid1:", "$end"}));
  }
}

// A device line the module cannot serve (no row, or a supply, pin or erase
// time no chip of the family takes) is refused at selection, and every
// operation then says so.
TEST_F(JedecFlashTest, ADeviceLineTheModuleCannotServeIsRefused) {
  const struct {
    const char* tail;
    const char* refusal;  // after "Эта ИМС не поддерживается: "
  } cases[] = {
      {"AMD29f040 0", "вариант 0"},
      {"AMD29f040 12", "вариант 12"},
      {"P29F 12", "вариант 12"},
      {"MX29F 4", "вариант 4"},
      {"V29C51004 6", "вариант 6"},
      {"AT49F 4", "вариант 4"},
      {"SST29XF 10", "вариант 10"},
      {"AMD29f040 5 vcc=9000", "vcc=9000 (1800..5500)"},
      {"V29C51004 5 vcc=6000", "vcc=6000 (1800..5500)"},
      {"V29C51004 5 vcc=1000", "vcc=1000 (1800..5500)"},  // no 1 V chip is served at 5 V
      {"AT49F 3 vcc=12000", "vcc=12000 (1800..5500)"},
      {"AT49F 3 tmp=49", "tmp=49 (0..48)"},
      {"AT49F 3 tmp=41", "tmp=41 (вне ИМС)"},
      {"AT49F 3 tmp=-1", "tmp=-1 (0..48)"},
      {"AT49F 3 tmp=20", "tmp=20 (земля)"},
      {"AT49F 3 tmp=36", "tmp=36 (питание)"},
      {"AT49F 3 era=101", "era=101 (1..100)"},
      {"AT49F 3 era=0", "era=0 (1..100)"},
      {"P29F 8 tmp=4", "tmp=4 (вне ИМС)"},
      {"P29F 10 tmp=5", "tmp=5 (A18)"},  // 12 V on an address pin of the 512 KiB parts
      {"P29F 8 cfg=1", "cfg=1 (0..0)"},
  };
  for (const auto& c : cases) {
    const char* tail = c.tail;
    const std::string refusal = std::string("Эта ИМС не поддерживается: ") + c.refusal + "!";
    SCOPED_TRACE(tail);
    session.ui.messages.clear();
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("X", tail));
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{refusal});
    EXPECT_EQ(session.sim.writes, (std::vector<std::vector<uint8_t>>{{0x0E, 0x10, 0x00, 0x00}}));
    EXPECT_EQ(UnpackPinMask(ChipInfo), 0u);
    session.sim.ClearRecord();
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{refusal}) << op;
    }
    EXPECT_TRUE(session.sim.writes.empty());
  }
  // The limits themselves are served.
  for (const char* tail : {"AMD29f040 5 vcc=5500", "AT49F 3 tmp=5 era=100", "V29C51004 5 vcc=1800", "AT49F 3 tmp=35",
                           "P29F 8 tmp=5"}) {
    session.ui.messages.clear();
    ASSERT_TRUE(session.Select("X", tail));
    EXPECT_TRUE(session.ui.messages.empty()) << tail;
  }
}

}  // namespace
