// The main window as a chosen chip shapes it, through a stand-in module whose
// directive list each test writes.
#include "shell/apply_chip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "shell/pictures.h"
#include "support/fake_module.h"
#include "support/recording_ui.h"

namespace {

// Each test writes module.list, calls fake.Choose() and then reads the globals ChipWindow, Options
// and GoList. A second Choose() in the same test therefore starts from what the first one left,
// which several tests rely on.
class ApplyChipTest : public testing::Test {
 protected:
  void SetUp() override { ProgrammerModel = 3000; }
  // Folds the tick into the text, so that one comparison checks label, order and tick: an unticked
  // "Стир." would come out as "Стир. (unticked)".
  std::vector<std::string> GoLabels() const {
    std::vector<std::string> labels;
    for (const auto& item : ChipWindow.goItems) labels.push_back(item.label + (item.ticked ? "" : " (unticked)"));
    return labels;
  }
  // Reads just the rows in use. Column 0 is the row's name, column 1 its bit as "0" or "1", column
  // 2 the state shown for that bit.
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> cells;
    for (int i = 0; i < ChipWindow.configRowCount; ++i) cells.push_back(ChipWindow.configCells[i][column]);
    return cells;
  }
  std::vector<int32_t> OptionWords(size_t first, size_t count) const {
    return {Options + first, Options + first + count};
  }

  // Keep scope above ui and fake above module: members are initialised in the order of
  // declaration, and each reference binds into the scope object before it.
  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
  FakeModuleScope fake;
  FakeModule& module = fake.module;
};

TEST_F(ApplyChipTest, TheDescribedChipShapesTheWindow) {
  // "21 Стир." becomes operation 21 with the label "Стир."; blanks at the end of a label are kept.
  // In "$Radio1:01,…" the 1 names the box, 01 its chosen item, and the rest is the caption, with
  // the items on the lines that follow.
  module.list = {"$Fonc:",    "21 Стир.",        "22 Пров.",
                 "23 Зпс. ",  "24 Сверка",       "26 Защита  ",
                 "$DisTool:", "25,28,29,30,31,", "$Radio1:01,Задержка очистки",
                 "0.5 с.",    "1  с.",           "2  с.",
                 "$Grid1:"};
  PackPinMask(0xFFFFFFFFFFull, module.info);
  // A word left over from an earlier chip. With no rows in the grid it must come out as 0, not 9.
  Options[5] = 9;
  Placement.parVisible = Placement.ispVisible = true;

  ASSERT_EQ(fake.Choose(), 1);
  // Select, describe and after-description, with what each is owed.
  ASSERT_EQ(module.Ops(), (std::vector<int32_t>{1, 2, 3}));
  // These checks compare pointers, not contents: the module has to be handed the shared arrays
  // themselves.
  EXPECT_EQ(module.calls[0].arg, ChipInfo);
  EXPECT_EQ(module.calls[1].directives, Directives);
  EXPECT_EQ(module.calls[2].arg, Options);
  EXPECT_FALSE(Placement.parVisible || Placement.ispVisible);  // the module shows its own

  EXPECT_EQ(GoLabels(), (std::vector<std::string>{"Стир.", "Пров.", "Зпс. ", "Сверка", "Защита  "}));
  EXPECT_EQ(std::vector<int32_t>(GoList, GoList + GoCount), (std::vector<int32_t>{21, 22, 23, 24, 26}));
  // The numbers under "$DisTool" switch operations off. The comma that ends that line adds no
  // operation, and 24, 26 and 27, which it doesn't name, stay enabled.
  for (int32_t op = 21; op <= 29; ++op) EXPECT_EQ(ChipWindow.OpEnabled(op), op != 25 && op != 28 && op != 29) << op;
  EXPECT_TRUE(ChipWindow.searchEnabled);

  const OptionBoxView& box = ChipWindow.boxes[0];
  EXPECT_TRUE(box.visible && ChipWindow.boxPanelVisible);
  EXPECT_EQ(box.caption, "Задержка очистки");
  EXPECT_EQ(box.items, (std::vector<std::string>{"0.5 с.", "1  с.", "2  с."}));
  EXPECT_EQ(box.itemIndex, 1);
  // Box n keeps its chosen item in Options[127 + n]: box 1 in word 128, box 2 in 129, box 3 in
  // 130.
  EXPECT_EQ(Options[128], 1);
  for (int n = 1; n < 4; ++n) EXPECT_FALSE(ChipWindow.boxes[n].visible);

  EXPECT_FALSE(ChipWindow.configPanelVisible);
  EXPECT_EQ(ChipWindow.configRowCount, 0);
  EXPECT_EQ(OptionWords(0, 64), std::vector<int32_t>(64, 0));  // no rows: nothing derived
  EXPECT_EQ(Options[5], 0);
  EXPECT_FALSE(ChipWindow.wordPanelVisible);

  EXPECT_EQ(CodeEnd, 0x1FFF);
  EXPECT_EQ(ViewEnd, 0x1FFF);
  // The scroll range counts lines of 16 bytes: 0x1FFF / 16 = 0x1FF.
  EXPECT_EQ(ChipWindow.scrollMaximum, 0x1FF);
  EXPECT_EQ(GndPin, 20);
  EXPECT_EQ(PinMask, 0xFFFFFFFFFFull);
  EXPECT_EQ(ui.statusText, "ИМС :  AT89S8252");
  EXPECT_EQ(ProjectChangeFlags, 4);
  EXPECT_TRUE(ChipWindow.goEnabled && ChipWindow.runEnabled && ChipWindow.runVisible);
  EXPECT_GE(ui.chipWindowShows, 1);
  EXPECT_GE(ui.refreshes, 1);
}

