// Every device of the authored lists can be chosen: through the tree on every
// list, and through the list dialog where the model's category buttons show it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/list_source.h"
#include "catalogue/selection_fixture.h"

namespace {

// A model that reads each list, and the list variant it is read with.
struct ListOwner {
  const char* file;
  int32_t model;
  // Only variant 0 is also tried in the list dialog; the others are reached through the tree
  // alone.
  int32_t variant;
};
constexpr ListOwner kOwners[] = {
    {"device853.lst", 853, 0},      {"device77.lst", 2004, 0},   {"device79.lst", 2007, 0},
    {"device77c.lst", 2008, 0},     {"device2009.lst", 2009, 0}, {"device2011.lst", 2011, 0},
    {"device2048.lst", 2048, 0},    {"device2049.lst", 2049, 0}, {"device3000.lst", 3000, 0},
    {"device159isp.lst", 159, 0},   {"device81.lst", 81, 0},     {"device82.lst", 82, 0},
    {"device3100isp.lst", 3200, 1},
};

// Index of each device line with a ',' in a stored list.
std::set<size_t> DeviceLines(const std::vector<std::string>& lines) {
  std::set<size_t> devices;
  for (size_t i = 0; i < lines.size(); ++i)
    if (KindOfLine(lines[i]) == ListLineKind::Device && lines[i].find(',') != std::string::npos) devices.insert(i);
  return devices;
}

class SelectionListsTest : public SelectionTest {
 protected:
  void ExpectEveryDeviceChoosable(const std::string& folderPath) {
    // Needs the trailing slash. The base fixture saved the old folder in SetUp and restores it, so
    // nothing is put back here.
    ProgramFolder = folderPath;
    for (const auto& owner : kOwners) {
      SCOPED_TRACE(owner.file);
      ProgrammerModel = owner.model;
      ExpectTreeReachesAll(owner.variant);
      if (owner.variant == 0) ExpectListDialogReachesItsCategories();
    }
    // front() is evaluated only when the check fails, hence never on an empty list.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
  }

  void ExpectTreeReachesAll(int32_t variant) {
    TreeLogic tree;
    tree.SwitchList(variant);
    std::set<size_t> reached;
    for (int r = 0; r < int(tree.Roots().size()); ++r) {
      // Each root is selected before its children are counted, and each maker before its devices
      // are read, in the order an operator opens the tree.
      tree.Select(NodePath{r});
      for (int m = 0; m < int(tree.Roots()[size_t(r)].children.size()); ++m) {
        tree.Select(NodePath{r, m});
        for (const auto& device : tree.Node(NodePath{r, m})->children) reached.insert(device.line);
      }
    }
    // Equality works both ways: a device that cannot be reached fails, and so does a node that
    // points to some other line.
    EXPECT_EQ(reached, DeviceLines(tree.Lines()));
  }

  void ExpectListDialogReachesItsCategories() {
    ListDialogLogic dlg;
    dlg.Open();
    // A multiset, so that a device line present twice in the file must also be listed twice; a
    // plain set would hide a lost or doubled entry.
    std::multiset<std::pair<std::string, std::string>> listed;  // category, tail
    for (int b = 0; b < int(dlg.Buttons().size()); ++b) {
      dlg.CategoryClick(b);
      for (int m = 0; m < int(dlg.Makers().size()); ++m) {
        dlg.MakerClick(m);
        for (const auto& tail : dlg.LineTails()) listed.insert({dlg.CategoryCode(), tail});
      }
    }
    std::multiset<std::pair<std::string, std::string>> offered;
    std::set<std::string> shown;
    // Button b stands for CategoryCodes[b]. Devices of categories without a button on this model
    // are left out of the expectation, since the dialog cannot show them.
    for (size_t b = 0; b < dlg.Buttons().size(); ++b) shown.insert(CategoryCodes[b]);
    auto lines = ReadDeviceListFile(dlg.DeviceListPath());
    ASSERT_TRUE(lines);
    for (const auto& line : *lines)
      if (auto device = ParseListedDevice(line); device && shown.count(device->category))
        offered.insert({device->category, device->tail});
    EXPECT_EQ(listed, offered);
  }
};

TEST_F(SelectionListsTest, EveryDeviceOfTheBuiltListsCanBeChosen) {
  ExpectEveryDeviceChoosable(QUOLVENDER_PROGRAM_FOLDER);
}

TEST_F(SelectionListsTest, EveryDeviceOfASmallCatalogueCanBeChosen) {
  std::ifstream source(std::string(QUOLVENDER_FIXTURES) + "/catalogue/devices.src");
  DeviceLists lists = BuildDeviceLists(source);
  ASSERT_EQ(lists.errors, std::vector<std::string>{});
  // Written before the loop below, which fills in only the owners' files that do not exist yet and
  // so keeps the lists built under their own names.
  for (const auto& [name, text] : lists.files) folder.Write(name, text);
  // Every other model reads the ordinary list of the small catalogue.
  for (const auto& owner : kOwners)
    if (!std::filesystem::exists(folder.File(owner.file))) folder.Write(owner.file, lists.files[0].second);
  ExpectEveryDeviceChoosable(folder.Path().string() + "/");
}

}  // namespace
