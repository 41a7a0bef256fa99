/*
 * Turns drawing descriptions into pixel images and shows them in two group boxes, one for the
 * socket placement and one for the ISP header with its legend. The view keeps no placement data:
 * ShowPlacement reads the shared Placement state and renders it anew, so it has to be called again
 * after that state changes. The socket box shows either a picture file or a drawn socket, while
 * the ISP box falls back to default drawings.
 */
#include "shell/forms/placement_view.h"
#include "shell/forms/qt_text.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// Red sits in the lowest byte: 0x0000FF gives red 255, and 0xFF0000 gives blue 255.
QColor FromBgr(uint32_t colour) {
  return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

QLabel* ImageLabel(const char* name, int width, int height, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFixedSize(width, height);
  return label;
}

}  // namespace

// Shapes are painted in list order, so a later one covers an earlier one. A drawing without a
// positive width and height gives a null image, on which no painter is opened.
QImage RenderDrawing(const Drawing& drawing) {
  if (drawing.width <= 0 || drawing.height <= 0) return QImage();
  QImage image(drawing.width, drawing.height, QImage::Format_RGB32);
  image.fill(FromBgr(drawing.background));
  QPainter p(&image);
  QFont font = p.font();
  // A size in pixels keeps the text in proportion to the shapes at any screen resolution.
  font.setPixelSize(10);
  p.setFont(font);
  for (const Shape& s : drawing.shapes) {
    QColor colour = FromBgr(s.colour);
    p.setPen(QPen(colour, s.pen));
    p.setBrush(Qt::NoBrush);
    switch (s.kind) {
      case Shape::Bar:
        p.fillRect(s.x, s.y, s.w, s.h, colour);
        break;
      case Shape::Frame:
        // An outline reaches one pixel further than a bar of the same size: with x = 10, w = 20
        // and a one-pixel pen, its right edge is column 30, while the bar ends at column 29.
        p.drawRect(s.x, s.y, s.w, s.h);
        break;
      case Shape::Circle:
        p.drawEllipse(s.x, s.y, s.w, s.h);
        break;
      case Shape::Line:
        // Here w and h are offsets to the end point and may be negative: x = 5 with w = -3 ends at
        // 2.
        p.drawLine(s.x, s.y, s.x + s.w, s.y + s.h);
        break;
      case Shape::Text:
        p.drawText(QRect(s.x, s.y, drawing.width, drawing.height), Qt::AlignLeft | Qt::AlignTop, Q(s.text));
        break;
    }
  }
  return image;
}

// A picture file takes precedence over the drawn socket. It is painted unscaled from the top left
// corner: what exceeds the fixed area is cut off, the rest stays white, and a file that cannot be
// loaded leaves the whole area white.
QImage RenderPlacement(const PlacementState& placement) {
  if (placement.picturePath.empty()) return RenderDrawing(placement.socket);
  QImage picture(Q(placement.picturePath));
  if (placement.pictureTurned) picture = picture.mirrored(true, true);  // 180 degrees
  QImage image(kPlaceWidth, kPlaceHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter(&image).drawImage(0, 0, picture);
  return image;
}

TPlacementView::TPlacementView(QWidget* parent) : QWidget(parent) {
  setObjectName("PlacementView");
  GroupBoxPar = new QGroupBox(this);
  GroupBoxPar->setObjectName("GroupBoxPar");
  Image3 = ImageLabel("Image3", kPlaceWidth, kPlaceHeight, GroupBoxPar);
  (new QVBoxLayout(GroupBoxPar))->addWidget(Image3);

  GroupBoxIsp = new QGroupBox(this);
  GroupBoxIsp->setObjectName("GroupBoxIsp");
  GroupBoxIsp->setTitle(QString::fromUtf8("ISP/ICP Подключен."));
  Image1 = ImageLabel("Image1", kIspHeaderWidth, kIspHeaderHeight, GroupBoxIsp);
  Image2 = ImageLabel("Image2", kIspLegendWidth, kIspLegendHeight, GroupBoxIsp);
  auto* isp = new QVBoxLayout(GroupBoxIsp);
  isp->addWidget(Image1);
  isp->addWidget(Image2);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(GroupBoxPar);
  layout->addWidget(GroupBoxIsp);
  layout->addStretch(1);
  // Comes last, because it uses the labels and boxes created above.
  ShowPlacement();
}

void TPlacementView::ShowPlacement() {
  const PlacementState& p = Placement;
  GroupBoxPar->setTitle(Q(p.parCaption));
  Image3->setPixmap(QPixmap::fromImage(RenderPlacement(p)));
  GroupBoxPar->setVisible(p.parVisible);
  // A width of 0 marks a drawing that has not been supplied, and the default one takes its place.
  Image1->setPixmap(QPixmap::fromImage(RenderDrawing(p.ispHeader.width ? p.ispHeader : DrawIspHeader())));
  Image2->setPixmap(QPixmap::fromImage(RenderDrawing(p.ispLegend.width ? p.ispLegend : DrawIspLegend(nullptr))));
  GroupBoxIsp->setVisible(p.ispVisible);
}
