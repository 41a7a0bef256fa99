#include "shell/forms/wait_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include "platform/folders.h"
#include "shell/jpeg_picture.h"

namespace {
// How long the splash waits for its window to be mapped, and how often it looks.
constexpr int kExposeWaitMs = 1000;
constexpr int kExposePollMs = 5;
}  // namespace

TWaitForm::TWaitForm() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("WaitForm");
  setWindowTitle(QString::fromUtf8("Инициализация..."));
  Image1 = new QLabel(this);
  Label1 = new QLabel(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Image1);
  layout->addWidget(Label1);

  // The program folder is not known yet; the picture sits beside the executable.
  RgbPicture picture;
  if (DecodeJpegFile(ExecutableFolder() + kSplashPictureFile, picture)) {
    QImage image(picture.rgb.data(), picture.width, picture.height, picture.width * 3,
                 QImage::Format_RGB888);
    Image1->setPixmap(QPixmap::fromImage(image.copy()));
  }
  adjustSize();
}

void TWaitForm::ShowAtOnce() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->geometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  // The window system maps the window when it gets to it, and a paint before
  // that reaches no screen; start-up then blocks (detection may wait seconds).
  QElapsedTimer waited;
  waited.start();
  while (!testAttribute(Qt::WA_Mapped) && !waited.hasExpired(kExposeWaitMs)) {
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(kExposePollMs);
  }
  repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
