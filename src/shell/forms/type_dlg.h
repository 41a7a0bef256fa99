// The list dialog of device selection: category buttons, makers and devices side
// by side under a search field. It shows ListDialogLogic and forwards to it.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class ListDialogLogic;

class TTypeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TTypeDlg(QWidget* owner);

  // The SelType command: the ordinary list, prepared unless it already is, shown
  // modally. True when a device was chosen.
  bool Execute();

  QGroupBox* RadioGroup1;
  QListWidget* ListBox1;  // makers
  QListWidget* ListBox2;  // devices
  QLineEdit* Edit2;
  QLabel* Label6;
  QPushButton* ButtonOk;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label4;
  QLabel* Label5;

  void Radio1OnClick(int index);
  void MakerChosen(int row);  // OnKeyUp and OnMouseUp of ListBox1
  void OnChange2(const QString& text);
  void suitempButtonOkClick();

  // Shows the logic's state.
  void ShowState();

  void done(int result) override;  // FormClose: the list file is closed

 private:
  ListDialogLogic& logic_;
  QButtonGroup* buttons_;
  std::vector<std::string> shownButtons_;
  std::vector<std::string> shownMakers_;
  std::vector<std::string> shownDevices_;
};

extern TTypeDlg* TypeDlg;
