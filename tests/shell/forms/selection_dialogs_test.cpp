// The operator chooses a device through each selection dialog, shown modally as
// the main window's commands show them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include "catalogue/selection_fixture.h"
#include "shell/forms/qt_ui.h"
#include "shell/forms/sel_type_tree.h"
#include "shell/forms/type_dlg.h"
#include "support/modal_dialogs.h"

namespace {

const std::string kList =
    "$#ALL All devices\n"
    "$#MPU Microcontrollers\n"
    "#MPU-ATMEL\n"
    "MPU ATMEL AT89C51,P89C51 1 #1E 51 FF 00\n"
    "MPU ATMEL AT89C51 PLCC,P89C51 1 #1E 51 FF 00 pkg=44\n"
    "MPU ATMEL AT89C52," +
    kLongTail +
    "\n"
    "#MPU-WINBOND\n"
    "MPU WINBOND W78E516,W78E516 1\n";

class SelectionDialogsTest : public SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    WriteList("device77.lst", kList);
    typeName = new QLabel(&window);
    typeName->setObjectName("TypeName");
    window.statusBar()->showMessage("ИМС :");
    InstallUiServices(&qtUi);
  }
  // Runs `operate` once the dialog runs modally; the dialog is closed after it in any case.
  template <typename Dialog, typename Operate>
  bool RunModal(Dialog& dialog, Operate operate) {
    QTimer::singleShot(0, &dialog, [&] {
      operate();
      if (dialog.isVisible()) dialog.reject();
    });
    return dialog.Execute();
  }

  QMainWindow window;
  QLabel* typeName;
  QtUi qtUi{&window, nullptr, nullptr, nullptr};
};

TEST_F(SelectionDialogsTest, ChoosingThroughTheListDialog) {
  TTypeDlg dialog(&window);
  ListVariant = 1;
  bool chosen = RunModal(dialog, [&] {
    EXPECT_EQ(dialog.windowTitle(), "Выбор устройства 2004");
    ASSERT_EQ(dialog.ListBox1->count(), 2);
    dialog.ListBox1->setCurrentRow(1);  // WINBOND
    ASSERT_EQ(dialog.ListBox2->count(), 1);
    EXPECT_EQ(dialog.ListBox2->item(0)->text(), "W78E516");
    dialog.ListBox1->setCurrentRow(0);  // ATMEL
    ASSERT_EQ(dialog.ListBox2->count(), 3);
    dialog.ListBox2->setCurrentRow(2);
    dialog.ButtonOk->click();
  });
  EXPECT_TRUE(chosen);
  EXPECT_EQ(ListVariant, 0);
  EXPECT_EQ(SelectedLines(), (std::vector<std::string>{kLongTail}));
  EXPECT_EQ(DeviceName, "AT89C52");
  EXPECT_EQ(typeName->text(), "AT89C52");
  EXPECT_EQ(window.statusBar()->currentMessage(), "ИМС :  AT89C52");
  EXPECT_FALSE(TypeDlgLogic().ListFileOpen());

  // The search field refills as it is typed; reopened, the dialog shows it as it was left.
  chosen = RunModal(dialog, [&] {
    EXPECT_EQ(dialog.ListBox2->currentItem()->text(), "AT89C52");
    dialog.Edit2->setText("w78");
    EXPECT_EQ(dialog.ListBox1->count(), 1);
    EXPECT_EQ(dialog.ListBox2->item(0)->text(), "W78E516");
  });
  EXPECT_FALSE(chosen);
  EXPECT_EQ(SelectedLines().size(), 1u);
}

TEST_F(SelectionDialogsTest, ChoosingThroughTheTreeDialog) {
  TSelTypeTree1 dialog(&window);
  bool chosen = RunModal(dialog, [&] {
    EXPECT_FALSE(dialog.RadioGroup1->isVisible());
    ASSERT_EQ(dialog.TreeView1->topLevelItemCount(), 2);
    dialog.TreeView1->setCurrentItem(dialog.TreeView1->topLevelItem(1));  // microcontrollers
    QTreeWidgetItem* root = dialog.TreeView1->topLevelItem(1);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_TRUE(root->isExpanded());
    dialog.TreeView1->setCurrentItem(root->child(0));  // ATMEL
    QTreeWidgetItem* atmel = root->child(0);
    ASSERT_EQ(atmel->childCount(), 3);
    EXPECT_EQ(atmel->child(1)->text(0), "AT89C51");  // the PLCC, captioned as the other one
    dialog.TreeView1->setCurrentItem(atmel->child(1));
    dialog.SelTreeButton1->click();
  });
  EXPECT_TRUE(chosen);
  EXPECT_EQ(SelectedLines(), (std::vector<std::string>{"P89C51 1 #1E 51 FF 00 pkg=44"}));
  EXPECT_EQ(DeviceName, "AT89C51");
  EXPECT_EQ(typeName->text(), "AT89C51");

  // Back to the root from a device: its makers are made again; then the search
  // narrows the maker's devices, and cancel leaves everything as chosen.
  chosen = RunModal(dialog, [&] {
    EXPECT_EQ(dialog.TreeView1->currentItem()->text(0), "AT89C51");
    QTreeWidgetItem* root = dialog.TreeView1->topLevelItem(1);
    dialog.TreeView1->setCurrentItem(root);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->childCount(), 0);
    dialog.TreeView1->setCurrentItem(root->child(0));
    ASSERT_EQ(root->child(0)->childCount(), 3);
    dialog.TreeView1->setCurrentItem(root->child(0)->child(0));
    dialog.Edit4->setText("c52");
    dialog.ButtonSearch->click();
    QTreeWidgetItem* atmel = root->child(0);
    EXPECT_EQ(dialog.TreeView1->currentItem(), atmel);
    ASSERT_EQ(atmel->childCount(), 1);
    EXPECT_EQ(atmel->child(0)->text(0), "AT89C52");
    EXPECT_EQ(dialog.Edit4->text(), "C52");
    dialog.ButtonCancel->click();
  });
  EXPECT_FALSE(chosen);
  EXPECT_EQ(SelTypeTreeLogic().OkFlag(), 0);
  EXPECT_EQ(SelectedLines().size(), 1u);
}

