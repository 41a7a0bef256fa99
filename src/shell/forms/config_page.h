// The configuration page's controls for the chosen chip: up to four option
// boxes, the configuration-bit grid and the word grid. They show ChipWindow and
// hand the operator's clicks, keys and choices to the shell's rules.
#pragma once

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QTableWidget;

class TConfigPage : public QWidget {
  Q_OBJECT
 public:
  explicit TConfigPage(QWidget* parent = nullptr);

  QWidget* suiImagePanel4;  // the option boxes
  QLabel* Labels[4];
  QComboBox* Boxes[4];        // suiComboBoxCfg1..4
  QGroupBox* Panel3;          // "Конфигурация битов"
  QTableWidget* StringGrid1;  // name, value, label
  QGroupBox* Panelw;
  QTableWidget* StringGridWord;  // name, hexadecimal value

  // Everything from ChipWindow again.
  void ShowChipWindow();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BoxChosen(int box, int index);
  void WordEdited(int row, int column);
  bool showing_ = false;
};
