#include "catalogue/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/list_source.h"
#include "families/family_table.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "shell/select_family.h"
#include "support/recording_ui.h"

namespace {

// A stand-in module: records what the shell hands it and describes a 40-pin chip.
struct Call {
  int32_t op;
  uint8_t* buffer;
  int32_t* arg;
  const char** directives;
  int32_t chipIndex;
  // Copied during the call, while buffer, arg and directives above are kept as bare addresses:
  // what they point to may have changed by the time a test looks.
  int32_t option5;  // an option word as the module saw it
};
std::vector<Call> Calls;
// Written only on kOpSelect and not reset by the fixture, so a test has to select through
// FakeEntry before it reads these three.
int32_t SeenVcc = 0;
int32_t SeenCfg = 0;
int32_t SeenAdapter = 0;

// The three numbered lines under "$Fonc:" come out of ParseDirectives as d.go, in this order; the
// list test expects the third to be kOpVerify.
const char* const kFakeList[] = {"$Fonc:", "21 Стир.", "23 Зпс. ", "24 Сверка", "$DisTool:", "25,28,29,30,31,", "$end"};
// Two configuration sets, each opened by its number and a colon. Only set 1 has a row, so a single
// parsed row named LOCK proves that cfg= picked set 1.
const char* const kFakeSets[] = {"0: (только один)", "1: with a row", "n=LOCK,v=0,a=0,b=3", "$end"};

int32_t FakeEntry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  // Noted before the switch on op, so the record shows the state the shell prepared. arg[5] is
  // read for every operation, so arg must point to at least six words.
  Calls.push_back({op, buffer, arg, directives, ChipIndex, arg[5]});
  if (op == kOpSelect) {
    // These helpers take no line as argument: DeviceLine and DeviceName must already be set when
    // the module is called, which is what Choose is for.
    SeenVcc = DeviceParam("vcc=");
    SeenCfg = DeviceParam("cfg=");
    SeenAdapter = DeviceHasOption("*P44");
  } else if (op == kOpDescribe) {
    arg[lastCodeAddress] = 0x1FFF;
    arg[dataStart] = 0;
    arg[dataSize] = 0;
    arg[bufferKind] = 8;
    arg[noStamp] = 0;
    arg[gndPin] = 20;
    // Forty one-bits, one for each pin of the 40-pin chip; the shell must arrive at the same value
    // in PinMask.
    PackPinMask(0xFFFFFFFFFFull, arg);
    DirectiveBuilder b(directives);
    b.CopyFixed(kFakeList);
    // With "cfg=0x1" DeviceParam gives 1 and the set headed "1:" is added after the fixed list.
    b.AddConfigSet(kFakeSets, DeviceParam("cfg="));
    b.End();
  }
  return ErrorFlag;
}

int32_t OtherEntry(int32_t op, uint8_t*, int32_t*, const char**) {
  Calls.push_back({op, nullptr, nullptr, nullptr, ChipIndex, 0});
  return ErrorFlag;
}

class RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    ResetDeviceListState();
    ResetRegistryState();
    ResetContractState();
    Calls.clear();
  }
  void TearDown() override {
    // Runs even when a failed ASSERT ends a test early, so an emptied table does not reach the
    // next test.
    InstallFamilyTable(FamilyTable);  // as the test main left it
    ResetRegistryState();
    ResetDeviceListState();
  }
  // Selects tail as the dialogs do: name and line first.
  int32_t Choose(const std::string& name, const std::string& tail) {
    DeviceName = name;
    DeviceLine = tail;
    return SelectFamily(DeviceLine);
  }
  // Must stay above ui: members are initialised in the order of declaration, and ui is bound to a
  // part of scope.
  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
};

