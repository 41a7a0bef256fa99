/*
 * Works out which pin of a 24-, 28- or 32-pin memory carries which signal, and holds the shared
 * bookkeeping of chip models with such pins. Pin-outs start from one constant table per pin count;
 * WritablePins copies that table and moves the lines that /WE displaces. The stateful helpers each
 * keep one thing between calls: the page being loaded, the planted faults, the last pin levels, or
 * the supply breaches standing. PinLevels has to take a snapshot before its Bus is used or
 * SupplyGuard::Check is given it, since both work on the stored levels.
 */
#include "sim/chips/byte_wide.h"

#include <algorithm>
#include <stdexcept>

namespace {

// JEDEC byte-wide pin-outs, with the address lines of the largest EPROM of each.
constexpr ByteWidePinout kPins24 = {
    24, 24, 12, 18, 20, {9, 10, 11, 13, 14, 15, 16, 17},
    {8, 7, 6, 5, 4, 3, 2, 1, 23, 22, 19, 21}};  // A11 is the 2732's; the 2716 has VPP there
constexpr ByteWidePinout kPins28 = {
    28, 28, 14, 20, 22, {11, 12, 13, 15, 16, 17, 18, 19},
    {10, 9, 8, 7, 6, 5, 4, 3, 25, 24, 21, 23, 2, 26, 27, 1}};  // A15 on pin 1 of the 27C512
constexpr ByteWidePinout kPins32 = {
    32, 32, 16, 22, 24, {13, 14, 15, 17, 18, 19, 20, 21},
    {12, 11, 10, 9, 8, 7, 6, 5, 27, 26, 23, 25, 4, 28, 29, 3, 2, 30, 31, 1}};  // as the 27C080

}  // namespace

const ByteWidePinout* ByteWidePins(int pinCount) {
  switch (pinCount) {
    case 24: return &kPins24;
    case 28: return &kPins28;
    case 32: return &kPins32;
    default: return nullptr;
  }
}

WritablePinout WritablePins(const std::string& name, uint32_t size, int pinCount, WritableLayout layout) {
  const ByteWidePinout* eprom = ByteWidePins(pinCount);
  if (!eprom) throw std::invalid_argument(name + ": no byte-wide pin-out of that pin count");
  WritablePinout out;
  out.pinCount = pinCount;
  out.vcc = eprom->vcc;
  out.gnd = eprom->gnd;
  out.ce = eprom->ce;
  out.oe = eprom->oe;
  for (int bit = 0; bit < 8; ++bit) out.data[bit] = eprom->data[bit];
  // The tables have 20 entries but a writable part has A0..A18, so the last entry is left out; pin
  // 1 is put back below where it is needed.
  for (int line = 0; line < 19; ++line) out.address[line] = eprom->address[line];
  switch (pinCount) {
    case 24:
      out.we = 21;
      // Pin 21 was A11 and is now /WE. With the entry zeroed, a 4096-byte part, which needs 12
      // lines, is refused below.
      out.address[11] = 0;  // 2 KiB at most
      break;
    case 28:
      out.we = 27;
      // /WE takes pin 27 from A14, which moves to pin 1 in place of A15. So 32768 bytes (15 lines)
      // fit and 65536 do not.
      out.address[14] = 1;
      out.address[15] = 0;
      break;
    default:
      if (layout == WritableLayout::kEeprom) {
        out.we = 31;
        out.address[18] = 1;
      } else {
        static constexpr int kRamHigh[5] = {3, 31, 2, 30, 1};  // A14..A18
        out.we = 29;
        for (int i = 0; i < 5; ++i) out.address[14 + i] = kRamHigh[i];
      }
      break;
  }
  // Only the highest line needed is looked up, as the lower ones are then present too. The range
  // tests come first because they keep the index inside the array.
  int lines = AddressLines(size);
  if (lines == 0 || lines > 19 || !out.address[lines - 1]) {
    throw std::invalid_argument(name + ": size does not fit the pin-out");
  }
  return out;
}

void PageLoad::Clear() {
  started_ = false;
  // The data bytes keep their old values, so Filled has to be asked before Data is used.
  std::fill(filled_.begin(), filled_.end(), false);
}

bool PageLoad::Put(uint32_t address, uint8_t data) {
  const uint32_t size = PageSize();
  // Rounds down to the page: with 64-byte pages, 0x1A5 gives start 0x180 and offset 0x25.
  const uint32_t start = address / size * size;
  if (!started_) {
    started_ = true;
    start_ = start;
  } else if (start != start_) {
    return false;
  }
  data_[address - start] = data;
  filled_[address - start] = true;
  return true;
}

int AddressLines(uint32_t size) {
  // A power of two shares no bit with the number below it. Size 1 also ends up as 0, as it needs
  // no line.
  if (size == 0 || (size & (size - 1))) return 0;
  int lines = 0;
  while ((uint32_t(1) << lines) < size) ++lines;
  return lines;
}

DataOutputs::DataOutputs(const int (&dataPins)[8]) {
  for (auto& bit : bitOf_) bit = -1;
  for (int bit = 0; bit < 8; ++bit) bitOf_[dataPins[bit]] = int8_t(bit);
}

