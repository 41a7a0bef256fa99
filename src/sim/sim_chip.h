// A chip in the simulated socket, modelled at its pins from the maker's
// programming rules. The simulator tells it what the programmer drives and
// supplies; the chip answers with the levels it drives on its outputs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What a chip sees of its own pins, numbered from 1 as in its data sheet.
class SimChipPins {
 public:
  virtual ~SimChipPins() = default;
  // Logic level on the pin as the programmer leaves it: driven, supplied,
  // grounded, or pulled up (1) / floating (0).
  virtual int Level(int pin) const = 0;
  // Supply on the pin in millivolts (VCC, VPP or the auxiliary 12 V), 0 for none or ground.
  virtual int Millivolts(int pin) const = 0;
  virtual bool Grounded(int pin) const = 0;
  // Simulated time in nanoseconds.
  virtual uint64_t Now() const = 0;
  // The chip saw the programmer break one of its maker's rules, or a command
  // its model does not know: a simulator error, which fails the test.
  virtual void Error(const std::string& what) const {}
};

class SimChip {
 public:
  virtual ~SimChip() = default;
  virtual std::string Name() const = 0;
  virtual int PinCount() const = 0;
  // Something changed on the socket: levels, supplies or ground.
  virtual void Inputs(const SimChipPins& pins) = 0;
  // Level the chip drives on its pin (1-based), -1 when it does not drive it.
  virtual int Output(int pin) const { return -1; }
  // Simulated time passed.
  virtual void Advance(uint64_t ns) {}
};

// Socket pin of chip pin `chipPin` for a DIP chip of `pinCount` pins whose pin 1
// sits in socket row `row` (1 = top) of a socket with `socketPins` pins; 0 when
// the chip pin falls outside the socket.
int DipSocketPin(int chipPin, int pinCount, int row, int socketPins = 40);

// The chip turned round in its rows: pin 1 where pin n/2 + 1 would sit, as a
// placement that turns the chip by 180 degrees puts it. Insert the result at
// the row the unturned chip would take.
std::shared_ptr<SimChip> TurnedRound(std::shared_ptr<SimChip> chip);
