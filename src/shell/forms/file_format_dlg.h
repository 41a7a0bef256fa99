// The file-format dialog: format, byte lane, fill mode and start offset of the
// file about to be loaded. It shows the FileFormat record and edits it in place;
// its buttons run the record's handlers.
#pragma once

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFileFormatDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TFileFormatDlg(QWidget* owner);

  QComboBox* suiComboBox1;  // format
  QComboBox* ModeComboB;    // byte lane
  QGroupBox* RadioGroup3;   // fill mode
  QLabel* Label1;           // start offset's label
  QLineEdit* Edit1;         // start offset, hexadecimal
  QPushButton* suiButtonOK;
  QPushButton* suiButton2;  // cancel

  // Shows FileFormat as PrepareForFile left it and waits for the operator.
  void Execute();
  // Texts and choices from FileFormat.
  void ShowState();

  void suiButtonOKClick();

 public slots:
  // Cancel, Escape and the window frame: nothing is loaded.
  void reject() override;

 private:
  QButtonGroup* fillButtons_;
};

extern TFileFormatDlg* FileFormatDlg;
