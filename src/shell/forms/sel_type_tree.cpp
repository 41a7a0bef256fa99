/*
 * Shows the device tree held by TreeLogic and passes the operator's actions to it. A handler turns
 * the clicked item into a NodePath, calls the logic, and redraws the branch the logic names as
 * changed, or the whole tree after a change of list. Selection, expansion, search text and the
 * list switch live in the logic; the widgets are refreshed from it by ShowChildren, ShowCurrent,
 * ShowControls and ShowState. While the tree is redrawn its signals are blocked, so the program's
 * own changes do not come back as operator actions.
 */
#include "shell/forms/sel_type_tree.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "shell/forms/qt_text.h"

TSelTypeTree1* SelTypeTree1 = nullptr;

namespace {

// Items for nodes and their children, with the nodes' expansion.
QList<QTreeWidgetItem*> ItemsOf(const std::vector<TreeNode>& nodes) {
  // The items have no parent yet and belong to whoever adds them to a tree or an item. Expansion
  // is left to Expand, because setExpanded has no effect on an item outside a tree.
  QList<QTreeWidgetItem*> items;
  items.reserve(qsizetype(nodes.size()));
  for (const auto& node : nodes) {
    auto* item = new QTreeWidgetItem(QStringList{Q(node.caption)});
    item->addChildren(ItemsOf(node.children));
    items.push_back(item);
  }
  return items;
}

void Expand(QTreeWidgetItem* item, const TreeNode& node) {
  // Nodes and items are matched by position, so the items must have been built from the same node;
  // the loop stops at the shorter of the two lists.
  for (size_t i = 0; i < node.children.size() && int(i) < item->childCount(); ++i)
    Expand(item->child(int(i)), node.children[i]);
  item->setExpanded(node.expanded);
}

}  // namespace

TSelTypeTree1::TSelTypeTree1(QWidget* owner) : QDialog(owner), logic_(SelTypeTreeLogic()) {
  setObjectName("SelTypeTree1");
  setModal(true);
  setWindowTitle(Q(LangText("Выбор устройства")));

  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setMinimumSize(360, 420);
  Label5 = new QLabel(this);
  Edit4 = new QLineEdit(this);
  Edit4->setObjectName("Edit4");
  ButtonSearch = new QPushButton(this);
  ButtonSearch->setObjectName("ButtonSearch");
  SelTreeButton1 = new QPushButton(this);
  SelTreeButton1->setObjectName("SelTreeButton1");
  SelTreeButton1->setDefault(true);
  ButtonCancel = new QPushButton(this);
  ButtonCancel->setObjectName("ButtonCancel");
  RadioGroup1 = new QGroupBox("ISP/PAR", this);
  RadioGroup1->setObjectName("RadioGroup1");
  RadioParallel = new QRadioButton("Parallel", RadioGroup1);
  RadioIsp = new QRadioButton("ISP", RadioGroup1);
  auto* group = new QButtonGroup(this);
  // The ids 0 and 1 are what RadioGroup1Click passes to SwitchList and what ShowControls expects
  // from SwitchItem.
  group->addButton(RadioParallel, 0);
  group->addButton(RadioIsp, 1);
  auto* radios = new QHBoxLayout(RadioGroup1);
  radios->addWidget(RadioParallel);
  radios->addWidget(RadioIsp);

  auto* search = new QHBoxLayout;
  search->addWidget(Label5);
  search->addWidget(Edit4, 1);
  search->addWidget(ButtonSearch);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(RadioGroup1);
  buttons->addStretch(1);
  buttons->addWidget(SelTreeButton1);
  buttons->addWidget(ButtonCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(search);
  layout->addWidget(TreeView1, 1);
  layout->addLayout(buttons);
  // The window keeps to the size its contents ask for, and the operator cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { TreeView1Change(item); });
  connect(TreeView1, &QTreeWidget::itemExpanded, this, &TSelTypeTree1::TreeView1Expanded);
  connect(TreeView1, &QTreeWidget::itemCollapsed, this,
          [this](QTreeWidgetItem* item) { logic_.Collapse(PathOf(item)); });
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { SelTreeButton1Click(); });
  connect(Edit4, &QLineEdit::textEdited, this,
          [this](const QString& text) { logic_.SetSearchText(text.toStdString()); });
  connect(Edit4, &QLineEdit::editingFinished, this, &TSelTypeTree1::Edit4Exit);
  connect(ButtonSearch, &QPushButton::clicked, this, &TSelTypeTree1::ButtonSearchClick);
  connect(SelTreeButton1, &QPushButton::clicked, this, &TSelTypeTree1::SelTreeButton1Click);
  connect(ButtonCancel, &QPushButton::clicked, this, &TSelTypeTree1::ButtonCancelClick);
  connect(group, &QButtonGroup::idClicked, this, &TSelTypeTree1::RadioGroup1Click);
}

bool TSelTypeTree1::Execute() {
  // The logic gets its categories before ShowState draws them, and the size is settled before the
  // window is centred.
  logic_.FillCategories(ListVariant);
  ShowState();
  adjustSize();
  // Half the window is taken off the centre of the free screen area: with 1920 x 1040 free and a
  // 400 x 500 window, (959, 519) minus (199, 249) puts the corner at (760, 270).
  if (QScreen* desktop = screen()) move(desktop->availableGeometry().center() - rect().center());
  bool taken = exec() == QDialog::Accepted;
  if (taken) ShowTypeName(DeviceName);
  return taken;
}

