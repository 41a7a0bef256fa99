/*
 * Checks how TreeLogic turns the lines of a .lst file into a tree of category roots, makers and
 * devices. A test writes its list to disk, lets FillCategories read the roots and walks down with
 * Select or Expand, which fill the branch they reach. Choosing a device hands the text after its
 * comma to shared globals such as DeviceLine and ChipIndex, and the fixture records what was
 * selected. Lines stay stored once read, so a test that rewrites a list already read must forget
 * it before the new text counts.
 */
#include "shell/tree_logic.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/selection_fixture.h"

namespace {

// A $# line makes a root, a # line such as #EPR-ATMEL puts a maker under a root, and a device line
// has category, maker and name before the comma, family key and parameters after it. Two lines
// share the name AT89C51, and AT89C52 stands after AT89S8252, so order and twins can both be
// checked.
const std::string kList =
    "/ device list of the tests\n"
    "$#ALL All devices\n"
    "$#EPR EPROM\n"
    "$#MPU Microcontrollers\n"
    "#EPR-ATMEL\n"
    "EPR ATMEL AT27C256,P27 3 #1E 8C 00 00\n"
    "#MPU-ATMEL\n"
    "MPU ATMEL AT89C51 PLCC,P89C51 1 #1E 51 FF 00 pkg=44\n"
    "MPU ATMEL AT89C51,P89C51 1 #1E 51 FF 00\n"
    "MPU ATMEL AT89S8252*P44,AT89X8252 2 cfg=1\n"
    "MPU ATMEL AT89C52," +
    kLongTail +
    "\n"
    "#MPU-WINBOND\n"
    "MPU WINBOND W78E516,W78E516 1\n"
    "#MPU-PHILIPS\n"
    "MPU PHILIPS P89C51RD2,P89C51RX2XX 1\n";

// Keeps the order and the repeats of the nodes, so comparing with a literal list also checks
// sorting and duplicates.
std::vector<std::string> Captions(const std::vector<TreeNode>& nodes) {
  std::vector<std::string> captions;
  for (const auto& n : nodes) captions.push_back(n.caption);
  return captions;
}

class TreeLogicTest : public SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    WriteList("device77.lst", kList);
  }
  // The maker node with the caption under a root, after the root was selected.
  NodePath Maker(int root, const std::string& caption) {
    // The caption must match in full: makers built from device lines end in a blank ("ATMEL "),
    // those from header lines do not. The index counts the present children, so a path may no
    // longer fit once the root is selected again.
    const auto& makers = tree.Roots()[size_t(root)].children;
    for (size_t i = 0; i < makers.size(); ++i)
      if (makers[i].caption == caption) return NodePath{root, int(i)};
    // A fatal ASSERT cannot stand in a function that returns a value, so the test is marked as
    // failed and goes on with a default path.
    ADD_FAILURE() << "no maker " << caption;
    return NodePath{};
  }
  // The path must name an existing node, since the result of Node is dereferenced at once.
  std::vector<std::string> DevicesOf(NodePath maker) { return Captions(tree.Node(maker)->children); }
  TreeLogic tree;
};

