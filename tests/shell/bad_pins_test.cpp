#include "shell/bad_pins.h"

#include <gtest/gtest.h>

#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "support/recording_ui.h"

namespace {

TEST(BadPinPicture, PinsSitInTheirColumns) {
  const struct {
    int pin;
    bool turned;
    PinRect at;
  } cases[] = {
      {1, false, {40, 58, 10, 4}},   // left column, top
      {20, false, {40, 210, 10, 4}},  // left column, bottom
      {21, false, {90, 210, 10, 4}},  // right column, bottom
      {40, false, {90, 58, 10, 4}},   // right column, top
      {44, false, {90, 26, 10, 4}},   // above pin 40
      {45, false, {40, 26, 10, 4}},   // above pin 1
      {48, false, {40, 50, 10, 4}},
      {1, true, {81, 175, 10, 4}},    // turned: mirrored through the centre
      {40, true, {31, 175, 10, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(BadPinPosition(c.pin, c.turned), c.at) << c.pin << " " << c.turned;
}

TEST(BadPinPicture, SocketFollowsTheModel) {
  const struct {
    int32_t model;
    int pins;
    bool turned;
  } cases[] = {
      {2004, 40, false}, {2005, 40, true}, {2006, 40, true}, {2008, 40, true}, {2009, 40, false},
      {2048, 48, false}, {2049, 48, false}, {3000, 48, false}, {853, 40, false},
  };
  for (const auto& c : cases) {
    BadPinPicture p = DrawBadPins(c.model, {});
    EXPECT_EQ(p.pinCount, c.pins) << c.model;
    EXPECT_EQ(p.turned, c.turned) << c.model;
    EXPECT_EQ(p.pins.size(), size_t(c.pins)) << c.model;
    EXPECT_TRUE(p.bad.empty()) << c.model;  // an empty list: only green bars
  }
}

TEST(BadPinPicture, MarksSitInsideTheirBarsAndTheLeverFollowsTheTurn) {
  BadPinPicture plain = DrawBadPins(2004, {1, 40});
  ASSERT_EQ(plain.bad.size(), 2u);
  EXPECT_EQ(plain.bad[0], (PinRect{41, 59, 8, 2}));  // top left
  EXPECT_EQ(plain.bad[1], (PinRect{91, 59, 8, 2}));  // top right
  EXPECT_EQ(plain.lever, (PinRect{30, 4, 10, 10}));
  EXPECT_EQ(plain.leverText, "(Рычаг)");

  BadPinPicture turned = DrawBadPins(2006, {1, 40});
  EXPECT_EQ(turned.bad[0], (PinRect{82, 176, 8, 2}));  // bottom right
  EXPECT_EQ(turned.bad[1], (PinRect{32, 176, 8, 2}));  // bottom left
  EXPECT_EQ(turned.lever, (PinRect{90, 190, 10, 10}));
  EXPECT_EQ(turned.leverTextY, 205);

  // Pin 45 on a 48-pin socket lies above pin 1; pins beyond the socket are not drawn.
  BadPinPicture wide = DrawBadPins(3000, {45, 49, 0, -3});
  ASSERT_EQ(wide.bad.size(), 1u);
  EXPECT_LT(wide.bad[0].y, BadPinPosition(1, false).y);
  EXPECT_EQ(DrawBadPins(2004, {41}).bad.size(), 0u);
}

TEST(BadPinDialogService, ShowsTheListUpToItsEndAndReturnsTheAnswer) {
  RecordingUiScope scope;
  ProgrammerModel = 2004;
  scope.ui.badPinAnswers = {kBadPinRetry, kBadPinIgnore};
  int32_t list[64] = {3, 17, 0, 25};
  EXPECT_EQ(ShowBadPins(list, 64), kBadPinRetry);
  EXPECT_EQ(ShowBadPins(list, 1), kBadPinIgnore);
  EXPECT_EQ(ShowBadPins(list, 64), kBadPinCancel);  // no answer scripted: cancel
  ASSERT_EQ(scope.ui.badPinDialogs.size(), 3u);
  EXPECT_EQ(scope.ui.badPinDialogs[0], (std::vector<int32_t>{3, 17}));
  EXPECT_EQ(scope.ui.badPinDialogs[1], (std::vector<int32_t>{3}));

  // A list without its end stops at the socket's pin count.
  int32_t full[64];
  for (int i = 0; i < 64; ++i) full[i] = i + 1;
  ShowBadPins(full, 64);
  EXPECT_EQ(scope.ui.badPinDialogs.back().size(), 40u);

  EXPECT_EQ(BadPinDialogTexts().cancel, "Отмена");
  LanguageFlag = 1;
  EXPECT_EQ(BadPinDialogTexts().cancel, "放弃");
}

}  // namespace
