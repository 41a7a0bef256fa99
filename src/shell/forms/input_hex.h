// Two value-entry dialogs that are created with the other forms and opened by
// no command: start, end and value; and one hexadecimal value.
#pragma once

#include <QDialog>

#include "shell/buffer_view.h"

class QLineEdit;
class QPushButton;

class TInputHexDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TInputHexDlg(QWidget* parent = nullptr);

  QLineEdit* Edit1;  // start
  QLineEdit* Edit2;  // end
  QLineEdit* Edit3;  // value
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  // What OK read; its ok is 1 after OK, 0 after Cancel.
  TInputHexValues values;
};

class TGetHex : public QDialog {
  Q_OBJECT
 public:
  explicit TGetHex(QWidget* parent = nullptr);

  QLineEdit* Edit1;
  QPushButton* OKBtn;
  uint32_t value = 0;  // read on OK
};

extern TInputHexDlg* InputHexDlg;
extern TGetHex* GetHex;
