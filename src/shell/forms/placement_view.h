// The placement page: the socket drawing or the package picture (GroupBoxPar
// with Image3) and the in-circuit header with its legend (GroupBoxIsp with
// Image1 and Image2), painted from Placement.
#pragma once

#include <QImage>
#include <QWidget>

#include "shell/pictures.h"

class QGroupBox;
class QLabel;

// A drawing painted on white at its size.
QImage RenderDrawing(const Drawing& drawing);
// Image3 as Placement holds it: the picture file at (0, 0), turned with the
// socket, or the socket drawing.
QImage RenderPlacement(const PlacementState& placement);

class TPlacementView : public QWidget {
  Q_OBJECT
 public:
  explicit TPlacementView(QWidget* parent = nullptr);

  QGroupBox* GroupBoxPar;
  QLabel* Image3;
  QGroupBox* GroupBoxIsp;
  QLabel* Image1;
  QLabel* Image2;

  // Everything from Placement again.
  void ShowPlacement();
};
