// The auto-programming window of continuous mode: between two chips it polls the
// socket until the finished chip is out and the next one is in. It is the last
// form created, and its creation ends the program's start-up.
#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TAutoPro1 : public QDialog {
  Q_OBJECT
 public:
  explicit TAutoPro1(QWidget* owner);

  QLineEdit* Edit1;      // state text
  QPushButton* Button1;  // stop
  QLabel* Label1;        // hidden
  QLabel* Label2;        // bad contact, shown when needed
  QTimer* Timer1;        // the poll

  // End of start-up: driver check, programmer state check, command-line file.
  void FormCreate();

  // Arms the window and shows it modally until the next chip sits with good
  // contact (1) or the run stops or times out (0).
  int Wait(int32_t gnd, uint64_t reserved, uint64_t mask);
  // Centred on the main window, as the Run button places it.
  void CentreOn(const QWidget* main);
  void Timer1Timer();
  void Button1Click();
  // The controls from the window's state.
  void ShowState();

 protected:
  // Escape stops the run like the button.
  void reject() override;
};

extern TAutoPro1* AutoPro1;
