/*
 * Checks what the picture functions leave in the global Placement: the socket drawing, the path of
 * a package picture, the captions and the in-circuit header with its legend. Drawings are compared
 * as lists of shapes, picked out by kind and colour, and socket rows are worked back from the
 * position of the bars. Which way round a chip or picture is shown depends on ProgrammerModel, so
 * the socket and picture tests set it before they draw. The recording ui tells whether a call
 * brought its tab to the front or complained of a missing picture.
 */
#include "shell/pictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "support/recording_ui.h"

namespace {

constexpr uint32_t kBlack = 0, kGreen = 0x8000, kWhite = 0xFFFFFF;

// Keeps the order of drawing, so at(0) is the first such shape drawn. If there is none, at(0)
// throws and the test fails instead of reading past the end.
std::vector<Shape> ShapesOf(const Drawing& d, Shape::Kind kind, uint32_t colour) {
  std::vector<Shape> found;
  for (const auto& s : d.shapes)
    if (s.kind == kind && s.colour == colour) found.push_back(s);
  return found;
}

// Rows of the socket that carry a chip pin (black marks on the left side).
std::vector<int> MarkedRows(const Drawing& d) {
  std::vector<int> rows;
  // Undoes the drawing's geometry: rows are 8 apart and row 1 has its bar at y 49. A bar at y 177
  // gives (177 + 1 - 50) / 8 + 1 = 17. Taking one side only counts each row once.
  for (const auto& s : ShapesOf(d, Shape::Bar, kBlack))
    if (s.x == d.width / 2 - 15) rows.push_back((s.y + 1 - 50) / 8 + 1);
  return rows;
}

class PicturesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Lets the picture files be found in the source data; the folder name has to end in a slash.
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    ResetDeviceListState();
    Placement = PlacementState{};
  }
  void TearDown() override {
    ProgramFolder.clear();
    ResetDeviceListState();
    Placement = PlacementState{};
  }
  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
};

// Eight pins fill four rows. Model 2006 turns the socket by half, so row r becomes 21 - r: rows 17
// to 20 turn into 4 to 1, and pin 1 moves to the bottom. The green bars count the socket's
// contacts, 48 or 40.
TEST_F(PicturesTest, AChipCentredInTheSocketOfEachModel) {
  const struct {
    int32_t model;
    std::vector<int> rows;
    bool pin1AtTop;
    int leverX, leverY;
    size_t socketBars;
  } cases[] = {
      {3000, {17, 18, 19, 20}, true, 36, 3, 48},
      {2004, {17, 18, 19, 20}, true, 36, 30, 40},
      {2006, {1, 2, 3, 4}, false, 106, 210, 40},  // the socket sits the other way round
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    ProgrammerModel = c.model;
    ui.tabs.clear();
    ShowChipPins(8);
    const Drawing& d = Placement.socket;
    EXPECT_EQ(d.width, kPlaceWidth);
    EXPECT_EQ(MarkedRows(d), c.rows);
    EXPECT_EQ(ShapesOf(d, Shape::Bar, kGreen).size(), c.socketBars);
    EXPECT_EQ(ShapesOf(d, Shape::Circle, kGreen).at(0),
              (Shape{Shape::Circle, c.leverX, c.leverY, 10, 10, kGreen, 1, ""}));
    // Pin 1's notch: on the body's top edge, or its bottom edge when turned.
    const Shape frame = ShapesOf(d, Shape::Frame, kBlack).at(0);
    // Four rows of 8 each.
    EXPECT_EQ(frame.h, 32);
    int notchY = (c.pin1AtTop ? frame.y : frame.y + frame.h) - 4;
    EXPECT_EQ(ShapesOf(d, Shape::Circle, kBlack).at(0).y, notchY);
    EXPECT_EQ(ShapesOf(d, Shape::Line, kWhite).size(), 5u);
    EXPECT_EQ(Placement.parCaption, "8 Пин");
    EXPECT_TRUE(Placement.parVisible);
    EXPECT_TRUE(Placement.picturePath.empty());
    EXPECT_TRUE(ui.tabs.empty());  // not brought to front
  }
}