TEST_F(TreeLogicTest, RootsComeFromTheFirstTwentyStoredLinesWithTheirHeaderMakers) {
  ASSERT_EQ(tree.FillCategories(0), 3);
  EXPECT_EQ(Captions(tree.Roots()), (std::vector<std::string>{"ALL All devices", "EPR EPROM", "MPU Microcontrollers"}));
  // These makers come from the header lines in file order and are not merged: #EPR-ATMEL and
  // #MPU-ATMEL each give an ATMEL under ALL. Selecting the root replaces them with a sorted list
  // without repeats.
  EXPECT_EQ(Captions(tree.Roots()[0].children), (std::vector<std::string>{"ATMEL", "ATMEL", "WINBOND", "PHILIPS"}));
  EXPECT_EQ(Captions(tree.Roots()[2].children), (std::vector<std::string>{"ATMEL", "WINBOND", "PHILIPS"}));
  EXPECT_EQ(tree.Current(), (NodePath{0}));
  EXPECT_EQ(tree.CategoryFilter(), "ALL");
  EXPECT_EQ(tree.MakerFilter(), "ATMEL");
  EXPECT_FALSE(tree.SwitchVisible());

  // A stored list is kept: a changed file is not read again until the list is forgotten.
  WriteList("device77.lst", "$#SER Serial\n");
  EXPECT_EQ(tree.FillCategories(0), 3);
  tree.ForgetList();
  EXPECT_EQ(tree.FillCategories(0), 1);

  // Comment lines are not stored, so the twentieth stored line may stand further down.
  std::string list;
  // Each pass adds one comment and one device, so 19 stored lines come before the roots. $#MPU is
  // the twentieth and counts; $#EPR is the twenty-first and does not.
  for (int i = 0; i < 19; ++i) list += "/ note\nMPU ATMEL X" + std::to_string(i) + ",P89C51 1\n";
  WriteList("device77.lst", list + "$#MPU Twentieth\n$#EPR Twenty-first\n");
  tree.ForgetList();
  EXPECT_EQ(tree.FillCategories(0), 1);
  EXPECT_EQ(tree.Roots()[0].caption, "MPU Twentieth");
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(TreeLogicTest, AMissingListOrOneWithoutRootsIsReported) {
  ProgrammerModel = 2007;  // device79.lst is not there
  EXPECT_EQ(tree.FillCategories(0), 0);
  // A file that cannot be opened gives two messages: its path with the system error, then the
  // general one for a list without roots.
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Не найден " + ProgramFolder + "device79.lst\n" + std::strerror(ENOENT),
                                                   "Нет .lst!!!"}));
  EXPECT_TRUE(tree.Roots().empty());
  EXPECT_FALSE(tree.Ok());

  ui.messages.clear();
  // This file opens but has no $# line, so the second message comes alone.
  WriteList("device79.lst", "MPU ATMEL AT89C51,P89C51 1\n");
  EXPECT_EQ(tree.FillCategories(0), 0);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Нет .lst!!!"}));
}

TEST_F(TreeLogicTest, ARootListsEachMakerOnceAndMakersWithASingleDeviceToo) {
  tree.FillCategories(0);
  ASSERT_TRUE(tree.Select(NodePath{2}));
  EXPECT_EQ(tree.CategoryFilter(), "MPU");
  EXPECT_EQ(Captions(tree.Roots()[2].children), (std::vector<std::string>{"ATMEL ", "PHILIPS ", "WINBOND "}));
  tree.Select(NodePath{0});
  EXPECT_EQ(Captions(tree.Roots()[0].children), (std::vector<std::string>{"ATMEL ", "PHILIPS ", "WINBOND "}));
  tree.Select(NodePath{1});
  EXPECT_EQ(Captions(tree.Roots()[1].children), (std::vector<std::string>{"ATMEL "}));
}

TEST_F(TreeLogicTest, SelectingAMakerListsItsDevicesOnceSorted) {
  tree.FillCategories(0);
  tree.Select(NodePath{2});
  NodePath atmel = Maker(2, "ATMEL ");
  // The second pass shows that devices are replaced, not added again; otherwise eight captions
  // would stand here.
  for (int twice = 0; twice < 2; ++twice) {
    tree.Select(atmel);
    // The name ends at a blank, so the PLCC line also shows as AT89C51, while the suffix *P44
    // stays in the caption.
    EXPECT_EQ(DevicesOf(atmel), (std::vector<std::string>{"AT89C51", "AT89C51", "AT89C52", "AT89S8252*P44"}));
  }
  EXPECT_EQ(tree.MakerFilter(), "ATMEL ");
  // Under all devices the maker's devices of every category.
  tree.Select(NodePath{0});
  tree.Select(Maker(0, "ATMEL "));
  // The four MPU devices and AT27C256 from EPR.
  EXPECT_EQ(DevicesOf(Maker(0, "ATMEL ")).size(), 5u);
}

TEST_F(TreeLogicTest, TwoDevicesWithOneCaptionChooseTheirOwnLines) {
  tree.FillCategories(0);
  tree.Select(NodePath{2});
  NodePath atmel = Maker(2, "ATMEL ");
  tree.Select(atmel);
  // The reference is used across the Select calls below, so choosing a device must leave the
  // maker's children in place.
  const auto& devices = tree.Node(atmel)->children;
  ASSERT_EQ(devices[0].caption, devices[1].caption);
  for (int d : {0, 1}) {
    tree.Select(NodePath{atmel.root, atmel.maker, d});
    ASSERT_TRUE(tree.Ok());
    // Each node keeps the index of its own stored line, so the choice does not depend on the
    // caption, which is the same for both.
    std::string line = tree.Lines()[devices[size_t(d)].line];
    EXPECT_EQ(DeviceLine, line.substr(line.find(',') + 1));
  }
  // Twins keep their file order: the line with pkg=44 comes first in the list and is device 0.
  EXPECT_EQ(SelectedLines(), (std::vector<std::string>{"P89C51 1 #1E 51 FF 00 pkg=44", "P89C51 1 #1E 51 FF 00"}));
  EXPECT_EQ(DeviceName, "AT89C51");
}