TEST_F(RegistryTest, TableHoldsEveryKeyOnce) {
  std::set<std::string> keys;
  for (const auto& r : FamilyTable) keys.insert(r.key);
  // A key listed twice would collapse in the set and leave it smaller than the table.
  EXPECT_EQ(keys.size(), kFamilyCount);
  for (const char* key : {"P27", "AMD29f040", "AT45DBXXXB", "PIC16F", "HTOTP", "AT89C51RD2", "SM39R12A2ICP",
                          "ATMEGA_ALL", "SH88FISP", "GAL3M", "ATF16V8CX", "TESTRAM", "SST89E564"})
    EXPECT_NE(FindFamily(key), nullptr) << key;
  EXPECT_EQ(FindFamily("ICTEST"), nullptr);
  EXPECT_EQ(FindFamily("amd29f040"), nullptr);
  EXPECT_EQ(FindFamily("P2"), nullptr);  // whole keys only
  EXPECT_STREQ(FamilyTable[0].key, "P27");
  EXPECT_STREQ(FamilyTable[kFamilyCount - 1].key, "ATF16V8CX");

  // An alias key leads to the module of its partner; a built module brings its facts.
  const std::pair<const char*, const char*> aliases[] = {
      {"ATMEGA48", "ATMEGA_ALL"}, {"ATMEGA48ISP", "ATMEGA_ALL_ISP"}, {"SST89E564", "P89V51RD2"}, {"TESTRAM", "DSRAM"}};
  for (const auto& [alias, key] : aliases) {
    EXPECT_EQ(FindFamily(alias)->entry, FindFamily(key)->entry) << alias;
    EXPECT_EQ(FindFamily(alias)->facts, FindFamily(key)->facts) << alias;
  }
  // A row has both an entry and facts, or neither; code that finds one null may expect the other
  // to be null too.
  for (const auto& r : FamilyTable) EXPECT_EQ(r.entry == nullptr, r.facts == nullptr) << r.key;
}

TEST_F(RegistryTest, SelectionMakesTheModuleCurrentAndAppliesTheChip) {
  ASSERT_TRUE(SetFamilyEntryForTest("AT89X8252", FakeEntry));
  // Values a fresh selection must not keep: the label, the address base, the option word and the
  // progress display are all expected to be back at their defaults below.
  DataAreaLabel = "LDROM:";
  AddressBase = 0x08000000;
  Options[5] = 77;
  ui.progressVisible = true;

  EXPECT_EQ(Choose("AT89S8252", "AT89X8252 1 vcc=3300 cfg=0x1"), 1);
  EXPECT_EQ(SelectedEntry(), FakeEntry);
  EXPECT_EQ(ChipIndex, 1);
  // The line has no '#' group, so all four bytes are 0.
  EXPECT_EQ(std::vector<uint8_t>(ExpectedId, ExpectedId + 4), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(DataAreaLabel, "Данн:");
  EXPECT_EQ(AddressBase, 0);
  EXPECT_FALSE(ui.progressVisible);
  EXPECT_TRUE(ui.messages.empty());

  // Operations 1, 2 and 3 in a row, options cleared before the first.
  ASSERT_EQ(Calls.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Calls[i].op, i + 1);
    EXPECT_EQ(Calls[i].buffer, CodeBuffer);
    EXPECT_EQ(Calls[i].directives, Directives);
    EXPECT_EQ(Calls[i].chipIndex, 1);
  }
  EXPECT_EQ(Calls[0].arg, ChipInfo);
  EXPECT_EQ(Calls[1].arg, ChipInfo);
  EXPECT_EQ(Calls[2].arg, Options);
  // FakeEntry copied this word while operation 3 ran, so the 77 set above was already gone by
  // then. Reading Options after the selection could not show that order.
  EXPECT_EQ(Calls[2].option5, 0);
  EXPECT_EQ(SeenVcc, 3300);
  EXPECT_EQ(SeenCfg, 1);

  // The shell takes the contact data the module described.
  EXPECT_EQ(GndPin, 20);
  EXPECT_EQ(PinMask, 0xFFFFFFFFFFull);
  ParsedDirectives d = ParseDirectives(Directives);
  ASSERT_EQ(d.rows.size(), 1u);
  EXPECT_EQ(d.rows[0].name, "LOCK");
}

TEST_F(RegistryTest, LineGivesVariantAndIdentificationBytes) {
  ASSERT_TRUE(SetFamilyEntryForTest("P27", OtherEntry));
  struct Case {
    const char* tail;
    int32_t index;
    std::array<uint8_t, 4> id;
  };
  // The index is decimal and the bytes are hexadecimal. An index that is missing or no number
  // reads as 0 and does not refuse the line. In "#1G 95" the G ends the first byte at 0x01, and 95
  // still becomes the second.
  const Case cases[] = {
      {"P27 3 #1E 95 04 00", 3, {0x1E, 0x95, 0x04, 0x00}},
      {"P27 12 vcc=5000", 12, {0, 0, 0, 0}},
      {"P27 x", 0, {0, 0, 0, 0}},
      {"P27 ", 0, {0, 0, 0, 0}},
      {"P27 2 #c2 1", 2, {0xC2, 0x01, 0, 0}},                        // a short group: the rest is 0
      {"P27 5 vcc=3300 #01 a4 7F 00", 5, {0x01, 0xA4, 0x7F, 0x00}},  // '#' anywhere after the key
      {"P27 4 #1G 95", 4, {0x01, 0x95, 0, 0}},                       // a digit that is none ends the byte
  };
  for (const auto& c : cases) {
    // Plays the leftover of an earlier chip: the cases without '#' expect 0 here, so a selection
    // that left the old bytes in place would fail.
    ExpectedId[0] = 0xEE;
    EXPECT_EQ(SelectFamily(c.tail), 1) << c.tail;
    EXPECT_EQ(ChipIndex, c.index) << c.tail;
    // to_array makes a copy that compares by value; a plain array would compare as an address.
    EXPECT_EQ(std::to_array(ExpectedId), c.id) << c.tail;
  }
}

