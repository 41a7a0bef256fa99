// The bad-pin dialog: the socket with the pins that have no contact marked red,
// and Retry, Ignore and Cancel. Only its buttons close it.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

class QLabel;
class QPushButton;

class TShowBadPin : public QDialog {
  Q_OBJECT
 public:
  explicit TShowBadPin(QWidget* owner);

  QLabel* Image1;
  QLabel* Label1;
  QPushButton* Button1;  // cancel
  QPushButton* Button2;  // ignore
  QPushButton* Button3;  // retry

  // kBadPinCancel, kBadPinIgnore or kBadPinRetry: the button that closed the dialog.
  int result = 0;

  // Texts and picture for the connected programmer and these pins.
  void ShowBadPins(const std::vector<int32_t>& pins);

  void Button1Click();
  void Button2Click();
  void Button3Click();

 public slots:
  void reject() override {}  // Escape and the window manager do not close it

 protected:
  void closeEvent(QCloseEvent* event) override;
};

extern TShowBadPin* ShowBadPin;
