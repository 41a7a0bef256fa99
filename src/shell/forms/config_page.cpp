/*
 * Shows the option boxes, bit grid and word grid from ChipWindow and turns input into calls of the
 * shell's rules. ShowChipWindow() redraws everything from that state. Input goes the other way: it
 * is stored in ChipWindow or passed on as a row and key, and a rule is called. The showing_ flag
 * separates the two directions, so that a redraw is not taken for an edit.
 */
#include "shell/forms/config_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "shell/apply_chip.h"
#include "shell/forms/qt_text.h"

namespace {

QTableWidget* Grid(int columns, QWidget* parent) {
  auto* grid = new QTableWidget(0, columns, parent);
  grid->horizontalHeader()->hide();  // no fixed row
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

// The cell belongs to the table once setItem() takes it. Without editable the operator can select
// it but not type into it.
QTableWidgetItem* Cell(const std::string& text, bool editable = false) {
  auto* item = new QTableWidgetItem(Q(text));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editable) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  return item;
}

}  // namespace

TConfigPage::TConfigPage(QWidget* parent) : QWidget(parent) {
  setObjectName("ConfigPage");
  suiImagePanel4 = new QWidget(this);
  suiImagePanel4->setObjectName("suiImagePanel4");
  auto* boxes = new QHBoxLayout(suiImagePanel4);
  boxes->setContentsMargins(0, 0, 0, 0);
  for (int n = 0; n < 4; ++n) {
    auto* column = new QVBoxLayout;
    Labels[n] = new QLabel(suiImagePanel4);
    Labels[n]->setObjectName(QString("Label%1").arg(n + 1));
    Boxes[n] = new QComboBox(suiImagePanel4);
    Boxes[n]->setObjectName(QString("suiComboBoxCfg%1").arg(n + 1));
    column->addWidget(Labels[n]);
    column->addWidget(Boxes[n]);
    boxes->addLayout(column);
    // activated comes from the operator's choice, not from setCurrentIndex(), and n is captured by
    // value so each box reports its own number.
    connect(Boxes[n], &QComboBox::activated, this, [this, n](int index) { BoxChosen(n, index); });
  }

  Panel3 = new QGroupBox(QString::fromUtf8("Конфигурация битов"), this);
  Panel3->setObjectName("Panel3");
  StringGrid1 = Grid(3, Panel3);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->installEventFilter(this);
  (new QVBoxLayout(Panel3))->addWidget(StringGrid1);
  connect(StringGrid1, &QTableWidget::cellPressed, this, [](int row, int) { StringGrid1MouseDown(row); });

  Panelw = new QGroupBox(this);
  Panelw->setObjectName("Panelw");
  StringGridWord = Grid(2, Panelw);
  StringGridWord->setObjectName("StringGridWord");
  (new QVBoxLayout(Panelw))->addWidget(StringGridWord);
  // cellChanged also comes from setItem() during a redraw, which is why WordEdited() tests
  // showing_.
  connect(StringGridWord, &QTableWidget::cellChanged, this, &TConfigPage::WordEdited);

  // The word panel sits 4 pixels right of the bit grid, as tall as it.
  auto* grids = new QHBoxLayout;
  grids->setSpacing(4);
  grids->addWidget(Panel3, 3);
  grids->addWidget(Panelw, 2);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(suiImagePanel4);
  layout->addLayout(grids, 1);
  ShowChipWindow();
}

void TConfigPage::ShowChipWindow() {
  showing_ = true;
  const ChipWindowState& w = ChipWindow;
  for (int n = 0; n < 4; ++n) {
    const OptionBoxView& box = w.boxes[n];
    Boxes[n]->clear();
    for (const auto& item : box.items) Boxes[n]->addItem(Q(item));
    // An index outside the list becomes -1, no selection: with three items, 2 is kept while 3
    // gives -1.
    Boxes[n]->setCurrentIndex(box.itemIndex >= 0 && box.itemIndex < Boxes[n]->count() ? box.itemIndex : -1);
    Labels[n]->setText(Q(box.caption));
    Boxes[n]->setVisible(box.visible);
    Labels[n]->setVisible(box.visible);
  }
  suiImagePanel4->setVisible(w.boxPanelVisible);

  // Read before setRowCount(), since removing rows can move the current cell. Row 5 is selected
  // again if at least six rows remain.
  int currentRow = StringGrid1->currentRow();
  StringGrid1->setRowCount(w.configRowCount);
  for (int i = 0; i < w.configRowCount; ++i)
    for (int c = 0; c < 3; ++c) StringGrid1->setItem(i, c, Cell(w.configCells[i][c]));
  if (currentRow >= 0 && currentRow < w.configRowCount) StringGrid1->setCurrentCell(currentRow, 1);
  Panel3->setVisible(w.configPanelVisible);

  Panelw->setTitle(Q(w.wordCaption));
  StringGridWord->setRowCount(int(w.words.size()));
  for (size_t k = 0; k < w.words.size(); ++k) {
    StringGridWord->setItem(int(k), 0, Cell(w.words[k].name));
    StringGridWord->setItem(int(k), 1, Cell(w.words[k].value, true));
  }
  Panelw->setVisible(w.wordPanelVisible);
  showing_ = false;
}

void TConfigPage::BoxChosen(int box, int index) {
  if (showing_) return;
  // ConfigComboChange() gets no argument, so the choice has to be in ChipWindow before the call.
  ChipWindow.boxes[box].itemIndex = index;
  ConfigComboChange();
}

void TConfigPage::WordEdited(int row, int column) {
  // Column 0 holds the word's name, so only a change in column 1 is taken as an edit.
  if (showing_ || column != 1 || row < 0 || size_t(row) >= ChipWindow.words.size()) return;
  ChipWindow.words[size_t(row)].value = StringGridWord->item(row, 1)->text().toStdString();
  StringGridWordKeyUp();
}

bool TConfigPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter becomes kKeyEnter, a key that types one character gives its code ('1' gives 49), and a
    // key without text, such as an arrow, gives 0.
    int code = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ? kKeyEnter
               : key->text().size() == 1                                   ? key->text().at(0).unicode()
                                                                           : 0;
    if (code == '0' || code == '1' || code == kKeyEnter) {
      StringGrid1KeyDown(StringGrid1->currentRow(), code);
      // The filter runs before the grid sees the key. Returning true keeps 0, 1 and Enter from it,
      // while other keys go on, so an arrow is handled with the old row and then moves the
      // selection.
      return true;
    }
    StringGrid1KeyDown(StringGrid1->currentRow(), code);  // every key applies the grid
  }
  return QWidget::eventFilter(watched, event);
}
