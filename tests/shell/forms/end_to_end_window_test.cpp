// The first chip end to end through the main window, offscreen: a 27C256 chosen
// in the tree dialog, programmed with the Go button from a loaded HEX file, read
// back with the Read command and saved as binary.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "catalogue/tree_logic.h"
#include "link/link_state.h"
#include "shell/buffer_files.h"
#include "shell/forms/main_form.h"
#include "shell/forms/sel_type_tree.h"
#include "shell/shell_state.h"
#include "sim/chips/eprom_27.h"
#include "support/hex_image.h"
#include "support/real_main_window.h"
#include "support/temp_folder.h"

namespace {

QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& text) {
  for (int i = 0; parent && i < parent->childCount(); ++i)
    if (parent->child(i)->text(0).trimmed() == text) return parent->child(i);
  return nullptr;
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
};

TEST_F(EndToEndWindowTest, AnEpromChosenInTheTreeAndProgrammedWithGo) {
  // The file-format dialog has no window yet: the file is loaded as it would load it.
  const HexImage image = MakeHexImage(0x8000);
  DataFileName = folder.Write("image.hex", image.text);
  LoadHexFile();
  auto chip = std::make_shared<Eprom27>(Eprom27C256());
  window.link.sim.InsertChip(chip, 7);

  // The operator opens the EPROM root, then the maker, takes the part and OK.
  auto choose = [] {
    QTreeWidget* tree = SelTypeTree1->TreeView1;
    QTreeWidgetItem* eproms = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      if (tree->topLevelItem(i)->text(0).startsWith("EPR ")) eproms = tree->topLevelItem(i);
    if (!eproms) return false;
    tree->setCurrentItem(eproms);
    QTreeWidgetItem* intel = ChildNamed(eproms, "INTEL");
    if (!intel) return false;
    tree->setCurrentItem(intel);
    QTreeWidgetItem* part = ChildNamed(intel, "27C256");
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
  EXPECT_EQ(DeviceLine, "P27 13 #89 8C 00 00");
  EXPECT_EQ(MainForm->TypeName->text(), "27C256");
  ASSERT_EQ(MainForm->CheckListBox1->count(), 3);
  ASSERT_TRUE(MainForm->ButtonGo->isEnabled());

  MainForm->ButtonGo->click();
  EXPECT_TRUE(MainForm->RichEdit2->toPlainText().contains("Завершено, обработка заняла"))
      << MainForm->RichEdit2->toPlainText().toStdString();
  EXPECT_EQ(chip->memory, image.bytes);

  std::fill(CodeBuffer, CodeBuffer + 0x8000, 0x00);
  MainForm->Action("Read")->trigger();
  EXPECT_EQ(ErrorFlag, 0);
  SaveBufferFile(folder.File("back.bin"), 1);  // the Save command's dialog is not wired yet
  const std::string saved = ReadWholeFile(DataFileName);
  EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.end()), image.bytes);
  EXPECT_TRUE(window.ui.messages.empty()) << window.ui.messages.front();
}

}  // namespace