TEST_F(TreeLogicTest, ChoosingTakesTheWholeLineAndSelectsTheFamily) {
  tree.FillCategories(0);
  tree.Select(NodePath{2});
  NodePath atmel = Maker(2, "ATMEL ");
  tree.Select(atmel);
  tree.Select(NodePath{atmel.root, atmel.maker, 2});  // AT89C52

  ProjectChangeFlags = 1;
  // There is no root 9, so Select returns false and leaves the chosen device as it was.
  EXPECT_FALSE(tree.Select(NodePath{9}));
  ASSERT_TRUE(tree.Ok());
  EXPECT_EQ(tree.OkFlag(), 1);
  EXPECT_EQ(DeviceLine, kLongTail);
  EXPECT_EQ(SelectedLines(), (std::vector<std::string>{kLongTail}));
  EXPECT_EQ(ChipIndex, 2);
  EXPECT_EQ(DeviceName, "AT89C52");
  EXPECT_EQ(ProjectChangeFlags, 4);  // bit 8 first, then the applied chip sets 4
  EXPECT_EQ(ListVariant, 0);

  // Nothing but a device is chosen.
  tree.Select(atmel);
  // Moving back to the maker clears Ok but selects no chip, so the record still holds one line.
  EXPECT_FALSE(tree.Ok());
  EXPECT_EQ(SelectedLines().size(), 1u);
}

TEST_F(TreeLogicTest, AFamilyTheRegistryRefusesKeepsTheDialogOpenAndChangesNothing) {
  WriteList("device77.lst",
            "$#MPU Microcontrollers\nMPU ATMEL AT89C2051,NOSUCHKEY 1 #1E 21 FF 00\n"
            "MPU ATMEL AT89C51,P89C51 3 #1E 51 FF 00\n");
  tree.FillCategories(0);
  tree.Select(NodePath{0});
  tree.Select(NodePath{0, 0});
  // Captions sort as text, '2' before '5', so AT89C2051 is device 0 and AT89C51 device 1. The
  // supported one is chosen first to give the refused one a state to leave alone.
  tree.Select(NodePath{0, 0, 1});
  ASSERT_TRUE(tree.Ok());
  ListVariant = 1;  // as if the chip had come from the in-circuit list
  ProjectChangeFlags = 0;

  // The caption follows the selection, but the globals must go on describing AT89C51, with index 3
  // and ID byte 0x51. A half-applied choice would mix two chips.
  tree.Select(NodePath{0, 0, 0});
  EXPECT_EQ(tree.DeviceCaption(), "AT89C2051");
  EXPECT_FALSE(tree.Ok());
  EXPECT_EQ(tree.OkFlag(), 0);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Эта ИМС не поддерживается!"}));
  EXPECT_EQ(DeviceLine, "P89C51 3 #1E 51 FF 00");
  EXPECT_EQ(DeviceName, "AT89C51");
  EXPECT_EQ(ListVariant, 1);
  EXPECT_EQ(ChipIndex, 3);
  EXPECT_EQ(ExpectedId[1], 0x51);
  EXPECT_EQ(ProjectChangeFlags, 0);
  EXPECT_EQ(SelectedEntry(), NotingEntry);
  EXPECT_EQ(SelectedLines(), (std::vector<std::string>{"P89C51 3 #1E 51 FF 00"}));
}

TEST_F(TreeLogicTest, SearchLooksAtTheNamePartInCapitals) {
  tree.FillCategories(0);
  tree.SetSearchText("c51");
  tree.Select(NodePath{2});
  ASSERT_EQ(tree.Search(), (NodePath{2}));
  EXPECT_EQ(tree.SearchText(), "C51");
  // C51 is part of AT89C51 and P89C51RD2; W78E516 has only E51, so WINBOND drops out.
  EXPECT_EQ(Captions(tree.Roots()[2].children), (std::vector<std::string>{"ATMEL ", "PHILIPS "}));
  EXPECT_TRUE(tree.Roots()[2].expanded);

  tree.Select(Maker(2, "ATMEL "));
  EXPECT_EQ(DevicesOf(Maker(2, "ATMEL ")), (std::vector<std::string>{"AT89C51", "AT89C51"}));

  // The tail is not searched: "44" stands only in a parameter and after '*'.
  tree.SetSearchText("PKG");
  tree.Select(NodePath{2});
  EXPECT_TRUE(tree.Roots()[2].children.empty());
  // The suffix stands before the comma and so belongs to the searched name, unlike pkg=44.
  tree.SetSearchText("*P44");
  tree.Select(NodePath{2});
  EXPECT_EQ(Captions(tree.Roots()[2].children), (std::vector<std::string>{"ATMEL "}));
}

