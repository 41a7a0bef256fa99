// The STK6000 module against the simulator's STK6000 model, in the socket, on
// the adapters and on a board at the cable: round trips on configuration files
// and on pin maps, the blocks a write skips, the fast (sampled) read mode, the
// write delay per byte, erase and lock seen through status polls, a chip that
// does not answer and weak supplies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "modules/mcs51/two_wire_trace.h"
#include "sim/chips/stk6000.h"

namespace {

class Stk6000Session : public Mcs51Session {
 public:
  explicit Stk6000Session(const std::string& firmware = "4.00") : Mcs51Session(firmware) {}

  std::shared_ptr<Stk6000Chip> Put(const std::string& configuration, uint32_t size = 4096) {
    auto chip = std::make_shared<Stk6000Chip>(Stk6000Part{"STK6000", size});
    EXPECT_TRUE(InsertStk6000(sim, chip, configuration)) << configuration;
    return chip;
  }
  // A log line that starts with `text` (the log keeps the language's half).
  bool Logged(const std::string& text) const {
    return std::any_of(ui.log.begin(), ui.log.end(), [&](const LoggedLine& l) { return l.text.starts_with(text); });
  }
};

// The block numbers of the 7C 01 b selections the last operation sent.
std::vector<uint16_t> SelectedBlocks(const SimProgrammer& sim) {
  std::vector<uint16_t> blocks;
  for (const TwTransaction& t : TwTransactions(sim.writes)) {
    const auto v = t.Values();
    if (v.size() == 3 && v[0] == 0x7C && v[1] == 0x01) blocks.push_back(v[2]);
  }
  return blocks;
}

constexpr const char* kNoChip = "Не найдена ИМС!";
constexpr const char* kSampled = "Сверка выборочная: 512 байт из каждых 2048!";

struct Trip {
  const char* what;
  const char* tail;
  const char* configuration;
  const char* firmware;
  uint32_t planted;
};

// Every placement on pin maps, the socket and the cable on configuration files too.
const Trip kTrips[] = {
    {"DIP40", "STK6000 2 len=4096", "stk6000dip40", "4.00", 0x123},
    {"DIP40 pin maps", "STK6000 2 len=4096", "stk6000dip40", "6.00", 0xFFF},
    {"cable", "STK6000 1 len=4096", "stk6000_isp", "4.00", 0x800},
    {"cable pin maps", "STK6000 1 len=4096", "stk6000_isp", "6.00", 0x201},
    {"44 pins", "STK6000 3 len=4096", "stk6000_44pin", "6.00", 0x005},
    {"48 pins", "STK6000 4 len=4096", "stk6000_48pin", "6.00", 0x3FF},
    {"20 pins", "STK6000 5 len=4096", "stk6000_20pin", "6.00", 0xA00},
};

class Stk6000Trip : public testing::TestWithParam<Trip> {};

TEST_P(Stk6000Trip, WriteVerifyReadEraseAndAPlantedFault) {
  const Trip& t = GetParam();
  Stk6000Session session(t.firmware);
  auto chip = session.Put(t.configuration);
  ASSERT_TRUE(session.Select(t.what, t.tail));
  ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  const std::vector<uint8_t> data = TestPattern(4096, t.planted);
  Load(data);

  ErrorFlag = 1;  // an earlier failure is none of this operation's
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->Code(), data);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, 4097);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  EXPECT_EQ(CodeBuffer[4096], 0) << "nothing past the code";

  const auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, first - data.begin());
  EXPECT_EQ(ErrorValue, *first);

  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->Code(), std::vector<uint8_t>(4096, 0xFF));
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);

  // A bit that keeps the opposite of what the buffer holds there.
  const uint8_t bad = data[t.planted] ^ 0x10;
  chip->faults.stuck.push_back({t.planted, 0x10, static_cast<uint8_t>(bad & 0x10)});
  Load(data);
  // The write's own read-back finds the bit, and so does verify.
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, t.planted);
  EXPECT_EQ(ErrorValue, bad);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, t.planted);
  EXPECT_EQ(ErrorValue, bad);
  EXPECT_TRUE(session.Logged("Установите задержку прошивки!"));

  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_TRUE(chip->Locked());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Placements, Stk6000Trip, testing::ValuesIn(kTrips),
                         [](const testing::TestParamInfo<Trip>& info) {
                           std::string name = info.param.what;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// A block that is all 0xFF in the buffer is not written: of a 1.5 KB chip with
// its middle block erased in the buffer, blocks 0 and 2; the write's read-back
// then selects every block.
TEST(STK6000, WriteSkipsErasedBlocks) {
  Stk6000Session session;
  auto chip = session.Put("stk6000dip40", 1536);
  ASSERT_TRUE(session.Select("STK6000", "STK6000 2 len=1536"));
  std::vector<uint8_t> data = TestPattern(1536, 7);
  std::fill(data.begin() + 0x200, data.begin() + 0x400, 0xFF);
  Load(data);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(SelectedBlocks(session.sim), (std::vector<uint16_t>{0, 2, 0, 1, 2}));
  EXPECT_EQ(chip->Code(), data);
}

// The normal read mode, chosen at selection, reads every block; the fast one
// the first block of every 2 KB, and its result says it was sampled.
TEST(STK6000, FastReadModeSamplesOneBlockInFour) {
  Stk6000Session session;
  session.Put("stk6000dip40");
  ASSERT_TRUE(session.Select("STK6000", "STK6000 2 len=4096"));
  EXPECT_EQ(Options[129], 0);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_EQ(SelectedBlocks(session.sim), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_FALSE(session.Logged(kSampled));

  Options[129] = 1;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_EQ(SelectedBlocks(session.sim), (std::vector<uint16_t>{0, 4}));
  EXPECT_TRUE(session.Logged(kSampled));
}

// Pauses after every written byte by the delay item: the cable starts on item
// 3 (800 µs, eight pauses), the socket on item 0; an item 7 that only a
// stored project can hold takes the table's last entry.
TEST(STK6000, WriteDelayPausesAfterEveryByte) {
  const struct {
    const char* tail;
    const char* configuration;
    int32_t item;  // -1: as selected
    int pauses;
  } cases[] = {
      {"STK6000 1 len=1024", "stk6000_isp", -1, 8},
      {"STK6000 2 len=1024", "stk6000dip40", -1, 1},
      {"STK6000 1 len=1024", "stk6000_isp", 0, 1},
      {"STK6000 1 len=1024", "stk6000_isp", 7, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + " item " + std::to_string(c.item));
    Stk6000Session session;
    auto chip = session.Put(c.configuration, 1024);
    ASSERT_TRUE(session.Select("STK6000", c.tail));
    if (c.item >= 0) Options[128] = c.item;
    std::fill(CodeBuffer, CodeBuffer + 0x200, 0x5A);
    std::fill(CodeBuffer + 0x200, CodeBuffer + 0x400, 0xFF);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    size_t bytes = 0;
    for (const TwTransaction& t : TwTransactions(session.sim.writes)) {
      if (t.words.size() < 2 || (t.words[0].value != 0xE0 && t.words[0].value != 0xE2)) continue;
      for (size_t i = 2; i < t.words.size(); ++i, ++bytes) ASSERT_EQ(t.words[i].pauses, c.pauses) << i;
    }
    EXPECT_EQ(bytes, 512u);
    EXPECT_EQ(chip->Code()[0x1FF], 0x5A);
  }
}

// Erase and lock end when the chip acknowledges a status poll again; a chip
// that never does fails them, the erase with its message.
TEST(STK6000, EraseAndLockWaitForTheChip) {
  Stk6000Session session;
  auto chip = session.Put("stk6000_isp");
  chip->busyTime = BusyTime::Worst;
  ASSERT_TRUE(session.Select("STK6000", "STK6000 1 len=4096"));
  std::fill(chip->Code().begin(), chip->Code().end(), 0x00);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->Code(), std::vector<uint8_t>(4096, 0xFF));
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_TRUE(chip->Locked());

  chip->faults.neverReady = true;
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_TRUE(session.Logged("Ошибка очистки!"));
  EXPECT_EQ(session.Run(kOpProtect), 1);
}

// A chip that does not acknowledge the entry: every operation fails with the
// message and nothing stays on. So does a weak supply.
TEST(STK6000, NoAnswerOrAWeakSupplyStopsEveryOperation) {
  Stk6000Session session;
  auto chip = session.Put("stk6000dip40");
  ASSERT_TRUE(session.Select("STK6000", "STK6000 2 len=4096"));
  chip->deaf = true;
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(session.Logged(kNoChip));
  }
  chip->deaf = false;
  session.sim.weakSupply = true;
  for (int32_t op : {kOpErase, kOpWrite, kOpRead}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_FALSE(session.Logged(kNoChip));
  }
  EXPECT_TRUE(session.PowerIsOff());
}

