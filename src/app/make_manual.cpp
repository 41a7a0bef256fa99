// Turns the manual's HTML source into the PDF the Manual command opens.
// Usage: make_manual SOURCE.html OUTPUT.pdf
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_manual SOURCE.html OUTPUT.pdf\n");
    return 2;
  }
  QFile source(QString::fromLocal8Bit(argv[1]));
  if (!source.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  QTextDocument document;
  // One face for both languages: Cyrillic and Chinese in the same font.
  QFont font("WenQuanYi Micro Hei");
  font.setPointSize(10);
  document.setDefaultFont(font);
  document.setHtml(QString::fromUtf8(source.readAll()));

  QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
  pdf.setTitle("Quolvender 77");
  pdf.setCreator("make_manual");
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(20, 15, 20, 15), QPageLayout::Millimeter);
  document.print(&pdf);
  return 0;
}
