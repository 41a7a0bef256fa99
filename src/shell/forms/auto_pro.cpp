#include "shell/forms/auto_pro.h"

#include "shell/startup.h"

TAutoPro1* AutoPro1 = nullptr;

TAutoPro1::TAutoPro1(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("AutoPro1");
  resize(301, 79);
}

void TAutoPro1::FormCreate() { AutoProCreate(); }
