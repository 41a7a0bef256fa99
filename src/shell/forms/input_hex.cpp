/*
 * Builds two modal entry dialogs that keep what they read in a public member, filled before
 * accept() so that the caller finds it there when exec() returns.
 */
#include "shell/forms/input_hex.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TInputHexDlg* InputHexDlg = nullptr;
TGetHex* GetHex = nullptr;

TInputHexDlg::TInputHexDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("InputHexDlg");
  setModal(true);
  Edit1 = new QLineEdit(this);
  Edit2 = new QLineEdit(this);
  Edit3 = new QLineEdit(this);
  OKBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  auto* layout = new QFormLayout(this);
  layout->addRow("Start", Edit1);
  layout->addRow("End", Edit2);
  layout->addRow("Value", Edit3);
  layout->addRow(OKBtn, CancelBtn);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    values = InputHexOk(Edit1->text().toStdString(), Edit2->text().toStdString(), Edit3->text().toStdString());
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    // Only the flag changes; numbers read by an earlier OK stay in values.
    values.ok = 0;
    reject();
  });
}

TGetHex::TGetHex(QWidget* parent) : QDialog(parent) {
  setObjectName("GetHex");
  setModal(true);
  Edit1 = new QLineEdit(this);
  OKBtn = new QPushButton("OK", this);
  auto* layout = new QFormLayout(this);
  layout->addRow("HEX", Edit1);
  layout->addRow(OKBtn);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    // Read only on OK; closing the dialog any other way leaves the earlier value, 0 at first.
    value = ScanHex(Edit1->text().toStdString());
    accept();
  });
}