// The field shows capitals, yet names written in mixed case are found by their name.
TEST_F(TreeLogicTest, SearchFindsNamesWrittenInMixedCase) {
  WriteList("device77.lst",
            "$#MPU Microcontrollers\n#MPU-ATMEL\nMPU ATMEL ATmega168,ATMEGA_ALL 3\nMPU ATMEL ATtiny13,ATTINY 1\n"
            "#MPU-MICROCHIP\nMPU MICROCHIP dsPIC30F2010,PIC30F 1\n");
  tree.FillCategories(0);
  // Case is ignored on both sides, and a part of the name is enough: mega16 finds ATmega168 but
  // not ATtiny13.
  for (const char* query : {"ATMEGA168", "atmega168", "mega16"}) {
    SCOPED_TRACE(query);
    tree.SetSearchText(query);
    tree.Select(NodePath{0});
    ASSERT_EQ(Captions(tree.Roots()[0].children), (std::vector<std::string>{"ATMEL "}));
    tree.Select(Maker(0, "ATMEL "));
    EXPECT_EQ(DevicesOf(Maker(0, "ATMEL ")), (std::vector<std::string>{"ATmega168"}));
  }
  tree.SetSearchText("dspic30f");
  tree.Select(NodePath{0});
  ASSERT_EQ(tree.Search(), (NodePath{0}));
  EXPECT_EQ(tree.SearchText(), "DSPIC30F");
  EXPECT_EQ(Captions(tree.Roots()[0].children), (std::vector<std::string>{"MICROCHIP "}));
}

TEST_F(TreeLogicTest, SearchOnADeviceRefillsItsMakerEvenAfterTheMakersWereRebuilt) {
  tree.FillCategories(0);
  tree.Select(NodePath{2});
  tree.Select(Maker(2, "WINBOND "));
  tree.Select(NodePath{2});  // the maker node selected before is gone now
  NodePath atmel = Maker(2, "ATMEL ");
  ASSERT_TRUE(tree.Expand(atmel));  // expanding lists the devices without selecting the maker
  tree.Select(NodePath{atmel.root, atmel.maker, 3});
  tree.SetSearchText("s8252");
  // From a device, Search goes up to its maker and refills it. Only one device matches, so the old
  // device index 3 would point past the end.
  ASSERT_EQ(tree.Search(), atmel);
  EXPECT_EQ(tree.Current(), atmel);
  EXPECT_EQ(DevicesOf(atmel), (std::vector<std::string>{"AT89S8252*P44"}));
}

TEST_F(TreeLogicTest, AMakerListsTheDevicesOfItsOwnRoot) {
  tree.FillCategories(0);
  tree.Expand(NodePath{1});     // EPROM
  tree.Expand(NodePath{2});     // microcontrollers expanded last
  // The devices must follow the root in the path, not the category expanded last; otherwise the
  // MPU devices would appear under EPROM.
  tree.Select(NodePath{1, 0});  // ATMEL under EPROM
  EXPECT_EQ(DevicesOf(NodePath{1, 0}), (std::vector<std::string>{"AT27C256"}));
  // Expanding an empty maker under all devices lists its devices as selecting it would.
  ASSERT_TRUE(tree.Expand(NodePath{0, 2}));  // WINBOND
  EXPECT_EQ(DevicesOf(NodePath{0, 2}), (std::vector<std::string>{"W78E516"}));
}

