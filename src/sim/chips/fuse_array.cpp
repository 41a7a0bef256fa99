/*
 * Keeps a programmable part's fuses as cells, 1 when erased and 0 when programmed, and guards
 * changes by the supply levels. Supplies must be told of each level change, since programming,
 * erasing and securing depend on the state it last stored. PulseTimer separately reports when a
 * condition has been held long enough.
 */
#include "sim/chips/fuse_array.h"

#include <utility>

FuseArray::FuseArray(int fuseCount, FuseSupplyRules rules, SimBreach breach, int readableFirst, int readableCount)
    : rules_(rules),
      breach_(std::move(breach)),
      cells_(size_t(fuseCount > 0 ? fuseCount : 0), 1),
      stuck_(cells_.size(), -1),
      readableFirst_(readableFirst),
      readableCount_(readableCount) {}

void FuseArray::Supplies(int vccMv, int vppMv) {
  const bool powered = vccMv >= rules_.vccMinMv && vccMv <= rules_.vccMaxMv;
  // Anything above the logic supply on the VPP pin is a programming voltage.
  const bool vppHigh = vppMv > rules_.vccMaxMv;
  // Compares with the previous levels, so a lasting fault is reported once, when it begins.
  if (vppHigh && !powered) {
    if (!vppHigh_) {
      breach_("VPP " + std::to_string(vppMv) + " mV applied without VCC");
    } else if (powered_) {
      breach_("VCC left its window (" + std::to_string(vccMv) + " mV) while VPP was on");
    }
  }
  const bool over = vppMv > rules_.vppMaxMv;
  if (over && !vppOver_) {
    breach_("VPP " + std::to_string(vppMv) + " mV above the part's " + std::to_string(rules_.vppMaxMv) + " mV");
  }
  vppOver_ = over;
  vppHigh_ = vppHigh;
  powered_ = powered;
  atVpp_ = powered && vppMv >= rules_.vppMinMv && !over;
}

int FuseArray::Cell(int fuse) const {
  if (fuse < 0 || fuse >= FuseCount()) return 1;
  return cells_[size_t(fuse)];
}

// First 100 and count 8 make fuses 100 to 107 readable.
bool FuseArray::Readable(int fuse) const { return fuse >= readableFirst_ && fuse - readableFirst_ < readableCount_; }

int FuseArray::Read(int fuse) const {
  // An unfinished erase outranks security, so even protected fuses read 0.
  if (erasing_) return 0;
  if (secured_ && !Readable(fuse)) return 1;
  return Cell(fuse);
}

// True means the pulse was accepted, not that a cell changed: stuck and out-of-range fuses also
// return true.
bool FuseArray::Program(int fuse) {
  if (!atVpp_ || erasing_) return false;
  if (fuse < 0 || fuse >= FuseCount()) return true;
  if (stuck_[size_t(fuse)] < 0) cells_[size_t(fuse)] = 0;
  return true;
}

bool FuseArray::BulkErase() {
  if (!atVpp_) return false;
  ++eraseCount;
  // The cells and security stay untouched, but reads give 0 and programming is refused until an
  // erase completes.
  if (eraseNeverEnds) {
    erasing_ = true;
    return true;
  }
  erasing_ = false;
  secured_ = false;
  for (auto& cell : cells_) cell = 1;
  Restick();
  return true;
}

bool FuseArray::Secure() {
  if (!atVpp_ || erasing_) return false;
  if (!securityNeverSets) secured_ = true;
  return true;
}

std::string FuseArray::Fuses() const {
  std::string map(cells_.size(), '1');
  for (size_t i = 0; i < cells_.size(); ++i) map[i] = char('0' + cells_[i]);
  return map;
}

void FuseArray::Load(const std::string& fuses) {
  // A short map leaves the remaining cells alone; extra characters are ignored.
  for (size_t i = 0; i < fuses.size() && i < cells_.size(); ++i) cells_[i] = fuses[i] == '0' ? 0 : 1;
  Restick();
}

void FuseArray::StickCell(int fuse, int level) {
  if (fuse < 0 || fuse >= FuseCount()) return;
  stuck_[size_t(fuse)] = int8_t(level ? 1 : 0);
  Restick();
}

// Must follow every bulk change of the cells, or stuck ones would take the new value.
void FuseArray::Restick() {
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (stuck_[i] >= 0) cells_[i] = uint8_t(stuck_[i]);
  }
}

bool PulseTimer::Held(bool holding, uint64_t now, uint64_t ns) {
  if (!holding) {
    holding_ = fired_ = false;
    return false;
  }
  if (!holding_) {
    holding_ = true;
    since_ = now;
  }
  // Fires once per hold. With ns 100 and a start at 50, a call at 120 gives false, at 150 true, at
  // 200 false; letting go rearms it.
  if (fired_ || now - since_ < ns) return false;
  fired_ = true;
  return true;
}
