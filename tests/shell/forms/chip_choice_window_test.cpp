// The operator chooses, in the program's own selection dialogs, a chip the
// connected programmer cannot serve: after the message nothing in the window
// names that chip or takes its shape, and the chip chosen before, if any, is
// still the one Start programs.
#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/shell_state.h"
#include "shell/forms/buffer_page.h"
#include "shell/forms/main_form.h"
#include "shell/forms/sel_type_tree.h"
#include "shell/forms/type_dlg.h"
#include "shell/list_dialog_logic.h"
#include "shell/tree_logic.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/eprom_27.h"
#include "support/real_main_window.h"

namespace {

constexpr char kStcIsp[] = "STC89C52RC(ISP)";
constexpr char kFirmwareTooOld[] = "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры.";

struct FreshCatalogue {
  FreshCatalogue() { Reset(); }
  ~FreshCatalogue() { Reset(); }
  static void Reset() {
    ResetTypeDlgLogic();
    ResetSelTypeTreeLogic();
    ResetRegistryState();
    ResetDeviceListState();
  }
};

std::string Text(const QString& text) { return text.toStdString(); }

// What the main window shows of the chosen chip.
struct WindowShows {
  std::string typeName, status, package, codeRange, caption;
  int rows;
  std::vector<std::string> goItems;
  std::vector<bool> ticks;
  bool go, run;

  static WindowShows Now() {
    WindowShows w;
    w.typeName = Text(MainForm->TypeName->text());
    w.status = Text(MainForm->statusBar()->currentMessage());
    w.package = Text(MainForm->Package->text());
    w.codeRange = Text(MainForm->BufferPage->ButtonCode->text());
    w.caption = Text(MainForm->windowTitle());
    w.rows = MainForm->BufferPage->ScrollBar1->maximum();
    for (int i = 0; i < MainForm->CheckListBox1->count(); ++i) {
      w.goItems.push_back(Text(MainForm->CheckListBox1->item(i)->text()));
      w.ticks.push_back(MainForm->CheckListBox1->item(i)->checkState() == Qt::Checked);
    }
    w.go = MainForm->ButtonGo->isEnabled();
    w.run = MainForm->ButtonRun->isEnabled();
    return w;
  }
};

void ExpectSame(const WindowShows& a, const WindowShows& b) {
  EXPECT_EQ(a.typeName, b.typeName);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.package, b.package);
  EXPECT_EQ(a.codeRange, b.codeRange);
  EXPECT_EQ(a.caption, b.caption);
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.goItems, b.goItems);
  EXPECT_EQ(a.ticks, b.ticks);
  EXPECT_EQ(a.go, b.go);
  EXPECT_EQ(a.run, b.run);
}

// The list dialog as the operator uses it: the category's button, the name
// typed in the search field, the device and OK. False when the dialog did not
// offer the device.
bool ChooseInList(const QString& category, const std::string& name) {
  bool offered = false;
  QTimer::singleShot(0, TypeDlg, [&] {
    for (QRadioButton* button : TypeDlg->RadioGroup1->findChildren<QRadioButton*>())
      if (button->text().startsWith(category)) button->click();
    TypeDlg->Edit2->setText(QString::fromStdString(name));
    for (int i = 0; i < TypeDlg->ListBox2->count() && !offered; ++i) {
      if (Text(TypeDlg->ListBox2->item(i)->text()) != name) continue;
      TypeDlg->ListBox2->setCurrentRow(i);
      offered = true;
    }
    if (offered) TypeDlg->ButtonOk->click();
    if (TypeDlg->isVisible()) TypeDlg->reject();
  });
  MainForm->Action("SelType")->trigger();
  return offered;
}

QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& text) {
  for (int i = 0; parent && i < parent->childCount(); ++i)
    if (parent->child(i)->text(0).trimmed() == text) return parent->child(i);
  return nullptr;
}

