/*
 * Drives the device selection dialog from list file to chosen chip: a category button selects
 * lines, their makers fill one list, the current maker's lines fill the devices, and Ok passes the
 * chosen line's tail on to the selection. ProgrammerModel decides both the buttons and the list
 * file, so tests set it before Open. Results are read from the dialog, from globals such as
 * DeviceLine, DeviceName and ProjectChangeFlags, and from the recorded ui. A dialog object keeps
 * its button, maker and device between openings, so cases that need a first opening construct a
 * new one.
 */
#include "shell/list_dialog_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/selection_fixture.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "ground/texts.h"

namespace {

// A device line reads category, maker, name, then a tail after the first comma. The odd lines are
// deliberate: makers that differ in case, a separator, a name without a comma, and a WINBOND tail
// containing ATMEL, which must not put that chip under ATMEL. The list has no end mark, so opening
// it logs a warning.
const std::string kList =
    "$#MPU Microcontrollers\n"
    "#MPU-ATMEL\n"
    "/ a comment\n"
    "MPU ATMEL AT89C51,P89C51 1 #1E 51 FF 00\n"
    "MPU PHILIPS P89C51RD2,P89C51RX2XX 1\n"
    "MPU ATMEL AT89S8252*P44,AT89X8252 2 cfg=1\n"
    "MPU ATMEL --------,---\n"
    "MPU ATMEL AT89C52," +
    kLongTail +
    "\n"
    "MPU ATMEL AT89C2051\n"
    "MPU Atmel AT89C1051,P89C51 3\n"
    "MPU WINBOND W78E516,W78E516 1 note=ATMEL\n"
    "SER ATMEL AT24C02,P24 2 pag=8\n"
    "EPR ATMEL AT27C256,P27 3\n";

// Every line of every shipped list sits under a category button the dialog
// shows on the model that reads the list: the cables' lists hold only
// in-circuit lines, which the ordinary buttons never reach.
TEST(ListDialogShippedLists, EveryLineIsUnderAButtonOfItsModel) {
  const std::string folder = ProgramFolder;
  ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  for (const int32_t model : {81, 82, 159, 853, 2004, 2007, 2008, 2009, 2011, 2048, 2049, 3000}) {
    SCOPED_TRACE(model);
    ProgrammerModel = model;
    ListDialogLogic dlg;
    dlg.Open();
    // A button's position is also its index in CategoryCodes, so placeholders are skipped without
    // renumbering the rest. Model 159 shows "-", "-", "MPU", "Serial EE", which leaves the codes
    // at 2 and 3.
    std::vector<std::string> reachable;
    for (size_t i = 0; i < dlg.Buttons().size(); ++i)
      if (dlg.Buttons()[i] != "-" && dlg.Buttons()[i] != "...") reachable.push_back(CategoryCodes[i]);
    const auto lines = ReadDeviceListFile(dlg.DeviceListPath());
    ASSERT_TRUE(lines.has_value());
    size_t listed = 0;
    for (const std::string& line : *lines) {
      if (line.empty() || line[0] == '$' || line[0] == '#') continue;  // the tree's roots and makers
      const auto device = ParseListedDevice(line);
      if (!device) continue;
      ++listed;
      EXPECT_NE(std::find(reachable.begin(), reachable.end(), device->category), reachable.end()) << line;
    }
    // Without this, a list in which no line parses as a device would pass the loop unchecked.
    EXPECT_GT(listed, 0u);
  }
  ProgrammerModel = 0;
  ProgramFolder = folder;
}

// The dialog member is constructed before SetUp writes device77.lst, so each test opens it itself,
// once the list is in place.
class ListDialogLogicTest : public SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    WriteList("device77.lst", kList);
  }
  // Returns the first row with exactly this name. A missing name records a failure but does not
  // stop the test, which goes on with -1.
  int DeviceRow(const std::string& name) {
    const auto& devices = dlg.Devices();
    for (size_t i = 0; i < devices.size(); ++i)
      if (devices[i] == name) return int(i);
    ADD_FAILURE() << "no device " << name;
    return -1;
  }
  // The comparison is case-sensitive, because "ATMEL" and "Atmel" are separate makers with rows of
  // their own.
  int MakerRow(const std::string& maker) {
    const auto& makers = dlg.Makers();
    for (size_t i = 0; i < makers.size(); ++i)
      if (makers[i] == maker) return int(i);
    ADD_FAILURE() << "no maker " << maker;
    return -1;
  }
  ListDialogLogic dlg;
};

