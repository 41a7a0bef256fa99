/*
 * Builds what the placement page shows as plain data: the socket with a chip drawn in it, the path
 * of a package picture, or the in-circuit header with its legend. The Show functions choose by pin
 * count, placement code or device option, write the choice into the shared Placement and then have
 * the UI show it. ShowSocketTab alone fills Placement without that last step, so its callers set
 * the caption and send the notice themselves. The Draw functions depend only on their arguments
 * and touch no shared state.
 */
#include "shell/pictures.h"

#include <cctype>
#include <filesystem>
#include <utility>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/link_state.h"

PlacementState Placement;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kGreen = 0x008000;
constexpr const char* kPin1 = "Пин 1";

Shape Make(Shape::Kind kind, int x, int y, int w, int h, uint32_t colour, int pen = 1, std::string text = {}) {
  return Shape{kind, x, y, w, h, colour, pen, std::move(text)};
}

Shape TextAt(int x, int y, uint32_t colour, std::string text) {
  return Make(Shape::Text, x, y, 0, 0, colour, 1, std::move(text));
}

// Rows count from 1 at y = 50, 8 pixels apart: row 20 lies at y = 202, and row -3 of the 48-pin
// socket at y = 18.
int RowY(int row) { return 50 + 8 * (row - 1); }

void Changed() { Ui().ShowPlacement(); }

std::string PinCaption(int n) { return std::to_string(n) + " Пин"; }

void ShowPlacementTab() {
  Placement.tabCaption = LangText("Размещение");
  ShowMainTab(3);
}

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values, which a plain char may hold for non-ASCII
  // bytes, hence the cast.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The picture file of a name; file names on Windows disks ignore case, and the
// modules spell some of ours differently ("qfp44.bmp" and "QFP44.bmp").
std::string FindPicture(const std::string& name) {
  namespace fs = std::filesystem;
  // A slash could lead out of the Place folder, so such a name finds nothing, just like an empty
  // one.
  if (name.empty() || name.find('/') != std::string::npos) return "";
  fs::path folder = fs::path(ProgramFolder) / "Place";
  std::error_code ec;
  // The exact spelling is tried first; the scan below takes whichever match the directory happens
  // to list first.
  if (fs::is_regular_file(folder / name, ec)) return (folder / name).string();
  std::string wanted = Lower(name);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (Lower(it->path().filename().string()) == wanted && it->is_regular_file(ec)) return it->path().string();
  }
  return "";
}

struct PlacementCode {
  int code, firstRow, pins;
};
// Codes 23 to 40 all end on row 20: code 34 starts at row 7 with 14 pins a side, and 7 + 14 - 1 =
// 20.
constexpr PlacementCode kPlacementCodes[] = {
    {23, 18, 6}, {24, 17, 8}, {27, 14, 14}, {28, 13, 16}, {29, 12, 18}, {30, 11, 20}, {32, 9, 24},  {34, 7, 28},
    {35, 7, 28}, {36, 5, 32}, {40, 1, 40},  {41, 48, 48}, {42, 47, 48}, {43, 46, 48}, {44, 45, 48},
};

}  // namespace

bool SocketTurned(int32_t model) { return model == 853 || model == 2005 || model == 2006 || model == 2008; }

bool Socket48(int32_t model) { return model == 2048 || model == 2049 || model >= 3000; }

