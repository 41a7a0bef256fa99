// Logic chips of the 74 (TTL) and 4000/4500 (CMOS) series at their pins, from
// their data sheets' pin-outs and function tables. A chip works while its
// supply pin carries at least its family's minimum supply against a grounded
// ground pin; unpowered it drives nothing and forgets its state (flip-flops and
// counters start cleared at power-up). Several inputs that change in one socket
// update change together: a clock edge sees the data that came with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/sim_chip.h"

// Lowest supply each family's data sheets specify operation at.
constexpr int kTtlMinMv = 4500;   // 54/74 series over the military range
constexpr int kCmosMinMv = 3000;  // 4000B series

class LogicChip : public SimChip {
 public:
  std::string Name() const override { return name_; }
  int PinCount() const override { return pinCount_; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;

  bool powered() const { return powered_; }
  // Pins the chip can drive.
  const std::vector<int>& outputPins() const { return outputPins_; }
  // Fault: the output on `pin` holds `level` whenever the chip is powered (a dead gate).
  void StickOutput(int pin, int level);

 protected:
  static constexpr int kMaxPins = 24;
  LogicChip(std::string name, int pinCount, int vccPin, int gndPin, int minMv, std::vector<int> outputPins);
  // The levels on the pins, in[1..pinCount]; sets out[pin] to the level driven
  // there, -1 for none (out is all -1 on entry). `powerUp` on the first update
  // after the supply came.
  virtual void Evaluate(const int* in, int* out, bool powerUp) = 0;

 private:
  std::string name_;
  int pinCount_;
  int vccPin_;
  int gndPin_;
  int minMv_;
  std::vector<int> outputPins_;
  bool powered_ = false;
  int out_[kMaxPins + 1];
  int stuckPin_ = 0;
  int stuckLevel_ = 0;
};

// The model of a type by its full number ("7400", "74138", "4013", "4520");
// nullptr for a type without a model.
std::shared_ptr<LogicChip> MakeLogicChip(const std::string& type);
// Every type with a model.
std::vector<std::string> LogicChipTypes();

// Socket row for a chip whose ground pin (its last left-hand pin) sits on socket
// pin 20, as the logic tester wants it.
int LogicChipRow(int pinCount);

// Per family (logic_ttl.cpp, logic_cmos.cpp): the model, or nullptr.
std::shared_ptr<LogicChip> MakeTtlChip(const std::string& type);
std::shared_ptr<LogicChip> MakeCmosChip(const std::string& type);
std::vector<std::string> TtlChipTypes();
std::vector<std::string> CmosChipTypes();

// Building blocks the families share.
namespace logic {

enum class Gate { kNand, kNor, kAnd, kOr, kXor, kNot };

struct GateUse {
  Gate gate;
  std::vector<int> inputs;
  int output;
};

// A chip made of independent gates, supplied on its last pin and grounded on
// its last left-hand pin.
std::shared_ptr<LogicChip> GateChip(std::string name, int pinCount, int minMv, std::vector<GateUse> gates);

// The four two-input gates of the 7400 pin-out (1,2->3 4,5->6 9,10->8 12,13->11)
// and of the 4001 pin-out (1,2->3 5,6->4 8,9->10 12,13->11).
std::vector<GateUse> Quad7400(Gate gate);
std::vector<GateUse> Quad4001(Gate gate);
// The six inverters of the 7404 and 4069 pin-out (1->2 3->4 5->6 9->8 11->10 13->12).
std::vector<GateUse> HexInverter();

}  // namespace logic
