/*
 * Puts a window on a ListDialogLogic object that lives outside the dialog and holds the captions,
 * the lists, the search text and the chosen rows. User actions go to the logic, and after a
 * category, maker or search change ShowState copies the logic's state back into the widgets.
 * Execute opens the logic before the first ShowState, and done closes it when the dialog ends.
 */
#include "shell/forms/type_dlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ground/texts.h"
#include "shell/forms/qt_text.h"
#include "shell/list_dialog_logic.h"

TTypeDlg* TypeDlg = nullptr;

TTypeDlg::TTypeDlg(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), logic_(TypeDlgLogic()) {
  setObjectName("TypeDlg");
  setModal(true);

  RadioGroup1 = new QGroupBox(this);
  RadioGroup1->setObjectName("RadioGroup1");
  RadioGroup1->setLayout(new QVBoxLayout);
  buttons_ = new QButtonGroup(this);

  Label6 = new QLabel(this);
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName("Edit2");
  Label1 = new QLabel(QString::fromUtf8("制造厂家："), this);
  Label4 = new QLabel(QString::fromUtf8("厂家"), this);
  Label2 = new QLabel(QString::fromUtf8("器件型号："), this);
  Label5 = new QLabel(QString::fromUtf8("型号"), this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox2 = new QListWidget(this);
  ListBox2->setObjectName("ListBox2");
  ButtonOk = new QPushButton(this);
  ButtonOk->setObjectName("ButtonOk");
  ButtonOk->setDefault(true);

  auto* search = new QHBoxLayout;
  search->addWidget(Label6);
  search->addWidget(Edit2, 1);
  auto* columns = new QGridLayout;
  columns->addWidget(RadioGroup1, 0, 0, 3, 1);
  columns->addWidget(Label1, 0, 1);
  columns->addWidget(Label4, 1, 1);
  columns->addWidget(ListBox1, 2, 1);
  columns->addWidget(Label2, 0, 2);
  columns->addWidget(Label5, 1, 2);
  columns->addWidget(ListBox2, 2, 2);
  ListBox1->setMinimumSize(160, 320);
  ListBox2->setMinimumSize(220, 320);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(ButtonOk);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(search);
  layout->addLayout(columns);
  layout->addLayout(bottom);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // idClicked comes from user clicks alone, so the setChecked in ShowState does not call
  // Radio1OnClick again.
  connect(buttons_, &QButtonGroup::idClicked, this, &TTypeDlg::Radio1OnClick);
  connect(ListBox1, &QListWidget::currentRowChanged, this, &TTypeDlg::MakerChosen);
  // The list has already highlighted the row, so the logic is only told of it and no ShowState
  // follows.
  connect(ListBox2, &QListWidget::currentRowChanged, this, [this](int row) { logic_.DeviceClick(row); });
  connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { suitempButtonOkClick(); });
  connect(Edit2, &QLineEdit::textChanged, this, &TTypeDlg::OnChange2);
  connect(ButtonOk, &QPushButton::clicked, this, &TTypeDlg::suitempButtonOkClick);
}

bool TTypeDlg::Execute() {
  logic_.Open();
  ShowState();
  return exec() == QDialog::Accepted;
}

void TTypeDlg::Radio1OnClick(int index) {
  logic_.CategoryClick(index);
  ShowState();
}

void TTypeDlg::MakerChosen(int row) {
  logic_.MakerClick(row);
  ShowState();
}

void TTypeDlg::OnChange2(const QString& text) {
  logic_.SearchChange(text.toStdString());
  ShowState();
}

void TTypeDlg::suitempButtonOkClick() {
  // Ok can refuse, and then the dialog stays open. accept ends in done, which closes the logic.
  if (logic_.Ok()) accept();
}

// Both accept and reject lead here, so the logic is closed however the operator leaves the dialog.
void TTypeDlg::done(int result) {
  logic_.Close();
  QDialog::done(result);
}

void TTypeDlg::ShowState() {
  setWindowTitle(Q(logic_.Caption()));
  RadioGroup1->setTitle(Q(LangText("Выбор устройства")));
  Label6->setText(Q(LangText("Поиск:")));
  ButtonOk->setText(Q(LangText("OK*确认")));

  // The buttons are rebuilt only when the captions differ from those shown last. Each id is the
  // index into logic_.Buttons(), the number Radio1OnClick hands to CategoryClick.
  if (logic_.Buttons() != shownButtons_) {
    for (QAbstractButton* b : buttons_->buttons()) {
      buttons_->removeButton(b);
      delete b;
    }
    shownButtons_ = logic_.Buttons();
    for (size_t i = 0; i < shownButtons_.size(); ++i) {
      auto* b = new QRadioButton(Q(shownButtons_[i]), RadioGroup1);
      RadioGroup1->layout()->addWidget(b);
      buttons_->addButton(b, int(i));
    }
  }
  if (QAbstractButton* b = buttons_->button(logic_.ButtonIndex())) b->setChecked(true);

  // Without the blockers, clear, setCurrentRow and setText would fire MakerChosen, DeviceClick and
  // OnChange2 and feed the dialog's own refresh back into the logic as user input.
  QSignalBlocker makers(ListBox1), devices(ListBox2), edit(Edit2);
  if (logic_.Makers() != shownMakers_) {
    shownMakers_ = logic_.Makers();
    ListBox1->clear();
    ListBox1->addItems(Q(shownMakers_));
  }
  ListBox1->setCurrentRow(logic_.MakerIndex());
  if (logic_.Devices() != shownDevices_) {
    shownDevices_ = logic_.Devices();
    ListBox2->clear();
    ListBox2->addItems(Q(shownDevices_));
  }
  ListBox2->setCurrentRow(logic_.DeviceIndex());
  // A field that already holds the logic's text is left alone, because setText would move the
  // cursor to the end while the operator types.
  if (Edit2->text().toStdString() != logic_.Search()) Edit2->setText(Q(logic_.Search()));
}
