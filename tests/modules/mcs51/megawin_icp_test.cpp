// The Megawin in-circuit module against the simulator's Megawin model: the
// working range the option boxes give, round trips over it in every placement
// on configuration files and pin maps, the transactions a write costs, the
// configuration page written by group and read back, a chip that does not
// answer, and the firmware both two-wire modules need.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "modules/mcs51/two_wire_trace.h"
#include "sim/chips/megawin_icp.h"
#include "sim/chips/stk6000.h"

namespace {

class MegawinSession : public Mcs51Session {
 public:
  explicit MegawinSession(const std::string& firmware = "4.00") : Mcs51Session(firmware) {}

  std::shared_ptr<MegawinChip> Put(const std::string& configuration, const std::string& part = "MPC82G516A") {
    auto chip = std::make_shared<MegawinChip>(*FindMegawinPart(part));
    EXPECT_TRUE(InsertMegawin(sim, chip, configuration)) << configuration;
    return chip;
  }
  bool Logged(const std::string& text) const {
    return std::any_of(ui.log.begin(), ui.log.end(), [&](const LoggedLine& l) { return l.text.starts_with(text); });
  }
};

constexpr const char* kDefaultTail = "MEGAWIN_ICP 2 cfg=0 len=65536";

// The range each choice of the boxes and the word grid gives, as the erase
// logs it before it touches the range; a range with nothing in it and an item
// past its box are refused before anything is sent.
TEST(MEGAWIN_ICP, WorkingRangeFromTheOptions) {
  const struct {
    int32_t group;
    int32_t boot;  // option box 1
    int32_t area;  // option box 3
    int32_t dataStart;
    const char* logged;  // nullptr: refused
  } cases[] = {
      {0, 0, 0, 0xFF00, "Адр. блок от:  0000 до efff"},  // the defaults
      {0, 0, 1, 0xF234, "Адр. блок от:  f200 до ffff"},  // the data start in whole pages
      {0, 0, 0, 0xE400, "Адр. блок от:  0000 до e3ff"},
      {0, 1, 2, 0xFF00, "Адр. блок от:  f800 до ffff"},
      {0, 3, 4, 0xFF00, "Адр. блок от:  0000 до ffff"},
      {1, 0, 0, 0xFF00, "Адр. блок от:  0000 до dfff"},  // group 1 by its labels
      {1, 4, 2, 0xFF00, "Адр. блок от:  f400 до ffff"},
      {1, 6, 3, 0xFF00, "Адр. блок от:  0000 до fbff"},
      {0, 3, 2, 0xFF00, nullptr},  // no boot loader: no boot area
      {0, 0, 1, 0xFF00, nullptr},  // no data area
      {0, 4, 0, 0xFF00, nullptr},  // group 0 has four items
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.group) + " " + std::to_string(c.boot) + " " + std::to_string(c.area));
    MegawinSession session;
    auto chip = session.Put("Megawin_icp_40pin");
    ASSERT_TRUE(session.Select("MPC82G516A", "MEGAWIN_ICP 2 len=65536 cfg=" + std::to_string(c.group)));
    EXPECT_EQ(Options[64], 0xFF00);
    Options[128] = c.boot;
    Options[130] = c.area;
    Options[64] = c.dataStart;
    session.sim.ClearRecord();
    if (c.logged == nullptr) {
      EXPECT_EQ(session.Run(kOpErase), 1);
      EXPECT_TRUE(session.sim.writes.empty());
    } else {
      EXPECT_EQ(session.Run(kOpErase), 0);
      EXPECT_TRUE(session.Logged(c.logged));
    }
  }
}

