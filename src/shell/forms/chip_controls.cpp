/*
 * Copies ChipWindow to the Go list, the Go and Run buttons and the command actions, and takes
 * edits of the list back into it. One table joins each operation number to its tool-bar name, menu
 * name and handler, so enabling a command and finding its handler use the same names.
 */
#include "shell/forms/chip_controls.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "shell/apply_chip.h"
#include "shell/forms/qt_text.h"
#include "shell/operations.h"

namespace {

struct OperationCommand {
  int32_t op;
  const char* tool;
  const char* menu;
  void (*handler)();
};
constexpr OperationCommand kCommands[] = {
    {21, "ToolErase", "Erase", EraseExecute},
    {22, "ToolBlank", "Blank", ToolBlankExecute},
    {23, "ToolWrite", "Write", ToolWriteExecute},
    {24, "ToolVerify", "Verify", ToolVerifyExecute},
    {25, "ToolWriteCfg", "Config", ToolWriteCfgExecute},
    {26, "ToolLock", "Lock", ToolLockExecute},
    {27, "ToolRead", "Read", ToolReadExecute},
    {28, "ToolReadMID", "ReadID", ToolReadMIDExecute},
    {29, "ToolReadCfg", "ReadCfg", ToolReadCfgExecute},
};

}  // namespace

void ShowGoList(QListWidget* list) {
  // Without the blocker, setFlags() would emit itemChanged while the new row is still unticked;
  // the slot from ConnectGoList() would clear item.ticked, and the setCheckState() below would
  // read the cleared value.
  QSignalBlocker quiet(list);
  list->clear();
  for (const auto& item : ChipWindow.goItems) {
    auto* row = new QListWidgetItem(Q(item.label), list);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    row->setCheckState(item.ticked ? Qt::Checked : Qt::Unchecked);
  }
}

void ConnectGoList(QListWidget* list) {
  QObject::connect(list, &QListWidget::itemChanged, list, [list](QListWidgetItem* item) {
    size_t i = size_t(list->row(item));
    // row() gives -1 for an item outside the list; as size_t that is the largest value, so this
    // test stops it too.
    if (i >= ChipWindow.goItems.size()) return;
    ChipWindow.goItems[i].ticked = item->checkState() == Qt::Checked;
    // A caption translated in the list stays when the list is shown again.
    ChipWindow.goItems[i].label = item->text().toStdString();
  });
}

void ShowGoButtons(QPushButton* go, QPushButton* run) {
  if (go) go->setEnabled(ChipWindow.goEnabled);
  if (run) {
    run->setEnabled(ChipWindow.runEnabled);
    run->setVisible(ChipWindow.runVisible);
  }
}

void ShowCommandStates(const std::function<QAction*(const std::string& name)>& action) {
  for (const auto& c : kCommands) {
    for (const char* name : {c.tool, c.menu})
      if (QAction* a = action(name)) a->setEnabled(ChipWindow.OpEnabled(c.op));
  }
  if (QAction* search = action("Search")) search->setEnabled(ChipWindow.searchEnabled);
}

std::function<void()> OperationHandler(const std::string& action) {
  for (const auto& c : kCommands)
    if (action == c.tool || action == c.menu) return c.handler;
  // ButtonGo has no operation number and so no table row. An unknown name gives an empty function,
  // which must be tested before it is called.
  if (action == "ButtonGo") return ButtonGoClick;
  return nullptr;
}
