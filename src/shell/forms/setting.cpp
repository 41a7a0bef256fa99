/*
 * Runs the settings dialog for serial number, date and checks. The values live in the shared
 * SettingFields: an edit is stored there as it is made, and ShowFields copies them back into the
 * widgets. There is therefore no rollback in the dialog, and closing it without OK leaves the
 * edits in SettingFields. OK runs SettingOkClick and shows its outcome before the window closes. A
 * one-second timer keeps the date field current while the dialog is visible.
 */
#include "shell/forms/setting.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/forms/qt_text.h"
#include "shell/stamping.h"

TSetting1* Setting1 = nullptr;

namespace {

// A field of the dialog, kept in SettingFields as it is edited.
QLineEdit* Field(const char* name, std::string TSettingFields::*field, bool marksChange, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  // The member pointer selects which SettingFields text this editor writes. textEdited is not sent
  // for setText, so ShowFields can fill the editor without storing anything or marking a change.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [field, marksChange](const QString& text) {
    SettingFields.*field = text.toStdString();
    // Called after the value is stored, so SettingChanged already finds the new text.
    if (marksChange) SettingChanged();
  });
  return edit;
}

QCheckBox* Box(const char* name, bool TSettingFields::*field, bool marksChange, QWidget* parent) {
  auto* box = new QCheckBox(parent);
  box->setObjectName(name);
  // clicked, unlike toggled, is not sent by setChecked, so ShowFields does not count as an edit.
  QObject::connect(box, &QCheckBox::clicked, box, [field, marksChange](bool on) {
    SettingFields.*field = on;
    if (marksChange) SettingChanged();
  });
  return box;
}

}  // namespace

TSetting1::TSetting1(QWidget* parent) : QDialog(parent) {
  setObjectName("Setting1");
  setWindowTitle(QString::fromUtf8("Настройки"));
  setModal(true);
  // Gives the date field a text before the timer's first tick; ShowFields at the end of the
  // constructor displays it.
  if (SettingFields.Edit3.empty()) SettingFields.Edit3 = CurrentDateTimeText();

  PageControl1 = new QTabWidget(this);
  auto* serial = new QWidget(PageControl1);
  auto* date = new QWidget(PageControl1);
  auto* other = new QWidget(PageControl1);
  PageControl1->addTab(serial, QString());
  PageControl1->addTab(date, QString());
  PageControl1->addTab(other, QString());
  // The labels start as children of the dialog and move to their page when its layout takes them
  // in.
  for (QLabel*& label : Labels) label = new QLabel(this);

  Edit1 = Field("Edit1", &TSettingFields::Edit1, true, serial);
  Edit5 = Field("Edit5", &TSettingFields::Edit5, true, serial);
  Edit2 = Field("Edit2", &TSettingFields::Edit2, true, serial);
  Edit6 = Field("Edit6", &TSettingFields::Edit6, true, serial);
  CheckBox1 = Box("CheckBox1", &TSettingFields::CheckBox1, true, serial);
  CheckBox6 = Box("CheckBox6", &TSettingFields::CheckBox6, true, serial);
  RadioGroup1 = new QGroupBox(QString::fromUtf8("Формат"), serial);
  RadioGroup1->setObjectName("RadioGroup1");
  FormatButtons = new QButtonGroup(this);
  auto* formats = new QVBoxLayout(RadioGroup1);
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(QString::fromLatin1(i == 0 ? "Hex" : i == 1 ? "Int" : "Float"), RadioGroup1);
    // The button's id is the number kept in SettingFields.RadioGroup1: 0 for Hex, 1 for Int, 2 for
    // Float.
    FormatButtons->addButton(button, i);
    formats->addWidget(button);
  }
  // Choosing a format stores the number but does not call SettingChanged, unlike the edits on this
  // page.
  connect(FormatButtons, &QButtonGroup::idClicked, this, [](int id) { SettingFields.RadioGroup1 = id; });
  auto* serialLayout = new QGridLayout(serial);
  // The field numbers do not follow the rows: Edit1, Edit5, Edit2 and Edit6 stand beside the
  // captions for address, length, value and step.
  QWidget* serialRows[][2] = {{Labels[0], Edit1}, {Labels[1], Edit5}, {Labels[2], Edit2}, {Labels[3], Edit6}};
  for (int row = 0; row < 4; ++row) {
    serialLayout->addWidget(serialRows[row][0], row, 0);
    serialLayout->addWidget(serialRows[row][1], row, 1);
  }
  serialLayout->addWidget(CheckBox1, 4, 0);
  serialLayout->addWidget(CheckBox6, 4, 1);
  serialLayout->addWidget(RadioGroup1, 0, 2, 5, 1);

  Edit4 = Field("Edit4", &TSettingFields::Edit4, true, date);
  Edit3 = new QLineEdit(date);
  Edit3->setObjectName("Edit3");
  Edit3->setReadOnly(true);  // the clock writes it
  CheckBox2 = Box("CheckBox2", &TSettingFields::CheckBox2, true, date);
  auto* dateLayout = new QGridLayout(date);
  dateLayout->addWidget(Labels[4], 0, 0);
  dateLayout->addWidget(Edit4, 0, 1);
  dateLayout->addWidget(Labels[5], 0, 2);
  dateLayout->addWidget(Labels[6], 1, 0);
  dateLayout->addWidget(Edit3, 1, 1, 1, 2);
  dateLayout->addWidget(CheckBox2, 2, 0);
  dateLayout->setRowStretch(3, 1);

  // With false these two boxes store their state without calling SettingChanged.
  CheckBox4 = Box("CheckBox4", &TSettingFields::CheckBox4, false, other);
  CheckBox5 = Box("CheckBox5", &TSettingFields::CheckBox5, false, other);
  Qarvel = Box("Qarvel", &TSettingFields::Qarvel, true, other);
  auto* otherLayout = new QVBoxLayout(other);
  otherLayout->addWidget(CheckBox4);
  otherLayout->addWidget(CheckBox5);
  otherLayout->addWidget(Qarvel);
  otherLayout->addStretch(1);

  suitempButton1 = new QPushButton("OK", this);
  suitempButton1->setObjectName("suitempButton1");
  connect(suitempButton1, &QPushButton::clicked, this, &TSetting1::suitempButton1Click);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(suitempButton1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(buttons);

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TSetting1::Timer1Timer);
  // Both calls reach into nearly all the widgets, so they come after the last one is created.
  SetSettingCaptions();
  ShowFields();
}

