#include "sim/sim_programmer.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "sim/fixed_logic.h"
#include "sim/sim_configurations.h"
#include "sim/sim_pin_map.h"

namespace {

// Whether a decoded line goes anywhere: a long session runs with recording
// off, and the lines of its millions of commands cost more than the commands.
bool Tracing(const SimProgrammer& p) { return p.recording || p.traceLog != nullptr; }

std::string Hex(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

// Models that answer whether an FPGA is fitted when a bitstream load starts.
bool AnswersFpgaCheck(int32_t model) {
  return model == 2006 || model == 2007 || model == 2009 || model == 2049 || model >= 3000;
}

std::string IdentifierOf(int32_t model) {
  switch (model) {
    case 81: return "vtm0081";
    case 82: return "vtm0082";
    default: return "vtm" + std::to_string(model);
  }
}

}  // namespace

SimProgrammer::SimProgrammer() { SetIdentity(model, firmware); }

void SimProgrammer::SetIdentity(int32_t newModel, const std::string& newFirmware) {
  SuppliesChanged();
  model = newModel;
  firmware = newFirmware;
  // Models without an FPGA answer with the logic they were built with; a
  // loaded configuration stays when only the firmware or FPGA model changes.
  if (std::unique_ptr<SimConfiguration> fixed = MakeFixedLogic(model)) {
    SetConfiguration(std::move(fixed));
    fixedLogic_ = true;
  } else if (fixedLogic_) {
    SetConfiguration(nullptr);
  }
  idText = IdentifierOf(model) + " ver" + firmware;
  if (idText.size() < 16) idText.resize(16, ' ');
  stateReply = firmware.empty() || firmware[0] >= '3' ? "4" : "l";
}

void SimProgrammer::InsertChip(uint64_t pinMask, uint64_t bad) {
  RemoveChip();
  SuppliesChanged();
  chipPins = pinMask;
  badPins = bad & pinMask;
}

int SimSocketView::Level(int pin) const {
  int s = Socket(pin);
  return s ? programmer_.ProgrammerLevel(s) : 0;
}

void SimSocketView::Levels(const int* pinList, int count, int8_t* out) const {
  const int8_t* levels = programmer_.ProgrammerLevels();
  for (int i = 0; i < count; ++i) {
    const int s = Socket(pinList[i]);
    out[i] = s ? levels[s] : 0;
  }
}

int SimSocketView::Millivolts(int pin) const {
  int s = Socket(pin);
  return s ? programmer_.Millivolts(s) : 0;
}

bool SimSocketView::Grounded(int pin) const {
  int s = Socket(pin);
  return s && programmer_.GroundsChip(s);
}

uint32_t SimSocketView::ClockHz(int pin) const {
  int s = Socket(pin);
  return s ? programmer_.ClockHz(s) : 0;
}

uint64_t SimSocketView::Now() const { return programmer_.now; }

uint64_t SimSocketView::SupplyGeneration() const { return programmer_.SupplyGeneration(); }

void SimProgrammer::InsertChip(std::shared_ptr<SimChip> model, int row, uint64_t bad, bool turned) {
  // The 48-pin sockets add their four rows above row 1, so rows 1..20 are numbered
  // as on the 40-pin socket on every model.
  const int socketPins = 40;
  std::vector<int> placed;
  for (int pin = 1; pin <= model->PinCount() && pin <= kSocketPins; ++pin)
    placed.push_back(DipSocketPin(pin, model->PinCount(), row, socketPins, turned));
  InsertChipAt(std::move(model), placed, bad);
}

void SimProgrammer::InsertChipAt(std::shared_ptr<SimChip> model, const std::vector<int>& socketPins,
                                 uint64_t bad) {
  RemoveChip();
  for (int pin = 1; pin <= kSocketPins && size_t(pin) <= socketPins.size(); ++pin) {
    int s = socketPins[size_t(pin - 1)];
    if (s < 1 || s > kSocketPins) continue;
    socketOf_[pin] = s;
    chipOf_[s] = pin;
    chipPins |= uint64_t(1) << (s - 1);
  }
  badPins = bad & chipPins;
  SuppliesChanged();
  chip_ = std::move(model);
  supplyGeneration_ = 0;  // another chip, or the same one elsewhere: its view is new
  PinsChanged();
}

void SimProgrammer::RemoveChip() {
  SuppliesChanged();
  chipPins = badPins = 0;
  chip_.reset();
  for (int i = 0; i <= kSocketPins; ++i) socketOf_[i] = chipOf_[i] = 0;
}

int SimProgrammer::SocketPinOf(int chipPin) const {
  return chipPin >= 1 && chipPin <= kSocketPins ? socketOf_[chipPin] : 0;
}

bool SimProgrammer::Powered(int pin) const { return Millivolts(pin) > 0; }

int SimConfiguration::ClockPin(const SimProgrammer& programmer) const { return programmer.clockPin; }

uint32_t SimProgrammer::ClockHz(int pin) const {
  const int clocked = config_ ? config_->ClockPin(*this) : clockPin;
  return pin >= 1 && pin == clocked ? kSimChipClockHz : 0;
}

namespace {

// Inline, as the sanitized build is optimised only that far: both run for
// every pin at every edge.
inline bool Has(uint64_t mask, int pin) { return (mask >> (pin - 1)) & 1; }

// No supply, ground or stuck VPP switch reaches the pin: it is neither grounded
// nor powered, which most pins are at most edges.
inline bool Bare(const SimPin& p, uint64_t stuckVpp, int pin) {
  return !p.vcc && !p.vpp && !p.vpp2 && !p.aux && !p.gnd && !Has(stuckVpp, pin);
}

}  // namespace

bool SimProgrammer::SupplyGood() const {
  if (weakSupply) return false;
  if (weakSupplyUnderVpp) {
    for (int pin = 1; pin <= kSocketPins; ++pin)
      if (pins[pin].vpp || pins[pin].vpp2) return false;
  }
  if (chip_) {
    const SimSupplyWindow window = chip_->SupplyWindow();
    if (window.pin != 0) {
      const int mv = Millivolts(SocketPinOf(window.pin));
      return mv >= window.minMv && mv <= window.maxMv;
    }
  }
  for (int pin = 1; pin <= kSocketPins; ++pin) {
    if (pins[pin].vcc && !Has(deadVccDrivers, pin) && vccMv > 0 && !Grounded(pin)) return true;
  }
  return false;
}

std::vector<int> SimProgrammer::PinsCarryingSupply() const {
  std::vector<int> carrying;
  for (int pin = 1; pin <= kSocketPins; ++pin) {
    const SimPin& p = pins[pin];
    if ((p.vcc && vccMv > 0) || ((p.vpp || p.vpp2) && vppMv > 0) || p.aux) carrying.push_back(pin);
  }
  return carrying;
}

bool SimProgrammer::Grounded(int pin) const {
  if (pin < 1 || pin > kSocketPins) return false;
  return (pins[pin].gnd && !Has(deadGndDrivers, pin)) || (pins[pin].aux && auxSupplyDead);
}

bool SimProgrammer::GroundsChip(int pin) const {
  if (Grounded(pin)) return true;
  if (!LowPinGroundsChip(model) || pin < 1 || pin > kSocketPins || testMode) return false;
  return pins[pin].driven == 0 && !pins[pin].released && !Powered(pin);
}

int SimProgrammer::Millivolts(int pin) const {
  if (pin < 1 || pin > kSocketPins) return 0;
  const SimPin& p = pins[pin];
  // Most pins carry no supply: asked for every pin at every edge, they answer at once.
  if (!p.vcc && !p.vpp && !p.vpp2 && !p.aux && !Has(stuckVppDrivers, pin)) return 0;
  if (Grounded(pin)) return 0;
  int mv = 0;
  const int vccLevel = weakSupply ? vccMv * kWeakVccPercent / 100 : vccMv;
  if (p.vcc && !Has(deadVccDrivers, pin) && vccLevel > mv) mv = vccLevel;
  bool vpp = (p.vpp && !Has(deadVppDrivers, pin)) || Has(stuckVppDrivers, pin) || p.vpp2;
  const int vppLevel = VppSwitchMillivolts(model, vppMv, vccMv);
  if (vpp && vppLevel > mv) mv = vppLevel;
  if (p.aux && !auxSupplyDead && 12000 > mv) mv = 12000;
  return mv;
}

uint64_t SimProgrammer::SupplyGeneration() const {
  if (supplyChecked_ && supplyGeneration_ != 0) return supplyGeneration_;
  supplyChecked_ = inTransfer_;
  // Numbers shared by every programmer: a chip moved to another one never sees an old number.
  static std::atomic<uint64_t> last{0};
  // One pass that compares and keeps: this runs at every edge of a chip that asks.
  SupplyState& kept = supplyState_;
  bool same = supplyGeneration_ != 0;
  for (int pin = 1; pin <= kSocketPins; ++pin) {
    const SimPin& p = pins[pin];
    const uint8_t route = uint8_t(p.vcc | p.vpp << 1 | p.vpp2 << 2 | p.aux << 3 | p.gnd << 4);
    if (route != kept.routes[pin]) {
      kept.routes[pin] = route;
      same = false;
    }
  }
  if (kept.deadVcc != deadVccDrivers || kept.deadVpp != deadVppDrivers || kept.deadGnd != deadGndDrivers ||
      kept.stuckVpp != stuckVppDrivers || kept.bad != badPins || kept.vccMv != vccMv || kept.vppMv != vppMv ||
      kept.model != model || kept.auxDead != auxSupplyDead || kept.weak != weakSupply) {
    kept.deadVcc = deadVccDrivers;
    kept.deadVpp = deadVppDrivers;
    kept.deadGnd = deadGndDrivers;
    kept.stuckVpp = stuckVppDrivers;
    kept.bad = badPins;
    kept.vccMv = vccMv;
    kept.vppMv = vppMv;
    kept.model = model;
    kept.auxDead = auxSupplyDead;
    kept.weak = weakSupply;
    same = false;
  }
  if (!same) supplyGeneration_ = ++last;
  return supplyGeneration_;
}

int SimProgrammer::ProgrammerLevel(int pin) const {
  if (pin < 1 || pin > kSocketPins) return 0;
  const SimPin& p = pins[pin];
  if (!Bare(p, stuckVppDrivers, pin)) {
    if (Grounded(pin)) return 0;
    if (Powered(pin)) return 1;
  }
  if (!testMode && p.driven >= 0 && !p.released) return p.driven;
  return pullUps && !Has(deadPullUps, pin) ? 1 : 0;
}

const int8_t* SimProgrammer::ProgrammerLevels() const {
  LevelCache& c = levelCache_;
  // Taken into the cache rather than onto the stack, where the sanitizers
  // would guard it at every call.
  c.now = LevelInputs{stuckVppDrivers, deadVccDrivers, deadVppDrivers, deadGndDrivers, deadPullUps, vccMv, vppMv,
                      model, testMode, pullUps, auxSupplyDead, weakSupply};
  if (!c.valid || !(c.now == c.inputs)) {
    for (int pin = 1; pin <= kSocketPins; ++pin) c.level[pin] = int8_t(ProgrammerLevel(pin));
    std::memcpy(c.pins, pins, sizeof pins);
    c.inputs = c.now;
    c.valid = true;
    return c.level;
  }
  // An edge changes a few pins: compare eight bytes at a time, and work out
  // again the pins a changed word holds part of. Every copy is of a fixed
  // eight bytes, so it compiles to a load: a call into the sanitizer's
  // checked memcpy and memcmp, at every edge, would cost more than the rest.
  constexpr size_t kWord = sizeof(uint64_t);
  static_assert(sizeof pins >= kWord);
  auto* was = reinterpret_cast<unsigned char*>(c.pins);
  const auto* is = reinterpret_cast<const unsigned char*>(pins);
  for (size_t at = 0; at < sizeof pins; at += kWord) {
    // The last word ends with the array, overlapping the one before it.
    const size_t from = at + kWord <= sizeof pins ? at : sizeof pins - kWord;
    uint64_t a = 0, b = 0;
    std::memcpy(&a, was + from, kWord);
    std::memcpy(&b, is + from, kWord);
    if (a == b) continue;
    std::memcpy(was + from, &b, kWord);
    for (size_t pin = from / sizeof(SimPin); pin <= (from + kWord - 1) / sizeof(SimPin); ++pin) {
      if (pin >= 1) c.level[pin] = int8_t(ProgrammerLevel(int(pin)));
    }
  }
  return c.level;
}

SimProgrammer::Drive SimProgrammer::OwnDrive(int pin) const {
  if (!Bare(pins[pin], stuckVppDrivers, pin)) {
    if (Grounded(pin)) return {0, 3};
    if (Powered(pin)) return {1, 3};
  }
  uint64_t bit = uint64_t(1) << (pin - 1);
  bool goodChipPin = (chipPins & bit) && !(badPins & bit);
  if (goodChipPin) {
    if (testMode) {
      // Current from a powered chip pin reaches the others through the chip.
      for (int other = 1; other <= kSocketPins; ++other) {
        uint64_t otherBit = uint64_t(1) << (other - 1);
        if ((chipPins & otherBit) && !(badPins & otherBit) && Powered(other)) return {1, 2};
      }
    }
    if (chip_ && chipOf_[pin]) {
      int level = chip_->Output(chipOf_[pin]);
      if (level >= 0) return {level, 2};
    }
  }
  if (!testMode && pins[pin].driven >= 0 && !pins[pin].released) return {pins[pin].driven, 2};
  if (pullUps && !Has(deadPullUps, pin)) return {1, 1};
  return {0, 0};
}

int SimProgrammer::PinLevel(int pin) const {
  if (pin < 1 || pin > kSocketPins) return 0;
  Drive drive = OwnDrive(pin);
  for (const auto& [a, b] : shortedPins) {
    int other = a == pin ? b : b == pin ? a : 0;
    if (other < 1 || other > kSocketPins || other == pin) continue;
    Drive that = OwnDrive(other);
    if (that.strength > drive.strength || (that.strength == drive.strength && that.level == 0)) drive = that;
  }
  return drive.level;
}

void SimProgrammer::Latch(uint8_t byte) { pending.push_back(byte); }

void SimProgrammer::QueueIn(std::vector<uint8_t> transfer) {
  std::lock_guard<std::recursive_mutex> guard(wire_.m);
  inQueue.push_back(std::move(transfer));
}

size_t SimProgrammer::QueuedReplies() const {
  std::lock_guard<std::recursive_mutex> guard(wire_.m);
  return inQueue.size();
}

std::vector<std::vector<uint8_t>> SimProgrammer::Writes() const {
  std::lock_guard<std::recursive_mutex> guard(wire_.m);
  return writes;
}

size_t SimProgrammer::WriteCount() const {
  std::lock_guard<std::recursive_mutex> guard(wire_.m);
  return writes.size();
}

void SimProgrammer::SetUsbIdentity(uint16_t vendor, uint16_t product) {
  vendorId = vendor;
  productId = product;
}

void SimProgrammer::SetConfiguration(std::unique_ptr<SimConfiguration> configuration) {
  // Pin options belong to the configuration that set them.
  for (SimPin& pin : pins) pin.released = false;
  config_ = std::move(configuration);
  fixedLogic_ = false;
}

void SimProgrammer::Advance(uint64_t ns) {
  now += ns;
  if (config_) config_->TimePassed(*this, ns);
  if (chip_) {
    chip_->Advance(ns);
    TakeChipViolations();
  }
}

namespace {

// Out of line, so that the check that runs at every edge sets up no guarded
// stack frame for the chip's name.
[[gnu::noinline]] void FileViolations(const SimChip& chip, std::vector<std::string>& taken,
                                      std::vector<std::string>& errors) {
  const std::string prefix = chip.Name() + ": ";
  for (std::string& text : taken) KeepViolation(errors, prefix + text);
  taken.clear();
}

}  // namespace

void SimProgrammer::TakeChipViolations() {
  chip_->TakeViolations(taken_);
  // size(), not empty(): the sanitized build gives empty()'s iterators a
  // guarded stack slot each.
  if (taken_.size() != 0) FileViolations(*chip_, taken_, errors);
}

void SimProgrammer::Trace(const std::string& line) {
  if (recording) trace.push_back(line);
  if (traceLog) std::fprintf(traceLog, "%s\n", line.c_str());
}

std::vector<std::string> SimProgrammer::TraceWith(const std::string& prefix) const {
  std::vector<std::string> lines;
  for (const auto& line : trace) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

void SimProgrammer::ClearRecord() {
  writes.clear();
  trace.clear();
  errors.clear();
}

void SimProgrammer::PlanLinkFault(LinkFault fault, uint64_t transfers) {
  std::lock_guard<std::recursive_mutex> guard(wire_.m);
  fault_ = fault;
  faultAt_ = bulkWrites + bulkReads + transfers;
}

bool SimProgrammer::DepartureDue() {
  std::lock_guard<std::recursive_mutex> guard(wire_.m);
  if (fault_ != LinkFault::kUnplug || bulkWrites + bulkReads < faultAt_) return false;
  fault_ = LinkFault::kNone;
  return true;
}

void SimProgrammer::TakeDueFault() {
  if (fault_ == LinkFault::kNone || fault_ == LinkFault::kUnplug || bulkWrites + bulkReads < faultAt_) return;
  if (fault_ == LinkFault::kStall) stalled = true;
  if (fault_ == LinkFault::kShortReply) shortReplies = 1;
  fault_ = LinkFault::kNone;
}

void SimProgrammer::PowerLost() {
  std::lock_guard<std::recursive_mutex> guard(wire_.m);
  for (SimPin& pin : pins) pin = SimPin{};
  vccMv = vppMv = 0;
  pullUps = true;
  testMode = false;
  portMode = 15;
  shiftOutBits = shiftInBits = 8;
  std::memset(params, 0, sizeof params);
  std::memset(registers, 0, sizeof registers);
  std::memset(ports, 0, sizeof ports);
  pending.clear();
  inQueue.clear();
  config_.reset();
  pinMap.clear();
  pinMapNext_ = 1;
  stalled = false;
  SuppliesChanged();
  PinsChanged();
}

// While it lasts, the supplies change only by the core's own commands.
class SimProgrammer::TransferScope {
 public:
  explicit TransferScope(SimProgrammer& p) : p_(p), outer_(p.inTransfer_) {
    p_.inTransfer_ = true;
    p_.SuppliesChanged();
  }
  ~TransferScope() {
    p_.inTransfer_ = outer_;
    p_.SuppliesChanged();
  }
  TransferScope(const TransferScope&) = delete;
  TransferScope& operator=(const TransferScope&) = delete;

 private:
  SimProgrammer& p_;
  bool outer_;
};

size_t SimProgrammer::BulkOut(const uint8_t* data, size_t length) {
  std::lock_guard<std::recursive_mutex> guard(wire_.m);
  if (!attached) return 0;
  TransferScope transfer(*this);
  TakeDueFault();
  ++bulkWrites;
  bulkWriteBytes += length;
  if (length >= 1024) largeWriteBytes += length;
  if (recording) writes.emplace_back(data, data + length);
  Advance(kUsbTransferTime);
  for (size_t offset = 0; offset < length; offset += 64) {
    size_t n = length - offset < 64 ? length - offset : 64;
    Packet(data + offset, n);
  }
  return length;
}

size_t SimProgrammer::BulkIn(uint8_t* data, size_t length) {
  std::lock_guard<std::recursive_mutex> guard(wire_.m);
  if (!attached) return 0;
  TakeDueFault();
  ++bulkReads;
  Advance(kUsbTransferTime);
  if (inQueue.empty() || stalled) return 0;  // the real read would time out
  transfersToLastAnswer = bulkWrites + bulkReads;
  std::vector<uint8_t>& transfer = inQueue.front();
  size_t n = transfer.size() < length ? transfer.size() : length;
  std::memcpy(data, transfer.data(), n);
  if (n < transfer.size()) {
    transfer.erase(transfer.begin(), transfer.begin() + std::ptrdiff_t(n));
  } else {
    inQueue.pop_front();
  }
  return n;
}

void SimProgrammer::Packet(const uint8_t* packet, size_t length) {
  size_t i = 0;
  while (i < length) {
    if (config_) {
      if (size_t raw = config_->RawBytesAwaited()) {
        size_t n = raw < length - i ? raw : length - i;
        config_->RawBytes(*this, packet + i, n);
        i += n;
        continue;
      }
    }
    size_t n = CoreLength(packet + i, length - i);
    if (n == 0 && config_) n = config_->CommandLength(packet + i, length - i);
    if (n == 0) {
      errors.push_back("unknown command " + Hex(packet[i]));
      return;  // its length is unknown: the rest of the packet cannot be parsed
    }
    if (i + n > length) {
      errors.push_back("command " + Hex(packet[i]) + " straddles a packet");
      return;
    }
    Execute(packet + i, n);
    i += n;
  }
}

size_t SimProgrammer::CoreLength(const uint8_t* b, size_t available) const {
  if (b[0] == kCapturePort0 && !config_) return 1;  // a configuration gives 0x01 its own meaning
  switch (b[0]) {
    case 0x00: case 0x07: case 0x0D: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x20:
      return 1;
    case 0x08: case 0x09: case 0x0B: case 0x17: case 0x36: case 0x4A: case 0x4B:
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15:
      return 2;
    case 0x0A: case 0x35:
      return 3;
    case 0x0E:
      if (available >= 2 && b[1] == 0x22) return 64;  // a bitstream piece carries 60 bytes
      if (available >= 3 && b[1] == 0x2D && b[2] >= 1 && b[2] <= 3) return 4 + kSimPinMapBlock[b[2] - 1];
      return 4;
    case 0x4F:
      if (available < 2) return 2;
      if (b[1] == 0x15) return 64;  // upload piece: offset and 60 bytes
      if (b[1] == 0x1A) return 3;
      return 0;  // other forms belong to the configuration
    default:
      return 0;
  }
}

void SimProgrammer::PinsChanged() {
  if (config_) config_->PinsChanged(*this);
  if (chip_) {
    chip_->Inputs(ChipView());
    TakeChipViolations();
  }
}

bool SimProgrammer::QuietLines(std::initializer_list<int> lines) const {
  if (!chip_ || testMode || !shortedPins.empty()) return false;
  for (int pin : lines) {
    if (pin < 1 || pin > kSocketPins || !chipOf_[pin] || Has(badPins, pin)) return false;
    if (Grounded(pin) || Powered(pin) || pins[pin].released) return false;
  }
  return true;
}

SimSocketView SimProgrammer::ChipView() const { return SimSocketView(*this, socketOf_, badPins); }

void SimProgrammer::FramePassed(uint64_t ns) {
  now += ns;
  if (config_) config_->TimePassed(*this, ns);
  TakeChipViolations();
}

void SimProgrammer::DrivePin(int pin, int level) {
  if (pin < 1 || pin > kSocketPins || pins[pin].driven == level) return;
  pins[pin].driven = int8_t(level);
  PinsChanged();
}

void SimProgrammer::RouteSupply(bool SimPin::*field, uint8_t pin) {
  // 0 releases every pin; bit 7 adds a pin beside those already routed.
  if (pin == 0 || !(pin & 0x80)) {
    for (int p = 1; p <= kSocketPins; ++p) pins[p].*field = false;
  }
  int number = pin & 0x7F;
  if (number == 100 && field == &SimPin::gnd) {
    pins[11].gnd = pins[30].gnd = true;
  } else if (number == 101 && field == &SimPin::gnd) {
    pins[13].gnd = true;
  } else if (number >= 1 && number <= kSocketPins) {
    pins[number].*field = true;
  }
  SuppliesChanged();
  PinsChanged();
}

void SimProgrammer::Execute(const uint8_t* b, size_t n) {
  if (config_ && CoreLength(b, n) == 0) {
    config_->Execute(*this, b, n);
    return;
  }
  switch (b[0]) {
    case 0x00: Advance(config_ ? config_->FillByteNs() : kWaitFill); return;
    case 0x19: Trace("wait 0x19"); Advance(kWait19); return;
    case 0x1A: Trace("wait short"); Advance(kWait1A); return;
    case 0x1B: Trace("wait long"); Advance(kWait1B); return;
    case 0x1C: Trace("wait 0x1C"); Advance(kWait1C); return;
    case 0x1D: Trace("wait 0x1D"); Advance(kWait1D); return;
    case 0x07:
    case 0x20: {
      if (b[0] == 0x20 && config_ && config_->Reply256(*this)) {
        // Its own block leaves the latched bytes where they were: they would
        // open the next reply.
        if (!pending.empty()) {
          errors.push_back(std::to_string(pending.size()) + " latched bytes left behind by a 0x20 the " +
                           config_->Name() + " configuration answers with its own block");
          pending.clear();
        }
        return;
      }
      size_t size = b[0] == 0x07 ? 64 : 256;
      std::vector<uint8_t> reply(size, 0);
      if (pending.size() > size) {
        errors.push_back(std::to_string(pending.size()) + " bytes latched for a reply of " + std::to_string(size) +
                         ": " + std::to_string(pending.size() - size) + " lost");
      }
      if (!pending.empty()) std::memcpy(reply.data(), pending.data(), pending.size() < size ? pending.size() : size);
      pending.clear();
      if (shortReplies > 0) {
        --shortReplies;
        reply.resize(10);
      }
      Trace(b[0] == 0x07 ? "reply 64" : "reply 256");
      QueueIn(std::move(reply));
      return;
    }
    case 0x08:
    case 0x09:
      if (b[1] >= 1 && b[1] <= kSocketPins) pins[b[1]].driven = b[0] == 0x08 ? 1 : 0;
      if (Tracing(*this)) Trace("pin " + std::to_string(b[1]) + (b[0] == 0x08 ? " high" : " low"));
      PinsChanged();
      return;
    case 0x0A:
      registers[b[1]] = b[2];
      if (Tracing(*this)) Trace("register " + Hex(b[1]) + " = " + Hex(b[2]));
      if (b[1] == 0x1B) testMode = b[2] != 0;
      if (b[1] == 0x04 && (model == 2004 || model == 2005 || model == 2048)) pullUps = b[2] == 0;
      if (b[1] == 0x1D && !(config_ && config_->OwnsAuxSwitches())) {
        if (b[2] == 0x86) RouteSupply(&SimPin::gnd, 0);
        if (b[2] == 0x06 && model == 2048) {
          SuppliesChanged();
          pins[24].gnd = true;
        }
      }
      if (config_) config_->RegisterWritten(*this, b[1], b[2]);
      return;
    case 0x0B: {
      int bank = b[1] - 0x16;
      uint8_t byte = 0;
      if (bank >= 0 && bank < 6) {
        for (int j = 0; j < 8; ++j) byte |= uint8_t(PinLevel(8 * bank + 1 + j) << j);
      }
      if (Tracing(*this)) Trace("latch bank " + std::to_string(bank));
      Latch(byte);
      return;
    }
    case 0x0D:
      Trace("info block");
      pending.insert(pending.end(), info, info + 64);
      return;
    case 0x0E:
      if (b[1] == 0x1D) {
        params[0x1D] = b[2];
        ReadyWait(b[2], b[3]);
        return;
      }
      Param(b[1], b[2], n > 4 ? b + 4 : nullptr);
      return;
    case kCapturePort0: {
      uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) byte = uint8_t(byte | PinLevel(kPort0Pins[bit]) << bit);
      Trace("capture port 0");
      Latch(byte);
      return;
    }
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: {
      int port = b[0] - 0x10;
      ports[port] = b[1];
      if (Tracing(*this)) Trace("port " + std::to_string(port) + " = " + Hex(b[1]));
      if (config_) {
        config_->PortWritten(*this, port, b[1]);
      } else if (port == 0) {
        FollowBarePort0();
      }
      return;
    }
    case 0x17:
      if (Tracing(*this)) Trace("latch pin " + std::to_string(b[1]));
      Latch(uint8_t(PinLevel(b[1])));
      return;
    case 0x35:
      if (config_ && config_->Shift(*this, b)) return;
      NotModelled("shift out " + Hex(b[1]) + " bits " + std::to_string(b[2]));
      return;
    case 0x36:
      if (config_ && config_->Shift(*this, b)) return;
      // No bits come back: a made-up answer would let a module pass on it.
      NotModelled("shift in bits " + std::to_string(b[1]));
      return;
    case 0x4A:
    case 0x4B:
      (b[0] == 0x4A ? shiftOutBits : shiftInBits) = b[1];
      if (Tracing(*this)) Trace(std::string(b[0] == 0x4A ? "frame out " : "frame in ") + std::to_string(b[1]));
      // A configuration that takes the lengths itself hears of them too.
      if (config_ && config_->CommandLength(b, n) == n) config_->Execute(*this, b, n);
      return;
    case 0x4F:
      if (b[1] == 0x15) {
        size_t offset = size_t(b[2]) * 256 + b[3];
        if (uploaded.size() < offset + 60) uploaded.resize(offset + 60, 0);
        std::memcpy(uploaded.data() + offset, b + 4, 60);
        if (Tracing(*this)) Trace("upload at " + std::to_string(offset));
      } else {
        GpioEntry& entry = gpio[b[2]];
        entry.data = uint16_t(registers[0x03] | registers[0x04] << 8);
        entry.address = uint32_t(registers[0x05] | registers[0x06] << 8 | registers[0x07] << 16);
        if (Tracing(*this)) Trace("gpio entry " + std::to_string(b[2]));
      }
      return;
  }
}

void SimProgrammer::Param(uint8_t p, uint8_t v, const uint8_t* payload) {
  // The supply levels, the second VPP switch, the auxiliary supply: each case
  // below that changes one says so again after the change, since a chip may
  // have been asked in between (a configuration, a wait).
  SuppliesChanged();
  params[p] = v;
  if (Tracing(*this)) Trace("param " + Hex(p) + " = " + Hex(v));
  if (config_ && config_->TakeParam(*this, p, v)) return;
  switch (p) {
    case 0x0F:
    case 0x12:
      vppMv = v * 100;
      SuppliesChanged();
      PinsChanged();
      return;
    case 0x13:
      vccMv = v * 100;
      SuppliesChanged();
      PinsChanged();
      return;
    case 0x11:
      pending.assign(idText.begin(), idText.end());
      return;
    case 0x14:
      // Closing the switch takes the firmware a moment: what the pins showed
      // before holds that long ahead of the high voltage.
      if (v & 0x7F) Advance(kVppSwitchNs);
      RouteSupply(&SimPin::vpp, v);
      return;
    case 0x15: RouteSupply(&SimPin::vcc, v); return;
    case 0x16: RouteSupply(&SimPin::gnd, v); return;
    case 0x19:
      portMode = v;
      if (!config_) FollowBarePort0();
      return;
    case 0x10: return;  // a new selection: nothing the simulator keeps changes
    case 0x17:
      // The pin (or where the configuration routes the clock) feeds the chip's
      // clock input; models that need no clock take time for it.
      clockPin = v <= kSocketPins ? v : 0;
      if (v > kSocketPins) errors.push_back("clock on pin " + std::to_string(v) + ": no such pin");
      PinsChanged();
      return;
    case 0x1A:
    case 0x1B:
      // The per-pin option, the same under every configuration.
      if (v < 1 || v > kSocketPins) {
        errors.push_back("pin option on pin " + std::to_string(v) + ", which the socket does not have");
        return;
      }
      pins[v].released = p == 0x1A;
      PinsChanged();
      return;
    case 0x2B:
      // The second VPP switch: the VPP level on pin v (0: off). Models below
      // 3000 have none, which is why parts needing it are refused there.
      if (model < kSecondVppSwitchModel) {
        errors.push_back("parameter 0x2B on model " + std::to_string(model) + ", which has no second VPP switch");
        return;
      }
      if (v > kSocketPins) {
        errors.push_back("second VPP switch to pin " + std::to_string(v) + ": no such pin");
        return;
      }
      for (int pin = 1; pin <= kSocketPins; ++pin) pins[pin].vpp2 = pin == v;
      SuppliesChanged();
      PinsChanged();
      return;
    case 0x1F: {
      const bool good = SupplyGood();
      Latch(good && badPowerReading != 1 ? 1 : 0);
      Latch(good && badPowerReading != 2 ? 1 : 0);
      return;
    }
    case 0x20:
      for (int pin = 1; pin <= kSocketPins; ++pin) pins[pin].aux = pin == v;
      SuppliesChanged();
      PinsChanged();
      return;
    case 0x21:
      // A new load: whatever the FPGA held is gone.
      bitstream.clear();
      SetConfiguration(nullptr);
      if (AnswersFpgaCheck(model)) Latch(fpgaFitted ? 1 : 0);
      return;
    case 0x22:
      if (payload) bitstream.insert(bitstream.end(), payload, payload + 60);
      if (!config_ && fpgaFitted && bitstreamOk) {
        std::string name = StandInName(bitstream);
        if (!name.empty()) LoadConfiguration(name);
      }
      return;
    case 0x23:
      Latch(bitstreamOk ? 1 : 0);
      return;
    case 0x25:
      pending.insert(pending.end(), stateReply.begin(), stateReply.end());
      return;
    case 0x28:
      pullUps = v != 0;
      PinsChanged();
      return;
    case 0x2C:
      testMode = v != 0;
      PinsChanged();
      return;
    case 0x2D:
      if (payload) {
        PinMapBlock(v, payload);
      } else {
        errors.push_back("pin-map block " + std::to_string(v) + " unknown");
      }
      return;
    default:
      errors.push_back("parameter " + Hex(p) + " unknown");
      return;
  }
}

void SimProgrammer::FollowBarePort0() {
  if (portMode == kBarePortDrive) {
    for (int bit = 0; bit < 8; ++bit) pins[kPort0Pins[bit]].driven = int8_t((ports[0] >> bit) & 1);
  } else if (portMode == kBarePortRead) {
    for (int pin : kPort0Pins) pins[pin].driven = -1;
  } else {
    return;  // other modes leave the pins as the pin commands set them
  }
  PinsChanged();
}

void SimProgrammer::ReadyWait(int pin, int units) {
  if (pin < 1 || pin > kSocketPins) {
    errors.push_back("ready wait on pin " + std::to_string(pin) + ", which the socket does not have");
    return;
  }
  int waited = 0;
  while (PinLevel(pin) != 1 && waited < units) {
    Advance(kReadyWaitUnit);
    ++waited;
  }
  Trace("ready wait pin " + std::to_string(pin) + (PinLevel(pin) == 1 ? "" : ": timed out"));
}

std::string SimProgrammer::ConfigurationName() const { return config_ ? config_->Name() : ""; }

void SimProgrammer::LoadConfiguration(const std::string& name) {
  SetConfiguration(MakeSimConfiguration(name));
  Trace("configuration " + name);
}

void SimProgrammer::NotModelled(const std::string& what) {
  Trace(what);
  errors.push_back(what + ": not modelled");
}

void SimProgrammer::PinMapBlock(uint8_t k, const uint8_t* payload) {
  if (k == 1) {
    // The programmer switches to the new function: the old one is gone.
    pinMap.clear();
    pinMapNext_ = 1;
    SetConfiguration(nullptr);
  }
  if (k != pinMapNext_) {
    errors.push_back("pin-map block " + std::to_string(k) + " out of order");
    pinMap.clear();
    pinMapNext_ = 1;
    return;
  }
  pinMap.insert(pinMap.end(), payload, payload + kSimPinMapBlock[k - 1]);
  if (k < 3) {
    ++pinMapNext_;
    return;
  }
  pinMapNext_ = 1;
  std::string name = PinMapName(pinMap);
  if (name.empty()) {
    Trace("pin map not known");
  } else {
    LoadConfiguration(name);
  }
}

SimProgrammer& TheSimProgrammer() {
  // Never destroyed: the USB event thread may still look at it while the process ends.
  static SimProgrammer* programmer = new SimProgrammer;
  return *programmer;
}

void ResetSimProgrammer() { TheSimProgrammer() = SimProgrammer(); }
