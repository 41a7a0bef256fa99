// The first chip end to end through the main window, offscreen: a HEX file
// opened with the Open command and its format dialog, a 27C256 chosen in the
// tree dialog, programmed with the Go button, read back with the Read command
// into a cleared buffer and saved as binary with the Save command.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "shell/buffer_files.h"
#include "shell/forms/file_format_dlg.h"
#include "shell/forms/main_form.h"
#include "shell/forms/sel_type_tree.h"
#include "shell/tree_logic.h"
#include "sim/chips/eprom_27.h"
#include "support/hex_image.h"
#include "support/modal_dialogs.h"
#include "support/real_main_window.h"
#include "support/temp_folder.h"

namespace {

QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& text) {
  for (int i = 0; parent && i < parent->childCount(); ++i)
    if (parent->child(i)->text(0).trimmed() == text) return parent->child(i);
  return nullptr;
}

// Runs a command whose dialogs the test answers itself: the window's guard
// against unexpected dialogs would race the answers on a busy machine.
void WithOwnDialogs(RealMainWindow& window, const std::function<void()>& command) {
  window.watchdog.stop();
  command();
  window.watchdog.start();
}

// The catalogue fresh before the dialogs are made on it, and after they are gone.
struct FreshCatalogue {
  FreshCatalogue() { Reset(); }
  ~FreshCatalogue() { Reset(); }
  static void Reset() {
    ResetSelTypeTreeLogic();
    ResetRegistryState();
    ResetDeviceListState();
  }
};

class EndToEndWindowTest : public testing::Test {
 protected:
  FreshCatalogue catalogue;
  // Model 2009: its 40-pin socket takes a 28-pin chip at row 7.
  RealMainWindow window{2009};
  TempFolder folder;
  QObject timers;  // of the dialogs' operator
};

TEST_F(EndToEndWindowTest, AnEpromChosenInTheTreeAndProgrammedWithGo) {
  // The operator opens the file and takes the format the dialog proposes.
  const HexImage image = MakeHexImage(0x8000);
  const std::string hex = folder.Write("image.hex", image.text);
  bool formatShown = false;
  OnModal<QFileDialog>(timers, [&](QFileDialog* dialog) { TypeAndAccept(dialog, hex); });
  OnModal<TFileFormatDlg>(timers, [&](TFileFormatDlg* dialog) {
    formatShown = true;
    dialog->suiButtonOK->click();
  });
  WithOwnDialogs(window, [] { MainForm->Action("Open")->trigger(); });
  ASSERT_TRUE(formatShown);
  ASSERT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), CodeBuffer));

  auto chip = std::make_shared<Eprom27>(Eprom27C256());
  ASSERT_EQ(image.bytes.size(), chip->memory.size()) << "the image covers the whole chip, no byte of it 0xFF";
  window.link.sim.InsertChip(chip, 7);

  // The EPROM root, then the maker, the part and OK.
  auto choose = [] {
    QTreeWidget* tree = SelTypeTree1->TreeView1;
    QTreeWidgetItem* eproms = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      if (tree->topLevelItem(i)->text(0).startsWith("EPR ")) eproms = tree->topLevelItem(i);
    if (!eproms) return false;
    tree->setCurrentItem(eproms);
    QTreeWidgetItem* maker = ChildNamed(eproms, "ST");
    if (!maker) return false;
    tree->setCurrentItem(maker);
    QTreeWidgetItem* part = ChildNamed(maker, "M27C256B");
    if (!part) return false;
    tree->setCurrentItem(part);
    SelTypeTree1->SelTreeButton1->click();
    return !SelTypeTree1->isVisible();
  };
  bool taken = false;
  QTimer::singleShot(0, SelTypeTree1, [&] {
    taken = choose();
    if (SelTypeTree1->isVisible()) SelTypeTree1->reject();
  });
  MainForm->Action("ToolSelType")->trigger();
  ASSERT_TRUE(taken);
  EXPECT_EQ(DeviceLine, "P27 20 #20 8D 00 00");
  EXPECT_EQ(MainForm->TypeName->text(), "M27C256B");
  ASSERT_EQ(MainForm->CheckListBox1->count(), 3);
  ASSERT_TRUE(MainForm->ButtonGo->isEnabled());

  MainForm->ButtonGo->click();
  EXPECT_TRUE(MainForm->RichEdit2->toPlainText().contains("Завершено, обработка заняла"))
      << MainForm->RichEdit2->toPlainText().toStdString();
  EXPECT_EQ(chip->memory, image.bytes);

  std::fill(CodeBuffer, CodeBuffer + 0x8000, 0x00);
  MainForm->Action("Read")->trigger();
  EXPECT_EQ(ErrorFlag, 0);
  ASSERT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), CodeBuffer));

  // Saved with the binary filter under a name of the operator's.
  OnModal<QFileDialog>(timers, [&](QFileDialog* dialog) {
    dialog->selectNameFilter(dialog->nameFilters().value(0));
    TypeAndAccept(dialog, folder.File("back"));
  });
  WithOwnDialogs(window, [] { MainForm->Action("Save")->trigger(); });
  EXPECT_EQ(DataFileName, folder.File("back.BIN"));
  const std::string saved = ReadWholeFile(DataFileName);
  EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.end()), image.bytes);
  EXPECT_TRUE(window.ui.messages.empty()) << window.ui.messages.front();
}

}  // namespace