TEST_F(PicturesTest, PlacementCodes) {
  ProgrammerModel = 3000;
  ShowChipByCode(41);  // a 42-pin chip reaching into the 48-pin rows: only its pin 1 is labelled
  EXPECT_EQ(ShapesOf(Placement.socket, Shape::Text, kBlack),
            (std::vector<Shape>{{Shape::Text, 16, 38, 0, 0, kBlack, 1, "Пин 1"}}));
  EXPECT_TRUE(ShapesOf(Placement.socket, Shape::Frame, kBlack).empty());
  EXPECT_EQ(Placement.parCaption, "42 Пин");
  EXPECT_TRUE(ui.tabs.empty());

  // Unlike code 41 above, this one brings tab 3 to the front.
  ShowChipByCode(23);
  EXPECT_EQ(MarkedRows(Placement.socket), (std::vector<int>{18, 19, 20}));
  EXPECT_EQ(Placement.parCaption, "6 Пин");
  EXPECT_EQ(ui.tabs, std::vector<int>{3});

  // A copy, since the next call works on the same global drawing.
  const Drawing before = Placement.socket;
  ShowChipByCode(50);  // no such code: the caption only
  EXPECT_EQ(Placement.socket.shapes, before.shapes);
  EXPECT_EQ(Placement.parCaption, "60 Пин");

  // The -1 turns the chip: on model 3000 pin 1 would otherwise be at the top.
  ShowChipInSocket(1, 40, 1, -1);  // pin 1 at the bottom on every model
  const Shape frame = ShapesOf(Placement.socket, Shape::Frame, kBlack).at(0);
  EXPECT_EQ(ShapesOf(Placement.socket, Shape::Circle, kBlack).at(0).y, frame.y + frame.h - 4);
}

