// Where the chip goes: the programmer's socket with the chip's pins marked, a
// package or adapter picture from the program folder, or the in-circuit header
// with its wiring legend. Shown on the main window's placement page; the logic
// here builds plain drawings that the window paints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One element of a drawing, in pixels from the top left; colours 0x00BBGGRR.
struct Shape {
  enum Kind {
    Bar,     // filled rectangle x, y, w, h
    Frame,   // rectangle outline
    Circle,  // ellipse in the box x, y, w, h
    Line,    // from (x, y) to (x + w, y + h)
    Text,    // text at (x, y), its top left
  };
  Kind kind;
  int x, y, w, h;
  uint32_t colour;
  int pen = 1;
  std::string text;
  bool operator==(const Shape&) const = default;
};

struct Drawing {
  int width = 0;
  int height = 0;
  uint32_t background = 0xFFFFFF;
  std::vector<Shape> shapes;
};

// The placement page: the socket drawing or a loaded picture in Image3 with the
// group box GroupBoxPar, and the in-circuit header and legend in GroupBoxIsp.
struct PlacementState {
  bool parVisible = false;  // GroupBoxPar
  std::string parCaption;
  bool ispVisible = false;  // GroupBoxIsp
  std::string tabCaption;   // TabSheet3
  // Image3 holds either the drawing or the picture file (turned by 180 degrees
  // on the turned sockets).
  Drawing socket;
  int firstRow = 0;  // the chip last drawn in the socket, as asked
  int pinCount = 0;
  int pin1Flag = 0;
  std::string picturePath;  // empty: the drawing is shown
  bool pictureTurned = false;
  Drawing ispHeader;  // Image1
  Drawing ispLegend;  // Image2
};
extern PlacementState Placement;

constexpr int kPlaceWidth = 153;
constexpr int kPlaceHeight = 249;
constexpr int kIspHeaderWidth = 169;
constexpr int kIspHeaderHeight = 73;
constexpr int kIspLegendWidth = 196;
constexpr int kIspLegendHeight = 145;

// Models whose socket is mounted the other way round.
bool SocketTurned(int32_t model);
// Models with the 48-pin socket.
bool Socket48(int32_t model);

// The socket with a chip of n pins whose pin 1 sits in row a (1..20 from the
// top; 45..48 for the 48-pin placement codes). pin1Flag: 0 pin 1 at the top, 1
// the other way round, -1 at the bottom on every model.
Drawing DrawSocket(int width, int a, int n, int pin1Flag, int32_t model);

void ShowSocketTab(int a, int n, int doNotRaise, int pin1Flag);
void ShowChipInSocket(int a, int n, int doNotRaise, int pin1Flag);
// The chip centred in the socket.
void ShowChipPins(int n);
// Placement codes of the module tables (23 to 44).
void ShowChipByCode(int code);
// 8051 packages by the device name.
void ShowPackage51();
// Adapter pictures by the device name; true.
bool ShowAdapterPicture();
// A picture file from the program folder's Place/ (its case as on the disk
// need not match).
void ShowPlacePicture(const std::string& name);
// A module's package picture on the placement page.
void ShowPackagePicture(const std::string& name);

// Entries of an in-circuit legend: "1----SCK(6)"; the first digit is the header
// pin and picks the colour. An entry starting with 'e' ends it early.
constexpr int kIspLegendEntries = 10;
uint32_t IspLegendColour(char digit);
Drawing DrawIspHeader();
Drawing DrawIspLegend(const char* const* legend);
void ShowIspPicture(const char* const* legend);

// Both picture group boxes hidden (a new chip shows its own).
void HidePlacementPictures();

// The start-up picture: an 8-pin chip.
void ResetPlacement();