// A device whose family the program does not serve: after the message both
// dialogs leave the window showing the chip chosen before.
TEST_F(SelectionDialogsTest, ARefusedDeviceLeavesTheChosenChipShown) {
  WriteList("device77.lst",
            "$#MPU Microcontrollers\n#MPU-ATMEL\n"
            "MPU ATMEL AT89C2051,NOSUCHKEY 1 #1E 21 FF 00\n"
            "MPU ATMEL AT89C51,P89C51 1 #1E 51 FF 00\n"
            "MPU ATMEL AT89C52,P89C51 2 #1E 52 FF 00\n");
  ModalWatchdog watchdog{1};
  QTimer refusal;  // the message of the refusal, answered as it comes
  QObject::connect(&refusal, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      EXPECT_EQ(box->text(), QString::fromUtf8("Эта ИМС не поддерживается!"));
      box->accept();
    }
  });
  refusal.start(5);
  auto expectAT89C51 = [&](const char* after) {
    EXPECT_EQ(DeviceName, "AT89C51") << after;
    EXPECT_EQ(DeviceLine, "P89C51 1 #1E 51 FF 00") << after;
    EXPECT_EQ(ChipIndex, 1) << after;
    EXPECT_EQ(typeName->text(), "AT89C51") << after;
    EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromUtf8("ИМС :  AT89C51")) << after;
  };

  TTypeDlg list(&window);
  auto choose = [&](const char* device) {
    return RunModal(list, [&] {
      for (int row = 0; row < list.ListBox2->count(); ++row)
        if (list.ListBox2->item(row)->text() == device) list.ListBox2->setCurrentRow(row);
      list.ButtonOk->click();
    });
  };
  ASSERT_TRUE(choose("AT89C51"));
  expectAT89C51("the list dialog's good choice");
  choose("AT89C2051");
  expectAT89C51("the list dialog's refused choice");

  TSelTypeTree1 tree(&window);
  bool chosen = RunModal(tree, [&] {
    QTreeWidgetItem* root = tree.TreeView1->topLevelItem(0);
    tree.TreeView1->setCurrentItem(root);
    tree.TreeView1->setCurrentItem(root->child(0));
    QTreeWidgetItem* refused = root->child(0)->child(0);
    ASSERT_EQ(refused->text(0), "AT89C2051");
    tree.TreeView1->setCurrentItem(refused);
    tree.SelTreeButton1->click();
    EXPECT_TRUE(tree.isVisible());  // it stays open for another choice
    expectAT89C51("the tree dialog's refused choice");
    tree.ButtonCancel->click();
  });
  EXPECT_FALSE(chosen);
  expectAT89C51("the tree dialog");
  EXPECT_EQ(SelectedLines(), std::vector<std::string>{"P89C51 1 #1E 51 FF 00"});
}

// The refusal's box belongs to the dialog the operator chose in: a window
// manager keeps it above that dialog, where a box owned by the main window
// can open behind it and leave the program looking frozen.
TEST_F(SelectionDialogsTest, ARefusalShowsOverTheDialogItWasChosenIn) {
  WriteList("device77.lst", "$#MPU Microcontrollers\n#MPU-ATMEL\nMPU ATMEL AT89C2051,NOSUCHKEY 1 #1E 21 FF 00\n");
  ModalWatchdog watchdog{1};
  std::vector<QWidget*> owners;
  std::vector<QWindow*> transientFor;
  QTimer refusal;
  QObject::connect(&refusal, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      owners.push_back(box->parentWidget());
      transientFor.push_back(box->windowHandle() ? box->windowHandle()->transientParent() : nullptr);
      box->accept();
    }
  });
  refusal.start(5);

  TTypeDlg list(&window);
  RunModal(list, [&] {
    list.ListBox2->setCurrentRow(0);
    list.ButtonOk->click();
  });
  TSelTypeTree1 tree(&window);
  RunModal(tree, [&] {
    QTreeWidgetItem* root = tree.TreeView1->topLevelItem(0);
    tree.TreeView1->setCurrentItem(root);
    tree.TreeView1->setCurrentItem(root->child(0));
    tree.TreeView1->setCurrentItem(root->child(0)->child(0));
    tree.SelTreeButton1->click();
    tree.ButtonCancel->click();
  });
  EXPECT_EQ(owners, (std::vector<QWidget*>{&list, &tree}));
  EXPECT_EQ(transientFor, (std::vector<QWindow*>{list.windowHandle(), tree.windowHandle()}));
}

}  // namespace
