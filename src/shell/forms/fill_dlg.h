// The fill dialog, also the range sum: start, end and value (or the sum), all
// hexadecimal. Its caption "Fill" or "Sum" picks what the first button does.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFillDlg1 : public QDialog {
  Q_OBJECT
 public:
  explicit TFillDlg1(QWidget* parent = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLineEdit* Edit1;  // start
  QLineEdit* Edit2;  // end
  QLineEdit* Edit3;  // value, or the sum
  QPushButton* suitempsuiButton1;
  QPushButton* suitempsuiButton2;

  bool Filling() const;
  void FormPaint();
  void suitempsuiButton1Click();
  void suitempsuiButton2Click();

 protected:
  void showEvent(QShowEvent* event) override;
};

extern TFillDlg1* FillDlg1;
