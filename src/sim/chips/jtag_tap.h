// The JTAG test access port's state machine (IEEE 1149.1): sixteen states,
// moved at each rising TCK edge by the level on TMS. Five TCK edges with TMS
// high reach Test-Logic-Reset from any state. Shared by the JTAG chip models
// and by the configurations that follow a TAP from the wire.
#pragma once

#include <cstdint>

enum class TapState : uint8_t {
  kTestLogicReset,
  kRunTestIdle,
  kSelectDr,
  kCaptureDr,
  kShiftDr,
  kExit1Dr,
  kPauseDr,
  kExit2Dr,
  kUpdateDr,
  kSelectIr,
  kCaptureIr,
  kShiftIr,
  kExit1Ir,
  kPauseIr,
  kExit2Ir,
  kUpdateIr,
};

constexpr TapState NextTapState(TapState s, int tms) {
  const bool high = tms != 0;
  switch (s) {
    case TapState::kTestLogicReset: return high ? TapState::kTestLogicReset : TapState::kRunTestIdle;
    case TapState::kRunTestIdle: return high ? TapState::kSelectDr : TapState::kRunTestIdle;
    case TapState::kSelectDr: return high ? TapState::kSelectIr : TapState::kCaptureDr;
    case TapState::kCaptureDr: return high ? TapState::kExit1Dr : TapState::kShiftDr;
    case TapState::kShiftDr: return high ? TapState::kExit1Dr : TapState::kShiftDr;
    case TapState::kExit1Dr: return high ? TapState::kUpdateDr : TapState::kPauseDr;
    case TapState::kPauseDr: return high ? TapState::kExit2Dr : TapState::kPauseDr;
    case TapState::kExit2Dr: return high ? TapState::kUpdateDr : TapState::kShiftDr;
    case TapState::kUpdateDr: return high ? TapState::kSelectDr : TapState::kRunTestIdle;
    case TapState::kSelectIr: return high ? TapState::kTestLogicReset : TapState::kCaptureIr;
    case TapState::kCaptureIr: return high ? TapState::kExit1Ir : TapState::kShiftIr;
    case TapState::kShiftIr: return high ? TapState::kExit1Ir : TapState::kShiftIr;
    case TapState::kExit1Ir: return high ? TapState::kUpdateIr : TapState::kPauseIr;
    case TapState::kPauseIr: return high ? TapState::kExit2Ir : TapState::kPauseIr;
    case TapState::kExit2Ir: return high ? TapState::kUpdateIr : TapState::kShiftIr;
    case TapState::kUpdateIr: return high ? TapState::kSelectDr : TapState::kRunTestIdle;
  }
  return TapState::kTestLogicReset;
}

// Follows TCK and TMS levels and reports each rising edge.
class JtagTap {
 public:
  TapState state() const { return state_; }
  // The state left by the edge; `from` is the one the edge acted in (a
  // capture or shift happens in the state before the edge, an update on
  // entering Update-xR).
  struct Edge {
    TapState from;
    TapState to;
  };
  // New pin levels; true with `edge` filled when TCK rose.
  bool Pins(int tck, int tms, Edge& edge) {
    const bool rose = tck_ == 0 && tck != 0;
    tck_ = tck != 0;
    if (!rose) return false;
    edge.from = state_;
    state_ = NextTapState(state_, tms);
    edge.to = state_;
    return true;
  }
  void Reset() { state_ = TapState::kTestLogicReset; }
  // Takes the TCK level as it is now, without an edge (a port coming alive).
  void SetTck(int tck) { tck_ = tck != 0; }
  // TCK level as last seen (starts low).
  int Tck() const { return tck_ ? 1 : 0; }

 private:
  TapState state_ = TapState::kTestLogicReset;
  bool tck_ = false;
};

constexpr bool IsShiftState(TapState s) { return s == TapState::kShiftDr || s == TapState::kShiftIr; }
