// The logic IC tester dialog: series and supply, the types of the series'
// library, Test of the selected type, Search through the library and its hits.
// It shows the tester's state (shell/ic_tester.h) and calls its actions.
#pragma once

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TICTestx : public QDialog {
  Q_OBJECT
 public:
  explicit TICTestx(QWidget* parent = nullptr);
  ~TICTestx() override;

  QButtonGroup* RadioGroup1;  // series: 74xxx, 40xxx, 45xxx
  QComboBox* ComboBox1;       // supply
  QListWidget* ListBox1;      // the library's types
  QListWidget* ListBox2;      // the hits of the last search
  QLabel* Label1;             // over ListBox1
  QLabel* Label2;             // over ListBox2
  QLineEdit* Number;          // the type picked or found
  QLabel* Message;            // the message field
  QPushButton* suitempTest1;
  QPushButton* suitempButton1;
  QPushButton* suitempCancelBtn;

  // Puts the tester's state and the captions of the current language on the controls.
  void Refresh();

  void Gr1OnClick(int series);
  void suitempTest1Click();
  void suitempButton1Click();
  void LBox1OnClick();
  void suitempCancelBtnClick();

 protected:
  void done(int result) override;  // OnClose: every supply off
};

extern TICTestx* ICTestx;

// The main window's IC tester action: programmers up to 853 are refused with a
// message; otherwise the tester is prepared, the 74 series picked and the dialog
// shown modally. True when the dialog was shown.
bool RunIcTesterDialog(TICTestx* dialog);
