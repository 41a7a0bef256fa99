/*
 * Keeps a dialog and the global FileFormat record in step. ShowState() copies the record to the
 * controls, and the connected signals write each change back at once, so closing the dialog copies
 * nothing. OK closes it only when the record's handler agrees; Cancel and the other ways out share
 * reject(), which runs the record's cancel handler first.
 */
#include "shell/forms/file_format_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/file_format.h"
#include "shell/forms/qt_text.h"

TFileFormatDlg* FileFormatDlg = nullptr;

TFileFormatDlg::TFileFormatDlg(QWidget* owner) : QDialog(owner) {
  setObjectName("FileFormat");
  setModal(true);

  suiComboBox1 = new QComboBox(this);
  suiComboBox1->setObjectName("suiComboBox1");
  for (const char* item : FormatItems) suiComboBox1->addItem(QString::fromUtf8(item));
  ModeComboB = new QComboBox(this);
  ModeComboB->setObjectName("ModeComboB");
  for (const char* item : LaneModeItems) ModeComboB->addItem(QString::fromUtf8(item));

  RadioGroup3 = new QGroupBox(this);
  RadioGroup3->setObjectName("RadioGroup3");
  fillButtons_ = new QButtonGroup(this);
  auto* fillLayout = new QVBoxLayout(RadioGroup3);
  for (int mode = 0; mode < kFillModeCount; ++mode) {
    auto* button = new QRadioButton(RadioGroup3);
    // The button's id is the fill mode itself, so idClicked delivers the value that
    // FileFormat.fillMode stores.
    fillButtons_->addButton(button, mode);
    fillLayout->addWidget(button);
  }

  Label1 = new QLabel(this);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Label1->setBuddy(Edit1);

  suiButtonOK = new QPushButton(this);
  suiButtonOK->setObjectName("suiButtonOK");
  suiButtonOK->setDefault(true);
  suiButton2 = new QPushButton(this);
  suiButton2->setObjectName("suiButton2");

  auto* start = new QHBoxLayout;
  start->addWidget(Label1);
  start->addWidget(Edit1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(suiButtonOK);
  buttons->addWidget(suiButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(suiComboBox1);
  layout->addWidget(ModeComboB);
  layout->addWidget(RadioGroup3);
  layout->addLayout(start);
  layout->addLayout(buttons);
  // The dialog keeps to the size its visible controls need, so it shrinks when ShowState() hides
  // the lane list.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The controls are the record's state: every change goes to it at once, so a
  // lane or fill chosen here stays for the next load whatever button closes.
  connect(suiComboBox1, &QComboBox::currentIndexChanged, this,
          [](int item) { FileFormat.formatItem = item; });
  connect(ModeComboB, &QComboBox::currentIndexChanged, this, [](int item) { ModeComboBChange(item); });
  // idClicked comes from a click, not from setChecked(), so ShowState() needs no blocker for this
  // group.
  connect(fillButtons_, &QButtonGroup::idClicked, this, [](int mode) { FileFormat.fillMode = mode; });
  connect(Edit1, &QLineEdit::textChanged, this,
          [](const QString& text) { FileFormat.startText = text.toStdString(); });
  connect(suiButtonOK, &QPushButton::clicked, this, &TFileFormatDlg::suiButtonOKClick);
  connect(suiButton2, &QPushButton::clicked, this, &TFileFormatDlg::reject);

  ShowState();
}

void TFileFormatDlg::ShowState() {
  const TFileFormat& f = FileFormat;
  setWindowTitle(Q(f.caption));
  suiButtonOK->setText(Q(f.okText));
  suiButton2->setText(Q(f.cancelText));
  RadioGroup3->setTitle(Q(f.fillCaption));
  for (int mode = 0; mode < kFillModeCount; ++mode) fillButtons_->button(mode)->setText(Q(f.fillItems[mode]));
  Label1->setText(Q(f.startLabel));

  // The two blockers last to the end of the function. Without them setCurrentIndex() would write
  // to the record, and run ModeComboBChange(), while the record is being shown.
  QSignalBlocker quietFormat(suiComboBox1);
  QSignalBlocker quietLane(ModeComboB);
  suiComboBox1->setCurrentIndex(f.formatItem);
  ModeComboB->setCurrentIndex(f.laneItem);
  ModeComboB->setVisible(f.laneListVisible);
  // button() gives null for a mode without a button; the earlier choice then stays marked.
  if (QAbstractButton* fill = fillButtons_->button(f.fillMode)) fill->setChecked(true);
  Edit1->setText(Q(f.startText));
}

void TFileFormatDlg::Execute() {
  // The record may have changed since the constructor or the last opening, so it is shown afresh.
  ShowState();
  suiComboBox1->setFocus();
  exec();
}

void TFileFormatDlg::suiButtonOKClick() {
  // Inside the class the plain name means this method, so :: is needed to reach the record's
  // handler.
  if (::suiButtonOKClick()) accept();  // a start outside the buffer keeps the dialog open
}

void TFileFormatDlg::reject() {
  // A close without OK never loads: the preselection alone would load a file the
  // operator turned away from, over the buffer.
  ::suiButton2Click();
  QDialog::reject();
}