// The tree dialog: category root, maker, device, OK. Whether the dialog
// offered the device, and whether OK closed it.
struct TreeChoice {
  bool offered = false;
  bool closed = false;
};
TreeChoice ChooseInTree(const QString& root, const QString& maker, const QString& name) {
  TreeChoice choice;
  QTimer::singleShot(0, SelTypeTree1, [&] {
    QTreeWidget* tree = SelTypeTree1->TreeView1;
    QTreeWidgetItem* category = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      if (tree->topLevelItem(i)->text(0).startsWith(root)) category = tree->topLevelItem(i);
    if (category) tree->setCurrentItem(category);
    QTreeWidgetItem* makerItem = ChildNamed(category, maker);
    if (makerItem) tree->setCurrentItem(makerItem);
    if (QTreeWidgetItem* device = ChildNamed(makerItem, name)) {
      choice.offered = true;
      tree->setCurrentItem(device);
      SelTypeTree1->SelTreeButton1->click();
    }
    choice.closed = !SelTypeTree1->isVisible();
    if (SelTypeTree1->isVisible()) SelTypeTree1->reject();
  });
  MainForm->Action("SelTree")->trigger();
  return choice;
}

// On a fresh start, the chip the firmware is too old for, chosen in the list
// dialog: its message, once, and the window as it was, showing no chip: no
// name, the whole buffer, no operation ticks, Start disabled.
TEST(ChipChoiceWindowTest, ARefusedChipChosenInTheListDialogLeavesTheWindowAsItWas) {
  const struct {
    int32_t model;
    QString category;
    std::string name;
  } cases[] = {{3000, "MPU", kStcIsp}, {853, "MPU", "AT90S8515-HVP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshCatalogue catalogue;
    RealMainWindow window(c.model, "4.00");
    window.ui.messages.clear();
    const WindowShows before = WindowShows::Now();

    ASSERT_TRUE(ChooseInList(c.category, c.name));
    EXPECT_EQ(window.ui.messages.size(), 1u) << testing::PrintToString(window.ui.messages);
    if (c.model == 3000) EXPECT_EQ(window.ui.messages.front(), kFirmwareTooOld);
    const WindowShows after = WindowShows::Now();
    ExpectSame(after, before);
    EXPECT_EQ(after.status.find(c.name), std::string::npos) << after.status;
    EXPECT_EQ(after.typeName, "");
    EXPECT_EQ(after.codeRange, "Код :0000~FFFF");
    EXPECT_EQ(after.rows, 0xFFF);
    EXPECT_TRUE(after.goItems.empty());
    EXPECT_FALSE(after.go);
    EXPECT_EQ(CurrentEntry, nullptr);
  }
}

// A 27C256 chosen and a tick of the operator's taken off; then the chip the
// firmware is too old for, in the list dialog and in the tree (which stays
// open, as for any line it cannot take): the 27C256 is still shown as it was,
// and Start programs it.
TEST(ChipChoiceWindowTest, TheChipChosenBeforeOutlivesARefusalInEitherDialog) {
  FreshCatalogue catalogue;
  RealMainWindow window(3000, "4.00");
  ASSERT_TRUE(ChooseInList("EPROM", "M27C256B"));
  auto chip = std::dynamic_pointer_cast<Eprom27>(PlaceSimChipByName(window.link.sim, "27C256"));
  ASSERT_NE(chip, nullptr);
  ASSERT_GE(MainForm->CheckListBox1->count(), 2);
  MainForm->CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
  for (uint32_t a = 0; a < 0x8000; ++a) CodeBuffer[a] = uint8_t(a * 5 + (a >> 8));
  window.ui.messages.clear();
  const WindowShows before = WindowShows::Now();
  ASSERT_EQ(before.typeName, "M27C256B");

  ASSERT_TRUE(ChooseInList("MPU", kStcIsp));
  const TreeChoice tree = ChooseInTree("MPU ", "STC", kStcIsp);
  EXPECT_TRUE(tree.offered);
  EXPECT_FALSE(tree.closed);
  EXPECT_EQ(window.ui.messages, std::vector<std::string>(2, kFirmwareTooOld));
  ExpectSame(WindowShows::Now(), before);
  EXPECT_EQ(DeviceName, "M27C256B");

  MainForm->ButtonGo->click();
  EXPECT_TRUE(MainForm->RichEdit2->toPlainText().contains("Завершено, обработка заняла"))
      << Text(MainForm->RichEdit2->toPlainText());
  EXPECT_EQ(chip->memory, std::vector<uint8_t>(CodeBuffer, CodeBuffer + 0x8000));
}

}  // namespace
