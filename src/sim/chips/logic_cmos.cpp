// 4000- and 4500-series CMOS types, from their data sheets' pin-outs and
// function tables.
#include <functional>
#include <map>

#include "sim/chips/logic_chip.h"

namespace {

using logic::Gate;

// 4013: dual D flip-flop, positive-edge clock, active-high set and reset.
// Set and reset together drive both Q and /Q high.
class Cmos4013 : public LogicChip {
 public:
  Cmos4013() : LogicChip("4013", 14, 14, 7, kCmosMinMv, {1, 2, 13, 12}) {}

 protected:
  void Evaluate(const int* in, int* out, bool powerUp) override {
    for (int i = 0; i < 2; ++i) {
      const Pins& p = kPins[i];
      if (powerUp) {
        q_[i] = 0;
        clock_[i] = in[p.clk];
      }
      bool set = in[p.set], reset = in[p.reset];
      if (set) {
        q_[i] = 1;
      } else if (reset) {
        q_[i] = 0;
      } else if (!clock_[i] && in[p.clk]) {
        q_[i] = in[p.d];
      }
      clock_[i] = in[p.clk];
      out[p.q] = set && reset ? 1 : q_[i];
      out[p.qn] = set && reset ? 1 : !q_[i];
    }
  }

 private:
  struct Pins {
    int q, qn, clk, reset, d, set;
  };
  static constexpr Pins kPins[2] = {{1, 2, 3, 4, 5, 6}, {13, 12, 11, 10, 9, 8}};
  int q_[2] = {};
  int clock_[2] = {};
};

// 4520: dual 4-bit binary up counter. It counts on a rising CLOCK while ENABLE
// is high, or on a falling ENABLE while CLOCK is low; RESET high clears it.
class Cmos4520 : public LogicChip {
 public:
  Cmos4520() : LogicChip("4520", 16, 16, 8, kCmosMinMv, {3, 4, 5, 6, 11, 12, 13, 14}) {}

 protected:
  void Evaluate(const int* in, int* out, bool powerUp) override {
    for (int i = 0; i < 2; ++i) {
      const Pins& p = kPins[i];
      if (powerUp) {
        count_[i] = 0;
        clock_[i] = in[p.clock];
        enable_[i] = in[p.enable];
      }
      bool clockRise = !clock_[i] && in[p.clock] && in[p.enable];
      bool enableFall = enable_[i] && !in[p.enable] && !in[p.clock];
      if (in[p.reset]) {
        count_[i] = 0;
      } else if (clockRise || enableFall) {
        count_[i] = (count_[i] + 1) & 15;
      }
      clock_[i] = in[p.clock];
      enable_[i] = in[p.enable];
      for (int bit = 0; bit < 4; ++bit) out[p.q1 + bit] = (count_[i] >> bit) & 1;
    }
  }

 private:
  struct Pins {
    int clock, enable, q1, reset;  // Q1..Q4 on q1..q1+3
  };
  static constexpr Pins kPins[2] = {{1, 2, 3, 7}, {9, 10, 11, 15}};
  int count_[2] = {};
  int clock_[2] = {};
  int enable_[2] = {};
};

// 4555 and 4556: dual 1-of-4 decoder with an active-low enable. The 4555's
// selected output is high and the others low, all low when disabled; the 4556
// is the same with every output inverted.
class Cmos455x : public LogicChip {
 public:
  explicit Cmos455x(bool inverted)
      : LogicChip(inverted ? "4556" : "4555", 16, 16, 8, kCmosMinMv, {4, 5, 6, 7, 12, 11, 10, 9}),
        inverted_(inverted) {}

 protected:
  void Evaluate(const int* in, int* out, bool) override {
    struct Half {
      int enable, a, b, q[4];
    };
    static constexpr Half kHalves[2] = {{1, 2, 3, {4, 5, 6, 7}}, {15, 14, 13, {12, 11, 10, 9}}};
    for (const Half& h : kHalves) {
      int select = in[h.a] | in[h.b] << 1;
      for (int q = 0; q < 4; ++q) {
        int active = !in[h.enable] && q == select;
        out[h.q[q]] = inverted_ ? !active : active;
      }
    }
  }

 private:
  bool inverted_;
};

const std::map<std::string, std::function<std::shared_ptr<LogicChip>()>>& Types() {
  using logic::GateChip;
  using logic::Quad4001;
  static const std::map<std::string, std::function<std::shared_ptr<LogicChip>()>> types = {
      {"4001", [] { return GateChip("4001", 14, kCmosMinMv, Quad4001(Gate::kNor)); }},
      {"4011", [] { return GateChip("4011", 14, kCmosMinMv, Quad4001(Gate::kNand)); }},
      {"4069", [] { return GateChip("4069", 14, kCmosMinMv, logic::HexInverter()); }},
      {"4070", [] { return GateChip("4070", 14, kCmosMinMv, Quad4001(Gate::kXor)); }},
      {"4071", [] { return GateChip("4071", 14, kCmosMinMv, Quad4001(Gate::kOr)); }},
      {"4081", [] { return GateChip("4081", 14, kCmosMinMv, Quad4001(Gate::kAnd)); }},
      {"4013", [] { return std::make_shared<Cmos4013>(); }},
      {"4520", [] { return std::make_shared<Cmos4520>(); }},
      {"4555", [] { return std::make_shared<Cmos455x>(false); }},
      {"4556", [] { return std::make_shared<Cmos455x>(true); }},
  };
  return types;
}

}  // namespace

std::shared_ptr<LogicChip> MakeCmosChip(const std::string& type) {
  auto it = Types().find(type);
  return it == Types().end() ? nullptr : it->second();
}

std::vector<std::string> CmosChipTypes() {
  std::vector<std::string> names;
  for (const auto& [name, make] : Types()) names.push_back(name);
  return names;
}
