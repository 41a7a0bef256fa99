/*
 * Shows the state in IcTester and sends the operator's actions to the tester's functions. The
 * series, test and search handlers follow one path: call the function, then Refresh() to put the
 * whole state on the controls. During a long test the messageChanged callback updates the message
 * field directly. RunIcTesterDialog() sets up the tester before the dialog opens, and done() tells
 * the tester when it closes.
 */
#include "shell/forms/ic_test.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/forms/qt_text.h"
#include "shell/ic_tester.h"

TICTestx* ICTestx = nullptr;

namespace {

void FillList(QListWidget* list, const std::vector<std::string>& lines) {
  list->clear();
  for (const std::string& line : lines) list->addItem(Q(line));
}

}  // namespace

TICTestx::TICTestx(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q("Тест ИМС (74,40,45)"));
  setModal(true);

  auto* series = new QGroupBox(this);
  auto* seriesLayout = new QVBoxLayout(series);
  RadioGroup1 = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(kIcSeriesItems[i], series);
    RadioGroup1->addButton(button, i);
    seriesLayout->addWidget(button);
  }
  ComboBox1 = new QComboBox(this);
  for (const char* item : kIcSupplyItems) ComboBox1->addItem(Q(item));
  Number = new QLineEdit(this);
  Number->setReadOnly(true);
  Message = new QLabel(this);
  Message->setMinimumWidth(180);
  suitempTest1 = new QPushButton(this);
  suitempButton1 = new QPushButton(this);
  suitempCancelBtn = new QPushButton(this);
  Label1 = new QLabel(this);
  Label2 = new QLabel(this);
  ListBox1 = new QListWidget(this);
  ListBox2 = new QListWidget(this);

  auto* left = new QVBoxLayout;
  left->addWidget(series);
  left->addWidget(ComboBox1);
  left->addWidget(Number);
  left->addWidget(Message);
  left->addStretch();
  left->addWidget(suitempTest1);
  left->addWidget(suitempButton1);
  left->addWidget(suitempCancelBtn);
  auto* lists = new QGridLayout;
  lists->addWidget(Label1, 0, 0);
  lists->addWidget(Label2, 0, 1);
  lists->addWidget(ListBox1, 1, 0);
  lists->addWidget(ListBox2, 1, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(lists, 1);
  resize(460, 320);

  connect(RadioGroup1, &QButtonGroup::idClicked, this, &TICTestx::Gr1OnClick);
  // Connected after the items are added, because the first addItem() makes index 0 current and
  // would overwrite the stored supply.
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [](int index) { IcTester.supply = index; });
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { LBox1OnClick(); });
  connect(suitempTest1, &QPushButton::clicked, this, &TICTestx::suitempTest1Click);
  connect(suitempButton1, &QPushButton::clicked, this, &TICTestx::suitempButton1Click);
  connect(suitempCancelBtn, &QPushButton::clicked, this, &TICTestx::suitempCancelBtnClick);

  // Long tests count their vectors in the message field as they go.
  IcTester.messageChanged = [this] {
    Message->setText(Q(IcTester.message));
    // setText() only schedules a paint; repaint() draws now, while the test holds up the event
    // loop.
    Message->repaint();
  };
}

TICTestx::~TICTestx() {
  // The callback holds this dialog's address, so it must go before the dialog does.
  IcTester.messageChanged = nullptr;
  if (ICTestx == this) ICTestx = nullptr;
}

void TICTestx::Refresh() {
  IcTesterCaptions captions = IcCaptions();
  suitempCancelBtn->setText(Q(captions.close));
  suitempTest1->setText(Q(captions.test));
  suitempButton1->setText(Q(captions.search));
  Label2->setText(Q(captions.hitsLabel));
  Label1->setText(Q(captions.typesLabel));

  if (QAbstractButton* button = RadioGroup1->button(IcTester.series)) button->setChecked(true);
  ComboBox1->setCurrentIndex(IcTester.supply);
  // Rebuilding the list drops its current row, so the selection is set again below; an index
  // outside the list, such as -1, leaves nothing selected.
  FillList(ListBox1, IcTester.typeNames);
  if (IcTester.selected >= 0 && IcTester.selected < ListBox1->count()) ListBox1->setCurrentRow(IcTester.selected);
  FillList(ListBox2, IcTester.hits);
  Number->setText(Q(IcTester.number));
  Message->setText(Q(IcTester.message));
}

void TICTestx::Gr1OnClick(int series) {
  SelectIcSeries(series);
  Refresh();
}

void TICTestx::suitempTest1Click() {
  IcTestSelected();
  Refresh();
}

void TICTestx::suitempButton1Click() {
  IcSearch();
  Refresh();
}

void TICTestx::LBox1OnClick() {
  // Only the number field changes here; a full Refresh() would clear and rebuild the list while
  // its click is being handled.
  IcSelectType(ListBox1->currentRow());
  Number->setText(Q(IcTester.number));
}

void TICTestx::suitempCancelBtnClick() { reject(); }

void TICTestx::done(int result) {
  // Runs for accept and reject alike, before exec() returns to RunIcTesterDialog().
  IcTesterClosed();
  QDialog::done(result);
}

bool RunIcTesterDialog(TICTestx* dialog) {
  if (!dialog || !IcTesterAvailable()) return false;
  PrepareIcTester();
  // Picks the series before Refresh(), so that the dialog opens with this choice rather than with
  // the series used last.
  SelectIcSeries(0);
  dialog->Refresh();
  dialog->exec();
  return true;
}
