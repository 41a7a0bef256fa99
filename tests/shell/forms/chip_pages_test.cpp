// The controls that follow the chosen chip, offscreen: a chip applied through a
// stand-in module shapes them, the operator's ticks, clicks and choices reach
// the shell, and Go runs the ticked operations.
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
#include <QVBoxLayout>
#include <map>

#include "link/link_state.h"
#include "shell/apply_chip.h"
#include "shell/forms/chip_controls.h"
#include "shell/forms/config_page.h"
#include "shell/forms/placement_view.h"
#include "shell/forms/qt_ui.h"
#include "shell/operations.h"
#include "shell/pictures.h"
#include "shell/shell_state.h"
#include "support/fake_module.h"
#include "support/sim_link.h"

namespace {

// The Qt services, with message boxes noted instead of shown modally.
class TestQtUi : public QtUi {
 public:
  using QtUi::QtUi;
  void MessageBox(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

class ChipPagesTest : public testing::Test {
 protected:
  void SetUp() override {
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    scope.Assume(3000, "6.00");
    auto* layout = new QVBoxLayout(&host);
    for (auto* w : std::initializer_list<QWidget*>{goList, go, run, pages, log}) layout->addWidget(w);
    for (const char* name : {"TabSheet1", "TabSheet2", "TabSheet3"}) pages->addTab(new QWidget(pages), name);
    config = new TConfigPage(pages->widget(1));
    placement = new TPlacementView(pages->widget(2));
    for (const char* name : {"ToolWriteCfg", "Config", "ToolRead", "Search"}) actions[name] = new QAction(name, &host);
    ui.AttachChipPages(config, placement, [this] {
      ShowGoList(goList);
      ShowGoButtons(go, run);
      ShowCommandStates([this](const std::string& name) { return actions.count(name) ? actions[name] : nullptr; });
    });
    ConnectGoList(goList);
    QObject::connect(go, &QPushButton::clicked, [] { OperationHandler("ButtonGo")(); });
    InstallUiServices(&ui);
    host.show();
  }
  void TearDown() override {
    InstallUiServices(nullptr);
    ProgramFolder.clear();
  }

  SimLinkScope scope;
  FakeModuleScope fake;
  FakeModule& module = fake.module;
  QWidget host;
  QListWidget* goList = new QListWidget(&host);
  QPushButton* go = new QPushButton("Go", &host);
  QPushButton* run = new QPushButton("Run", &host);
  QTabWidget* pages = new QTabWidget(&host);
  QTextEdit* log = new QTextEdit(&host);
  TConfigPage* config = nullptr;
  TPlacementView* placement = nullptr;
  std::map<std::string, QAction*> actions;
  TestQtUi ui{&host, log, pages, nullptr};
};

TEST_F(ChipPagesTest, AnAppliedChipShapesTheControlsAndGoRunsTheTickedOperations) {
  module.list = {"$Fonc:",
                 "21 Стир.",
                 "23 Зпс.",
                 "24 Сверка",
                 "$DisTool:",
                 "25,28,",
                 "$Radio1:00,Режим",
                 "Медленно",
                 "Быстро",
                 "$Grid1:",
                 "n=M0,v=0,a=0,b=0,c=1,m=1",
                 "n=LOCK,v=1,a=0,b=7"};
  PackPinMask(0xFFFFFFF, module.info);
  module.onOp = [](int32_t op, int32_t*) {
    if (op == 1) ShowChipPins(28);
  };
  ASSERT_EQ(fake.Choose(), 1);

  ASSERT_EQ(goList->count(), 3);
  EXPECT_EQ(goList->item(2)->text(), "Сверка");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(goList->item(i)->checkState(), Qt::Checked);
  EXPECT_TRUE(go->isEnabled());
  EXPECT_TRUE(run->isEnabled());
  EXPECT_FALSE(actions["ToolWriteCfg"]->isEnabled());
  EXPECT_FALSE(actions["Config"]->isEnabled());
  EXPECT_TRUE(actions["ToolRead"]->isEnabled());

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
  EXPECT_EQ(pages->tabText(2), "Размещение");

  // The operator clicks LOCK off and chooses the second item of the box.
  config->StringGrid1->setCurrentCell(1, 1);
  emit config->StringGrid1->cellPressed(1, 1);
  EXPECT_EQ(config->StringGrid1->item(1, 1)->text(), "0");
  config->Boxes[0]->setCurrentIndex(1);
  emit config->Boxes[0]->activated(1);
  EXPECT_EQ(Options[128], 1);
  EXPECT_EQ(config->StringGrid1->item(0, 1)->text(), "1");
  EXPECT_EQ(uint32_t(Options[0]), 0xFFFFFF7Fu);

  goList->item(1)->setCheckState(Qt::Unchecked);
  scope.sim.InsertChip(0xFFFFFFF);  // a 28-pin chip with good contact
  go->click();
  EXPECT_FALSE(scope.sim.TraceWith("latch bank").empty());
  EXPECT_EQ(module.Ops(), (std::vector<int32_t>{1, 2, 3, 21, 24}));
  EXPECT_TRUE(log->toPlainText().contains("Завершено, обработка заняла"));
  EXPECT_EQ(RunCount, 1);
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
}

TEST_F(ChipPagesTest, PicturesArePaintedAsDescribed) {
  Drawing d{20, 10, 0xFFFFFF, {{Shape::Bar, 2, 3, 4, 2, 0x0000FF, 1, ""}}};
  QImage image = RenderDrawing(d);
  EXPECT_EQ(image.size(), QSize(20, 10));
  EXPECT_EQ(image.pixelColor(3, 4), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 255, 255));

  // A loaded picture is turned with the socket.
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
  EXPECT_EQ(pages->tabText(2), "ISP/ICP Connection");
}

}  // namespace
