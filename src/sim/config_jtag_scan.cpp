/*
 * Turns short scan commands into full TCK cycles on the socket pins while a TAP model keeps track
 * of the chip's state. Execute either clocks at once or, for the shifting commands, notes how many
 * raw bytes must follow; RawBytes then shifts those and latches one TDO byte for each. A scan runs
 * in order: move to a shift state, shift whole bytes, shift the last bits into Exit1, then end the
 * scan. Single control-line writes feed the same model, so both ways of driving can be mixed.
 */
#include "sim/config_jtag_scan.h"
#include "sim/jtag_board.h"
#include "sim/sim_text.h"

#include <array>
#include <cctype>
#include <deque>
#include <utility>

#include "sim/chips/chip_common.h"
#include "sim/chips/jtag_tap.h"

namespace {

constexpr uint8_t kDropTdo = 0x4E;
constexpr uint8_t kExtended = 0x4F;
constexpr uint8_t kToShiftIr = 0x0B;
constexpr uint8_t kToShiftDr = 0x0C;
constexpr uint8_t kBytes = 0x0D;
constexpr uint8_t kLastBits = 0x0E;
constexpr uint8_t kEndScan = 0x0F;
constexpr uint8_t kControlLineRegister = 0x12;
constexpr int kMaxChunk = 60;

// TMS levels of the shortest path from `from` to `to`.
std::vector<int> TmsPath(TapState from, TapState to) {
  // A breadth-first search over the TAP states, where previous is both the way back and the
  // visited mark (-1: not reached). The start state points to itself so that it is not entered
  // again.
  std::array<int, 16> previous{};
  std::array<int, 16> level{};
  previous.fill(-1);
  std::deque<TapState> queue{from};
  previous[size_t(from)] = int(from);
  while (!queue.empty()) {
    TapState s = queue.front();
    queue.pop_front();
    if (s == to) break;
    for (int tms = 0; tms < 2; ++tms) {
      TapState next = NextTapState(s, tms);
      if (previous[size_t(next)] >= 0) continue;
      previous[size_t(next)] = int(s);
      level[size_t(next)] = tms;
      queue.push_back(next);
    }
  }
  std::vector<int> path;
  // Walks back from the target, so each level goes in at the front. Run-Test/Idle to Shift-DR
  // gives 1, 0, 0; a path from a state to itself is empty and costs no clock.
  for (TapState s = to; s != from; s = TapState(previous[size_t(s)])) path.insert(path.begin(), level[size_t(s)]);
  return path;
}

class JtagScanEngine : public SimConfiguration {
 public:
  explicit JtagScanEngine(const JtagScanWiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t available) const override {
    if (b[0] == kDropTdo) return 1;
    // The second byte decides the length, so nothing can be said before it is there.
    if (b[0] != kExtended || available < 2) return 0;
    switch (b[1]) {
      case kToShiftIr:
      case kToShiftDr: return 2;
      case kBytes:
      case kLastBits:
      case kEndScan: return 3;
      default: return 0;
    }
  }

  size_t RawBytesAwaited() const override { return raw_; }

  // The awaited bytes may come in several calls, with raw_ holding what is left. n must not exceed
  // raw_, which is unsigned and would wrap below 0.
  void RawBytes(SimProgrammer& p, const uint8_t* b, size_t n) override {
    for (size_t i = 0; i < n; ++i) {
      --raw_;
      ShiftByte(p, b[i], rawBits_, lastByteOfScan_);
    }
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    if (b[0] == kDropTdo) {
      p.pending.clear();
      return;
    }
    Start(p);
    switch (b[1]) {
      case kToShiftIr:
      case kToShiftDr: {
        const TapState target = b[1] == kToShiftIr ? TapState::kShiftIr : TapState::kShiftDr;
        // The path is worked out once, before the first clock moves the TAP. From Exit1-DR back to
        // Shift-DR it is 0, 1, 0 through Pause-DR, which resumes the scan without an update; only
        // 0x0F ends it with one.
        for (int tms : TmsPath(tap_.state(), target)) Clock(p, tms, 0);
        return;
      }
      case kBytes:
        // A refused command returns before raw_ is set, so it asks for no raw bytes.
        if (!IsShiftState(tap_.state()) || b[2] < 1 || b[2] > kMaxChunk) {
          p.errors.push_back("scan assist 0x0D " + std::to_string(b[2]) + " outside a shift state or past " +
                             std::to_string(kMaxChunk) + " bytes");
          return;
        }
        raw_ = b[2];
        rawBits_ = 8;
        lastByteOfScan_ = false;
        return;
      case kLastBits:
        if (!IsShiftState(tap_.state()) || b[2] < 1 || b[2] > 8) {
          p.errors.push_back("scan assist 0x0E " + std::to_string(b[2]) + " outside a shift state or not 1 to 8 bits");
          return;
        }
        raw_ = 1;
        rawBits_ = b[2];
        lastByteOfScan_ = true;
        return;
      case kEndScan:
        if (tap_.state() != TapState::kExit1Dr && tap_.state() != TapState::kExit1Ir) {
          p.errors.push_back("scan assist 0x0F outside Exit1");
          return;
        }
        // TMS high leads from Exit1 to Update. The first cycle of the loop then enters
        // Run-Test/Idle and the others stay there; with a count of 0 the TAP remains in Update.
        Clock(p, 1, 0);
        for (int i = 0; i < b[2]; ++i) Clock(p, 0, 0);
        return;
    }
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg != kControlLineRegister) return;
    const int line = value & 0x7F;
    const int level = (value & 0x80) ? 1 : 0;
    if (line < 1 || line > 3) {
      p.errors.push_back("control line " + std::to_string(line) + " not wired in " + w_.name);
      return;
    }
    Start(p);
    const int pin = line == 1 ? w_.tck : line == 2 ? w_.tdi : w_.tms;
    p.DrivePin(pin, level);
    JtagTap::Edge edge{};
    // Only the state is followed here; TDO is not collected for single-line writes.
    tap_.Pins(p.PinLevel(w_.tck), p.PinLevel(w_.tms), edge);
  }

