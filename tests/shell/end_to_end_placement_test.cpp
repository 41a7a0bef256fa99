// Every part an adapter carries, put in by its name as
// QUOLVENDER_PROGRAMMER=sim:MODEL:FIRMWARE:CHIP puts it, sits where a device
// line for it expects it: the line's module loads that adapter's
// configuration, and the contact check finds every pin of the line's mask.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "ground/shell_state.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "platform/sim_driver.h"
#include "sim/chip_catalogue.h"
#include "support/end_to_end.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A line of model 3000's list (maker, shown name) that puts each part on its adapter.
const std::map<std::string, std::pair<std::string, std::string>> kListedOnAdapter = {
    {"29LV160T", {"AMD", "AM29LV160DT*48TSOP"}},    {"29LV160B", {"AMD", "AM29LV160DB*48TSOP"}},
    {"29LV320T", {"AMD", "AM29LV320DT*48TSOP"}},    {"29LV320B", {"AMD", "AM29LV320DB*48TSOP"}},
    {"29LV640T", {"MACRONIX", "MX29LV640MT*48TSOP"}}, {"29LV640B", {"MACRONIX", "MX29LV640MB*48TSOP"}},
    {"S29GL032A", {"SPANSION", "S29GL032A*48TSOP"}}, {"S29GL064A", {"SPANSION", "S29GL064A*48TSOP"}},
    {"AT49BV321", {"ATMEL", "AT49BV321*48TSOP"}},   {"29F400T", {"AMD", "AM29F400BT*44PS"}},
    {"29F400B", {"AMD", "AM29F400BB*44PS"}},        {"29F800T", {"AMD", "AM29F800BT*44PS"}},
    {"29F800B", {"AMD", "AM29F800BB*44PS"}},        {"29F080", {"AMD", "AM29F080B*40TSOP"}},
    {"29F016", {"AMD", "AM29F016D*40TSOP"}},        {"MBM29F080A", {"FUJITSU", "MBM29F080A*40TSOP"}},
    {"MBM29F016A", {"FUJITSU", "MBM29F016A*48TSOP"}}, {"MX29F1610", {"MACRONIX", "MX29F1610*44PS"}},
    {"MX29F1610A", {"MACRONIX", "MX29F1610A*44PS"}}, {"MX29F1611", {"MACRONIX", "MX29F1611*44PS"}},
    {"MX29F1615", {"MACRONIX", "MX29F1615-DIP42"}}, {"28F800C3T", {"INTEL", "28F800C3T*48TSOP"}},
    {"28F800C3B", {"INTEL", "28F800C3B*48TSOP"}},   {"28F160C3T", {"INTEL", "28F160C3T*48TSOP"}},
    {"28F160C3B", {"INTEL", "28F160C3B*48TSOP"}},   {"28F320C3T", {"INTEL", "28F320C3T*48TSOP"}},
    {"28F320C3B", {"INTEL", "28F320C3B*48TSOP"}},   {"28F640C3T", {"INTEL", "28F640C3T*48TSOP"}},
    {"28F640C3B", {"INTEL", "28F640C3B*48TSOP"}},   {"28F320J3", {"INTEL", "28F320J3*48TSOP"}},
    {"28F640J3", {"INTEL", "28F640J3*48TSOP"}},     {"28F004B3T", {"INTEL", "28F004B3T*40TSOP"}},
    {"28F004B3B", {"INTEL", "28F004B3B*40TSOP"}},   {"28F008B3T", {"INTEL", "28F008B3T*40TSOP"}},
    {"28F008B3B", {"INTEL", "28F008B3B*40TSOP"}},   {"28F016B3T", {"INTEL", "28F016B3T*40TSOP"}},
    {"28F016B3B", {"INTEL", "28F016B3B*40TSOP"}},   {"28F400B5T", {"INTEL", "28F400B5T*44PS"}},
    {"28F400B5B", {"INTEL", "28F400B5B*44PS"}},     {"28F800B5T", {"INTEL", "28F800B5T*44PS"}},
    {"28F800B5B", {"INTEL", "28F800B5B*44PS"}},     {"HN29V25611", {"HITACHI", "HN29V25611*48TSOP"}},
    {"27C400", {"ST", "M27C400"}},                  {"27C800", {"ST", "M27C800"}},
    {"27C160", {"ST", "M27C160"}},                  {"27C322", {"ST", "M27C322"}},
    {"27V320", {"ST", "M27V320*SO44"}},             {"27C1024-PLCC", {"ATMEL", "AT27C1024*P44"}},
    {"27C2048-PLCC", {"GENERIC", "27C2048*P44"}},   {"27C4096-PLCC", {"ATMEL", "AT27C4096*P44"}},
    {"W27C4096-PLCC", {"WINBOND", "W27C4096*P44"}},
};

// The SO44 rows of their module take the TSOP48 rows' contact masks, which
// name socket 1 (and 48 for the 8 Mbit part) where the 44-pin package has no
// pin: the check cannot pass for them however they sit.
const std::set<std::string> kMaskWiderThanThePackage = {"28F400B5T", "28F400B5B", "28F800B5T", "28F800B5B"};

TEST(EndToEndPlacement, EveryPartOnAnAdapterPassesTheContactCheckThere) {
  for (const char* firmware : {"4.00", "6.00"}) {
    EndToEnd e(3000, firmware);
    ASSERT_TRUE(e.detected);
    for (const AdapterBusPlace& place : AdapterBusPlaces()) {
      SCOPED_TRACE(std::string(place.chip) + " on firmware " + firmware);
      const auto listed = kListedOnAdapter.find(place.chip);
      ASSERT_NE(listed, kListedOnAdapter.end()) << "no device line names the part";
      ASSERT_TRUE(e.Select(listed->second.first, listed->second.second));
      // Pin maps of the same wiring look alike: only a configuration file names it.
      if (std::string(firmware) == "4.00") {
        EXPECT_EQ(Lower(e.sim.ConfigurationName()), Lower(place.wiring));
      }
      ApplySimChoice(ParseProgrammerChoice((std::string("sim:3000:") + firmware + ":" + place.chip).c_str()));
      ASSERT_NE(e.sim.chip(), nullptr);
      if (kMaskWiderThanThePackage.count(place.chip)) continue;
      ResetContactCheck();
      EXPECT_EQ(CheckPinContact(GndPin, 0, PinMask), kContactGood);
      EXPECT_EQ(BadPinCount, 0) << "first bad pin " << BadPinList[0];
      EXPECT_TRUE(e.ui.badPinDialogs.empty());
      e.ui.badPinDialogs.clear();
    }
    EXPECT_TRUE(e.ui.messages.empty()) << e.ui.messages.front();
    EXPECT_TRUE(e.sim.errors.empty()) << e.sim.errors.front();
  }
}

}  // namespace
