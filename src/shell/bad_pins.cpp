/*
 * Computes the geometry and captions of the bad-pin dialog without drawing anything. DrawBadPins
 * takes pin count and orientation from the model, then places green bars and red marks through the
 * same BadPinPosition, so they line up.
 */
#include "shell/bad_pins.h"

#include "ground/texts.h"
#include "link/contact_check.h"

bool BadPinSocketTurned(int32_t model) {
  // A 48-pin socket is not turned, whatever the model.
  if (BadPinSocketPins(model) == 48) return false;
  return model == 2005 || model == 2006 || model == 2008;
}

// Unturned, pins 20 and 21 face each other at y 210, and pins 45 to 48 continue the left column
// above pin 1, from y 26 to 50.
PinRect BadPinPosition(int pin, bool turned) {
  int x = 0, y = 0;
  if (pin >= 1 && pin <= 20) {
    y = 8 * pin;
  } else if (pin >= 21 && pin <= 44) {
    x = 50;
    y = 328 - 8 * pin;
  } else if (pin >= 45 && pin <= 48) {
    y = 8 * pin - 384;
  }
  x += 40;
  y += 50;
  if (turned) {
    x = kBadPinPictureWidth - x;
    y = kBadPinPictureHeight - y;
  }
  return {x, y, 10, 4};
}

BadPinPicture DrawBadPins(int32_t model, const std::vector<int32_t>& pins) {
  BadPinPicture p;
  p.pinCount = BadPinSocketPins(model);
  p.turned = BadPinSocketTurned(model);
  p.leverText = LangText("(Рычаг)");
  if (p.turned) {
    p.lever = {90, 190, 10, 10};
    p.leverTextX = 82;
    p.leverTextY = 205;
  } else {
    p.lever = {30, 4, 10, 10};
    p.leverTextX = 45;
    p.leverTextY = 4;
  }
  for (int pin = 1; pin <= p.pinCount; ++pin) p.pins.push_back(BadPinPosition(pin, p.turned));
  for (int32_t pin : pins) {
    if (pin < 1 || pin > p.pinCount) continue;
    PinRect bar = BadPinPosition(pin, p.turned);
    p.bad.push_back({bar.x + 1, bar.y + 1, 8, 2});
  }
  return p;
}

BadPinTexts BadPinDialogTexts() {
  return {LangText("Обнаружен неконтакт (красные отметки)"), LangText("Снова"), LangText("Игнор."),
          LangText("Отмена*放弃")};
}
