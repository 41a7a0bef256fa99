#include "sim/sim_chip.h"

int DipSocketPin(int chipPin, int pinCount, int row, int socketPins, bool turned) {
  if (chipPin < 1 || chipPin > pinCount || pinCount % 2) return 0;
  int half = pinCount / 2;
  if (turned) chipPin = (chipPin - 1 + half) % pinCount + 1;
  int side = socketPins / 2;
  if (row < 1 || row + half - 1 > side) return 0;
  if (chipPin <= half) return row + chipPin - 1;
  // Right-hand side counts up from the bottom of the socket.
  return socketPins + 1 - row - (pinCount - chipPin);
}
