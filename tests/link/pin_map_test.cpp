#include "link/pin_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "shell/operations.h"
#include "sim/sim_pin_map.h"
#include "support/fake_module.h"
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

// The record as the simulator should read it off the wire: the parser's slots,
// taken by name.
SimPinMap Expected(const PinMapRecord& r) {
  SimPinMap m;
  m.function = r.FunctionNumber;
  for (size_t row = 0; row < 6; ++row)
    for (size_t j = 0; j < 8; ++j) m.out[row][j] = r.slot[kSlotY0 + 8 * row + j];
  for (size_t j = 0; j < 16; ++j) m.bus[j] = r.slot[kSlotBx + j];
  m.dir0 = r.slot[kSlotDir0];
  m.dir1 = r.slot[kSlotDir1];
  m.dir2 = r.slot[kSlotDir2];
  m.dir13 = r.slot[kSlotDir13];
  m.sck = r.slot[kSlotSck];
  m.sdi = r.slot[kSlotSdi];
  m.sdi2 = r.slot[kSlotSdi2];
  m.rst = r.slot[kSlotRst];
  m.sdo = r.slot[kSlotSdo];
  for (size_t row = 0; row < 5; ++row)
    for (size_t j = 0; j < 8; ++j) m.in[row][j] = r.slot[kSlotI0 + 8 * row + j];
  for (size_t j = 0; j < 16; ++j) m.low[j] = r.slot[kSlotLow + j];
  for (size_t j = 0; j < 16; ++j) m.high[j] = r.slot[kSlotHigh + j];
  m.type = r.slot[kSlotType];
  m.pkg = r.slot[kSlotPkg];
  m.size = r.slot[kSlotSize];
  m.rx = r.slot[kSlotRx];
  return m;
}

// Every map of the table reaches the programmer in three bulk writes that the
// simulator, reading the bytes its own way, finds slot for slot as the text says.
TEST_F(PinMapLoadTest, EveryMapReachesTheProgrammerAsItsTextSays) {
  for (const FpgaStringEntry* entry = fpgaString; std::string_view(entry->name) != "end"; ++entry) {
    SCOPED_TRACE(entry->name);
    sim.ClearRecord();
    ASSERT_EQ(SelectPinMap(entry->name), 1);
    ASSERT_GE(sim.writes.size(), 3u);
    EXPECT_EQ(sim.writes[0].size(), 63u);
    EXPECT_EQ(sim.writes[1].size(), 60u);
    EXPECT_EQ(sim.writes[2].size(), 40u);
    EXPECT_EQ((Bytes(sim.writes[2].begin(), sim.writes[2].begin() + 4)), (Bytes{0x0E, 0x2D, 3, 0}));
    std::optional<SimPinMap> read = DecodePinMap(sim.pinMap);
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == Expected(Parsed(entry->name)));
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
  }
  EXPECT_TRUE(scope.ui.messages.empty());
}

