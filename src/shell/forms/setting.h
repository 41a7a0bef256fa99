// The settings dialog: serial numbering, the date stamp and two operation
// options. It shows SettingFields and writes every change of the operator back
// there; OK writes the stamps.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;

class TSetting1 : public QDialog {
  Q_OBJECT
 public:
  explicit TSetting1(QWidget* parent = nullptr);

  QTabWidget* PageControl1;
  QGroupBox* RadioGroup1;  // "Формат": Hex, Int, Float
  QButtonGroup* FormatButtons;
  QLabel* Labels[7];     // serial address, length, value, step; date address, "16 символов", time
  QLineEdit* Edit1;      // serial address
  QLineEdit* Edit2;      // serial value
  QLineEdit* Edit3;      // current date and time
  QLineEdit* Edit4;      // date address
  QLineEdit* Edit5;      // serial length
  QLineEdit* Edit6;      // increment
  QCheckBox* CheckBox1;  // serial numbering on
  QCheckBox* CheckBox6;  // low byte first
  QCheckBox* CheckBox2;  // date stamp on
  QCheckBox* CheckBox4;  // contact check
  QCheckBox* CheckBox5;  // over-current check
  QCheckBox* Qarvel;
  QPushButton* suitempButton1;  // OK
  QTimer* Timer1;

  // The captions of the current language, and the fields as they stand.
  void SetSettingCaptions();
  void ShowFields();
  void suitempButton1Click();
  void Timer1Timer();

 protected:
  void showEvent(QShowEvent* event) override;  // FormPaint
  void hideEvent(QHideEvent* event) override;  // FormClose
};

extern TSetting1* Setting1;

// The main window's Settings action: captions, then the dialog modally.
void SettingsExecute();