TEST_F(RegistryTest, RefusedLineLeavesThePreviousChipWhole) {
  ASSERT_TRUE(SetFamilyEntryForTest("AT89X8252", FakeEntry));
  ASSERT_EQ(SelectFamily("AT89X8252 2 #1E 72 FF 00"), 1);
  // Drops the calls of the valid selection, so that an empty Calls at the end means no refused
  // line reached a module.
  Calls.clear();

  struct Case {
    const char* tail;
    bool message;
  };
  // The first two carry another index and other bytes than the current chip, so a line applied in
  // part before its refusal would show. Only these bring the message; ICTEST, a line without a
  // blank and an empty line return 0 silently.
  std::vector<Case> cases = {
      {"NOPE 4 #11 22 33 44", true},
      {"atmega_all 5 #11 22 33 44", true},  // keys are case-sensitive
      {"ICTEST 0", false},
      {"NOBLANK", false},
      {"", false},
  };
  for (const auto& c : cases) {
    ui.messages.clear();
    DataAreaLabel = "User: ";
    AddressBase = 0x4000;
    EXPECT_EQ(SelectFamily(c.tail), 0) << c.tail;
    EXPECT_EQ(ui.messages,
              c.message ? std::vector<std::string>{"Эта ИМС не поддерживается!"} : std::vector<std::string>{})
        << c.tail;
    EXPECT_EQ(SelectedEntry(), FakeEntry) << c.tail;
    EXPECT_EQ(ChipIndex, 2) << c.tail;
    EXPECT_EQ(std::to_array(ExpectedId), (std::array<uint8_t, 4>{0x1E, 0x72, 0xFF, 0x00})) << c.tail;
    EXPECT_EQ(DataAreaLabel, "User: ") << c.tail;  // the current module's, as its selection set them
    EXPECT_EQ(AddressBase, 0x4000) << c.tail;
  }
  LanguageFlag = 1;
  ui.messages.clear();
  EXPECT_EQ(SelectFamily("NOPE 4"), 0);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"不支持此芯片!"});
  EXPECT_TRUE(Calls.empty());
  EXPECT_TRUE(ui.packages.empty());
}

TEST_F(RegistryTest, NothingIsCurrentUntilAKeyIsFound) {
  EXPECT_EQ(SelectFamily("NOPE 1"), 0);
  EXPECT_EQ(CurrentEntry, nullptr);
  EXPECT_EQ(ChipIndex, -1);  // single operations keep refusing "no device chosen"
}

// Until main hands the registry its table, a key of the table is refused as an
// unknown one: with the message and nothing made current.
TEST_F(RegistryTest, WithoutTheTableNoKeyHasAModule) {
  InstallFamilyTable({});
  EXPECT_EQ(FindFamily("P27"), nullptr);
  EXPECT_EQ(EntryOf("P27"), nullptr);
  EXPECT_FALSE(SetFamilyEntryForTest("P27", OtherEntry));
  EXPECT_EQ(Choose("M27C256B", "P27 1"), 0);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Эта ИМС не поддерживается!"});
  EXPECT_EQ(CurrentEntry, nullptr);

  InstallFamilyTable(FamilyTable);
  EXPECT_EQ(EntryOf("P27"), FindFamily("P27")->entry);
  EXPECT_NE(EntryOf("P27"), nullptr);
}