// Our maps load the simulator's configuration of the same name: the wiring the
// link sends is the wiring the simulator's decoder drives.
TEST_F(PinMapLoadTest, OurMapsLoadTheConfigurationsOfTheirNames) {
  const struct {
    const char* name;
    const char* configuration;
  } cases[] = {
      {"vtm2003", "vtm2003"}, {"testpin", "testpin"},   {"ictest", "ictest"},   {"i2c24c", "i2c24c"},
      {"i2c24isp", "i2c24isp"}, {"at25spi", "at25spi"}, {"at25isp", "at25isp"},
      {"ac25dip8", "at25spi"},  // the same pins, so the same map
      {"at45dip8", "at45dip8"}, {"at45dip8rote", "at45dip8rote"}, {"at45Vtm2011", "at45Vtm2011"},
      {"ak6420std", "ak6420std"}, {"ak6420af", "ak6420af"}, {"ak6420af3100", "ak6420af3100"},
      {"x5045dip08", "x5045dip08"}, {"x5045dip14", "x5045dip14"},
      {"m6m80021_8pin", "m6m80021_8pin"}, {"m6m80021_10pin", "m6m80021_10pin"},
      {"atmega8dip28", "atmega8dip28"}, {"atmega8pin32", "atmega8pin32"},
      {"at90s8515dip40", "at90s8515dip40"}, {"at90s8515plcc44", "at90s8515plcc44"},
      {"at90s8535dip40std", "at90s8535dip40std"}, {"at90s8535dip40", "at90s8535dip40"},
      {"at90s8535plcc44", "at90s8535plcc44"},
      {"atiny2313dip20", "atiny2313dip20"},
      {"atiny26dip20std", "atiny26dip20std"}, {"atiny26dip20", "atiny26dip20"},
      {"at89s52isp", "at89s52isp"}, {"at89s52dip40", "at89s52dip40"}, {"AtIspdip41", "AtIspdip41"},
      {"p51dip40", "p51dip40"},
      {"pic18dip40", "pic18dip40"}, {"pic18dip28", "pic18dip28"},
      {"pic18f2331dip28", "pic18dip28"},  // the same pins, so the same map
      {"pic18dip18", "pic18dip18"}, {"pic18isp", "pic18isp"},
      // the same pins, so the same maps
      {"pic16dip40c", "pic16dip40"}, {"pic16dip28c", "pic16dip28"}, {"pic16dip18c", "pic16dip18"},
      {"pic16dip20", "pic16dip20"}, {"pic16plcc44", "pic16plcc44"}, {"pic16qfp44", "pic16qfp44"},
      {"em78p458", "em78p458"}, {"em78p447", "em78p447"}, {"em78p156", "em78p156"},
      {"em78p153", "em78p153"}, {"em78p153std", "em78p153std"}, {"em78p451", "em78p451"},
      {"mdt10p8pin", "mdt10p8pin"}, {"mdt10p73", "mdt10p73"}, {"mdt10p40pin", "mdt10p40pin"},
      {"mdt10p14_16_18fan", "mdt10p14_16_18fan"}, {"mdt10p18pin", "mdt10p18pin"},
      {"mdt10p14_18std", "mdt10p14_18std"},
      {"mdt10p16std", "mdt10p8pin"},  // the same pins, so the same map
      {"mdt2000", "mdt2000"}, {"cr80px00", "cr80px00"},
      {"HoltekStd", "HoltekStd"}, {"Holtek2", "Holtek2"},
      {"pic16c54dip18", "pic16c54dip18"}, {"pic16c57dip28", "pic16c57dip28"},
      {"pic17dip40", "pic17dip40"}, {"pic17dip40std", "pic17dip40std"},
      {"pic17TQFP44", "pic17TQFP44"}, {"pic17PLCC44", "pic17PLCC44"},
      {"lpc901", "lpc901"}, {"lpc910", "lpc910"}, {"lpc910p14", "lpc910p14"}, {"lpc910p16", "lpc910p16"},
      {"lpc910pIsp", "lpc910pIsp"}, {"p89lpc932", "p89lpc932"}, {"p89lpc932p28", "p89lpc932p28"},
      {"p89lpc932p20", "p89lpc932p20"}, {"lp76x", "lp76x"}, {"lp76xp16", "lp76xp16"}, {"lp76xp20", "lp76xp20"},
      {"lp76xpIsp", "lp76xpIsp"},
      {"stk6000_isp", "stk6000_isp"}, {"stk6000dip40", "stk6000dip40"}, {"stk6000_44pin", "stk6000_44pin"},
      {"stk6000_48pin", "stk6000_48pin"}, {"stk6000_20pin", "stk6000_20pin"}, {"Megawin_icp_x", "Megawin_icp_x"},
      {"Megawin_icp_40pin", "Megawin_icp_40pin"}, {"Megawin_icp_44pin", "Megawin_icp_44pin"},
      {"Megawin_icp_48pin", "Megawin_icp_48pin"}, {"Megawin_icp_28pin", "Megawin_icp_28pin"},
      {"vtm2003sm59", "vtm2003sm59"},
      {"sm39r24pin", "sm39r24pin"}, {"sm39r28pin", "sm39r28pin"}, {"sm39r40pin", "sm39r40pin"},
      {"sm39r_59r_icp", "sm39r_59r_icp"}, {"SM39R4051(DIP20)", "SM39R4051(DIP20)"},
      {"sm59r09a5icp_40pin", "sm39r40pin"},  // the same pins, so the same map
      {"sm59r09a5icp_44pin", "sm59r09a5icp_44pin"},
      {"sm59r09a5icp_48pin", "sm59r09a5icp_48pin"}, {"sm59r16a2isp", "sm59r16a2isp"},
      {"sm59d04isp40", "sm59r16a2isp"},  // the same pins, so the same map
      {"p51plcc44", "vtm2003at51plcc44"},  // the same pins, so the same map
      {"tp2804", "tp2804"}, {"tp2804p44", "tp2804p44"},
      {"sn8p2000isp", "sn8p2000isp"}, {"sn8p25pin14_16", "sn8p25pin14_16"},
      {"sn8p2602_12_ps", "sn8p2602_12_ps"}, {"sn8p2612xpin20", "sn8p2612xpin20"},
      {"sn8p2613psxPin20", "sn8p2602_12_ps"},  // the same pins, so the same map
      {"sn8p2604pin28", "sn8p2604pin28"}, {"sn8p2606pin40", "sn8p2606pin40"},
      {"sn8p2608pin48", "sn8p2608pin48"}, {"sn8p2722psxPin20", "sn8p2722psxPin20"},
      {"sn8p2711psPin14", "sn8p2711psPin14"}, {"sn8p2711xPin16", "sn8p2711xPin16"},
      {"sn8p2704aksPin28", "sn8p2704aksPin28"}, {"sn8p27142psPin18", "sn8p27142psPin18"},
      {"sn8p27143psxPin20", "sn8p27143psxPin20"}, {"sn8p2714kPin28", "sn8p2714kPin28"},
      {"sn8p2715psPin32", "sn8p2715psPin32"}, {"sn8p2705apsPin32", "sn8p2705apsPin32"},
      {"sn8p2706apPin40", "sn8p2706apPin40"}, {"sn8p2708pin48", "sn8p2708pin48"},
      {"sn8p1602", "sn8p1602"}, {"sn8p1702", "sn8p1702"}, {"sn8p1702a", "sn8p1702a"},
      {"sn8p1602pin20", "sn8p1602pin20"}, {"sn8p1604", "sn8p1604"},
      {"Samsung3isp", "Samsung3isp"}, {"Samsung3f8pin", "Samsung3f8pin"}, {"Samsung3f14pin", "Samsung3f14pin"},
      {"Samsung3f16pin", "Samsung3f16pin"}, {"Samsung3f18pin", "Samsung3f18pin"},
      {"Samsung3f20pin", "Samsung3f20pin"}, {"Samsung3f24pin", "Samsung3f24pin"},
      {"Samsung3f28pin", "Samsung3f28pin"}, {"Samsung3f30pin", "Samsung3f30pin"},
      {"Samsung3f32pin", "Samsung3f32pin"}, {"Samsung3f42pin", "Samsung3f42pin"},
      {"Samsung3f44pin", "Samsung3f44pin"},
      {"stc89c52isp40", "stc89c52isp40"}, {"stc20pin", "stc20pin"}, {"stc_isp", "stc_isp"},
      {"Stc12c5aIsp48", "Stc12c5aIsp48"},
      // the same wiring under the SH88F adapter's name
      {"Sh88f48", "Stc12c5aIsp48"},
      // and under the STC89C5x loader's adapter name
      {"stc89c52isp48", "Stc12c5aIsp48"},
      {"stc8pin3100", "stc8pin3100"},
      {"stc16pin", "stc16pin"}, {"stc18pin", "stc18pin"},
      // and under the STC loaders' LQFP48 adapter names
      {"Stc12c2051isp48", "Stc12c5aIsp48"}, {"Stc12c56xxisp48", "Stc12c5aIsp48"},
      {"Stc10isp48", "Stc12c5aIsp48"}, {"Stc11isp48", "Stc12c5aIsp48"},
      {"stm32isp48", "stm32isp48"}, {"stm32isp36", "stm32isp36"}, {"stm32isp64", "stm32isp64"},
      {"stm8isp32", "stm8isp32"}, {"stm8isp48", "stm8isp48"}, {"stm8isp64", "stm8isp64"},
      {"stm8swim", "stm8swim"}, {"stm8swim32", "stm8swim32"}, {"stm8swim48", "stm8swim48"},
      {"stm8swim64", "stm8swim64"},
      {"Jtag430isp", "Jtag430isp"}, {"JtagMsp430Dip20", "JtagMsp430Dip20"},
      {"atf22v10b", "atf22v10b"},
      {"jtag2", "jtag2"}, {"jtag95p44to44", "jtag95p44to44"}, {"jtag95p44to40", "jtag95p44to40"},
      {"jtagC8051f32pin", "jtagC8051f32pin"}, {"jtagM4a5P44to44", "jtagM4a5P44to44"},
      {"Peel22cv10", "Peel22cv10"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(SelectPinMap(std::string(c.name) + ".bit"), 1) << c.name;
    EXPECT_EQ(sim.ConfigurationName(), c.configuration) << c.name;
  }
  // A map the simulator has no decoder for loads nothing it would run commands on
  // (every map of the table has one now: a control-line map that wires nothing).
  LoadPinMap("f=2,bx=0,1,2,3,");
  EXPECT_EQ(sim.ConfigurationName(), "");
  EXPECT_TRUE(scope.ui.messages.empty());
  EXPECT_TRUE(sim.errors.empty());
}

// A fault in how the link lays out the blocks shows: the simulator knows no
// such map and loads nothing.
TEST_F(PinMapLoadTest, AMapWithItsBytesOutOfPlaceIsNotRecognised) {
  PinMapRecord map;
  ASSERT_TRUE(ParsePinMap(FindFpgaString("at25spi")->text, map));
  auto bytes = PinMapBlocks(map);
  std::swap(bytes[2 + 48 + 5], bytes[2 + 48 + 8]);  // sdi and sdo trade places
  size_t offset = 0;
  for (uint8_t k = 1; k <= 3; ++k) {
    PutCmd4(0x0E, 0x2D, k, 0x00);
    for (size_t i = 0; i < kPinMapBlockSize[k - 1]; ++i) PutCmd1(bytes[offset + i]);
    offset += kPinMapBlockSize[k - 1];
    FlushCommands();
  }
  EXPECT_EQ(sim.ConfigurationName(), "");
}

// Every configuration name the built modules load has a map of that exact name.
TEST(PinMapTable, HoldsEveryConfigurationTheModulesLoad) {
  namespace fs = std::filesystem;
  const fs::path modules = fs::path(QUOLVENDER_DATA).parent_path() / "src" / "modules";
  const std::regex literal(R"re("([A-Za-z0-9_()]+)\.bit")re");
  std::set<std::string> names;
  for (const auto& file : fs::recursive_directory_iterator(modules)) {
    if (file.path().extension() != ".cpp" && file.path().extension() != ".h") continue;
    std::ifstream in(file.path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) names.insert((*it)[1]);
  }
  // Loaded only below firmware 5: its module refuses the chip where maps are taken.
  const std::set<std::string> withoutMap = {"Peel_18cv8"};
  EXPECT_GE(names.size(), 6u);
  for (const std::string& name : names) {
    if (withoutMap.contains(name)) continue;
    EXPECT_NE(FindFpgaString(name), nullptr) << name;
  }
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
  std::optional<SimPinMap> read = DecodePinMap(sim.pinMap);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->function, 14);
  EXPECT_EQ(read->pkg, 8);

  sim.ClearRecord();
  SelectPinMap("at29c040dip32");  // the same entry without the extension
  EXPECT_EQ(sim.writes, withExtension);
}

