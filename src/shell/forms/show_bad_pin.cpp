/*
 * Builds a modal dialog that draws a socket picture and turns three buttons into a result code.
 * ShowBadPins fills in the texts and the picture but does not open the window, so the dialog still
 * has to be run after it. Each button stores its code in result before it ends the dialog.
 */
#include "shell/forms/show_bad_pin.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "ground/ui_services.h"
#include "link/link_state.h"
#include "shell/bad_pins.h"
#include "shell/forms/qt_text.h"

TShowBadPin* ShowBadPin = nullptr;

namespace {
QRect R(const PinRect& r) { return QRect(r.x, r.y, r.width, r.height); }
}  // namespace

// CustomizeWindowHint with only the title hint asks for a title bar without a close button;
// closeEvent covers a close request that arrives anyway.
TShowBadPin::TShowBadPin(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("ShowBadPin");
  setModal(true);
  Image1 = new QLabel(this);
  Image1->setFixedSize(kBadPinPictureWidth, kBadPinPictureHeight);
  Label1 = new QLabel(this);
  Label1->setWordWrap(true);
  Button1 = new QPushButton(this);
  Button2 = new QPushButton(this);
  Button3 = new QPushButton(this);
  Button1->setObjectName("Button1");
  Button2->setObjectName("Button2");
  Button3->setObjectName("Button3");
  Button3->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button3);
  buttons->addWidget(Button2);
  buttons->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Image1, 0, Qt::AlignHCenter);
  layout->addLayout(buttons);

  connect(Button1, &QPushButton::clicked, this, &TShowBadPin::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TShowBadPin::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TShowBadPin::Button3Click);
}

void TShowBadPin::ShowBadPins(const std::vector<int32_t>& pins) {
  BadPinTexts texts = BadPinDialogTexts();
  Label1->setText(Q(texts.label));
  Button3->setText(Q(texts.retry));
  Button2->setText(Q(texts.ignore));
  Button1->setText(Q(texts.cancel));
  // Every showing starts from cancel, so an answer left from the previous one cannot be read as
  // the new one.
  result = kBadPinCancel;

  BadPinPicture picture = DrawBadPins(Model(), pins);
  QPixmap pixmap(kBadPinPictureWidth, kBadPinPictureHeight);
  pixmap.fill(palette().color(QPalette::ToolTipBase));
  QPainter paint(&pixmap);
  QColor green(0, 0x80, 0);
  paint.setPen(green);
  paint.drawEllipse(R(picture.lever));
  QFont small = paint.font();
  small.setPixelSize(9);
  paint.setFont(small);
  paint.drawText(QRect(picture.leverTextX, picture.leverTextY, 60, 12),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, Q(picture.leverText));
  for (const PinRect& bar : picture.pins) paint.fillRect(R(bar), green);
  // Painted after the green bars, so a red mark stays visible where the two overlap.
  for (const PinRect& mark : picture.bad) paint.fillRect(R(mark), QColor(255, 0, 0));
  paint.end();
  Image1->setPixmap(pixmap);
}

// Calls done directly because reject is empty here. The dialog code is Accepted even for cancel,
// so only result tells the answers apart.
void TShowBadPin::Button1Click() {
  result = kBadPinCancel;
  done(QDialog::Accepted);
}

void TShowBadPin::Button2Click() {
  result = kBadPinIgnore;
  done(QDialog::Accepted);
}

void TShowBadPin::Button3Click() {
  result = kBadPinRetry;
  done(QDialog::Accepted);
}

void TShowBadPin::closeEvent(QCloseEvent* event) { event->ignore(); }