TEST_F(ApplyChipTest, ConfigurationRowsMakeTheWordsAndTieToTheirOptionBox) {
  // In a row, v is the bit's value, a its word, b its bit number, and c and m tie it to an item of
  // a box. SUT0 clears bit 4 and CP bit 31 of word 0, which gives 0xFFFFFFFF - 0x10 - 0x80000000 =
  // 0x7FFFFFEF.
  module.list = {"$Fonc:",
                 "23 Write",
                 "$DisTool:",
                 "",
                 "$Radio2:00,Генератор (振荡器)",
                 "LP",
                 "XT (晶振)",
                 "HS",
                 "$Grid1:",
                 "n=FOSC0,v=1,a=0,b=0,c=2,m=0x01",
                 "n=SUT0,v=0,a=0,b=4",
                 "n=WDTEN (看门狗),l=1,v=1,a=1,b=3,1=Вкл*开",
                 "n=CP,v=0,b=31,l=2",
                 "n=BOR,v=1,a=$2,b=0"};
  // The second pass applies the same list over the window of the first, so the words must be made
  // anew and not cleared on top of the old ones.
  for (int language : {0, 1}) {
    SCOPED_TRACE(language);
    LanguageFlag = language;
    module.calls.clear();
    fake.Choose();
    EXPECT_EQ(ChipWindow.configRowCount, 5);
    EXPECT_TRUE(ChipWindow.configPanelVisible);
    // Bits of value-0 rows cleared in words that start all ones; a row without
    // "a=" addresses word 0.
    EXPECT_EQ(uint32_t(Options[0]), 0x7FFFFFEFu);
    EXPECT_EQ(OptionWords(1, 63), std::vector<int32_t>(63, -1));
    // FOSC0's bit chose item 1 of box 2; the box shows what the grid says.
    EXPECT_EQ(ChipWindow.boxes[1].itemIndex, 1);
    // The option word keeps the 0 of "$Radio2:00" although the box now shows item 1: taking the
    // item from the grid changes the view alone.
    EXPECT_EQ(Options[129], 0);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "0", "1", "0", "1"}));
    // The line under "$DisTool" is empty, so no command is switched off.
    for (int32_t op = 21; op <= 29; ++op) EXPECT_TRUE(ChipWindow.OpEnabled(op)) << op;
    if (language == 0) {
      EXPECT_EQ(ChipWindow.boxes[1].caption, "Генератор ");
      EXPECT_EQ(Column(0), (std::vector<std::string>{"FOSC0", "SUT0", "WDTEN ", "CP", "BOR"}));
      // A row tied to a box shows that box's item. Otherwise l picks the form: none gives the
      // words for set and reset, l=1 the row's own text, l=2 the bare digit. Russian texts are cut
      // before "(" with the blank kept, and "Вкл*开" is split at the star.
      EXPECT_EQ(Column(2), (std::vector<std::string>{"XT ", "Сброшен", "Вкл", "0", "Установлен"}));
    } else {
      EXPECT_EQ(ChipWindow.boxes[1].caption, "Генератор (振荡器)");
      EXPECT_EQ(Column(0)[2], "WDTEN (看门狗)");
      EXPECT_EQ(Column(2)[0], "XT (晶振)");
      EXPECT_EQ(Column(2)[2], "开");
    }
  }
}

