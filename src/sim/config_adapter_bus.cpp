#include "sim/config_adapter_bus.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "sim/chips/flash_29w.h"

namespace {

constexpr uint64_t kCycleNs = 1'000;
constexpr uint64_t kReadNs = 100;
constexpr uint8_t kProgramWord = 0x42;
constexpr uint8_t kProgramByte = 0x43;
constexpr uint8_t kCommandWord = 0x45;
constexpr uint8_t kReadBlocks = 0x41;
constexpr uint8_t kSampleProtect = 0x01;
constexpr uint8_t kSampleStatus = 0x03;
constexpr int kControlLine4 = 4;

// The flash command table: unlock, unlock, program, erase setup, chip erase, a
// row's own, autoselect, a row's own.
constexpr AdapterBusCommand kRows[5][9] = {
    {{0, 0}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x5555, 0x80}, {0x5555, 0x10}, {0x5555, 0x70},
     {0x5555, 0x90}, {0x5555, 0x88}},
    {{0, 0}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x5555, 0x80}, {0x5555, 0x10}, {0x5555, 0x20},
     {0x5555, 0x90}, {0x5555, 0x88}},
    {{0, 0}, {0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}, {0x555, 0x80}, {0x555, 0x10}, {0x555, 0x70},
     {0x555, 0x40}, {0x555, 0x00}},
    {{0, 0}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x5555, 0x80}, {0x5555, 0x10}, {0x5555, 0x60},
     {0x5555, 0x90}, {0x5555, 0x70}},
    {{0, 0}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x5555, 0x80}, {0x5555, 0x10}, {0x5555, 0x60},
     {0x5555, 0x90}, {0x5555, 0x20}},
};

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