// The erase clears the configuration page before the range's pages, and reads
// the range back blank.
TEST(MEGAWIN_ICP, EraseStartsWithTheConfigurationPage) {
  MegawinSession session;
  auto chip = session.Put("Megawin_icp_40pin");
  ASSERT_TRUE(session.Select("MPC82G516A", kDefaultTail));
  std::fill(chip->Code().begin(), chip->Code().end(), 0x00);
  std::fill(chip->Config().begin(), chip->Config().begin() + 5, 0x00);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpErase), 0);
  std::vector<std::vector<uint16_t>> addresses;
  for (const TwTransaction& t : TwTransactions(session.sim.writes))
    if (!t.words.empty() && t.words[0].value == 0x080) addresses.push_back(t.Values());
  ASSERT_GE(addresses.size(), 2u);
  EXPECT_EQ(addresses[0], (std::vector<uint16_t>{0x080, 0x000, 0x1F0, 0x0FF}));  // 0xFFF000
  EXPECT_EQ(addresses[1], (std::vector<uint16_t>{0x080, 0x000, 0x000, 0x000}));
  EXPECT_TRUE(std::all_of(chip->Config().begin(), chip->Config().begin() + 5, [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(std::all_of(chip->Code().begin(), chip->Code().begin() + 0xF000, [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(chip->Code()[0xF000], 0x00) << "the boot loader's area is not in the range";
}

// A page of 0xFF in the buffer is not written; every other byte costs its
// address and four byte transactions. The read-back then opens with one
// control transaction of its own.
TEST(MEGAWIN_ICP, WriteSkipsErasedPages) {
  MegawinSession session;
  auto chip = session.Put("Megawin_icp_40pin");
  ASSERT_TRUE(session.Select("MPC82G516A", kDefaultTail));
  std::fill(CodeBuffer, CodeBuffer + 0x10000, 0xFF);
  const std::vector<uint8_t> page = TestPattern(512, 3);
  std::copy(page.begin(), page.end(), CodeBuffer + 0x0400);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  const auto ts = TwTransactions(session.sim.writes);
  EXPECT_EQ(TwCount(ts, {0x088}), 512u);
  EXPECT_EQ(TwCount(ts, {0x084, 0x0C9}), 512u);
  EXPECT_EQ(TwCount(ts, {0x084, 0x088}), 512u);
  EXPECT_EQ(TwCount(ts, {0x080}), 512u + 1);
  EXPECT_TRUE(std::equal(page.begin(), page.end(), chip->Code().begin() + 0x0400));
  EXPECT_EQ(chip->Code()[0x03FF], 0xFF);
  EXPECT_EQ(chip->Code()[0x0600], 0xFF);
}

struct Trip {
  const char* what;
  const char* tail;
  const char* configuration;
  const char* firmware;
  bool defaultRange;  // else the 1 KB boot-loader area at 0xFC00
  uint32_t planted;   // offset in the range
};

// The default range in the socket and on the cable; the other placements over
// the boot-loader area, which reaches the same lines in a fraction of the time.
const Trip kTrips[] = {
    {"DIP40", "MEGAWIN_ICP 2 cfg=0 len=65536", "Megawin_icp_40pin", "4.00", true, 0x1234},
    {"DIP40 pin maps", "MEGAWIN_ICP 2 cfg=0 len=65536", "Megawin_icp_40pin", "6.00", false, 0x3FF},
    {"cable", "MEGAWIN_ICP 1 cfg=0 len=65536", "Megawin_icp_x", "4.00", false, 0x000},
    {"cable pin maps", "MEGAWIN_ICP 1 cfg=1 len=65536", "Megawin_icp_x", "6.00", true, 0x8001},
    {"44 pins", "MEGAWIN_ICP 3 cfg=0 len=65536", "Megawin_icp_44pin", "6.00", false, 0x200},
    {"48 pins", "MEGAWIN_ICP 4 cfg=1 len=65536", "Megawin_icp_48pin", "6.00", false, 0x1FF},
    {"28 pins", "MEGAWIN_ICP 5 cfg=0 len=65536", "Megawin_icp_28pin", "6.00", false, 0x041},
};

class MegawinTrip : public testing::TestWithParam<Trip> {};

// Blank check, write, verify, read back into a cleared buffer, erase, and a
// stuck bit that verify finds at its address; nothing outside the range is
// touched.
TEST_P(MegawinTrip, RoundTrip) {
  const Trip& t = GetParam();
  MegawinSession session(t.firmware);
  auto chip = session.Put(t.configuration);
  ASSERT_TRUE(session.Select(t.what, t.tail));
  ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  const bool group1 = std::string(t.tail).find("cfg=1") != std::string::npos;
  uint32_t start = 0;
  uint32_t end = group1 ? 0xE000 : 0xF000;  // past the range
  if (!t.defaultRange) {
    Options[128] = group1 ? 6 : 2;  // the boot loader from 0xFC00
    Options[130] = 2;
    start = 0xFC00;
    end = 0x10000;
  }
  const std::vector<uint8_t> data = TestPattern(end - start, t.planted);
  std::fill(CodeBuffer, CodeBuffer + 0x10000, 0xFF);
  std::copy(data.begin(), data.end(), CodeBuffer + start);

  ErrorFlag = 1;
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->Code().begin() + start));
  EXPECT_EQ(std::count(chip->Code().begin(), chip->Code().end(), 0xFF),
            0x10000 - std::count_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; }));
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, 0x10000);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer + start));
  EXPECT_EQ(std::count(CodeBuffer, CodeBuffer + 0x10000, 0), std::count(data.begin(), data.end(), 0) +
                                                                  (0x10000 - (end - start)))
      << "nothing outside the range";

  const auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, start + (first - data.begin()));
  EXPECT_EQ(ErrorValue, *first);

  EXPECT_EQ(session.Run(kOpErase), 0);
  const uint8_t bad = data[t.planted] ^ 0x04;
  chip->faults.stuck.push_back({start + t.planted, 0x04, static_cast<uint8_t>(bad & 0x04)});
  std::copy(data.begin(), data.end(), CodeBuffer + start);
  // The write's own read-back finds the bit, and so does verify.
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, start + t.planted);
  EXPECT_EQ(ErrorValue, bad);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, start + t.planted);
  EXPECT_EQ(ErrorValue, bad);
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Placements, MegawinTrip, testing::ValuesIn(kTrips),
                         [](const testing::TestParamInfo<Trip>& info) {
                           std::string name = info.param.what;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// Each group writes its own three bytes of the page and byte 1 from the word
// grid's data start with bit 0 cleared (none for 0x00 or 0xFF); the page is
// erased first and read back after.
TEST(MEGAWIN_ICP, ConfigurationWriteByGroup) {
  const struct {
    int32_t group;
    int32_t dataStart;
    std::array<uint8_t, 5> page;
  } cases[] = {
      {0, 0xF3FF, {0xE8, 0xF2, 0xFF, 0x7E, 0xB5}},
      {1, 0xF300, {0xE8, 0xF2, 0x22, 0x7E, 0xFF}},
      {0, 0xFF00, {0xE8, 0xFF, 0xFF, 0x7E, 0xB5}},
      {1, 0x0000, {0xE8, 0xFF, 0x22, 0x7E, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    MegawinSession session;
    auto chip = session.Put("Megawin_icp_x");
    ASSERT_TRUE(session.Select("MPC82G516A", "MEGAWIN_ICP 1 len=65536 cfg=" + std::to_string(c.group)));
    std::fill(chip->Config().begin(), chip->Config().begin() + 5, 0x00);
    const int32_t options[5] = {0xE8, 0x11, 0x22, 0x7E, 0xB5};
    std::copy(options, options + 5, Options);
    Options[64] = c.dataStart;
    EXPECT_EQ(session.Run(kOpWriteConfig), 0);
    EXPECT_TRUE(std::equal(c.page.begin(), c.page.end(), chip->Config().begin()));
  }
}

// The configuration read fills Options 0 to 4 and the data start from byte 1,
// so a configuration write after it gives byte 1 back with bit 0 cleared.
TEST(MEGAWIN_ICP, ConfigurationReadSetsTheDataStart) {
  MegawinSession session;
  auto chip = session.Put("Megawin_icp_40pin");
  ASSERT_TRUE(session.Select("MPC82G516A", kDefaultTail));
  const uint8_t page[5] = {0x12, 0xF5, 0x56, 0x78, 0x9A};
  std::copy(page, page + 5, chip->Config().begin());
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Options[k], page[k]) << k;
  EXPECT_EQ(Options[64], 0xF500);
  EXPECT_TRUE(session.Logged("12,f5,56,78,9a,"));

  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->Config()[1], 0xF4);
  EXPECT_EQ(chip->Config()[0], 0x12);
}

// A chip that does not answer the entry: the message, the lines released
// before the supply goes off; so for every operation.
TEST(MEGAWIN_ICP, ChipThatDoesNotAnswer) {
  MegawinSession session;
  auto chip = session.Put("Megawin_icp_40pin");
  chip->deaf = true;
  ASSERT_TRUE(session.Select("MPC82G516A", kDefaultTail));
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(session.Logged("Не найдено устройство!"));
    const auto ports = session.sim.TraceWith("port 0 = ");
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports.back(), "port 0 = 0x00");
  }
  chip->deaf = false;
  session.sim.weakSupply = true;
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_TRUE(session.PowerIsOff());
}

// Both two-wire modules need firmware 2.00: older is refused at selection,
// with nothing sent, and every operation after fails with the same words.
TEST(TwoWireModules, FirmwareBelow2IsRefused) {
  const struct {
    const char* tail;
    const char* refusal;
  } cases[] = {
      {"STK6000 2 len=4096", "Ошибка: для этой ИМС версия прошивки должна быть >= 2.00!"},
      {"MEGAWIN_ICP 2 cfg=0 len=65536", "Ошибка: Для этой ИМС версия аппаратуры д.б.>=2.00!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    MegawinSession session("1.50");
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{c.refusal});
    EXPECT_EQ(ChipInfo[lastCodeAddress], 0);
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead,
                       kOpReadConfig}) {
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_TRUE(session.sim.writes.empty()) << op;
      EXPECT_TRUE(session.Logged(c.refusal)) << op;
    }
  }
}

}  // namespace
