// The main window's part that follows the chosen chip: the configuration and
// placement pages, the Go list and its buttons, and the device operations of
// the menu and the tool bar.
#include <QAction>
#include <QLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shell/apply_chip.h"
#include "shell/forms/chip_controls.h"
#include "shell/forms/config_page.h"
#include "shell/forms/main_form.h"
#include "shell/forms/placement_view.h"
#include "shell/forms/qt_ui.h"

namespace {

const char* const kOperationActions[] = {"Erase",  "ToolErase",  "Blank",  "ToolBlank",    "Write",   "ToolWrite",
                                         "Verify", "ToolVerify", "Config", "ToolWriteCfg", "Lock",    "ToolLock",
                                         "Read",   "ToolRead",   "ReadID", "ToolReadMID",  "ReadCfg", "ToolReadCfg"};

// Set on "Search" once a chip has disabled it.
const char kHeldByChip[] = "heldByChip";

void PlaceConfigPage(TMainForm& form) {
  QWidget* page = form.MainPages->widget(1);  // TabSheet2
  form.ConfigPage = new TConfigPage(page);
  QLayout* layout = page->layout();
  // The page's stretch gives way to the grids.
  for (int i = layout->count() - 1; i >= 0; --i) {
    if (layout->itemAt(i)->spacerItem()) delete layout->takeAt(i);
  }
  if (auto* box = qobject_cast<QVBoxLayout*>(layout)) {
    box->addWidget(form.ConfigPage, 1);
  } else {
    layout->addWidget(form.ConfigPage);
  }
}

void PlacePlacementView(TMainForm& form) {
  QWidget* page = form.MainPages->widget(2);  // TabSheet3
  form.PlacementView = new TPlacementView(page);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);  // both pictures fit the window's height
  layout->addWidget(form.PlacementView);
  layout->addStretch(1);
}

void ConnectOperations(TMainForm& form) {
  for (const char* name : kOperationActions) {
    QAction* action = form.Action(name);
    std::function<void()> handler = OperationHandler(name);
    if (!action || !handler) continue;
    QObject::connect(action, &QAction::triggered, &form, [handler] { handler(); });
  }
  std::function<void()> go = OperationHandler("ButtonGo");
  QObject::connect(form.ButtonGo, &QPushButton::clicked, &form, [go] { go(); });
  ConnectGoList(form.CheckListBox1);
}

}  // namespace

void WireChipPages(TMainForm& form) {
  PlaceConfigPage(form);
  PlacePlacementView(form);
  ConnectOperations(form);
  form.ShowChipControls();
}

void TMainForm::ShowChipControls() {
  ShowGoList(CheckListBox1);
  ShowGoButtons(ButtonGo, ButtonRun);
  // Search follows the chip only once it has work of its own: it is enabled
  // then, or a chip disabled it before.
  QAction* search = Action("Search");
  bool searchFollows = search && (search->isEnabled() || search->property(kHeldByChip).toBool());
  ShowCommandStates([this, search, searchFollows](const std::string& name) -> QAction* {
    QAction* action = Action(name);
    return action == search && !searchFollows ? nullptr : action;
  });
  if (searchFollows) search->setProperty(kHeldByChip, !search->isEnabled());
}

void TMainForm::AttachChipPages(QtUi& ui) {
  // The services may outlive the window.
  QPointer<TMainForm> form(this);
  ui.AttachChipPages(ConfigPage, PlacementView, [form] {
    if (form) form->ShowChipControls();
  });
}
