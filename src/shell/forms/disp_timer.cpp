/*
 * Builds the wait box and, on ShowWaitBox(), centres it, paints it and returns at once.
 */
#include "shell/forms/disp_timer.h"

#include <QApplication>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TDispTimer1* DispTimer1 = nullptr;

TDispTimer1::TDispTimer1(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("DispTimer1");
  setWindowTitle(QString::fromUtf8("Ждите...   "));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setRange(0, 0);  // running bar
  ProgressBar1->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ProgressBar1);
  resize(240, 50);
}

void TDispTimer1::ShowWaitBox() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  ProgressBar1->setValue(100);
  show();
  repaint();
  // Handles the pending window events so the box really appears. Clicks and keys stay queued, so
  // none of them starts a command from inside this call.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