 private:
  void Start(SimProgrammer& p) {
    if (started_) return;
    tap_.SetTck(p.PinLevel(w_.tck));
    started_ = true;
  }

  // One TCK cycle; TDO as the chip leaves it before the rising edge.
  int Clock(SimProgrammer& p, int tms, int tdi) {
    // TCK goes low first, in the model too, so that raising it below is a rising edge whatever
    // level it had. TMS and TDI change while it is low and get half a period, 500 ns, to settle.
    // The cycle ends with TCK high.
    p.DrivePin(w_.tck, 0);
    tap_.SetTck(0);
    p.DrivePin(w_.tms, tms);
    p.DrivePin(w_.tdi, tdi);
    p.Advance(kJtagScanTckNs / 2);
    const int tdo = p.PinLevel(w_.tdo);
    p.DrivePin(w_.tck, 1);
    JtagTap::Edge edge{};
    tap_.Pins(1, tms, edge);
    p.Advance(kJtagScanTckNs / 2);
    return tdo;
  }

  void ShiftByte(SimProgrammer& p, uint8_t value, int bits, bool exitOnLast) {
    // Each TDO bit enters at bit 7 and pushes the 1s down. For three bits 1, 0, 1 the byte goes
    // 0xFF, 0x7F, 0xBF, so the bits end in the top three places, the first one lowest.
    uint8_t tdo = 0xFF;
    for (int i = 0; i < bits; ++i) {
      // With exitOnLast, three bits are clocked with TMS 0, 0, 1; the last bit is still shifted on
      // the edge that leaves the shift state.
      const int bit = Clock(p, exitOnLast && i == bits - 1 ? 1 : 0, value >> i & 1);
      tdo = uint8_t(tdo >> 1 | (bit & 1) << 7);
    }
    p.Latch(tdo);
  }

  const JtagScanWiring& w_;
  JtagTap tap_;
  bool started_ = false;
  size_t raw_ = 0;
  int rawBits_ = 8;
  bool lastByteOfScan_ = false;
};

}  // namespace

const std::vector<JtagScanWiring>& JtagScanWirings() {
  static const std::vector<JtagScanWiring> wirings = {
      {"jtag2", 23, 19, 17, 18, 21, 0},
      {"jtag95p44to44", 15, 13, 14, 28, 19, 21},
      {"jtag95p44to40", 15, 13, 14, 27, 19, 9},
      {"jtagC8051f32pin", 21, 23, 22, 24, 26, 25},
      {"jtagM4a5P44to44", 11, 8, 30, 33, 20, 21},
  };
  return wirings;
}

const JtagScanWiring* FindJtagScanWiring(const std::string& name) {
  const std::string wanted = Lower(name);
  for (const JtagScanWiring& wiring : JtagScanWirings()) {
    if (Lower(wiring.name) == wanted) return &wiring;
  }
  return nullptr;
}

std::unique_ptr<SimConfiguration> MakeJtagScanConfiguration(const JtagScanWiring& wiring) {
  return std::make_unique<JtagScanEngine>(wiring);
}

SimPinMap JtagScanPinMap(const JtagScanWiring& wiring) {
  SimPinMap map = EmptySimPinMap(kSerialFunction);
  SetControlLinePins(map, 1, {wiring.tck});
  SetControlLinePins(map, 2, {wiring.tdi});
  SetControlLinePins(map, 3, {wiring.tms});
  map.sck = uint8_t(wiring.tck);
  map.sdi = uint8_t(wiring.tdi);
  map.sdo = uint8_t(wiring.tdo);
  if (wiring.gnd != 0) {
    SetPins(map.low, {wiring.vcc, wiring.gnd});
  } else {
    SetPins(map.low, {wiring.vcc});
  }
  return map;
}

std::shared_ptr<SimChip> JtagOnBoard(std::shared_ptr<JtagDevice> chip, const std::string& configuration, int boardMv) {
  const JtagScanWiring* wiring = FindJtagScanWiring(configuration);
  if (!wiring || !chip) return nullptr;
  const JtagPinOut& pins = chip->pins();
  JtagBoardWiring board;
  board.lines = {{pins.tck, wiring->tck}, {pins.tdi, wiring->tdi}, {pins.tms, wiring->tms}, {pins.tdo, wiring->tdo}};
  board.vcc = pins.vcc;
  board.gnd = pins.gnd;
  board.vccLine = wiring->vcc;
  board.gndLine = wiring->gnd;
  board.tdoPin = pins.tdo;
  board.tdoLine = wiring->tdo;
  // boardMv matters only on the cable; on an adapter the board has no supply of its own and 0 is
  // passed.
  return MakeJtagBoard(std::move(chip), std::move(board), wiring->gnd == 0 ? boardMv : 0);
}