std::string Hex(unsigned v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// The 32-pin socket position: the at29c040dip32 pin map's wiring.
AdapterBusWiring Dip32(std::string name) {
  AdapterBusWiring w;
  w.name = std::move(name);
  w.width = 8;
  w.address = {16, 15, 14, 13, 12, 11, 10, 9, 31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 5};
  w.data = {17, 18, 19, 21, 22, 23, 24, 25};
  w.ce = 26;
  w.oe = 28;
  w.we = 35;
  w.commandRow = 1;
  w.mapHigh = {5};
  w.mapPkg = 8;
  for (int k = 1; k <= 32; ++k) w.placement.push_back(DipSocketPin(k, 32, 5, 40));
  return w;
}

// The 48-pin TSOP adapter: VCC on socket 21, the grounds on 11 and 30, A9 and
// OE on 12 and 39 (the protect pins), RESET# on 44 (the VPP pin), RY/BY# on
// 41, which no contact mask asks for; the other chip pins in order on the
// other socket pins.
std::vector<int> Tsop48Placement() {
  const std::pair<int, int> fixed[] = {{37, 21}, {27, 11}, {46, 30}, {7, 12}, {28, 39}, {12, 44}, {15, 41}};
  std::vector<int> placement(48, 0);
  std::vector<bool> used(49, false);
  for (auto [chip, socket] : fixed) {
    placement[size_t(chip - 1)] = socket;
    used[size_t(socket)] = true;
  }
  int socket = 1;
  for (int chip = 1; chip <= 48; ++chip) {
    if (placement[size_t(chip - 1)]) continue;
    while (used[size_t(socket)]) ++socket;
    placement[size_t(chip - 1)] = socket;
    used[size_t(socket++)] = true;
  }
  return placement;
}

AdapterBusWiring Tsop48Word(std::string name) {
  const WideFlashPinout& chip = Tsop48FlashPins();
  AdapterBusWiring w;
  w.name = std::move(name);
  w.width = 16;
  w.placement = Tsop48Placement();
  auto at = [&](int chipPin) { return w.placement[size_t(chipPin - 1)]; };
  for (int pin : chip.address) w.address.push_back(at(pin));
  for (int pin : chip.data) w.data.push_back(at(pin));
  w.ce = at(chip.ce);
  w.oe = at(chip.oe);
  w.we = at(chip.we);
  w.heldHigh = {at(chip.byteMode), at(chip.reset), at(chip.wpAcc)};
  w.mapHigh = w.heldHigh;
  w.commandRow = 0;
  return w;
}

class AdapterBus : public SimConfiguration {
 public:
  explicit AdapterBus(const AdapterBusWiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t) const override {
    switch (b[0]) {
      case kProgramWord:
      case kCommandWord: return 3;
      case kProgramByte:
      case kReadBlocks: return 2;
      case kSampleProtect:
      case kSampleStatus: return 1;
      default: return 0;
    }
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    Start(p);
    switch (b[0]) {
      case kCommandWord:
        data_ = uint16_t(b[1] | b[2] << 8);
        p.Trace("bus word " + Hex(data_));
        DriveData(p, !direction_);
        p.PinsChanged();
        return;
      case kProgramWord:
      case kProgramByte: {
        uint16_t value = b[0] == kProgramWord ? uint16_t(b[1] | b[2] << 8) : b[1];
        p.Trace("bus program " + Hex(address_) + " = " + Hex(value));
        for (int code = 1; code <= 3; ++code) Cycle(p, Command(p, code).address, Command(p, code).data);
        Cycle(p, address_, value);
        ++address_;
        DriveAddress(p, address_);
        p.PinsChanged();
        return;
      }
      case kReadBlocks: Read(p, size_t(b[1]) * 64); return;
      default: Sample(p, b[0]); return;
    }
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t v) override {
    Start(p);
    if (port == 3 || port == 4) {
      data_ = port == 3 ? uint16_t((data_ & 0xFF00) | v) : uint16_t((data_ & 0x00FF) | v << 8);
      DriveData(p, !direction_);
      p.PinsChanged();
    } else if (port == 2 && (v & 0x0F) == 7) {
      code_ = v >> 4;
    } else if (port == 2 && (v & 0x7F) >= 1 && (v & 0x7F) <= 6) {
      Signal(p, v & 0x7F, v >> 7);
    }
  }

  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t v) override {
    Start(p);
    if (reg >= 0x15 && reg <= 0x17) {
      int shift = 8 * (reg - 0x15);
      address_ = (address_ & ~(uint32_t(0xFF) << shift)) | uint32_t(v) << shift;
      DriveAddress(p, address_);
      p.PinsChanged();
    } else if (reg == 0x12 && v == kControlLine4 && code_ != 0) {
      const AdapterBusCommand c = Command(p, code_);
      p.Trace("bus sequence " + std::to_string(code_) + ": " + Hex(c.data) + " at " + Hex(c.address));
      Cycle(p, c.address, c.data);
      DriveAddress(p, address_);
      p.PinsChanged();
    }
  }

 private:
  // The adapter takes the socket when its first command arrives.
  void Start(SimProgrammer& p) {
    if (started_) return;
    started_ = true;
    for (int pin : w_.heldHigh) p.pins[pin].driven = 1;
    for (int pin : {w_.ce, w_.oe, w_.we}) p.pins[pin].driven = 1;
    DriveAddress(p, address_);
    p.PinsChanged();
  }

  void Signal(SimProgrammer& p, int n, int level) {
    int pin = n == 2 ? w_.ce : n == 3 ? w_.oe : n == 4 ? w_.we : 0;
    if (n == 1) {
      direction_ = level;
      DriveData(p, level == 0);
    }
    if (pin) p.pins[pin].driven = int8_t(level);
    p.PinsChanged();
  }

  AdapterBusCommand Command(const SimProgrammer& p, int code) const {
    code &= 0x0F;
    if (code > 8) return {0, 0};
    // A table the wire filled (after a pin map) holds over the stand-in's row.
    const SimProgrammer::GpioEntry& e = p.gpio[code];
    if (e.address != 0 || e.data != 0) return {e.address, e.data};
    return kRows[w_.commandRow][code];
  }

  void DriveAddress(SimProgrammer& p, uint32_t a) {
    for (size_t i = 0; i < w_.address.size(); ++i) p.pins[w_.address[i]].driven = int8_t((a >> i) & 1);
  }

  void DriveData(SimProgrammer& p, bool on) {
    for (size_t i = 0; i < w_.data.size(); ++i) p.pins[w_.data[i]].driven = on ? int8_t((data_ >> i) & 1) : -1;
  }

  // One write cycle the adapter makes: address and data on the lines, WE low
  // for half the cycle, then high; CE and OE stay as the signals left them.
  void Cycle(SimProgrammer& p, uint32_t address, uint16_t data) {
    uint16_t kept = data_;
    data_ = data;
    DriveAddress(p, address);
    DriveData(p, true);
    p.PinsChanged();
    p.pins[w_.we].driven = 0;
    p.PinsChanged();
    p.Advance(kCycleNs / 2);
    p.pins[w_.we].driven = 1;
    p.PinsChanged();
    p.Advance(kCycleNs / 2);
    data_ = kept;
    DriveData(p, !direction_);
  }

  uint16_t DataLines(const SimProgrammer& p) const {
    uint16_t value = 0;
    for (size_t i = 0; i < w_.data.size(); ++i) value = uint16_t(value | (p.PinLevel(w_.data[i]) & 1) << i);
    return value;
  }

  void Read(SimProgrammer& p, size_t bytes) {
    p.Trace("bus read " + std::to_string(bytes) + " from " + Hex(address_));
    std::vector<uint8_t> block;
    block.reserve(bytes);
    while (block.size() < bytes) {
      DriveAddress(p, address_);
      p.PinsChanged();
      p.Advance(kReadNs);
      uint16_t value = DataLines(p);
      block.push_back(uint8_t(value));
      if (w_.width == 16 && block.size() < bytes) block.push_back(uint8_t(value >> 8));
      ++address_;
    }
    DriveAddress(p, address_);
    p.PinsChanged();
    p.QueueIn(std::move(block));
  }

  void Sample(SimProgrammer& p, uint8_t command) {
    uint16_t value = DataLines(p);
    p.Trace(std::string(command == kSampleProtect ? "sample protect " : "sample status ") + Hex(value));
    p.Latch(uint8_t(value));
    p.Latch(uint8_t(value >> 8));
  }

  const AdapterBusWiring& w_;
  bool started_ = false;
  uint32_t address_ = 0;
  uint16_t data_ = 0xFFFF;
  int direction_ = 1;
  int code_ = 0;
};

}  // namespace