TEST_F(PinMapLoadTest, NameWithoutAMapFallsBackToTheFirstEntry) {
  EXPECT_EQ(SelectPinMap("lpc932dip28.bit"), 0);
  EXPECT_EQ(scope.ui.beeps, (std::vector<unsigned>{kBeepError}));
  EXPECT_EQ(scope.ui.messages, (std::vector<std::string>{"Не могу найти в fpgaString из lpc932dip28"}));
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

namespace {

// A module that loads a name no map has (none of ours does): the message, the
// fallback map, and then nothing of the chip's runs on that map. The buffer
// stays as the operator had it and the program runs on.
TEST(PinMapFallback, NothingRunsOnAMapThatIsNotTheChips) {
  SimLinkScope scope(3000, "6.00");
  scope.Assume(3000, "6.00");
  FakeModuleScope fake;
  fake.module.list = {"$Fonc:", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:", ""};
  fake.module.configuration = "nosuchmap.bit";
  ASSERT_EQ(fake.Choose(), 1);
  EXPECT_EQ(scope.ui.messages, std::vector<std::string>{"Не могу найти в fpgaString из nosuchmap"});
  EXPECT_EQ(scope.sim.ConfigurationName(), "vtm2003");  // the fallback

  std::memset(CodeBuffer, 0x5A, 0x2000);
  fake.module.calls.clear();
  scope.ui.messages.clear();
  ToolWriteExecute();
  ToolVerifyExecute();
  ButtonGoClick();
  EXPECT_TRUE(fake.module.calls.empty());
  EXPECT_EQ(scope.ui.messages, std::vector<std::string>(3, "Не выбрано устройство!"));
  EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + 0x2000, [](uint8_t b) { return b == 0x5A; }));

  // Once the chip's own map is loaded, its operations run.
  fake.module.configuration = "vtm2003.bit";
  ASSERT_EQ(fake.Choose(), 1);
  fake.module.calls.clear();
  ToolVerifyExecute();
  EXPECT_EQ(fake.module.Ops(), std::vector<int32_t>{24});
}

}  // namespace