QTreeWidgetItem* TSelTypeTree1::ItemOf(NodePath path) const {
  // A negative level ends the path: a root alone gives the root's item, root and maker the maker's
  // item. An index with no item gives null, which callers have to test.
  if (path.root < 0) return nullptr;
  QTreeWidgetItem* item = TreeView1->topLevelItem(path.root);
  if (item && path.maker >= 0) item = item->child(path.maker);
  if (item && path.device >= 0) item = item->child(path.device);
  return item;
}

NodePath TSelTypeTree1::PathOf(const QTreeWidgetItem* item) const {
  std::vector<int> indexes;  // device, maker, root
  // Climbs from the item to its root, so the indexes come out deepest first: device 4 of maker 2
  // under root 1 gives 4, 2, 1.
  for (auto* i = const_cast<QTreeWidgetItem*>(item); i != nullptr; i = i->parent())
    indexes.push_back(i->parent() ? i->parent()->indexOfChild(i) : TreeView1->indexOfTopLevelItem(i));
  NodePath path;
  // Reads the indexes from the back, root first. A maker item has two of them, so the device level
  // keeps its default value; a null item leaves the whole path at its defaults.
  int* levels[3] = {&path.root, &path.maker, &path.device};
  for (size_t level = 0; level < 3 && level < indexes.size(); ++level)
    *levels[level] = indexes[indexes.size() - 1 - level];
  return path;
}

void TSelTypeTree1::TreeView1Change(QTreeWidgetItem* item) {
  // The current item is null when the tree has none, and then the logic keeps its selection.
  if (item == nullptr) return;
  if (auto changed = logic_.Select(PathOf(item))) ShowChildren(*changed);
  ShowCurrent();
}

void TSelTypeTree1::TreeView1Expanded(QTreeWidgetItem* item) {
  if (auto changed = logic_.Expand(PathOf(item))) ShowChildren(*changed);
}

void TSelTypeTree1::SelTreeButton1Click() {
  // When the logic refuses the choice the dialog stays open. A double click on an item ends here
  // too.
  if (logic_.Ok()) accept();
}

void TSelTypeTree1::ButtonCancelClick() { reject(); }

void TSelTypeTree1::ButtonSearchClick() {
  logic_.SetSearchText(Edit4->text().toStdString());
  if (auto changed = logic_.Search()) ShowChildren(*changed);
  ShowControls();
  ShowCurrent();
}

void TSelTypeTree1::RadioGroup1Click(int item) {
  logic_.SwitchList(item);
  ShowState();
}

void TSelTypeTree1::Edit4Exit() {
  // editingFinished comes with Enter as well as with the loss of focus, so this runs in both
  // cases.
  logic_.SetSearchText(Edit4->text().toStdString());
  logic_.SearchExit();
  ShowControls();
}

void TSelTypeTree1::FormDblClick() {
  logic_.ToggleSwitch();
  ShowControls();
}

void TSelTypeTree1::mouseDoubleClickEvent(QMouseEvent* event) {
  FormDblClick();
  QDialog::mouseDoubleClickEvent(event);
}

void TSelTypeTree1::done(int result) {
  // Accepting, cancelling and closing the window pass through done, so this one place tells the
  // logic about any ending other than acceptance.
  if (result != QDialog::Accepted) logic_.Cancel();
  QDialog::done(result);
}

void TSelTypeTree1::ShowChildren(NodePath path) {
  QTreeWidgetItem* item = ItemOf(path);
  const TreeNode* node = logic_.Node(path);
  if (item == nullptr || node == nullptr) {
    // If either side of the path cannot be found, the tree and the logic no longer match, and the
    // whole tree is built again.
    ShowState();
    return;
  }
  // Removing the children can move the current item, which would call TreeView1Change in the
  // middle of the rebuild.
  QSignalBlocker block(TreeView1);
  // takeChildren hands the old items over to the caller, so they must be deleted here.
  qDeleteAll(item->takeChildren());
  item->addChildren(ItemsOf(node->children));
  Expand(item, *node);
}

void TSelTypeTree1::ShowCurrent() {
  QSignalBlocker block(TreeView1);
  // The logic's selection wins over the tree's. A path without an item gives null, which clears
  // the current item.
  QTreeWidgetItem* item = ItemOf(logic_.Current());
  TreeView1->setCurrentItem(item);
  if (item) TreeView1->scrollToItem(item);
}

void TSelTypeTree1::ShowControls() {
  bool chinese = LanguageFlag == 1;
  Label5->setText(QString::fromUtf8(chinese ? "搜索关键词:" : "Поиск : "));
  ButtonSearch->setText(QString::fromUtf8(chinese ? "搜索" : "Искать"));
  SelTreeButton1->setText(QString::fromUtf8(chinese ? "确定" : "OK"));
  ButtonCancel->setText(QString::fromUtf8(chinese ? "放弃" : "Отмена"));
  QSignalBlocker parallel(RadioParallel), isp(RadioIsp);
  (logic_.SwitchItem() == 1 ? RadioIsp : RadioParallel)->setChecked(true);
  RadioGroup1->setVisible(logic_.SwitchVisible());
  // Setting the text moves the cursor to the end, so the field is left alone while it already
  // matches.
  if (Edit4->text().toStdString() != logic_.SearchText()) Edit4->setText(Q(logic_.SearchText()));
}

void TSelTypeTree1::ShowState() {
  {
    // Clearing the tree drops its current item; with the signals blocked the logic's selection
    // survives, and ShowCurrent puts it back at the end.
    QSignalBlocker block(TreeView1);
    TreeView1->clear();
    TreeView1->addTopLevelItems(ItemsOf(logic_.Roots()));
    for (size_t i = 0; i < logic_.Roots().size(); ++i) Expand(TreeView1->topLevelItem(int(i)), logic_.Roots()[i]);
  }
  ShowControls();
  ShowCurrent();
}