TEST_F(PicturesTest, PackagesAndAdaptersByTheDeviceName) {
  ProgrammerModel = 3000;
  // The code after the star decides before any package named later, so "W78E58*P44 QFP48" shows
  // P44. A name without a package falls back to a socket drawing, with 40 pins for ShowPackage51
  // and 32 for ShowAdapterPicture.
  const struct {
    void (*show)();
    const char* name;
    const char* caption;  // picture name without extension, or the socket's pin count
  } cases[] = {
      {ShowPackage51, "W78E58*P44 QFP48", "P44"},
      {ShowPackage51, "W78E58*Q44", "QFP44"},
      {ShowPackage51, "AT89C51 PLCC44", "P44"},
      {ShowPackage51, "AT89C51 QFP44", "QFP44"},
      {ShowPackage51, "STC QFP48", "LQFP48"},
      {ShowPackage51, "AT89C2051 DIP20", "20 Пин"},
      {ShowPackage51, "P89C51 SOP28", "28 Пин"},
      {ShowPackage51, "AT89C52", "40 Пин"},
      {[] { ShowAdapterPicture(); }, "AM29F800*48TSOP", "tsop48"},
      {[] { ShowAdapterPicture(); }, "M29F400*40TSOP", "tsop40"},
      {[] { ShowAdapterPicture(); }, "AM29LV@48BGA", "bga48"},
      {[] { ShowAdapterPicture(); }, "AM29LV*48BGA", "bga48"},
      {[] { ShowAdapterPicture(); }, "AM29F400*44PS", "SOP44"},
      {[] { ShowAdapterPicture(); }, "AM29F040", "32 Пин"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the reset, a picture path from the case before would still be there when a socket
    // drawing is expected.
    Placement = PlacementState{};
    DeviceName = c.name;
    c.show();
    EXPECT_EQ(Placement.parCaption, c.caption);
    bool picture = std::string(c.caption).find(" Пин") == std::string::npos;
    EXPECT_EQ(Placement.picturePath.empty(), !picture);
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(PicturesTest, EveryPictureTheModulesNameIsThere) {
  ProgrammerModel = 3000;
  // Some names differ only in case, such as P44.bmp and p44.bmp; each must lead to a file even
  // where the file system tells them apart.
  for (const char* name : {"P44.bmp", "p44.bmp", "p44b.bmp", "QFP44.bmp", "qfp44.bmp", "LQFP48.bmp", "LQFP32.bmp",
                           "tsop48.bmp", "tsop40.bmp", "bga48.bmp", "SOP44.bmp", "DIP42.bmp"}) {
    SCOPED_TRACE(name);
    // Otherwise the path found for the previous name could pass the check below.
    Placement.picturePath.clear();
    ShowPackagePicture(name);
    EXPECT_TRUE(std::filesystem::is_regular_file(Placement.picturePath));
  }
  EXPECT_TRUE(ui.messages.empty());
}

// A missing picture keeps the socket drawing and sets no path, but the caption still takes the
// name, and tab 3 still comes to the front.
TEST_F(PicturesTest, AMissingPictureLeavesThePreviousOneAsItWas) {
  ProgrammerModel = 2006;
  ShowChipPins(8);
  const Drawing before = Placement.socket;
  ShowPlacePicture("none.bmp");
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Нет картинки размещения ИМС!"});
  EXPECT_EQ(Placement.socket.shapes, before.shapes);
  EXPECT_TRUE(Placement.picturePath.empty());
  EXPECT_FALSE(Placement.pictureTurned);
  EXPECT_EQ(Placement.parCaption, "none");
  EXPECT_EQ(ui.tabs, std::vector<int>{3});

  ShowPlacePicture("tsop48.bmp");  // turned with the socket
  EXPECT_TRUE(Placement.pictureTurned);
  // The turn is decided anew at each call, so the same picture is upright again on model 3000.
  ProgrammerModel = 3000;
  ShowPlacePicture("tsop48.bmp");
  EXPECT_FALSE(Placement.pictureTurned);
  // A name leading out of the picture folder brings a message too, the second in this test.
  ShowPlacePicture("../README");
  EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(PicturesTest, InCircuitHeaderAndLegend) {
  const char* const ten[] = {"1----SCK(6)", "2----GND(4)", "3----A", "4----VCC(8)", "5----B",
                             "6----C",      "7----D",      "8----E", "9----SI(5)",  "10---F"};
  // The list has ten entries and no "end" after them, so reading has to stop at the tenth.
  ShowIspPicture(ten);
  const Drawing& legend = Placement.ispLegend;
  // An assertion, because index 9 is used below.
  ASSERT_EQ(ShapesOf(legend, Shape::Text, kBlack).size(), 10u);
  std::vector<uint32_t> colours;
  for (const auto& s : legend.shapes)
    if (s.kind == Shape::Bar) colours.push_back(s.colour);
  EXPECT_EQ(colours,
            (std::vector<uint32_t>{0x8000, 0, 0x80, 0xFF, 0xFFFF, 0xFFFFFF, 0xFF007F, 0x7FFF, 0xFF0000, 0x8000}));
  EXPECT_EQ(ShapesOf(legend, Shape::Text, kBlack)[9], (Shape{Shape::Text, 36, 150, 0, 0, kBlack, 1, "10---F"}));
  // The header: pin 1 at the top right, pin 10 at the bottom left.
  const Drawing& header = Placement.ispHeader;
  EXPECT_EQ(header.width, kIspHeaderWidth);
  EXPECT_EQ(header.shapes.front(), (Shape{Shape::Frame, 16, 46, 20, 20, kBlack, 3, ""}));
  EXPECT_EQ(header.shapes.back(), (Shape{Shape::Text, 140, 20, 0, 0, kBlack, 1, "1"}));
  EXPECT_TRUE(Placement.ispVisible);
  EXPECT_EQ(Placement.tabCaption, "ISP/ICP Connection");
  EXPECT_EQ(ui.tabs, std::vector<int>{3});

  // A second legend replaces the first; "end" right away leaves it empty.
  const char* const none[] = {"end"};
  LanguageFlag = 1;
  ShowIspPicture(none);
  EXPECT_TRUE(Placement.ispLegend.shapes.empty());
  // The header is drawn afresh, not added to: its count is 20 after the second call too.
  EXPECT_EQ(Placement.ispHeader.shapes.size(), 20u);
  EXPECT_EQ(Placement.tabCaption, "下载连接图");
}

}  // namespace