TEST_F(TreeLogicTest, TheListSwitchReadsTheInCircuitListOnModel3200) {
  WriteList("device77c.lst", "$#MPU Microcontrollers\nMPU ATMEL AT89C51,P89C51 1\n");
  WriteList("device3100isp.lst", "$#ISP In-circuit\n#ISP-ATMEL\nISP ATMEL AT89S8252,AT89X8252 3\n");
  // This model takes its ordinary list from device77c.lst and the in-circuit one from
  // device3100isp.lst.
  ProgrammerModel = 3200;
  tree.FillCategories(0);
  EXPECT_TRUE(tree.SwitchVisible());
  tree.SwitchList(1);
  EXPECT_EQ(tree.SwitchItem(), 1);
  ASSERT_EQ(Captions(tree.Roots()), (std::vector<std::string>{"ISP In-circuit"}));
  tree.Select(NodePath{0});
  tree.Select(NodePath{0, 0});
  tree.Select(NodePath{0, 0, 0});
  ASSERT_TRUE(tree.Ok());
  EXPECT_EQ(ListVariant, 1);
  EXPECT_EQ(DeviceLine, "AT89X8252 3");

  // Opened again for the ordinary list, the tree is that list's, as the switch shows.
  ListVariant = 0;
  // ListVariant decides which list is opened, so the in-circuit lines must give way here without a
  // call of ForgetList.
  tree.FillCategories(0);
  EXPECT_EQ(tree.SwitchItem(), 0);
  EXPECT_EQ(Captions(tree.Roots()), (std::vector<std::string>{"MPU Microcontrollers"}));

  // Other models hide the switch until the form is double-clicked.
  ProgrammerModel = 3100;
  tree.FillCategories(0);
  EXPECT_FALSE(tree.SwitchVisible());
  tree.ToggleSwitch();
  EXPECT_TRUE(tree.SwitchVisible());
}

TEST_F(TreeLogicTest, NoLimitOnLinesMakersDevicesOrTheirLength) {
  const std::string longMaker = "AMAKERWHOSENAMERUNSPASTTHIRTYCHARACTERS";
  std::string list = "$#MPU Microcontrollers\n";
  // Device i carries index i + 1, so D5999 ends in 6000 and the last check can tell its line from
  // all the others.
  for (int i = 0; i < 6000; ++i)
    list += "MPU " + longMaker + " D" + std::to_string(i) + ",P89C51 " + std::to_string(i + 1) + "\n";
  for (int i = 0; i < 1200; ++i) list += "MPU M" + std::to_string(i) + " X,P89C51 1\n";
  WriteList("device77.lst", list);
  ASSERT_EQ(tree.FillCategories(0), 1);
  tree.Select(NodePath{0});
  EXPECT_EQ(tree.Roots()[0].children.size(), 1201u);
  NodePath maker = Maker(0, longMaker + " ");
  tree.Select(maker);
  const auto& devices = tree.Node(maker)->children;
  ASSERT_EQ(devices.size(), 6000u);
  // In text order D6 and D999 come after D5999, so its position has to be looked up.
  int last = -1;
  for (size_t d = 0; d < devices.size(); ++d)
    if (devices[d].caption == "D5999") last = int(d);
  tree.Select(NodePath{maker.root, maker.maker, last});
  ASSERT_TRUE(tree.Ok());
  EXPECT_EQ(DeviceLine, "P89C51 6000");
}

TEST_F(TreeLogicTest, FindDeviceLineTellsLineZeroFromNotFound) {
  WriteList("device77.lst", "MPU ATMEL AT27C256,P27 3\n$#MPU Microcontrollers\nMPU ATMEL AT89C51,P89C51 1\n");
  // The list is read on demand, with ListVariant's list.
  EXPECT_EQ(tree.FindDeviceLine("P27 5 #1E 8C 00 00\n", 0), 0u);
  EXPECT_EQ(tree.FindDeviceLine("P89C51 2", 0), 2u);
  EXPECT_EQ(tree.FindDeviceLine("P89C5 1", 0), std::nullopt);  // the whole key and its blank
  EXPECT_EQ(tree.FindDeviceLine("P89C51", 0), 2u);             // no blank: the whole tail
  EXPECT_EQ(tree.FindDeviceLine("", 0), std::nullopt);
  EXPECT_EQ(tree.FindDeviceLine("P27 3", 1), std::nullopt);  // no in-circuit list on model 2004
  ProgrammerModel = 3000;
  EXPECT_EQ(tree.FindDeviceLine("P27 3", 1), 0u);  // the stored list

  // Project loading forgets the list; the global dialog then reads it again.
  WriteList("device77.lst", "$#MPU Microcontrollers\nMPU ATMEL AT27C256,P27 3\n");
  ProgrammerModel = 2004;
  EXPECT_EQ(FindDeviceLine("P27 3", 0), 1u);
  WriteList("device77.lst", "MPU ATMEL AT27C256,P27 3\n");
  EXPECT_EQ(FindDeviceLine("P27 3", 0), 1u);
  ForgetDeviceList();
  EXPECT_EQ(FindDeviceLine("P27 3", 0), 0u);
}

}  // namespace