TEST_F(RegistryTest, AdapterCaptionFromTheLineOrTheName) {
  struct Case {
    const char* tail;
    const char* name;
    std::optional<std::string> caption;
  };
  // nullopt means that no caption applies and the label stays, while "" is a caption that empties
  // it. An adp= in the line wins over the marker in the name, even when nothing follows it. Its
  // text runs over blanks and is cut at 15 characters, so "Adapter 44 TSOP" loses the vcc= behind
  // it.
  const Case cases[] = {
      {"P29F 1", "AM29F040*44PS", "Exoda-44PS"},  // both "44P" and "44PS": the later wins
      {"P29F 1", "AM29F040*44P", "Exoda-44P"},
      {"P89C51 1", "AT89C51*P44", "Exoda-44"},
      {"P89C51 1", "AT89C51*Q44", "Exoda-44TQ"},
      {"P29F 1", "AM29LV160*48TSOP", "Exoda-48TS"},
      {"P29F 1", "AM29F016*40TSOP", "Exoda-40TS"},
      {"P29F 1", "AM29F040*32TSOP", "Exoda-32TS"},
      {"P29F 1", "AM29F040*32PLCC", "Exoda-32PLCC"},
      {"P29F 1", "AM29F040", std::nullopt},
      {"P29F 1 adp=Adapter 44 TSOP vcc=3300", "AT89C51*P44", "Adapter 44 TSOP"},  // 15 characters, no marker test
      {"P29F 1 adp=SOIC8", "AM29F040*32PLCC", "SOIC8"},
      {"P29F 1 adp=", "AM29F040*32PLCC", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AdapterCaption(c.tail, c.name), c.caption) << c.tail << " / " << c.name;

  // Through a selection: the label changes only when a caption applies.
  ASSERT_TRUE(SetFamilyEntryForTest("P29F", OtherEntry));
  Choose("AM29F040*44PS", "P29F 1");
  Choose("AM29F040", "P29F 1");
  Choose("AM29F040", "P29F 1 adp=Socket 32, SOP...more");
  // Three selections, two captions: the second name has no marker and leaves the label alone. The
  // third text is cut after the first dot, its 15th character.
  EXPECT_EQ(ui.packages, (std::vector<std::string>{"Exoda-44PS", "Socket 32, SOP."}));
}

TEST_F(RegistryTest, StandInsServeOnlyTableKeysAndCanBeRemoved) {
  EXPECT_FALSE(SetFamilyEntryForTest("ICTEST", OtherEntry));
  EXPECT_FALSE(SetFamilyEntryForTest("NOPE", OtherEntry));
  ASSERT_TRUE(SetFamilyEntryForTest("GAL3M", OtherEntry));
  EXPECT_EQ(EntryOf("GAL3M"), OtherEntry);
  SetFamilyEntryForTest("GAL3M", nullptr);
  EXPECT_EQ(EntryOf("GAL3M"), FindFamily("GAL3M")->entry);
}

// A device line chosen from an authored list reaches its module.
TEST_F(RegistryTest, DeviceChosenFromAListSelectsItsModule) {
  std::ifstream source(std::string(QUOLVENDER_FIXTURES) + "/catalogue/devices.src");
  DeviceLists lists = BuildDeviceLists(source);
  ASSERT_TRUE(lists.errors.empty());
  auto file = std::find_if(lists.files.begin(), lists.files.end(),
                           [](const auto& f) { return f.first == DeviceListFileName(3200, 0); });
  // ASSERT, because the next line dereferences the iterator.
  ASSERT_NE(file, lists.files.end());
  std::istringstream text(file->second);

  std::optional<ListedDevice> chosen;
  for (const auto& line : ReadDeviceList(text)) {
    if (KindOfLine(line) != ListLineKind::Device) continue;
    auto device = ParseListedDevice(line);
    if (device && device->name == "AT89S8252*P44") chosen = device;
  }
  ASSERT_TRUE(chosen.has_value());

  ASSERT_TRUE(SetFamilyEntryForTest("AT89X8252", FakeEntry));
  EXPECT_EQ(Choose(chosen->name, chosen->tail), 1);
  EXPECT_EQ(SelectedEntry(), FakeEntry);
  EXPECT_EQ(ChipIndex, 2);
  EXPECT_EQ(std::to_array(ExpectedId), (std::array<uint8_t, 4>{0x1E, 0x72, 0xFF, 0x00}));
  EXPECT_EQ(SeenVcc, 3300);
  // The position of the option in the name, counted from 1: "AT89S8252" has nine characters, so
  // "*P44" starts at 10.
  EXPECT_EQ(SeenAdapter, 10);
  EXPECT_EQ(ui.packages, std::vector<std::string>{"Exoda-44"});
  ParsedDirectives d = ParseDirectives(Directives);
  ASSERT_EQ(d.go.size(), 3u);
  EXPECT_EQ(d.go[2].op, kOpVerify);
  ASSERT_EQ(d.rows.size(), 1u);  // cfg=1 chose the set with the row
  EXPECT_EQ(PinMask, 0xFFFFFFFFFFull);
}

}  // namespace
