// The main window's controls that follow the chosen chip, offscreen: a chip
// applied through a stand-in module shapes them, the operator's ticks, clicks
// and choices reach the shell, and Go and the operation commands run the
// chip's operations.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "shell/apply_chip.h"
#include "shell/forms/config_page.h"
#include "shell/forms/main_form.h"
#include "shell/forms/placement_view.h"
#include "shell/operations.h"
#include "shell/pictures.h"
#include "shell/settings_file.h"
#include "support/fake_module.h"
#include "support/real_main_window.h"

namespace {

class ChipPagesTest : public testing::Test {
 protected:
  std::vector<std::string> GoItems() const {
    std::vector<std::string> items;
    for (int i = 0; i < MainForm->CheckListBox1->count(); ++i)
      items.push_back(MainForm->CheckListBox1->item(i)->text().toStdString());
    return items;
  }
  bool Enabled(const char* action) const { return MainForm->Action(action)->isEnabled(); }

  FakeModuleScope fake;
  FakeModule& module = fake.module;
  RealMainWindow window;
  NotingQtUi& ui = window.ui;
  SimProgrammer& sim = window.link.sim;
};

TEST_F(ChipPagesTest, AnAppliedChipShapesTheWindowAndGoRunsTheTickedOperations) {
  TConfigPage* config = MainForm->ConfigPage;
  TPlacementView* placement = MainForm->PlacementView;
  ASSERT_TRUE(MainForm->MainPages->widget(1)->isAncestorOf(config));
  ASSERT_TRUE(MainForm->MainPages->widget(2)->isAncestorOf(placement));
  EXPECT_FALSE(MainForm->ButtonGo->isEnabled());  // no chip yet
  EXPECT_FALSE(placement->GroupBoxPar->isHidden());  // the start-up picture: an 8-pin chip
  EXPECT_EQ(placement->GroupBoxPar->title(), "8 Пин");
  EXPECT_EQ(Placement.pinCount, 8);

  module.list = {"$Fonc:",
                 "21 Erase",
                 "23 Write",
                 "24 Verify",
                 "$DisTool:",
                 "25,28,",
                 "$Radio1:00,Режим",
                 "Медленно",
                 "Быстро",
                 "$Grid1:",
                 "n=M0,v=0,a=0,b=0,c=1,m=1",
                 "n=LOCK,v=1,a=0,b=7"};
  PackPinMask(0xFFFFFFF, module.info);
  module.configuration = "vtm2003.bit";
  module.onOp = [](int32_t op, int32_t*) {
    if (op == 1) ShowChipPins(28);
  };
  ASSERT_EQ(fake.Choose(), 1);

  EXPECT_EQ(GoItems(), (std::vector<std::string>{"Erase", "Write", "Verify"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(MainForm->CheckListBox1->item(i)->checkState(), Qt::Checked);
  EXPECT_TRUE(MainForm->ButtonGo->isEnabled());
  EXPECT_FALSE(MainForm->ButtonRun->isHidden());   // model 3000
  EXPECT_TRUE(MainForm->ButtonRun->isEnabled());  // a contact mask to sense the socket with
  for (const char* name : {"ToolWriteCfg", "Config", "ToolReadMID", "ReadID"}) EXPECT_FALSE(Enabled(name)) << name;
  for (const char* name : {"ToolErase", "Erase", "ToolRead", "Read", "ToolReadCfg"}) EXPECT_TRUE(Enabled(name)) << name;

  EXPECT_FALSE(config->Boxes[0]->isHidden());
  EXPECT_TRUE(config->Boxes[1]->isHidden());
  EXPECT_EQ(config->Labels[0]->text(), "Режим");
  EXPECT_EQ(config->Boxes[0]->count(), 2);
  EXPECT_EQ(config->StringGrid1->rowCount(), 2);
  EXPECT_EQ(config->StringGrid1->item(1, 2)->text(), "Установлен");
  EXPECT_TRUE(config->Panelw->isHidden());

  EXPECT_FALSE(placement->GroupBoxPar->isHidden());
  EXPECT_EQ(placement->GroupBoxPar->title(), "28 Пин");
  EXPECT_FALSE(placement->Image3->pixmap().isNull());
  EXPECT_TRUE(placement->GroupBoxIsp->isHidden());
  EXPECT_EQ(MainForm->MainPages->tabText(2), "Размещение");

  // The operator clicks LOCK off and chooses the second item of the box.
  config->StringGrid1->setCurrentCell(1, 1);
  emit config->StringGrid1->cellPressed(1, 1);
  EXPECT_EQ(config->StringGrid1->item(1, 1)->text(), "0");
  config->Boxes[0]->setCurrentIndex(1);
  emit config->Boxes[0]->activated(1);
  EXPECT_EQ(Options[128], 1);
  EXPECT_EQ(config->StringGrid1->item(0, 1)->text(), "1");
  EXPECT_EQ(uint32_t(Options[0]), 0xFFFFFF7Fu);

  // Write unticked, sound off in the options list: Go runs erase and verify, silently.
  MainForm->CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
  MainForm->CheckListBox2->item(kOptionSound)->setCheckState(Qt::Unchecked);
  sim.InsertChip(0xFFFFFFF);  // a 28-pin chip with good contact
  module.calls.clear();
  MainForm->ButtonGo->click();
  EXPECT_FALSE(sim.TraceWith("latch bank").empty());
  EXPECT_EQ(module.Ops(), (std::vector<int32_t>{21, 24}));
  EXPECT_TRUE(MainForm->RichEdit2->toPlainText().contains("Завершено, обработка заняла"));
  EXPECT_EQ(RunCount, 1);
  EXPECT_TRUE(ui.beeps.empty());
  MainForm->CheckListBox2->item(kOptionSound)->setCheckState(Qt::Checked);
  MainForm->ButtonGo->click();
  EXPECT_EQ(ui.beeps, std::vector<unsigned>{kBeepOk});

  // The commands of the menu and the tool bar; a disabled one runs nothing.
  const struct {
    const char* action;
    std::vector<int32_t> ops;
  } commands[] = {{"Erase", {21, 22}}, {"ToolVerify", {24}}, {"Read", {27, 29}}, {"ToolReadMID", {}}};
  for (const auto& c : commands) {
    module.calls.clear();
    MainForm->Action(c.action)->trigger();
    EXPECT_EQ(module.Ops(), c.ops) << c.action;
  }

  // Go list captions switched with the language stay when the list is shown again.
  MainForm->ToolChinaExecute();
  std::vector<std::string> chinese = GoItems();
  EXPECT_EQ(chinese.front(), "擦除");
  ChipWindowChanged();
  EXPECT_EQ(GoItems(), chinese);
  EXPECT_EQ(MainForm->CheckListBox1->item(1)->checkState(), Qt::Unchecked);
  MainForm->ToolChinaExecute();
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
}

TEST_F(ChipPagesTest, SearchFollowsTheChipOnlyOnceItHasWork) {
  auto choose = [&](int32_t bufferKind) {
    module.list = {"$Fonc:", "23 Write", "$DisTool:", ""};
    module.info[3] = bufferKind;
    fake.Choose();
  };
  choose(8);
  EXPECT_TRUE(Enabled("Search"));
  choose(1);  // a fuse map: nothing to search
  EXPECT_FALSE(Enabled("Search"));
  choose(0);
  EXPECT_TRUE(Enabled("Search"));
  choose(16);
  EXPECT_TRUE(Enabled("Search"));
}

TEST_F(ChipPagesTest, PicturesArePaintedAsDescribed) {
  Drawing d{20, 10, 0xFFFFFF, {{Shape::Bar, 2, 3, 4, 2, 0x0000FF, 1, ""}}};
  QImage image = RenderDrawing(d);
  EXPECT_EQ(image.size(), QSize(20, 10));
  EXPECT_EQ(image.pixelColor(3, 4), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 255, 255));

  // A loaded picture is turned with the socket.
  TPlacementView* placement = MainForm->PlacementView;
  ProgrammerModel = 3000;
  ShowPlacePicture("P44.bmp");
  QImage upright = RenderPlacement(Placement);
  ProgrammerModel = 2006;
  ShowPlacePicture("P44.bmp");
  EXPECT_EQ(RenderPlacement(Placement), upright.mirrored(true, true));
  EXPECT_EQ(placement->GroupBoxPar->title(), "P44");

  const char* const legend[] = {"1----SCK(6)", "end"};
  ShowIspPicture(legend);
  EXPECT_FALSE(placement->GroupBoxIsp->isHidden());
  EXPECT_EQ(placement->GroupBoxIsp->title(), QString::fromUtf8("ISP/ICP Подключен."));
  EXPECT_EQ(MainForm->MainPages->tabText(2), "ISP/ICP Connection");
}

}  // namespace