TEST_F(ListDialogLogicTest, CategoryButtonsFollowTheProgrammerModel) {
  struct Case {
    int32_t model;
    size_t buttons;
    int initial;
    const char* code;
    int prepared;
  };
  // Models 81 and 82 start on the in-circuit button 7, the others on button 2. Model 0 expects the
  // same as 2004.
  const Case cases[] = {{2004, 6, 2, "MPU", 1}, {159, 4, 2, "MPU", 2}, {81, 8, 7, "ISP", 2},
                       {82, 8, 7, "ISP", 2},     {0, 6, 2, "MPU", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    ProgrammerModel = c.model;
    // A new dialog for each model: Open returns true when it prepares the dialog, and an ordinary
    // model's dialog is not prepared again on reopening.
    ListDialogLogic fresh;
    EXPECT_TRUE(fresh.Open());
    EXPECT_EQ(fresh.Buttons().size(), c.buttons);
    EXPECT_EQ(fresh.ButtonIndex(), c.initial);
    EXPECT_EQ(fresh.CategoryCode(), c.code);
    EXPECT_EQ(fresh.PreparedMode(), c.prepared);
  }
  ProgrammerModel = 2004;
  ListDialogLogic ordinary;
  ordinary.Open();
  EXPECT_EQ(ordinary.Buttons()[5], "Tест SRAM");
  EXPECT_EQ(ordinary.Caption(), "Выбор устройства 2004");
  EXPECT_EQ(ordinary.DeviceListPath(), ProgramFolder + "device77.lst");

  // Model 159 keeps Serial EE across openings; a former button 0 or 1 falls back to MPU.
  ProgrammerModel = 159;
  WriteList("device159isp.lst", "MPU ATMEL AT89C51,P89C51 1\nSER ATMEL AT24C02,P24 2\n");
  ListDialogLogic small;
  small.Open();
  EXPECT_EQ(small.Buttons(), (std::vector<std::string>{"-", "-", "MPU", "Serial EE"}));
  small.CategoryClick(3);
  small.Close();
  EXPECT_TRUE(small.Open());
  EXPECT_EQ(small.ButtonIndex(), 3);
  EXPECT_EQ(small.Devices(), (std::vector<std::string>{"AT24C02"}));
  // The click is accepted although the button's caption is "-", and the category becomes EPR. The
  // Open that follows moves the dialog back to button 2.
  small.CategoryClick(0);
  EXPECT_EQ(small.CategoryCode(), "EPR");
  small.Open();
  EXPECT_EQ(small.ButtonIndex(), 2);

  LanguageFlag = 1;
  ProgrammerModel = 81;
  ListDialogLogic chinese;
  chinese.Open();
  EXPECT_EQ(chinese.Buttons()[7], "在线编程(ICP)");
}

TEST_F(ListDialogLogicTest, MakersAreSortedAndDevicesKeepFileOrderWithTheirTails) {
  dlg.Open();
  // The sort goes by character code, so capitals come first: "ATMEL" precedes "Atmel" because 'T'
  // is less than 't'.
  EXPECT_EQ(dlg.Makers(), (std::vector<std::string>{"ATMEL", "Atmel", "PHILIPS", "WINBOND"}));
  EXPECT_EQ(dlg.MakerIndex(), 0);  // the remembered ATMEL
  EXPECT_EQ(dlg.Devices(), (std::vector<std::string>{"AT89C51", "AT89S8252*P44", "--------", "AT89C52", "AT89C2051"}));
  // Tails run parallel to Devices, row for row. The last "---" stands in for the tail of
  // AT89C2051, which has no comma; the one before the long tail is the separator's own text.
  EXPECT_EQ(dlg.LineTails(),
            (std::vector<std::string>{"P89C51 1 #1E 51 FF 00", "AT89X8252 2 cfg=1", "---", kLongTail, "---"}));
  EXPECT_EQ(dlg.DeviceIndex(), 0);

  dlg.MakerClick(MakerRow("Atmel"));
  EXPECT_EQ(dlg.RememberedMaker(), "Atmel");
  EXPECT_EQ(dlg.Devices(), (std::vector<std::string>{"AT89C1051"}));
  // The remembered "Atmel" has no SER line, so the dialog falls back to a maker that has one.
  dlg.CategoryClick(3);
  EXPECT_EQ(dlg.Makers(), (std::vector<std::string>{"ATMEL"}));
  EXPECT_EQ(dlg.Devices(), (std::vector<std::string>{"AT24C02"}));
  EXPECT_EQ(dlg.LineTails(), (std::vector<std::string>{"P24 2 pag=8"}));
  dlg.CategoryClick(5);  // no static RAM in this list
  EXPECT_TRUE(dlg.Makers().empty());
  EXPECT_TRUE(dlg.Devices().empty());
  EXPECT_FALSE(dlg.Ok());
}

TEST_F(ListDialogLogicTest, SearchLooksAtTheLineUpToItsFirstCommaInAnyCase) {
  dlg.Open();
  // AT89C2051 and AT89C1051 stay out because "at89c5" must match as one unbroken piece; Atmel
  // therefore drops out of the makers as well.
  dlg.SearchChange("at89c5");
  EXPECT_EQ(dlg.Makers(), (std::vector<std::string>{"ATMEL"}));
  EXPECT_EQ(dlg.Devices(), (std::vector<std::string>{"AT89C51", "AT89C52"}));
  dlg.SearchChange("P89C51");  // in PHILIPS's name; in ATMEL's lines only after the comma
  EXPECT_EQ(dlg.Makers(), (std::vector<std::string>{"PHILIPS"}));
  EXPECT_EQ(dlg.RememberedMaker(), "PHILIPS");
  dlg.SearchChange("mpu");  // the category code is text too
  EXPECT_EQ(dlg.Makers().size(), 4u);
  dlg.SearchChange("NOTHING");
  EXPECT_TRUE(dlg.Makers().empty());
  EXPECT_TRUE(dlg.Devices().empty());
  dlg.SearchChange("");
  EXPECT_EQ(dlg.Makers().size(), 4u);
}

TEST_F(ListDialogLogicTest, OkStoresTheWholeTailAndSelectsTheFamily) {
  dlg.Open();
  // The starting 2 must not survive in the final 4, which shows that the flags are overwritten and
  // not combined.
  ProjectChangeFlags = 2;
  dlg.DeviceClick(DeviceRow("AT89C52"));
  ASSERT_TRUE(dlg.Ok());
  EXPECT_EQ(DeviceLine, kLongTail);
  EXPECT_EQ(DeviceName, "AT89C52");
  EXPECT_EQ(dlg.SelectedDeviceName(), "AT89C52");
  EXPECT_EQ(SelectedLines(), (std::vector<std::string>{kLongTail}));
  EXPECT_EQ(ui.typeNames, (std::vector<std::string>{"AT89C52"}));
  EXPECT_EQ(ui.statusText, "ИМС :  AT89C52");
  EXPECT_EQ(ProjectChangeFlags, 4);  // bit 8 first, then the applied chip sets 4
  EXPECT_FALSE(dlg.ListFileOpen());

  // Reopened for an ordinary model: not prepared again, shown as it was left.
  EXPECT_FALSE(dlg.Open());
  EXPECT_EQ(dlg.Devices()[size_t(dlg.DeviceIndex())], "AT89C52");
}

TEST_F(ListDialogLogicTest, SeparatorsLinesWithoutACommaAndUnknownFamiliesChangeNothing) {
  dlg.Open();
  dlg.DeviceClick(DeviceRow("AT89S8252*P44"));
  ASSERT_TRUE(dlg.Ok());
  ASSERT_EQ(SelectedLines(), (std::vector<std::string>{"AT89X8252 2 cfg=1"}));
  const auto typeNames = ui.typeNames;
  const std::string status = ui.statusText;
  // The chip came from the ordinary list, so this 1 would be lost if a refused choice still stored
  // its list variant.
  ListVariant = 1;  // as if the chip had come from the in-circuit list
  ProjectChangeFlags = 0;

  auto expectTheChipStillChosen = [&](const char* what) {
    EXPECT_EQ(DeviceLine, "AT89X8252 2 cfg=1") << what;
    EXPECT_EQ(DeviceName, "AT89S8252*P44") << what;
    EXPECT_EQ(ListVariant, 1) << what;
    EXPECT_EQ(ChipIndex, 2) << what;
    EXPECT_EQ(ProjectChangeFlags, 0) << what;
    EXPECT_EQ(SelectedEntry(), NotingEntry) << what;
    EXPECT_EQ(ui.typeNames, typeNames) << what;
    EXPECT_EQ(ui.statusText, status) << what;
    EXPECT_EQ(SelectedLines().size(), 1u) << what;
  };

  dlg.Open();
  dlg.DeviceClick(DeviceRow("--------"));
  EXPECT_FALSE(dlg.Ok());  // a separator is not chosen
  expectTheChipStillChosen("separator");

  dlg.DeviceClick(DeviceRow("AT89C2051"));  // no ',': its tail selects nothing, silently
  // True here means that the dialog accepted the row, not that a chip was selected; the unknown
  // family below returns true as well.
  EXPECT_TRUE(dlg.Ok());
  EXPECT_TRUE(ui.messages.empty());
  expectTheChipStillChosen("no comma");

  WriteList("device77.lst", "MPU ATMEL AT89C2051,AT89C2051 1 #1E 21 FF 00\n");
  dlg.Open();
  // The reopened dialog would show its former rows, so the empty search makes it fill from the
  // rewritten file. Its single device is then current without a click.
  dlg.SearchChange("");
  EXPECT_TRUE(dlg.Ok());
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Эта ИМС не поддерживается!"}));
  expectTheChipStillChosen("unknown family");
  // The four bytes after '#' in the refused line must not reach ExpectedId.
  EXPECT_EQ(std::to_array(ExpectedId), (std::array<uint8_t, 4>{}));

  // Prepared again, the dialog shows the chip still chosen, not the refused one.
  WriteList("device77.lst", kList);
  // Open would not prepare an ordinary model's dialog a second time, so the test calls Prepare
  // directly.
  dlg.Prepare();
  EXPECT_EQ(dlg.SelectedDeviceName(), "AT89S8252*P44");
  EXPECT_EQ(dlg.Devices()[size_t(dlg.DeviceIndex())], "AT89S8252*P44");
}

TEST_F(ListDialogLogicTest, NoLimitOnDevicesOfAMakerOrOnTheMakersLength) {
  const std::string longMaker = "AMAKERWHOSENAMERUNSPASTTHIRTYCHARACTERS";
  std::string list;
  // Device Di carries the number i + 1, so row 1199 must yield "D1199" with the tail "P89C51
  // 1200"; a list cut off or shifted by one row would show.
  for (int i = 0; i < 1200; ++i)
    list += "MPU " + longMaker + " D" + std::to_string(i) + ",P89C51 " + std::to_string(i + 1) + "\n";
  WriteList("device77.lst", list);
  dlg.Open();
  ASSERT_EQ(dlg.Makers(), (std::vector<std::string>{longMaker}));
  ASSERT_EQ(dlg.Devices().size(), 1200u);
  dlg.DeviceClick(1199);
  ASSERT_TRUE(dlg.Ok());
  EXPECT_EQ(DeviceName, "D1199");
  EXPECT_EQ(DeviceLine, "P89C51 1200");
}

// The list is checked as the dialog opens it: one without its end mark is
// shown with one warning naming it, however often the dialog fills; a list of
// binary bytes is refused naming it, and the dialog shows nothing.
TEST_F(ListDialogLogicTest, TheListIsCheckedOnceAsItIsOpened) {
  const std::string path = ProgramFolder + "device77.lst";
  // Open, the maker click and the category click each fill the dialog, yet one warning is expected
  // from all three.
  dlg.Open();
  dlg.MakerClick(0);
  dlg.CategoryClick(3);
  EXPECT_FALSE(dlg.Makers().empty());
  EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{
                               "Внимание: список устройств без отметки конца, он мог быть обрезан или изменён: " + path});
  EXPECT_TRUE(ui.messages.empty());
  dlg.Close();

  ui.log.clear();
  // The length is given because the text holds a zero byte, where a plain C string would end: 27
  // characters of list line with its line feed, plus three binary bytes.
  WriteList("device77.lst", std::string("MPU ATMEL AT89C51,P89C51 1\n\0\x01\x02", 30));
  ListDialogLogic binary;
  binary.Open();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Список устройств не текстовый файл!\n" + path});
  EXPECT_TRUE(binary.Makers().empty());
  EXPECT_FALSE(binary.ListFileOpen());
  EXPECT_TRUE(ui.log.empty());
}

TEST_F(ListDialogLogicTest, TheListFileStaysOpenBetweenFillsUntilTheDialogCloses) {
  dlg.Open();
  ASSERT_TRUE(dlg.ListFileOpen());
  auto devices = dlg.Devices();
  // Row 0 is the maker already shown, so the devices must come out the same. A fill that went on
  // from the end of the file would find none.
  for (int fill = 0; fill < 3; ++fill) {  // every fill reads it again from its start
    dlg.MakerClick(0);
    EXPECT_EQ(dlg.Devices(), devices);
  }
  dlg.Close();
  EXPECT_FALSE(dlg.ListFileOpen());

  ProgrammerModel = 2007;  // device79.lst is missing
  ListDialogLogic missing;
  missing.Open();
  // The message gives the path and the system's reason, so errno must still hold the failed open's
  // value when the text is built.
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Не найден .lst файл!\n" + ProgramFolder + "device79.lst\n" +
                                                   std::strerror(ENOENT)}));
  EXPECT_TRUE(missing.Makers().empty());
  EXPECT_FALSE(missing.Ok());
  EXPECT_FALSE(missing.ListFileOpen());
}

}  // namespace
