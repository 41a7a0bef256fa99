// The 8-pin AVRs by high-voltage serial programming (AT90S2323HI, ATTINY1,
// ATTINY25): selection by programmer model, refusals and the lists, the chips
// chosen by their lines in the built device lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/avr/avr_session.h"
#include "support/supply_invariant.h"

namespace {

using Texts = std::vector<std::string>;

constexpr const char* kNotServed = "Эта ИМС не поддерживается!";

bool Listed(const char* const* list, const std::string& entry) {
  for (size_t i = 0; list[i] != nullptr && std::string(list[i]) != "$end"; ++i)
    if (entry == list[i]) return true;
  return false;
}

// --- Selection -------------------------------------------------------------------

struct Placed {
  const char* name;
  const char* list;
  int32_t model;
  int32_t row;   // ChipIndex after selection
  int32_t gnd;   // DeviceInfo ground pin
  uint64_t contacts;
  int32_t lastCode;
  int32_t dataSize;
};

void PrintTo(const Placed& p, std::ostream* os) { *os << p.name << " on " << p.model; }

class HvspSelection : public testing::TestWithParam<Placed> {};

// Models 3100 and up take the chip with pin 1 in socket pin 17 (ChipIndex + 10),
// the older ones in socket pin 11; nothing is switched on by a selection.
TEST_P(HvspSelection, RowAndDescriptionFollowTheModel) {
  const Placed& p = GetParam();
  AvrSession session(p.model, "4.00");
  ASSERT_TRUE(session.Select(p.name, ListedTail(p.name, p.list)));
  EXPECT_EQ(session.ui.messages, Texts{});
  EXPECT_EQ(ChipIndex, p.row);
  EXPECT_EQ(ChipInfo[gndPin], p.gnd);
  const uint64_t mask = uint32_t(ChipInfo[6]) | (uint64_t(uint32_t(ChipInfo[7])) << 31);
  EXPECT_EQ(mask, p.contacts);
  EXPECT_EQ(ChipInfo[lastCodeAddress], p.lastCode);
  EXPECT_EQ(ChipInfo[dataSize], p.dataSize);
  EXPECT_TRUE(session.PowerIsOff());
}

constexpr uint64_t kPin11 = 0x3C003C00ull;  // 11-14, 27-30
constexpr uint64_t kPin17 = 0x00FF0000ull;  // 17-24

INSTANTIATE_TEST_SUITE_P(
    Chips, HvspSelection,
    testing::Values(Placed{"AT90S2343-HV", "device2009.lst", 2009, 2, 14, kPin11, 0x7FF, 128},
                    Placed{"AT90S2343-HV", "device77c.lst", 3100, 12, 20, kPin17, 0x7FF, 128},
                    Placed{"ATtiny11-HV", "device2009.lst", 2009, 1, 14, kPin11, 0x3FF, 0},
                    Placed{"ATtiny15-HV", "device77c.lst", 3100, 13, 20, kPin17, 0x3FF, 64},
                    Placed{"ATtiny13-HV", "device77c.lst", 3100, 14, 20, kPin17, 0x3FF, 64},
                    Placed{"ATtiny25-HV", "device3000.lst", 3000, 1, 14, kPin11, 0x7FF, 128},
                    Placed{"ATtiny25-HV", "device77c.lst", 3100, 11, 20, kPin17, 0x7FF, 128}),
    [](const testing::TestParamInfo<Placed>& info) {
      std::string name = info.param.name;
      name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
      return name + "_" + std::to_string(info.param.model);
    });

// The ATtiny13 has no row in the older socket placement: refused with the
// variant named, nothing sent, every later operation refused with it.
TEST(HvspRefusal, Tiny13OnAnOlderModelIsRefused) {
  AvrSession session(2009, "4.00");
  session.sim.ClearRecord();
  session.Select("ATtiny13-HV", "ATTINY1 4 #1E 90 07 00 cfg=3");
  ASSERT_EQ(session.ui.messages.size(), 1u);
  EXPECT_NE(session.ui.messages[0].find("вариант 4"), std::string::npos) << session.ui.messages[0];
  EXPECT_TRUE(session.sim.writes.empty());
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.LastLog(), session.ui.messages[0]);
  EXPECT_TRUE(session.sim.writes.empty());
}

// The ATtiny11 has no EEPROM: no data area, and reading or writing it is refused
// before the chip is touched.
TEST(HvspRefusal, Tiny11HasNoDataArea) {
  AvrSession session(2009, "4.00");
  ASSERT_TRUE(session.Select("ATtiny11-HV", ListedTail("ATtiny11-HV", "device2009.lst")));
  EXPECT_EQ(ChipInfo[dataSize], 0);
  for (int32_t op : {kOpReadData, kOpWriteData}) {
    SCOPED_TRACE(op);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.LastLog(), kNotServed);
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// cfg=1 offers neither calibration nor the data write on ATTINY1; the other sets
// offer both, with the word grid headers. The ATtiny25 has both whatever cfg=.
TEST(HvspLists, CalibrationAndDataWriteByConfigurationSet) {
  struct Case {
    const char* tail;
    bool full;
  };
  for (const Case& c : {Case{"ATTINY1 2 cfg=1", false}, Case{"ATTINY1 2 cfg=2", true},
                        Case{"ATTINY25 1 cfg=1", true}, Case{"AT90S2323HI 1 cfg=0", false}}) {
    SCOPED_TRACE(c.tail);
    AvrSession session(2009, "4.00");
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_EQ(Listed(Directives, "30 Счит.Калиб."), c.full);
    EXPECT_EQ(Listed(Directives, "$Gridw:Опции:"), c.full);
    EXPECT_EQ(Listed(Directives, "32 ЗпДанн"), c.full || std::string(c.tail).starts_with("AT90S"));
    EXPECT_EQ(Options[64], 0);
  }
}

// A grid set without lock bits (the ATtiny25's fuse set) leaves the lock out of
// the Go list and disables its tool; a lock byte that programs no lock bit is
// refused before anything reaches the chip, never reported done.
TEST(HvspLists, NothingToLockIsNeitherListedNorDone) {
  AvrSession session(3000, "4.00");
  ASSERT_TRUE(session.Select("ATtiny25-HV", ListedTail("ATtiny25-HV", "device3000.lst")));
  EXPECT_FALSE(Listed(Directives, "26 Защита  "));
  EXPECT_TRUE(Listed(Directives, "26,"));
  Options[3] = 0xFF;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(session.LastLog(), "Биты защиты не выбраны!");
  EXPECT_TRUE(session.sim.writes.empty());

  ASSERT_TRUE(session.Select("ATtiny12-HV", ListedTail("ATtiny12-HV", "device3000.lst")));
  EXPECT_TRUE(Listed(Directives, "26 Защита  "));
}

}  // namespace
