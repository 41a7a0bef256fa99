// A chip in the simulated socket, modelled at its pins from the maker's
// programming rules. The simulator tells it what the programmer drives and
// supplies; the chip answers with the levels it drives on its outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What a chip sees of its own pins, numbered from 1 as in its data sheet.
class SimChipPins {
 public:
  virtual ~SimChipPins() = default;
  // Logic level on the pin as the programmer leaves it: driven, supplied,
  // grounded, or pulled up (1) / floating (0).
  virtual int Level(int pin) const = 0;
  // Level() of each of `count` pins of `pinList`, into out[0..count-1]. Chips
  // ask for many pins at every edge: a view answers them at one call.
  virtual void Levels(const int* pinList, int count, int8_t* out) const {
    for (int i = 0; i < count; ++i) out[i] = int8_t(Level(pinList[i]));
  }
  // Supply on the pin in millivolts (VCC, VPP or the auxiliary 12 V), 0 for none or ground.
  virtual int Millivolts(int pin) const = 0;
  virtual bool Grounded(int pin) const = 0;
  // Frequency of the programmer's clock on the pin in Hz, 0 for none.
  virtual uint32_t ClockHz(int pin) const { return 0; }
  // Simulated time in nanoseconds.
  virtual uint64_t Now() const = 0;
  // A number that stays the same while Millivolts() answers the same on every
  // pin, so a chip may skip re-checking its supplies; 0 when not known.
  virtual uint64_t SupplyGeneration() const { return 0; }
};

// The supply a chip accepts: VCC on its pin `pin` (numbered as in its data
// sheet) between minMv and maxMv, its operating range. pin 0: the model states
// none, and any VCC the programmer switches on counts as good.
struct SimSupplyWindow {
  int pin = 0;
  int minMv = 0;
  int maxMv = 0;
};

// Where a part that a chip model holds (a fuse array, a command core) reports
// the rules the wire broke: the holding chip's Violation().
using SimBreach = std::function<void(std::string)>;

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
  // The VCC window of the part: its VCC pin (numbered as in its data sheet) and
  // the operating range of its own description. The programmer's supply check
  // answers weak while the level on that pin lies outside it, so a module that
  // forgets a supply, or sets the wrong one, fails as on real hardware.
  virtual SimSupplyWindow SupplyWindow() const { return {}; }

  // Broken rules. Where the wire breaks one of the maker's rules (a high voltage
  // before VCC, a command inside a write cycle, power lost during one, a pulse
  // too short...) a model calls Violation() with a text that does not repeat
  // its name. TakeViolations() moves those recorded since the last call to the
  // end of `into`; the simulator calls it after every Inputs() and Advance() and
  // files each in its errors as "NAME: text", where the tests' operation checks
  // fail any module operation that adds one (SimulatorFaultsExpected for a test
  // that provokes it on purpose). The chip bench of the model tests collects
  // them likewise. A board, cable or adapter that carries a chip forwards both
  // calls to it, its window moved to the socket pin that feeds the chip's VCC.
  virtual void TakeViolations(std::vector<std::string>& into);

 protected:
  void Violation(std::string text) { violations_.push_back(std::move(text)); }
  // A fixed text, made into a string out of line: a model's input handlers,
  // run at every edge, then need no guarded stack frame for a text they
  // hardly ever report.
  void Violation(const char* text);
  // Violation() as a sink for the parts the chip holds; the chip must outlive them.
  SimBreach Breach() {
    return [this](std::string text) { Violation(std::move(text)); };
  }

 private:
  std::vector<std::string> violations_;
};

// Where broken rules are collected (the simulator's errors, a test bench) at
// most kViolationsKept lines are kept: a stream that breaks a rule at every
// byte would fill the memory. Past them one last line counts the rest
// ("N more violations after these").
constexpr size_t kViolationsKept = 100;
void KeepViolation(std::vector<std::string>& list, std::string text);
// Takes the chip's broken rules into `list` so, each after `prefix`.
void KeepViolationsOf(SimChip& chip, std::vector<std::string>& list, const std::string& prefix = "");

// Socket pin of chip pin `chipPin` for a DIP chip of `pinCount` pins whose pin 1
// sits in socket row `row` (1 = top) of a socket with `socketPins` pins; 0 when
// the chip pin falls outside the socket. A chip `turned` end for end occupies the
// same rows with pin 1 at the other end: where pin pinCount / 2 + 1 would sit.
int DipSocketPin(int chipPin, int pinCount, int row, int socketPins = 40, bool turned = false);
