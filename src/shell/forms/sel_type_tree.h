// The tree dialog of device selection: category roots, makers and devices, a
// search field and the switch between the ordinary and the in-circuit list. It
// shows TreeLogic and forwards to it.
#pragma once

#include <QDialog>

#include "shell/tree_logic.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class TSelTypeTree1 : public QDialog {
  Q_OBJECT
 public:
  explicit TSelTypeTree1(QWidget* owner);

  // The SelTree command: the tree of ListVariant's list, shown modally; a
  // device taken shows in the main window's TypeName label. True when taken.
  bool Execute();

  QTreeWidget* TreeView1;
  QLineEdit* Edit4;
  QPushButton* ButtonSearch;
  QPushButton* SelTreeButton1;
  QPushButton* ButtonCancel;
  QGroupBox* RadioGroup1;
  QRadioButton* RadioParallel;
  QRadioButton* RadioIsp;
  QLabel* Label5;

  void TreeView1Change(QTreeWidgetItem* item);
  void TreeView1Expanded(QTreeWidgetItem* item);
  void SelTreeButton1Click();
  void ButtonCancelClick();
  void ButtonSearchClick();
  void RadioGroup1Click(int item);
  void Edit4Exit();
  void FormDblClick();

  // Item of a node and node of an item.
  QTreeWidgetItem* ItemOf(NodePath path) const;
  NodePath PathOf(const QTreeWidgetItem* item) const;

  // Shows the whole of the logic's state.
  void ShowState();

  void done(int result) override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void ShowChildren(NodePath path);
  void ShowCurrent();
  void ShowControls();

  TreeLogic& logic_;
};

extern TSelTypeTree1* SelTypeTree1;