void TSetting1::SetSettingCaptions() {
  // The leading :: selects the free function that supplies the texts; without it the method would
  // call itself.
  const TSettingCaptions c = ::SetSettingCaptions();
  PageControl1->setTabText(0, Q(c.serialPage));
  PageControl1->setTabText(1, Q(c.datePage));
  PageControl1->setTabText(2, Q(c.otherPage));
  // The order must match the layouts: Labels 0 to 3 stand on the serial page, 4 to 6 on the date
  // page.
  const std::string* labels[7] = {&c.serialAddress, &c.serialLength, &c.serialValue, &c.serialStep,
                                  &c.dateAddress,   &c.dateLength,   &c.dateNow};
  for (int i = 0; i < 7; ++i) Labels[i]->setText(Q(*labels[i]));
  CheckBox1->setText(Q(c.serialOn));
  CheckBox6->setText(Q(c.lowFirst));
  CheckBox2->setText(Q(c.dateOn));
  CheckBox4->setText(Q(c.contactCheck));
  CheckBox5->setText(Q(c.powerCheck));
  Qarvel->setText(Q(c.other));
  // Checked again each time SettingsExecute opens the dialog. A hidden box still keeps its value
  // in SettingFields.
  Qarvel->setVisible(MarkerFileExists());
}

void TSetting1::ShowFields() {
  const TSettingFields& f = SettingFields;
  std::pair<QLineEdit*, const std::string*> edits[] = {{Edit1, &f.Edit1}, {Edit2, &f.Edit2}, {Edit3, &f.Edit3},
                                                       {Edit4, &f.Edit4}, {Edit5, &f.Edit5}, {Edit6, &f.Edit6}};
  for (auto [edit, text] : edits) {
    // Rewriting an equal text would move the cursor for nothing, so it is skipped.
    if (edit->text() != Q(*text)) edit->setText(Q(*text));
  }
  std::pair<QCheckBox*, bool> boxes[] = {{CheckBox1, f.CheckBox1}, {CheckBox2, f.CheckBox2}, {CheckBox4, f.CheckBox4},
                                         {CheckBox5, f.CheckBox5}, {CheckBox6, f.CheckBox6}, {Qarvel, f.Qarvel}};
  for (auto [box, on] : boxes) box->setChecked(on);
  // A stored number other than 0, 1 or 2 has no button, and the present choice then stays.
  if (QAbstractButton* button = FormatButtons->button(f.RadioGroup1)) button->setChecked(true);
}

void TSetting1::suitempButton1Click() {
  SettingOkClick();
  // Shows whatever SettingOkClick left in SettingFields; the dialog then closes in any case.
  ShowFields();
  accept();
}

void TSetting1::Timer1Timer() {
  // The shared value is updated together with the widget, so code reading SettingFields gets the
  // time on display.
  SettingFields.Edit3 = CurrentDateTimeText();
  Edit3->setText(Q(SettingFields.Edit3));
}

void TSetting1::showEvent(QShowEvent* event) {
  // The fields are filled before the window appears, since SettingFields may have changed while it
  // was hidden.
  ShowFields();
  Timer1->start();
  QDialog::showEvent(event);
}

void TSetting1::hideEvent(QHideEvent* event) {
  // The clock stops with the window, so the stored date text stays at the last tick until the next
  // showing.
  Timer1->stop();
  QDialog::hideEvent(event);
}

void SettingsExecute() {
  if (!Setting1) return;
  // The captions are fetched anew at each opening, so a change in what the free function returns
  // shows up without rebuilding the dialog.
  Setting1->SetSettingCaptions();
  Setting1->exec();
}