TEST_F(ApplyChipTest, ListsThatHoldBackOrBreakTheGrid) {
  // endList is false where the list carries its own null end. With "$DisShow" the row is shown but
  // no word is derived, so word 0 stays 0. A word number out of range stops the derivation there:
  // row A has cleared bit 1 (0xFFFFFFFD), while row C after the bad one no longer clears bit 3.
  const struct {
    const char* what;
    std::vector<const char*> list;
    bool endList;
    std::vector<std::string> messages;
    int32_t rows;
    uint32_t word0;
  } cases[] = {
      {"held back", {"$Fonc:", "23 W", "$DisShow:", "1", "$Grid1:", "n=A,v=0,a=0,b=1"}, true, {}, 1, 0},
      {"no rows at all", {"$Fonc:", "23 W", "$Grid1:", nullptr}, false, {"Данные пусты!"}, 0, 0},
      {"word beyond range",
       {"$Fonc:", "23 W", "$Grid1:", "n=A,v=0,a=0,b=1", "n=B,v=0,a=200,b=2", "n=C,v=0,a=0,b=3"},
       true,
       {"Превышен диапазон!"},
       3,
       0xFFFFFFFD},
      {"negative word", {"$Fonc:", "23 W", "$Grid1:", "n=A,v=0,a=-1,b=1"}, true, {"Превышен диапазон!"}, 1, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.messages.clear();
    module.list = c.list;
    module.endList = c.endList;
    fake.Choose();
    EXPECT_EQ(ui.messages, c.messages);
    EXPECT_EQ(ChipWindow.configRowCount, c.rows);
    EXPECT_EQ(ChipWindow.configPanelVisible, c.rows > 0);
    EXPECT_EQ(uint32_t(Options[0]), c.word0);
    EXPECT_EQ(GoCount, 1);  // the rest of the list still applies
  }
}

TEST_F(ApplyChipTest, OptionBoxWithoutANumberChoosesItsFirstItem) {
  // "x1" is not a number, so the box falls back to item 0 and the chip is applied as usual.
  module.list = {"$Fonc:", "23 W", "$Radio3:x1,Скорость", "100 µс", "200 µс", "$Grid1:"};
  fake.Choose();
  EXPECT_TRUE(ChipWindow.boxes[2].visible);
  EXPECT_EQ(ChipWindow.boxes[2].itemIndex, 0);
  EXPECT_EQ(Options[130], 0);
  EXPECT_EQ(ProjectChangeFlags, 4);
}

TEST_F(ApplyChipTest, NothingOfThePreviousChipStays) {
  const char* range[7];
  // MakeValueList fills seven list entries, which are added after an empty "$Grid1:". They make a
  // word grid of three values instead of configuration rows.
  MakeValueList(0x1FFFF, range);
  module.list = {"$Fonc:", "21 E", "23 W", "$DisTool:", "25,29", "$Grid1:"};
  module.list.insert(module.list.end(), range, range + 7);
  fake.Choose();
  EXPECT_TRUE(ChipWindow.wordPanelVisible);
  EXPECT_EQ(ChipWindow.wordCaption, "Адресное пространство <HEX>");
  ASSERT_EQ(ChipWindow.words.size(), 3u);
  EXPECT_EQ(ChipWindow.words[1].name, "Конечный адрес:");
  EXPECT_EQ(ChipWindow.words[1].value, "1ffff");
  // Word i of the grid lives in Options[64 + i], so the end address, the second of the three, is
  // in word 65.
  EXPECT_EQ(OptionWords(64, 3), (std::vector<int32_t>{0, 0x1FFFF, 0}));
  EXPECT_FALSE(ChipWindow.configPanelVisible);

  // The next chip has rows and no word grid: its words come from its rows even
  // though the grid panel was hidden by the chip before.
  module.list = {"$Fonc:", "23 W", "$Grid1:", "n=A,v=0,a=0,b=0"};
  fake.Choose();
  EXPECT_EQ(uint32_t(Options[0]), 0xFFFFFFFEu);
  EXPECT_FALSE(ChipWindow.wordPanelVisible);
  EXPECT_TRUE(ChipWindow.words.empty());
  EXPECT_EQ(OptionWords(64, 3), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(std::vector<int32_t>(GoList, GoList + GoCount), std::vector<int32_t>{23});
  // Without "$DisTool" the commands keep their state.
  EXPECT_FALSE(ChipWindow.OpEnabled(25));

  // A chip without "$Fonc" has an empty Go list, not the count of the one before.
  module.list = {"$Grid1:", "n=A,v=0,a=0,b=0"};
  fake.Choose();
  EXPECT_EQ(GoCount, 0);
  EXPECT_TRUE(ChipWindow.goItems.empty());
}

TEST_F(ApplyChipTest, RangesAndButtonsFollowTheChipAndTheProgrammer) {
  // With a data area the view ends at dataStart + dataSize - 1, here 0x4200 + 0x100 - 1 = 0x42FF,
  // even where that lies below the code end of 0x1FFF. The third case would overflow 32 bits and
  // is held at 0x2000000. Without data the code end counts.
  const struct {
    int32_t model;
    int32_t dataStart, dataSize, maskLow;
    int32_t viewEnd;
    bool go, run, runVisible;
  } cases[] = {
      {3000, 0x4200, 0x100, -1, 0x42FF, true, true, true},
      {3000, 0, 0x100, 0, 0xFF, true, false, true},
      {853, 0x7FFFFFFF, 0x7FFFFFFF, 1, 0x2000000, true, true, false},  // a view never ends past the buffer
      {0, 0, 0, 1, 0x1FFF, false, true, false},
  };
  module.list = {"$Fonc:", "23 W"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.viewEnd);
    ProgrammerModel = c.model;
    module.info[dataStart] = c.dataStart;
    module.info[dataSize] = c.dataSize;
    module.info[pinMaskLow] = c.maskLow;
    fake.Choose();
    EXPECT_EQ(ViewEnd, c.viewEnd);
    EXPECT_EQ(ChipWindow.goEnabled, c.go);
    EXPECT_EQ(ChipWindow.runEnabled, c.run);
    EXPECT_EQ(ChipWindow.runVisible, c.runVisible);
  }
}

// Starts each test with a chip already chosen. Rows 0 to 3 leave word 0 at 0xFFFFFFF6 (bits 0 and
// 3 clear), and M0 and M1 leave word 1 at 0xFFFFFFFC.
class ConfigInputTest : public ApplyChipTest {
 protected:
  void SetUp() override {
    ApplyChipTest::SetUp();
    module.list = {"$Fonc:",
                   "25 Cfg",
                   "$Radio1:00,Режим",
                   "0",
                   "1",
                   "2",
                   "3",
                   "$Gridw:Опции (选项):",
                   "Адрес",
                   "0",
                   "$Grid1:",
                   "n=!LOCK,v=0,a=0,b=0",
                   "n=*KEEP,v=1,a=0,b=1",
                   "n=-OTP,v=1,a=0,b=2",
                   "n=PLAIN,v=0,a=0,b=3",
                   "n=M0,v=0,a=1,b=0,c=1,m=1",
                   "n=M1,v=0,a=1,b=1,c=1,m=2"};
    fake.Choose();
    // Choosing the chip sets this to 4; cleared here, it shows what the edits alone add.
    ProjectChangeFlags = 0;
  }
};

TEST_F(ConfigInputTest, ClicksFollowTheGuardsOfTheRowNames) {
  // The first character of a name is the guard: "!" refuses a change to 1, "*" a change to 0, and
  // "-" warns but lets it through (0xF6 becomes 0xF2). A refused click leaves the change flags at
  // 0.
  const struct {
    int row;
    const char* message;
    const char* value;
    uint32_t word0;
  } clicks[] = {
      {0, "Не изменяйте этот бит в 1!", "0", 0xFFFFFFF6},
      {1, "Не изменяйте этот бит в 0!", "1", 0xFFFFFFF6},
      {2, "Может стать не перезаписываемым!", "0", 0xFFFFFFF2},
      {3, nullptr, "1", 0xFFFFFFFE},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.row);
    ui.messages.clear();
    // Each click starts from a freshly chosen chip, so the expected words don't depend on the
    // clicks before.
    ResetChipWindow();
    fake.Choose();
    ProjectChangeFlags = 0;
    StringGrid1MouseDown(c.row);
    EXPECT_EQ(ui.messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    EXPECT_EQ(ChipWindow.configCells[c.row][1], c.value);
    EXPECT_EQ(uint32_t(Options[0]), c.word0);
    EXPECT_EQ(ProjectChangeFlags, c.row < 2 ? 0 : 2);
  }
  StringGrid1MouseDown(99);  // no such row
  StringGrid1MouseDown(-1);
}

TEST_F(ConfigInputTest, KeysAndBoxesChangeTheBits) {
  // A digit sets the bit to that digit, Enter flips it, and other keys leave it alone.
  StringGrid1KeyDown(3, '1');
  EXPECT_EQ(uint32_t(Options[0]), 0xFFFFFFFEu);
  StringGrid1KeyDown(3, kKeyEnter);
  EXPECT_EQ(ChipWindow.configCells[3][1], "0");
  StringGrid1KeyDown(3, 'x');
  EXPECT_EQ(ChipWindow.configCells[3][1], "0");
  EXPECT_EQ(ProjectChangeFlags, 2);

  // Item 2 of box 1 sets M1 and clears M0.
  ChipWindow.boxes[0].itemIndex = 2;
  ConfigComboChange();
  EXPECT_EQ(Options[128], 2);
  EXPECT_EQ(ChipWindow.configCells[4][1], "0");
  EXPECT_EQ(ChipWindow.configCells[5][1], "1");
  EXPECT_EQ(ChipWindow.configCells[5][2], "2");
  EXPECT_EQ(uint32_t(Options[1]), 0xFFFFFFFEu);
}

TEST_F(ConfigInputTest, WordsReadFromTheChipShowInBothGrids) {
  EXPECT_EQ(ChipWindow.wordCaption, "Опции ");
  // Words are shown in lower-case hexadecimal with at least two digits.
  const struct {
    uint32_t value;
    const char* text;
  } words[] = {{0x5, "05"}, {0x1234, "1234"}, {0x123456, "123456"}, {0xFFFFFFFF, "ffffffff"}};
  for (const auto& w : words) {
    Options[64] = int32_t(w.value);
    Options[0] = 0x0A;  // LOCK 0, KEEP 1, OTP 0, PLAIN 1
    ShowConfigWords();
    EXPECT_EQ(ChipWindow.words[0].value, w.text);
    EXPECT_EQ(Column(1)[0] + Column(1)[1] + Column(1)[2] + Column(1)[3], "0101");
  }

  // The order matters: "zz" has no digit to read and keeps the 0x12 of the case before it. Reading
  // stops at the first character that is no hex digit, and a number too long for 32 bits gives all
  // ones.
  const struct {
    const char* typed;
    int32_t word;
  } typed[] = {{"0x1f", 0x1f}, {"  abc", 0xabc}, {"12zz", 0x12}, {"zz", 0x12}, {"123456789", -1}};
  for (const auto& t : typed) {
    ChipWindow.words[0].value = t.typed;
    StringGridWordKeyUp();
    EXPECT_EQ(Options[64], t.word) << t.typed;
  }
}

TEST_F(ConfigInputTest, AddressRangeShowsInTheWordGrid) {
  SetAddressRange(0x7FF);
  EXPECT_EQ(Options[65], 0x7FF);
  EXPECT_EQ(ChipWindow.words[0].value, "00");
  RefreshConfigControls();
  EXPECT_EQ(ChipWindow.boxes[3].itemIndex, 1);
}

}  // namespace