Drawing DrawSocket(int width, int a, int n, int pin1Flag, int32_t model) {
  Drawing d{width, kPlaceHeight, kWhite, {}};
  const int c = width / 2;
  const int half = n / 2;
  const int turned = SocketTurned(model) ? 1 : 0;
  // Mirrors the rows end for end: 8 pins from row 17 become 22 - 17 - 4 = 1, so rows 17 to 20 turn
  // into rows 1 to 4.
  if (turned) a = 22 - a - half;

  int leverX = c - 40, leverY = 30;
  if (Socket48(model)) {
    // Four more rows above the usual twenty make 24 a side; they start at y = 18, so the lever has
    // to move up to y = 3.
    for (int row = -3; row <= 0; ++row) {
      d.shapes.push_back(Make(Shape::Bar, c - 30, RowY(row), 20, 4, kGreen));
      d.shapes.push_back(Make(Shape::Bar, c + 10, RowY(row), 20, 4, kGreen));
    }
    leverY = 3;
  } else if (turned) {
    leverX = c + 30;
    leverY = 210;
  }
  d.shapes.push_back(Make(Shape::Circle, leverX, leverY, 10, 10, kGreen));
  d.shapes.push_back(TextAt(leverX + 15, leverY - 4, kGreen, "Рычаг"));
  for (int row = 1; row <= 20; ++row) {
    d.shapes.push_back(Make(Shape::Bar, c - 30, RowY(row), 20, 4, kGreen));
    d.shapes.push_back(Make(Shape::Bar, c + 10, RowY(row), 20, 4, kGreen));
  }

  // The chip's pins; rows outside the picture (the 48-pin codes) are not drawn.
  for (int row = a; row < a + half; ++row) {
    int y = RowY(row);
    if (y + 5 < 0 || y - 1 >= d.height) continue;
    d.shapes.push_back(Make(Shape::Bar, c - 15, y - 1, 5, 6, kBlack));
    d.shapes.push_back(Make(Shape::Bar, c + 10, y - 1, 5, 6, kBlack));
  }
  if (a >= 45) {
    // No body is drawn this far down, only the label, 8 pixels lower for each row: y = 14 for row
    // 45, y = 38 for row 48.
    d.shapes.push_back(TextAt(16, 8 * a - 346, kBlack, kPin1));
    return d;
  }

  const int top = 50 + 8 * a - 10;
  const int bottom = top + 8 * half;
  d.shapes.push_back(Make(Shape::Frame, c - 10, top, 20, 8 * half, kBlack));
  // Pin 1: a notch in the body's edge and its label.
  if (pin1Flag == turned) {
    // Flag 0 on an ordinary socket and flag 1 on a turned one both land here; -1 equals neither,
    // so it takes the other branch on every model.
    d.shapes.push_back(Make(Shape::Circle, c - 4, top - 4, 8, 8, kBlack));
    d.shapes.push_back(TextAt(10, top - 4, kBlack, kPin1));
    // White lines wipe the half of the circle that sticks out of the body, leaving the notch. They
    // must come after the circle, as this relies on painting in list order.
    for (int k = 1; k <= 5; ++k) d.shapes.push_back(Make(Shape::Line, c - 5, top - k, 10, 0, kWhite));
  } else {
    d.shapes.push_back(Make(Shape::Circle, c - 4, bottom - 4, 8, 8, kBlack));
    d.shapes.push_back(TextAt(c + 35, bottom - 10, kBlack, kPin1));
    for (int k = 1; k <= 5; ++k) d.shapes.push_back(Make(Shape::Line, c - 5, bottom + k, 10, 0, kWhite));
  }
  return d;
}

void ShowSocketTab(int a, int n, int doNotRaise, int pin1Flag) {
  Placement.socket = DrawSocket(kPlaceWidth, a, n, pin1Flag, Model());
  // The row is kept as asked; DrawSocket mirrors only its own copy for turned sockets.
  Placement.firstRow = a;
  Placement.pinCount = n;
  Placement.pin1Flag = pin1Flag;
  // An empty path makes the drawing show again after a picture file.
  Placement.picturePath.clear();
  Placement.pictureTurned = false;
  Placement.parVisible = true;
  Placement.tabCaption = LangText("Размещение");
  if (!doNotRaise) ShowMainTab(3);
}

void ShowChipInSocket(int a, int n, int doNotRaise, int pin1Flag) {
  ShowSocketTab(a, n, doNotRaise, pin1Flag);
  Placement.parCaption = PinCaption(n);
  Changed();
}

// The first row is chosen so that the last pins sit on row 20: 32 pins start at 21 - 16 = 5.
void ShowChipPins(int n) { ShowChipInSocket(21 - n / 2, n, 1, 0); }

void ShowChipByCode(int code) {
  for (const auto& p : kPlacementCodes) {
    if (p.code != code) continue;
    ShowSocketTab(p.firstRow, p.pins, code == 23 ? 0 : 1, 0);
    break;
  }
  // The caption is worked out from the code, not the table, so it changes even for an unknown
  // code, which leaves the earlier drawing in place. Code 34 gives 2 * 34 - 40 = 28.
  Placement.parCaption = PinCaption(2 * code - 40);
  Changed();
}