const std::vector<AdapterBusWiring>& AdapterBusWirings() {
  static const std::vector<AdapterBusWiring> wirings = {
      Dip32("at29c040dip32"), Dip32("sst39xx040dip32"), Tsop48Word("tsop48at49f321"), Tsop48Word("tsop48p29"),
      Tsop48Word("tsop48s29gl"),
  };
  return wirings;
}

const AdapterBusWiring* FindAdapterBusWiring(const std::string& name) {
  for (const AdapterBusWiring& w : AdapterBusWirings()) {
    if (Lower(w.name) == Lower(name)) return &w;
  }
  return nullptr;
}

void InsertOnAdapterBus(SimProgrammer& sim, std::shared_ptr<SimChip> chip, const std::string& name,
                        uint64_t badSocketPins) {
  const AdapterBusWiring* w = FindAdapterBusWiring(name);
  if (!w) throw std::invalid_argument("no adapter bus " + name);
  std::vector<int> placement = w->placement;
  placement.resize(size_t(chip->PinCount()), 0);
  sim.InsertChipAt(std::move(chip), placement, badSocketPins);
}

std::unique_ptr<SimConfiguration> MakeAdapterBusConfiguration(const AdapterBusWiring& wiring) {
  return std::make_unique<AdapterBus>(wiring);
}

namespace {

// A list of pins as the map text writes it: a descending run of eight as [a,b].
std::string PinList(const std::vector<int>& pins, size_t first, size_t count) {
  std::string text;
  count = std::min(count, pins.size() > first ? pins.size() - first : 0);
  bool run = count == 8;
  for (size_t i = 1; run && i < count; ++i) run = pins[first + i] == pins[first] - int(i);
  if (run) return "[" + std::to_string(pins[first]) + "," + std::to_string(pins[first + 7]) + "],";
  for (size_t i = 0; i < count; ++i) text += std::to_string(pins[first + i]) + ",";
  return text;
}

std::vector<int> Slice(const std::vector<int>& pins, size_t first, size_t count) {
  std::vector<int> part;
  for (size_t i = first; i < first + count && i < pins.size(); ++i) part.push_back(pins[i]);
  return part;
}

}  // namespace

std::string AdapterBusPinMapText(const AdapterBusWiring& w) {
  std::string text = "f=14,y0=" + PinList(w.data, 0, 8);
  if (w.width == 16) text += "y1=" + PinList(w.data, 8, 8);
  text += "y2=" + PinList(w.address, 0, 8) + "y3=" + PinList(w.address, 8, 8) + "y4=" + PinList(w.address, 16, 8);
  text += "bx=0,49," + std::to_string(w.ce) + "," + std::to_string(w.oe) + "," + std::to_string(w.we) + ",dir0=49,";
  if (!w.mapHigh.empty()) text += "hi=" + PinList(w.mapHigh, 0, w.mapHigh.size());
  if (w.mapPkg) text += "pkg=" + std::to_string(w.mapPkg) + ",";
  return text + "gpio=" + std::to_string(w.commandRow) + ",";
}

SimPinMap AdapterBusPinMap(const AdapterBusWiring& w) {
  SimPinMap map = EmptySimPinMap(14);
  auto set = [](SimPinRow& row, const std::vector<int>& pins) {
    for (size_t i = 0; i < pins.size() && i < row.size(); ++i) row[i] = uint8_t(pins[i]);
  };
  set(map.out[0], Slice(w.data, 0, 8));
  if (w.width == 16) set(map.out[1], Slice(w.data, 8, 8));
  for (size_t r = 0; r < 3; ++r) set(map.out[2 + r], Slice(w.address, 8 * r, 8));
  for (size_t r = 0; r < 4; ++r) map.in[r] = map.out[r];
  map.in[4] = map.out[5];
  const int bus[] = {0, 49, w.ce, w.oe, w.we};
  for (size_t i = 0; i < std::size(bus); ++i) map.bus[i] = uint8_t(bus[i]);
  map.dir0 = 49;
  for (size_t i = 0; i < w.mapHigh.size() && i < map.high.size(); ++i) map.high[i] = uint8_t(w.mapHigh[i]);
  map.pkg = uint8_t(w.mapPkg);
  map.type = map.size = map.rx = 0;
  return map;
}

const AdapterBusCommand (&AdapterBusCommandRow(int row))[9] { return kRows[std::clamp(row, 0, 4)]; }
