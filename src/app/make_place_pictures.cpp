// Draws our package and adapter pictures for the placement page: one bitmap per
// name the modules show, 153 x 249 pixels (the page's picture), the socket's
// lever at the top left as in the socket drawing, pin 1 marked in red.
// Usage: make_place_pictures FOLDER
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdio>
#include <functional>

namespace {

constexpr int kWidth = 153;
constexpr int kHeight = 249;
const QColor kSocket(0x80, 0x80, 0x80);
const QColor kBoard(0xC8, 0xE6, 0xC8);
const QColor kBody(0x30, 0x30, 0x30);
const QColor kLead(0xA0, 0xA0, 0xA0);
const QColor kPin1(0xFF, 0x00, 0x00);
const QColor kGreen(0x00, 0x80, 0x00);

QFont Font(int pixels, bool bold = false) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setStyleStrategy(QFont::NoAntialias);  // few colours: a small indexed bitmap
  return font;
}

// The socket seen from above: frame, lever at the top left, and the adapter
// board that sits in it.
void SocketAndBoard(QPainter& p, const QString& caption) {
  p.setPen(QPen(kSocket, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(26, 24, 100, 216);
  p.setPen(QPen(kGreen, 1));
  p.drawEllipse(36, 28, 10, 10);
  p.setFont(Font(10));
  p.drawText(51, 37, QString::fromUtf8("Рычаг"));
  p.setPen(QPen(kBoard.darker(130), 1));
  p.setBrush(kBoard);
  p.drawRect(30, 44, 92, 190);
  p.setPen(Qt::black);
  p.setFont(Font(13, true));
  p.drawText(QRect(0, 2, kWidth, 18), Qt::AlignCenter, caption);
}

void Pin1Label(QPainter& p, int x, int y) {
  p.setPen(kPin1);
  p.setFont(Font(10));
  p.drawText(x, y, QString::fromUtf8("Пин 1"));
}

// A square package with n leads per side, centred at (cx, cy). PLCC: J-leads
// under the edges, pin 1 in the middle of the top side; QFP: gull-wing leads,
// pin 1 at the top of the left side.
void QuadPackage(QPainter& p, int n, bool plcc) {
  const int pitch = n > 10 ? 6 : 8;
  const int side = n * pitch + 10;
  const int cx = kWidth / 2, cy = 139;
  const int left = cx - side / 2, top = cy - side / 2;
  const int lead = plcc ? 3 : 6;
  p.setPen(Qt::NoPen);
  p.setBrush(kLead);
  for (int i = 0; i < n; ++i) {
    int o = 5 + i * pitch + pitch / 2 - 1;
    p.drawRect(left + o, top - lead, 3, lead);  // top
    p.drawRect(left + o, top + side, 3, lead);  // bottom
    p.drawRect(left - lead, top + o, lead, 3);  // left
    p.drawRect(left + side, top + o, lead, 3);  // right
  }
  p.setBrush(kBody);
  if (plcc) {
    QPolygon body;
    body << QPoint(left + 8, top) << QPoint(left + side, top) << QPoint(left + side, top + side)
         << QPoint(left, top + side) << QPoint(left, top + 8);
    p.drawPolygon(body);
  } else {
    p.drawRect(left, top, side, side);
  }
  p.setBrush(kPin1);
  if (plcc) {
    p.drawEllipse(QPoint(cx, top + 8), 3, 3);
    p.drawRect(cx - 1, top - lead - 4, 3, 4);
    Pin1Label(p, cx - 14, top - lead - 7);
  } else {
    p.drawEllipse(QPoint(left + 8, top + 8), 3, 3);
    p.drawRect(left - lead - 4, top + 5 + pitch / 2 - 1, 4, 3);
    Pin1Label(p, left - lead - 4, top - 8);
  }
}

// A package with n leads on each long side, drawn upright; pin 1 at the top left.
void DualPackage(QPainter& p, int n, int bodyWidth, int pitch) {
  const int length = n * pitch + 6;
  const int cx = kWidth / 2;
  const int top = 139 - length / 2;
  const int left = cx - bodyWidth / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(kLead);
  for (int i = 0; i < n; ++i) {
    int y = top + 3 + i * pitch + pitch / 2 - 1;
    p.drawRect(left - 6, y, 6, 2);
    p.drawRect(left + bodyWidth, y, 6, 2);
  }
  p.setBrush(kBody);
  p.drawRect(left, top, bodyWidth, length);
  p.setBrush(kPin1);
  p.drawEllipse(QPoint(left + 6, top + 7), 3, 3);
  p.drawRect(left - 10, top + 3 + pitch / 2 - 1, 4, 2);
  Pin1Label(p, left - 4, top - 4);
}

// 6 x 8 balls with the A1 corner at the top left.
void BallGrid(QPainter& p) {
  const int pitch = 12, cols = 6, rows = 8;
  const int width = cols * pitch + 12, height = rows * pitch + 12;
  const int left = kWidth / 2 - width / 2, top = 139 - height / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(kBody);
  p.drawRect(left, top, width, height);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      p.setBrush(r == 0 && c == 0 ? kPin1 : kLead);
      p.drawEllipse(QPoint(left + 12 + c * pitch, top + 12 + r * pitch), 4, 4);
    }
  p.setPen(kPin1);
  p.drawLine(left, top + 10, left + 10, top);
  p.setFont(Font(10));
  p.drawText(left - 2, top - 4, "A1");
}

// A 42-pin DIP in the 48-pin socket, its lower end at the socket's lower end:
// pin 1 sits in the row just above the 40-pin rows.
void Dip42(QPainter& p) {
  p.setPen(Qt::black);
  p.setFont(Font(13, true));
  p.drawText(QRect(0, 2, kWidth, 18), Qt::AlignCenter, "DIP42");
  const int c = kWidth / 2;
  auto rowY = [](int row) { return 74 + 8 * (row - 1); };  // rows -3..20 below the caption
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  for (int row = -3; row <= 20; ++row) {
    p.drawRect(c - 30, rowY(row), 20, 4);
    p.drawRect(c + 10, rowY(row), 20, 4);
  }
  p.setPen(QPen(kGreen, 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c - 40, 24, 10, 10);
  p.setFont(Font(10));
  p.drawText(c - 25, 33, QString::fromUtf8("Рычаг"));
  const int top = rowY(0) - 4, bottom = rowY(20) + 8;
  p.setPen(Qt::black);
  p.setBrush(kBody);
  p.drawRect(c - 10, top, 20, bottom - top);
  p.setBrush(Qt::white);
  p.drawEllipse(QPoint(c, top), 4, 4);
  p.setBrush(kPin1);
  p.setPen(Qt::NoPen);
  p.drawRect(c - 16, top + 3, 6, 6);
  Pin1Label(p, 2, top + 10);
}

bool Save(const QString& folder, const QString& name, const std::function<void(QPainter&)>& draw) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    draw(p);
  }
  QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
  QString path = QDir(folder).filePath(name);
  if (!indexed.save(path, "BMP")) {
    std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_place_pictures FOLDER\n");
    return 2;
  }
  QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  struct Picture {
    const char* name;
    std::function<void(QPainter&)> draw;
  };
  const Picture pictures[] = {
      {"P44.bmp",
       [](QPainter& p) {
         SocketAndBoard(p, "PLCC44");
         QuadPackage(p, 11, true);
       }},
      {"p44b.bmp",
       [](QPainter& p) {
         SocketAndBoard(p, "PLCC44 (B)");
         QuadPackage(p, 11, true);
       }},
      {"QFP44.bmp",
       [](QPainter& p) {
         SocketAndBoard(p, "TQFP44");
         QuadPackage(p, 11, false);
       }},
      {"LQFP48.bmp",
       [](QPainter& p) {
         SocketAndBoard(p, "LQFP48");
         QuadPackage(p, 12, false);
       }},
      {"LQFP32.bmp",
       [](QPainter& p) {
         SocketAndBoard(p, "LQFP32");
         QuadPackage(p, 8, false);
       }},
      {"tsop48.bmp",
       [](QPainter& p) {
         SocketAndBoard(p, "TSOP48");
         DualPackage(p, 24, 44, 6);
       }},
      {"tsop40.bmp",
       [](QPainter& p) {
         SocketAndBoard(p, "TSOP40");
         DualPackage(p, 20, 44, 7);
       }},
      {"SOP44.bmp",
       [](QPainter& p) {
         SocketAndBoard(p, "SOP44");
         DualPackage(p, 22, 40, 7);
       }},
      {"bga48.bmp",
       [](QPainter& p) {
         SocketAndBoard(p, "BGA48");
         BallGrid(p);
       }},
      {"DIP42.bmp", [](QPainter& p) { Dip42(p); }},
  };
  bool ok = true;
  for (const auto& picture : pictures) ok = Save(folder, picture.name, picture.draw) && ok;
  return ok ? 0 : 1;
}