void ShowPackage51() {
  const std::pair<const char*, const char*> pictures[] = {
      {"*P44", "P44.bmp"},    {"*Q44", "QFP44.bmp"},   {"PLCC44", "P44.bmp"},
      {"QFP44", "QFP44.bmp"}, {"QFP48", "LQFP48.bmp"},
  };
  // The first marker the device has wins, so the order matters; with none, the DIP and SOP sizes
  // decide, and 40 pins is the fallback.
  for (const auto& [marker, picture] : pictures) {
    if (DeviceHasOption(marker)) {
      ShowPlacePicture(picture);
      return;
    }
  }
  if (DeviceHasOption("SOP20") || DeviceHasOption("DIP20")) {
    ShowChipByCode(30);
  } else if (DeviceHasOption("SOP28") || DeviceHasOption("DIP28")) {
    ShowChipByCode(34);
  } else {
    ShowChipByCode(40);
  }
}

bool ShowAdapterPicture() {
  const std::pair<const char*, const char*> pictures[] = {
      {"*48TSOP", "tsop48.bmp"}, {"*40TSOP", "tsop40.bmp"}, {"@48BGA", "bga48.bmp"},
      {"*48BGA", "bga48.bmp"},   {"*44PS", "SOP44.bmp"},
  };
  for (const auto& [marker, picture] : pictures) {
    if (DeviceHasOption(marker)) {
      ShowPlacePicture(picture);
      return true;
    }
  }
  ShowChipPins(32);
  return true;
}

void ShowPlacePicture(const std::string& name) {
  std::string path = FindPicture(name);
  if (path.empty()) {
    // The picture shown before stays as it is.
    ShowMsg("Нет картинки размещения ИМС!");
  } else {
    Placement.picturePath = path;
    // Set together with the path, so a failed lookup leaves both describing the old picture, while
    // the caption below still takes the new name.
    Placement.pictureTurned = SocketTurned(Model());
  }
  Placement.parVisible = true;
  ShowPlacementTab();
  size_t dot = name.find('.');
  Placement.parCaption = dot == std::string::npos ? "" : name.substr(0, dot);
  Changed();
}

void ShowPackagePicture(const std::string& name) { ShowPlacePicture(name); }

uint32_t IspLegendColour(char digit) {
  // Header pins 1..9; pin 10 starts with '1' and shares its colour.
  constexpr uint32_t kColours[10] = {0x808080, 0x008000, 0x000000, 0x000080, 0x0000FF,
                                     0x00FFFF, 0xFFFFFF, 0xFF007F, 0x007FFF, 0xFF0000};
  // Anything but a digit gets the grey of '0'.
  return digit >= '0' && digit <= '9' ? kColours[digit - '0'] : kColours[0];
}

Drawing DrawIspHeader() {
  Drawing d{kIspHeaderWidth, kIspHeaderHeight, kWhite, {}};
  // Two rows of five: 9 7 5 3 1 above, 10 8 6 4 2 below; pin 1 at the top right.
  for (int i = 0; i < 10; ++i) {
    // Pin numbers fall as i rises: i = 0 is pin 10 at (16, 46), i = 9 is pin 1 at (136, 16).
    int x = 16 + 30 * (i / 2);
    int y = i % 2 ? 16 : 46;
    d.shapes.push_back(Make(Shape::Frame, x, y, 20, 20, kBlack, 3));
    d.shapes.push_back(TextAt(x + 4, y + 4, kBlack, std::to_string(10 - i)));
  }
  return d;
}

Drawing DrawIspLegend(const char* const* legend) {
  Drawing d{kIspLegendWidth, kIspLegendHeight, kWhite, {}};
  for (int i = 0; legend && i < kIspLegendEntries; ++i) {
    const char* entry = legend[i];
    // A table shorter than ten entries must end in a null or an 'e' entry, or the loop reads past
    // it.
    if (entry == nullptr || entry[0] == 'e') break;
    int y = 10 + 16 * i;
    d.shapes.push_back(Make(Shape::Bar, 16, y, 16, 8, IspLegendColour(entry[0]), 4));
    d.shapes.push_back(TextAt(36, y - 4, kBlack, entry));
  }
  return d;
}

void ShowIspPicture(const char* const* legend) {
  Placement.ispHeader = DrawIspHeader();
  Placement.ispLegend = DrawIspLegend(legend);
  // The socket group keeps its own flag, so both groups can be visible until HidePlacementPictures
  // clears them.
  Placement.ispVisible = true;
  Placement.tabCaption = LangText("ISP/ICP Connection*下载连接图");
  ShowMainTab(3);
  Changed();
}

void HidePlacementPictures() {
  Placement.parVisible = false;
  Placement.ispVisible = false;
  Changed();
}

void ResetPlacement() {
  // Wipes captions and flags too, then draws for the current model without raising the page.
  Placement = PlacementState{};
  ShowChipPins(8);
}
