/*
 * Serves two jobs with one dialog, told apart by the window title, which has to be set before the
 * dialog is shown. Showing it puts the matching texts on the labels and buttons; the first button
 * then hands the three fields over as text and either fills and closes, or writes the sum into the
 * third field.
 */
#include "shell/forms/fill_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/buffer_view.h"
#include "shell/forms/qt_text.h"

TFillDlg1* FillDlg1 = nullptr;

TFillDlg1::TFillDlg1(QWidget* parent) : QDialog(parent) {
  setObjectName("FillDlg1");
  setModal(true);
  // A default record supplies the first texts. They are set only here, so a later showing of the
  // same dialog keeps what was entered last.
  const TFillFields initial;
  Label1 = new QLabel(this);
  Label2 = new QLabel(this);
  Label3 = new QLabel(this);
  Edit1 = new QLineEdit(Q(initial.start), this);
  Edit2 = new QLineEdit(Q(initial.end), this);
  Edit3 = new QLineEdit(Q(initial.value), this);
  Edit1->setObjectName("Edit1");
  Edit2->setObjectName("Edit2");
  Edit3->setObjectName("Edit3");
  suitempsuiButton1 = new QPushButton(this);
  suitempsuiButton1->setObjectName("suitempsuiButton1");
  suitempsuiButton2 = new QPushButton(this);
  suitempsuiButton2->setObjectName("suitempsuiButton2");
  auto* fields = new QGridLayout;
  fields->addWidget(Label1, 0, 0);
  fields->addWidget(Edit1, 0, 1);
  fields->addWidget(Label2, 1, 0);
  fields->addWidget(Edit2, 1, 1);
  fields->addWidget(Label3, 2, 0);
  fields->addWidget(Edit3, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(suitempsuiButton1);
  buttons->addWidget(suitempsuiButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  connect(suitempsuiButton1, &QPushButton::clicked, this, &TFillDlg1::suitempsuiButton1Click);
  connect(suitempsuiButton2, &QPushButton::clicked, this, &TFillDlg1::suitempsuiButton2Click);
}

// The match is exact: a translated title, or any other than Fill, selects the sum.
bool TFillDlg1::Filling() const { return windowTitle() == "Fill"; }

void TFillDlg1::FormPaint() {
  const TFillTexts texts = FillDialogTexts(Filling());
  Label1->setText(Q(texts.start));
  Label2->setText(Q(texts.end));
  Label3->setText(Q(texts.value));
  suitempsuiButton1->setText(Q(texts.first));
  suitempsuiButton2->setText(Q(texts.second));
}

void TFillDlg1::showEvent(QShowEvent* event) {
  // Done on each showing, because the title can differ from the last one.
  FormPaint();
  QDialog::showEvent(event);
}

void TFillDlg1::suitempsuiButton1Click() {
  TFillFields fields{Edit1->text().toStdString(), Edit2->text().toStdString(), Edit3->text().toStdString()};
  if (Filling()) {
    FillFromFields(fields);
    accept();
  } else {
    Edit3->setText(Q(SumFromFields(fields)));  // the dialog stays open
  }
}

void TFillDlg1::suitempsuiButton2Click() { reject(); }
