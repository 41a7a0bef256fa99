// 74-series TTL types, from their data sheets' pin-outs and function tables.
#include <map>
#include <functional>

#include "sim/chips/logic_chip.h"

namespace {

using logic::Gate;

// 7474: dual D flip-flop, positive-edge clock, active-low preset and clear.
// Preset and clear together drive both Q and /Q high.
class Ttl7474 : public LogicChip {
 public:
  Ttl7474() : LogicChip("7474", 14, 14, 7, kTtlMinMv, {5, 6, 9, 8}) {}

 protected:
  void Evaluate(const int* in, int* out, bool powerUp) override {
    for (int i = 0; i < 2; ++i) {
      const Pins& p = kPins[i];
      if (powerUp) {
        q_[i] = 0;
        clock_[i] = in[p.clk];
      }
      bool preset = !in[p.pre], clear = !in[p.clr];
      if (preset) {
        q_[i] = 1;
      } else if (clear) {
        q_[i] = 0;
      } else if (!clock_[i] && in[p.clk]) {
        q_[i] = in[p.d];
      }
      clock_[i] = in[p.clk];
      out[p.q] = preset && clear ? 1 : q_[i];
      out[p.qn] = preset && clear ? 1 : !q_[i];
    }
  }

 private:
  struct Pins {
    int clr, d, clk, pre, q, qn;
  };
  static constexpr Pins kPins[2] = {{1, 2, 3, 4, 5, 6}, {13, 12, 11, 10, 9, 8}};
  int q_[2] = {};
  int clock_[2] = {};
};

// 74138: 3-to-8 line decoder, outputs active low, enabled by G1 high and /G2A,
// /G2B low.
class Ttl74138 : public LogicChip {
 public:
  Ttl74138() : LogicChip("74138", 16, 16, 8, kTtlMinMv, {15, 14, 13, 12, 11, 10, 9, 7}) {}

 protected:
  void Evaluate(const int* in, int* out, bool) override {
    static constexpr int kY[8] = {15, 14, 13, 12, 11, 10, 9, 7};
    bool enabled = in[6] && !in[4] && !in[5];
    int select = in[1] | in[2] << 1 | in[3] << 2;
    for (int y = 0; y < 8; ++y) out[kY[y]] = enabled && y == select ? 0 : 1;
  }
};

// 74154: 4-to-16 line decoder, outputs active low, enabled by /G1 and /G2 low.
class Ttl74154 : public LogicChip {
 public:
  Ttl74154() : LogicChip("74154", 24, 24, 12, kTtlMinMv, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17}) {}

 protected:
  void Evaluate(const int* in, int* out, bool) override {
    static constexpr int kY[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17};
    bool enabled = !in[18] && !in[19];
    int select = in[23] | in[22] << 1 | in[21] << 2 | in[20] << 3;  // A is the low bit
    for (int y = 0; y < 16; ++y) out[kY[y]] = enabled && y == select ? 0 : 1;
  }
};

// 74245: octal bus transceiver. /OE low: DIR high sends A to B, DIR low B to A;
// /OE high isolates both buses. An is pin n+1, Bn pin 19-n.
class Ttl74245 : public LogicChip {
 public:
  Ttl74245() : LogicChip("74245", 20, 20, 10, kTtlMinMv, {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18}) {}

 protected:
  void Evaluate(const int* in, int* out, bool) override {
    if (in[19]) return;
    for (int n = 1; n <= 8; ++n) {
      int a = n + 1, b = 19 - n;
      if (in[1]) {
        out[b] = in[a];
      } else {
        out[a] = in[b];
      }
    }
  }
};

const std::map<std::string, std::function<std::shared_ptr<LogicChip>()>>& Types() {
  using logic::GateChip;
  static const std::map<std::string, std::function<std::shared_ptr<LogicChip>()>> types = {
      {"7400", [] { return GateChip("7400", 14, kTtlMinMv, logic::Quad7400(Gate::kNand)); }},
      {"7402", [] {
         return GateChip("7402", 14, kTtlMinMv,
                         {{Gate::kNor, {2, 3}, 1}, {Gate::kNor, {5, 6}, 4}, {Gate::kNor, {8, 9}, 10},
                          {Gate::kNor, {11, 12}, 13}});
       }},
      {"7404", [] { return GateChip("7404", 14, kTtlMinMv, logic::HexInverter()); }},
      {"7408", [] { return GateChip("7408", 14, kTtlMinMv, logic::Quad7400(Gate::kAnd)); }},
      {"7410", [] {
         return GateChip("7410", 14, kTtlMinMv,
                         {{Gate::kNand, {1, 2, 13}, 12}, {Gate::kNand, {3, 4, 5}, 6}, {Gate::kNand, {9, 10, 11}, 8}});
       }},
      {"7420", [] {  // pins 3 and 11 are not connected
         return GateChip("7420", 14, kTtlMinMv, {{Gate::kNand, {1, 2, 4, 5}, 6}, {Gate::kNand, {9, 10, 12, 13}, 8}});
       }},
      {"7432", [] { return GateChip("7432", 14, kTtlMinMv, logic::Quad7400(Gate::kOr)); }},
      {"7486", [] { return GateChip("7486", 14, kTtlMinMv, logic::Quad7400(Gate::kXor)); }},
      {"7474", [] { return std::make_shared<Ttl7474>(); }},
      {"74138", [] { return std::make_shared<Ttl74138>(); }},
      {"74154", [] { return std::make_shared<Ttl74154>(); }},
      {"74245", [] { return std::make_shared<Ttl74245>(); }},
  };
  return types;
}

}  // namespace

std::shared_ptr<LogicChip> MakeTtlChip(const std::string& type) {
  auto it = Types().find(type);
  return it == Types().end() ? nullptr : it->second();
}

std::vector<std::string> TtlChipTypes() {
  std::vector<std::string> names;
  for (const auto& [name, make] : Types()) names.push_back(name);
  return names;
}