// What the shell is told of the socket row, and the identification the chip
// has not got.
TEST(STK6000, DescribesTheSocketRow) {
  Stk6000Session session;
  session.Put("stk6000dip40");
  ASSERT_TRUE(session.Select("STK6000", "STK6000 2 len=4096"));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0xFFF);
  EXPECT_EQ(ChipInfo[dataSize], 0);
  EXPECT_EQ(ChipInfo[gndPin], 20);
  uint64_t pins = 0;
  for (int p : {9, 10, 11, 20, 31, 40}) pins |= uint64_t{1} << (p - 1);
  EXPECT_EQ(UnpackPinMask(ChipInfo), pins);
  ASSERT_EQ(session.described.boxes.size(), 2u);
  EXPECT_EQ(session.described.boxes[1].number, 1);
  EXPECT_EQ(session.described.boxes[1].items.size(), 4u);

  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpReadId), 1);
  EXPECT_TRUE(session.Logged("Ошибка чтения!"));
  EXPECT_TRUE(session.sim.writes.empty());
}

// From firmware 5 the programmer's clock goes to the chip's XTAL1, never onto
// the placement's ground pin (pin 19 on the 48-pin adapter).
TEST(STK6000, ClockGoesToXtal1NotToGround) {
  const struct {
    const char* tail;
    const char* configuration;
    int clockPin;
  } kRows[] = {
      {"STK6000 2 len=4096", "stk6000dip40", 19},
      {"STK6000 3 len=4096", "stk6000_44pin", 19},
      {"STK6000 4 len=4096", "stk6000_48pin", 18},
  };
  for (const auto& r : kRows) {
    SCOPED_TRACE(r.configuration);
    Stk6000Session session("6.00");
    session.Put(r.configuration);
    ASSERT_TRUE(session.Select("STK6000", r.tail));
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.sim.clockPin, r.clockPin);
    EXPECT_NE(session.sim.clockPin, ChipInfo[gndPin]);
  }
}

}  // namespace
