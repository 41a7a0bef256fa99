#include "link/pin_map.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "link/commands.h"
#include "link/link_state.h"
#include "shell/ui_services.h"
#include "support/sim_link.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<Bytes>;
constexpr uint8_t E = kEmptySlot;

PinMapRecord Parsed(std::string_view name) {
  const FpgaStringEntry* entry = FindFpgaString(name);
  EXPECT_NE(entry, nullptr) << name;
  PinMapRecord map;
  if (entry) {
    EXPECT_TRUE(ParsePinMap(entry->text, map));
  }
  return map;
}

Bytes Slots(const PinMapRecord& map, size_t first, size_t count) {
  return Bytes(map.slot.begin() + first, map.slot.begin() + first + count);
}

TEST(PinMapParser, TableEntriesFillTheirSlots) {
  RecordingUiScope scope;

  PinMapRecord peel = Parsed("Peel22cv10");
  EXPECT_EQ(peel.FunctionNumber, 2);
  EXPECT_EQ(Slots(peel, kSlotY0, 8), (Bytes{15, 16, 17, 18, 19, 0, 0, 0}));
  EXPECT_EQ(Slots(peel, kSlotY0 + 8, 8), (Bytes{24, 25, 26, 27, 28, 29, 30, 31}));  // rising range
  EXPECT_EQ(Slots(peel, kSlotI0, 8), (Bytes{31, 30, 29, 28, 27, 26, 25, 24}));      // falling range
  EXPECT_EQ(Slots(peel, kSlotI0 + 8, 8), Slots(peel, kSlotY0 + 8, 8));              // i1 copied from y1
  EXPECT_EQ(Slots(peel, kSlotBx, 8), (Bytes{49, 12, 10, 11, 0, 13, 14, E}));
  EXPECT_EQ(peel.slot[kSlotDir1], 49);
  EXPECT_EQ(Slots(peel, kSlotLow, 7), (Bytes{9, 20, 21, 22, 23, 32, E}));

  PinMapRecord tiny = Parsed("Atiny15");
  EXPECT_EQ(tiny.slot[kSlotDir13], 49);  // from "mode="
  EXPECT_EQ(tiny.slot[kSlotI0 + 16], 27);  // "i2=" found inside "sdi2="
  EXPECT_EQ(tiny.slot[kSlotSdi2], 27);
  EXPECT_EQ(tiny.slot[kSlotSdo], 29);
  EXPECT_EQ(tiny.slot[kSlotSck], 13);
  EXPECT_EQ(Slots(tiny, kSlotLow, 3), (Bytes{30, E, E}));

  PinMapRecord stc = Parsed("stc89c52isp40");
  EXPECT_EQ(Slots(stc, kSlotLow, 3), (Bytes{1, 2, E}));  // "lo=" over "gnd="'s 20, 40

  PinMapRecord hub = Parsed("i82802");
  EXPECT_EQ(Slots(hub, kSlotY0 + 8, 8), (Bytes{16, 15, 14, 13, 12, 11, 10, 9}));
  EXPECT_EQ(Slots(hub, kSlotY0 + 16, 4), (Bytes{8, 7, 34, E}));  // y1 runs on into y2
  EXPECT_EQ(hub.slot[kSlotHigh], 33);

  PinMapRecord flash = Parsed("at29c040dip32");
  EXPECT_EQ(Slots(flash, kSlotY0 + 16, 8), (Bytes{16, 15, 14, 13, 12, 11, 10, 9}));
  EXPECT_EQ(flash.slot[kSlotPkg], 8);
  EXPECT_EQ(flash.slot[kSlotType], 0);

  EXPECT_TRUE(scope.ui.messages.empty());
}

TEST(PinMapParser, ListsAndRangesStayInsideTheRecord) {
  RecordingUiScope scope;
  PinMapRecord map;
  // 32 numbers from the high list on: 16 high slots, then type, pkg, size, rx, then the end.
  std::string text = "f=3,hi=";
  for (int n = 1; n <= 32; ++n) text += std::to_string(n) + ",";
  ASSERT_TRUE(ParsePinMap(text, map));
  EXPECT_EQ(Slots(map, kSlotHigh, 16)[15], 16);
  EXPECT_EQ(Slots(map, kSlotType, 4), (Bytes{17, 18, 19, 20}));

  // A range of 200 pins from y5 on fills the rest of the record and stops.
  ASSERT_TRUE(ParsePinMap("f=3,y5=[1,200],", map));
  EXPECT_EQ(map.slot[kSlotRx], uint8_t(1 + kSlotRx - (kSlotY0 + 40)));
  EXPECT_TRUE(scope.ui.messages.empty());

  // Malformed numbers: a message, the slot gets 0, parsing goes on.
  ASSERT_TRUE(ParsePinMap("f=3,sck=5,bx=7", map));
  EXPECT_EQ(map.slot[kSlotBx], 0);
  EXPECT_EQ(map.slot[kSlotSck], 5);
  ASSERT_TRUE(ParsePinMap("f=3,y0=[5", map));
  EXPECT_EQ(map.slot[kSlotY0], E);
  EXPECT_EQ(scope.ui.messages, (std::vector<std::string>{"FpgaVer5 lost (,)", "FpgaVer5 lost (,)"}));
}

