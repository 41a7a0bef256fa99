/*
 * Builds a small tool window with a bar without text, places it relative to its owner and hides it
 * when another window becomes active.
 */
#include "shell/forms/disp_run.h"

#include <QEvent>
#include <QProgressBar>
#include <QVBoxLayout>

TDispRun1* DispRun1 = nullptr;

TDispRun1::TDispRun1(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), owner_(owner) {
  setObjectName("DispRun1");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ProgressBar1);
  resize(260, 50);
}

void TDispRun1::PlaceBesideOwner() {
  if (!owner_) return;
  QPoint corner = owner_->frameGeometry().topLeft();
  move(corner + QPoint(240, 240));
}

void TDispRun1::changeEvent(QEvent* event) {
  // hide() keeps the object, so the same window can be shown again.
  if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) hide();
  QWidget::changeEvent(event);
}
