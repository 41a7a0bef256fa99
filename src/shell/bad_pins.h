// The picture of the bad-pin dialog: the socket's pins as green bars, the pins
// without contact marked red inside theirs, and the lever.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kBadPinPictureWidth = 121;
constexpr int kBadPinPictureHeight = 233;

struct PinRect {
  int x, y, width, height;
  bool operator==(const PinRect&) const = default;
};

struct BadPinPicture {
  int pinCount = 40;
  bool turned = false;  // the socket sits the other way round on some models
  PinRect lever;        // circle
  int leverTextX = 0, leverTextY = 0;
  std::string leverText;
  std::vector<PinRect> pins;  // green, pin 1 first
  std::vector<PinRect> bad;   // red, in list order
};

// Models 2005, 2006 and 2008 have the socket turned by 180 degrees.
bool BadPinSocketTurned(int32_t model);

// Top-left corner of pin's bar in the picture.
PinRect BadPinPosition(int pin, bool turned);

// The picture for `model` with the pins of `pins` (socket pins from 1) marked.
// Pins outside the socket are not drawn.
BadPinPicture DrawBadPins(int32_t model, const std::vector<int32_t>& pins);

// Captions of the dialog for the current language.
struct BadPinTexts {
  std::string label, retry, ignore, cancel;
};
BadPinTexts BadPinDialogTexts();
