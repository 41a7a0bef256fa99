/*
 * Supplies the pin handling that the logic chip models share. Inputs checks the supply, snapshots
 * the pin levels and has Evaluate fill out_, which Output then serves. The logic namespace builds
 * whole chips from a table of gates, and the factory and type list join the TTL and CMOS families.
 */
#include "sim/chips/logic_chip.h"

#include <stdexcept>

LogicChip::LogicChip(std::string name, int pinCount, int vccPin, int gndPin, int minMv,
                     std::vector<int> outputPins)
    : name_(std::move(name)),
      pinCount_(pinCount),
      vccPin_(vccPin),
      gndPin_(gndPin),
      minMv_(minMv),
      outputPins_(std::move(outputPins)) {
  // Pin numbers index in and out_ directly, with entry 0 unused, so a larger count would run past
  // the arrays.
  if (pinCount_ < 2 || pinCount_ > kMaxPins) throw std::invalid_argument("logic chip pin count");
  for (int& level : out_) level = -1;
}

void LogicChip::Inputs(const SimChipPins& pins) {
  // The old state is kept so that Evaluate learns whether this is the first powered update.
  bool was = powered_;
  powered_ = pins.Millivolts(vccPin_) >= minMv_ && pins.Grounded(gndPin_);
  for (int& level : out_) level = -1;
  if (!powered_) return;
  int in[kMaxPins + 1] = {};
  for (int pin = 1; pin <= pinCount_; ++pin) in[pin] = pins.Level(pin) ? 1 : 0;
  Evaluate(in, out_, !was);
}

int LogicChip::Output(int pin) const {
  if (!powered_ || pin < 1 || pin > pinCount_) return -1;
  // stuckPin_ 0 means no fault and cannot match, since pins below 1 have already returned. One pin
  // can be stuck at a time; another StickOutput call replaces it.
  if (pin == stuckPin_) return stuckLevel_;
  return out_[pin];
}

void LogicChip::StickOutput(int pin, int level) {
  stuckPin_ = pin;
  stuckLevel_ = level ? 1 : 0;
}

// For 14 pins this gives 20 - 7 + 1 = 14, which puts pin 7 on row 20.
int LogicChipRow(int pinCount) { return 20 - pinCount / 2 + 1; }

std::shared_ptr<LogicChip> MakeLogicChip(const std::string& type) {
  // TTL is asked first, so it wins if both families know a type.
  if (auto chip = MakeTtlChip(type)) return chip;
  return MakeCmosChip(type);
}

std::vector<std::string> LogicChipTypes() {
  std::vector<std::string> types = TtlChipTypes();
  for (const std::string& type : CmosChipTypes()) types.push_back(type);
  return types;
}

namespace logic {

// The folds rely on levels being exactly 0 or 1, as Inputs makes them. Inputs 1 and 0 give all 0,
// any 1, parity 1. kNot looks at the first input alone and throws if the list is empty.
int Apply(Gate gate, const int* in, const std::vector<int>& inputs) {
  int all = 1, any = 0, parity = 0;
  for (int pin : inputs) {
    all &= in[pin];
    any |= in[pin];
    parity ^= in[pin];
  }
  switch (gate) {
    case Gate::kNand: return !all;
    case Gate::kNor: return !any;
    case Gate::kAnd: return all;
    case Gate::kOr: return any;
    case Gate::kXor: return parity;
    case Gate::kNot: return !in[inputs.at(0)];
  }
  return 0;
}

namespace {

std::vector<int> OutputsOf(const std::vector<GateUse>& gates) {
  std::vector<int> pins;
  for (const GateUse& use : gates) pins.push_back(use.output);
  return pins;
}

class Gates : public LogicChip {
 public:
  // The base class is initialised before gates_, so OutputsOf reads the list before it is moved
  // from.
  Gates(std::string name, int pinCount, int minMv, std::vector<GateUse> gates)
      : LogicChip(std::move(name), pinCount, pinCount, pinCount / 2, minMv, OutputsOf(gates)),
        gates_(std::move(gates)) {}

 protected:
  // Gates read the input snapshot and not each other's results, so their order in the table does
  // not matter.
  void Evaluate(const int* in, int* out, bool) override {
    for (const GateUse& use : gates_) out[use.output] = Apply(use.gate, in, use.inputs);
  }

 private:
  std::vector<GateUse> gates_;
};

}  // namespace

std::shared_ptr<LogicChip> GateChip(std::string name, int pinCount, int minMv, std::vector<GateUse> gates) {
  return std::make_shared<Gates>(std::move(name), pinCount, minMv, std::move(gates));
}

std::vector<GateUse> Quad7400(Gate gate) {
  return {{gate, {1, 2}, 3}, {gate, {4, 5}, 6}, {gate, {9, 10}, 8}, {gate, {12, 13}, 11}};
}

std::vector<GateUse> Quad4001(Gate gate) {
  return {{gate, {1, 2}, 3}, {gate, {5, 6}, 4}, {gate, {8, 9}, 10}, {gate, {12, 13}, 11}};
}

std::vector<GateUse> HexInverter() {
  Gate n = Gate::kNot;
  return {{n, {1}, 2}, {n, {3}, 4}, {n, {5}, 6}, {n, {9}, 8}, {n, {11}, 10}, {n, {13}, 12}};
}

}  // namespace logic