void CellFaults::StickBits(uint32_t address, uint8_t bits) { stuck_.push_back({address, bits}); }

void CellFaults::CorruptRead(uint32_t address, uint8_t flip) { corrupt_.push_back({address, flip}); }

void CellFaults::Clear() {
  stuck_.clear();
  corrupt_.clear();
}

uint8_t CellFaults::Stuck(uint32_t address) const {
  uint8_t bits = 0;
  for (const Fault& f : stuck_) {
    // Several faults at one address add up here, while in ReadSlow the same flip planted twice
    // cancels out.
    if (f.address == address) bits |= f.bits;
  }
  return bits;
}

uint8_t CellFaults::ReadSlow(uint32_t address, uint8_t value) const {
  for (const Fault& f : corrupt_) {
    if (f.address == address) value ^= f.bits;
  }
  return value;
}

void PinLevels::Take(const SimChipPins& pins, int pinCount) {
  static constexpr int kPins[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  pinCount_ = pinCount < 32 ? pinCount : 32;
  if (pinCount_ < 1) return;
  // Written from index 1 on, so level_ is indexed by chip pin number and entry 0 stays 0. An
  // address line given as pin 0 therefore reads as 0 in Bus.
  pins.Levels(kPins, pinCount_, level_ + 1);
  for (int pin = 1; pin <= pinCount_; ++pin) level_[pin] = int8_t(level_[pin] & 1);
}

uint32_t PinLevels::Bus(const int* pinList, int count) const {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value |= uint32_t(level_[pinList[i]]) << i;
  return value;
}

std::vector<std::string> SupplyGuard::Check(const SimChipPins& pins, const PinLevels& levels, const Ratings& r,
                                            bool vccUp) {
  std::vector<std::string> violations;
  // A pin that reads low carries no supply, so the supplies alone decide.
  const uint64_t supply = pins.SupplyGeneration();
  // A supply generation of 0 is never taken as unchanged, so such a call goes through all the
  // pins.
  if (supply != 0 && supply == checkedSupply_ && vccUp == checkedVccUp_) return violations;
  checkedSupply_ = supply;
  checkedVccUp_ = vccUp;
  for (int pin = 1; pin <= r.pinCount && pin <= 32; ++pin) {
    int mv = levels[pin] || pin == r.vccPin ? pins.Millivolts(pin) : 0;
    uint64_t bit = uint64_t(1) << (pin - 1);
    const char* breach = nullptr;
    int ratedMv = pin == r.highVoltagePin ? r.highVoltageMaxMv : 0;
    for (const HighVoltagePin& hv : r.more) {
      if (hv.pin == pin) ratedMv = hv.maxMv;
    }
    if (pin == r.vccPin) {
      if (mv > r.absoluteMaxMv) breach = "above its rating";
    } else if (mv >= kHighVoltageMv && !(r.unconnected & bit)) {
      // The order decides which breach is named: 12500 mV on a pin rated for 13000 mV gets past
      // the first two tests and is a breach only while VCC is down.
      breach = ratedMv == 0  ? "which takes no high voltage"
               : mv > ratedMv ? "above its rating"
               : !vccUp       ? "before VCC"
                              : nullptr;
    }
    if (!breach) {
      // Forgetting the breach once it has ended lets the next one on this pin be reported again.
      breached_ &= ~bit;
    } else if (!(breached_ & bit)) {
      breached_ |= bit;
      std::string where = pin == r.vccPin ? "VCC at " + std::to_string(mv) + " mV, "
                                          : std::to_string(mv) + " mV on pin " + std::to_string(pin) +
                                                (breach[0] == 'b' ? " " : ", ");
      violations.push_back(where + breach);
    }
  }
  return violations;
}

uint32_t ReadBus(const SimChipPins& chip, const int* pins, int count) {
  int8_t levels[32];
  // The cap also protects the local array, which has 32 entries.
  if (count > 32) count = 32;  // the bits of the value
  if (count < 1) return 0;
  chip.Levels(pins, count, levels);
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value |= uint32_t(levels[i] & 1) << i;
  return value;
}

std::string ProgramLevelFault(const ProgramLevels& levels, int vccMv, int vppMv) {
  if (levels.vccMaxMv == 0) return {};
  auto outside = [](const char* supply, int mv, int min, int max) {
    return std::string("program pulse with ") + supply + " at " + std::to_string(mv) + " mV, outside " +
           std::to_string(min) + ".." + std::to_string(max) + " mV";
  };
  // VPP is tested first, so it alone is named when both supplies are outside. The limits
  // themselves are allowed.
  if (vppMv < levels.vppMinMv || vppMv > levels.vppMaxMv)
    return outside("VPP", vppMv, levels.vppMinMv, levels.vppMaxMv);
  if (vccMv < levels.vccMinMv || vccMv > levels.vccMaxMv)
    return outside("VCC", vccMv, levels.vccMinMv, levels.vccMaxMv);
  return {};
}