class PinMapLoadTest : public testing::Test {
 protected:
  void SetUp() override { scope.Assume(3000, "6.00"); }
  SimLinkScope scope;
  SimProgrammer& sim = scope.sim;
};

TEST_F(PinMapLoadTest, EveryMapInTheTableIsRecognisedBySimulator) {
  for (const FpgaStringEntry* entry = fpgaString; std::string_view(entry->name) != "end"; ++entry) {
    sim.ClearRecord();
    ASSERT_EQ(SelectPinMap(entry->name), 1) << entry->name;
    ASSERT_GE(sim.writes.size(), 3u);
    // Three blocks, each its own bulk write: 63, 60 and 40 bytes.
    EXPECT_EQ(sim.writes[0].size(), 63u);
    EXPECT_EQ(sim.writes[1].size(), 60u);
    EXPECT_EQ(sim.writes[2].size(), 40u);
    EXPECT_EQ((Bytes(sim.writes[2].begin(), sim.writes[2].begin() + 4)), (Bytes{0x0E, 0x2D, 3, 0}));
    EXPECT_EQ(sim.ConfigurationName(), entry->name);
    EXPECT_TRUE(sim.errors.empty()) << entry->name << ": " << sim.errors.front();
  }
  EXPECT_TRUE(scope.ui.messages.empty());
}

TEST_F(PinMapLoadTest, FlashMapLoadsItsCommandCycles) {
  SelectPinMap("at29c040dip32.bit");
  const Writes withExtension = sim.writes;
  // GPIO set-up, then nine entries of row 1 of the flash command table.
  ASSERT_EQ(withExtension.size(), 5u);
  EXPECT_EQ(withExtension[3], (Bytes{0x0A, 0x02, 0x02, 0x0A, 0x02, 0x83, 0x0A, 0x02, 0x84}));
  const struct {
    int entry;
    uint32_t address;
    uint16_t data;
  } cycles[] = {{0, 0, 0}, {1, 0x5555, 0xAA}, {2, 0x2AAA, 0x55}, {6, 0x5555, 0x20}, {8, 0x5555, 0x88}};
  for (const auto& c : cycles) {
    EXPECT_EQ(sim.gpio[c.entry].address, c.address) << c.entry;
    EXPECT_EQ(sim.gpio[c.entry].data, c.data) << c.entry;
  }
  for (uint8_t r = 3; r <= 7; ++r) EXPECT_EQ(sim.registers[r], 0) << int(r);
  EXPECT_EQ(sim.ConfigurationName(), "at29c040dip32");

  sim.ClearRecord();
  SelectPinMap("at29c040dip32");  // the same entry without the extension
  EXPECT_EQ(sim.writes, withExtension);
}

TEST_F(PinMapLoadTest, NameWithoutAMapFallsBackToTheFirstEntry) {
  EXPECT_EQ(SelectPinMap("at89s52dip40.bit"), 0);
  EXPECT_EQ(scope.ui.beeps, (std::vector<unsigned>{kBeepError}));
  EXPECT_EQ(scope.ui.messages, (std::vector<std::string>{"Не могу найти в fpgaString из at89s52dip40"}));
  EXPECT_EQ(sim.ConfigurationName(), "vtm2003");
  EXPECT_EQ(sim.pinMap[0], 0);  // function 0
}

TEST_F(PinMapLoadTest, BadTextsSendNothingOrNoGpio) {
  LoadPinMap("bx=1,2,");
  EXPECT_EQ(scope.ui.LogTexts(), (std::vector<std::string>{"Load FpgaVer5 error!"}));
  EXPECT_TRUE(sim.writes.empty());

  LoadPinMap("f=14,gpio=9,");
  EXPECT_EQ(scope.ui.messages, (std::vector<std::string>{"InitVtmGpioBuf over range!"}));
  EXPECT_EQ(sim.writes.size(), 3u);  // the blocks, then nothing for the flash table

  sim.ClearRecord();
  scope.Assume(3000, "4.00");
  LoadPinMap("f=0,gnd=40,");  // older firmware takes no pin map
  EXPECT_TRUE(sim.writes.empty());
}

}  // namespace
