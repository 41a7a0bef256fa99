/*
 * Holds the pin, pulse and chip-range helpers that SyncMOS modules share. Choosing a row sets the
 * last address, bus and compare limit; the ISP choice then lowers that limit, so it must come
 * later. The block hook reads both values during a pass.
 */
#include "modules/mcs51/syncmos_parallel.h"

#include <algorithm>

#include "link/link_state.h"
#include "link/power_pins.h"

void SyncmosEa(int level) {
  SetPin(level, Pin51::kEa);
  if (SocketVppPin != Pin51::kEa && SocketVppPin != 0) SetPin(level, SocketVppPin);
}

uint8_t SyncmosPulseCommand(const FrameState& s, int32_t preselected) {
  int32_t item = s.arg[kSyncmosBox1];
  constexpr uint8_t kPulses[] = {kCmdSyncmosFill, kCmdSyncmosPulse, kCmd51Wait19};
  // preselected is not range-checked itself, so callers must pass 0 to 2.
  if (item < 0 || item >= static_cast<int32_t>(std::size(kPulses))) item = preselected;
  return kPulses[item];
}

namespace {

bool ServesSm59Row(const Sm59Row& row) {
  return row.lastAddress > 0 && Mcs51FitsBuffer(static_cast<uint32_t>(row.lastAddress));
}

}  // namespace

bool ChooseSm59(Sm59State& s, const Mcs51Bus& narrow, const Mcs51Bus* wide) {
  const Sm59Row* row = SelectRow(s, s.table, kSm59Rows, ServesSm59Row);
  if (row == nullptr) return false;
  const bool bit16 = row->lastAddress > 0xFFFF;
  if (bit16 && wide == nullptr) return Refuse(s, VariantRefusal(static_cast<int32_t>(row - s.table)));
  s.rowIndex = static_cast<int32_t>(row - s.table);
  s.lastAddress = static_cast<uint32_t>(row->lastAddress);
  s.compareEnd = s.lastAddress + 1;
  s.bus = bit16 ? wide : &narrow;
  return ChooseMcs51Placement(s);
}

void SetUpSm59(const Sm59State& s, int32_t vppMv) {
  SetUpMcs51Placement(s);
  SetGndPin(Pin51::kGnd);
  SetVccLevel(4400);
  SetVppLevel(vppMv);
}

bool ChooseSm59IspArea(Sm59State& s, int32_t& pages) {
  // An area as large as the chip would leave blank check and verify nothing to compare.
  const int32_t fit = static_cast<int32_t>((s.lastAddress + 1) / kSm59IspPage);
  // The 4 KB row gives fit = 8, which replaces the usual limit of 9.
  if (!ItemChosen(s, 1, std::min(kSm59IspItems, fit), pages)) return false;
  // Two pages on the 64 KB row: 0x10000 - 0x400 gives 0xFC00.
  s.compareEnd = s.lastAddress + 1 - kSm59IspPage * static_cast<uint32_t>(pages);
  return true;
}

void Sm59StopAtIsp(Mcs51State& base, Mcs51Block& block) {
  const auto& s = static_cast<Sm59State&>(base);
  // Only the block's start is tested, not its end.
  if (block.buffer >= s.compareEnd) block.buffer = s.lastAddress + 1;
}
