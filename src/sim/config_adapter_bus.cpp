#include "sim/config_adapter_bus.h"
#include "sim/sim_text.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "sim/chips/flash_29w.h"
#include "sim/chips/eprom_27w.h"
#include "sim/chips/flash_status.h"

namespace {

constexpr uint64_t kCycleNs = 1'000;
constexpr uint64_t kReadNs = 100;
constexpr uint8_t kProgramWord = 0x42;
constexpr uint8_t kProgramByte = 0x43;
constexpr uint8_t kCommandWord = 0x45;
constexpr uint8_t kReadBlocks = 0x41;
constexpr uint8_t kSampleProtect = 0x01;
constexpr uint8_t kSampleStatus = 0x03;
constexpr uint8_t kProgramTime = 0x44;
constexpr uint8_t kProgramWordPolled = 0x47;
constexpr uint8_t kProgramBytePolled = 0x48;
constexpr uint8_t kUploaded = 0x4F;
constexpr uint8_t kNextAddress = 0x46;
constexpr uint8_t kPageFromUpload = 0x17;
constexpr size_t kPageBytes = 128;
constexpr uint64_t kPollLimitNs = 1'000'000;
constexpr int kControlLine4 = 4;
constexpr int kCeSignal = 2;

// The flash command table: unlock, unlock, program, erase setup, chip erase, a
// row's own, autoselect, a row's own.
constexpr AdapterBusCommand kRows[6][9] = {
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
    {{0, 0}, {0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0xA0}, {0xAAAA, 0x80}, {0xAAAA, 0x10}, {0xAAAA, 0x60},
     {0xAAAA, 0x90}, {0xAAAA, 0xF0}},
};
constexpr int kLastRow = 5;
// The EEPROM adapters' row: code 8 is 0x20 at 0x5555, so that codes 1, 2, 4,
// 1, 2, 8 are the JEDEC sequence that ends software data protection.
constexpr int kProtectOffRow = 4;

bool Tracing(const SimProgrammer& p) { return p.recording || p.traceLog != nullptr; }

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
  w.supply = {36, 20};
  w.advanceOnPort0 = true;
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
  w.chip = &chip;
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
  w.supply = {at(chip.vcc), at(chip.gnd[0]), at(chip.gnd[1])};
  w.commandRow = 0;
  return w;
}

// Chip pin -> socket pin: the fixed pairs (two supply pins may share a
// socket), then the chip pins of `rest` in order on the sockets of `first`
// not yet taken, then on the other sockets from 1 up.
std::vector<int> Place(int pinCount, const std::vector<std::pair<int, int>>& fixed, const std::vector<int>& rest,
                       std::vector<int> first) {
  std::vector<int> placement(size_t(pinCount), 0);
  std::vector<bool> used(kSocketPins + 1, false);
  for (auto [chip, socket] : fixed) {
    placement[size_t(chip - 1)] = socket;
    used[size_t(socket)] = true;
  }
  for (int socket = 1; socket <= kSocketPins; ++socket) first.push_back(socket);
  auto next = first.begin();
  for (int chip : rest) {
    if (chip == 0 || placement[size_t(chip - 1)]) continue;
    while (used[size_t(*next)]) ++next;
    placement[size_t(chip - 1)] = *next;
    used[size_t(*next)] = true;
  }
  return placement;
}

// Socket pins from..to, and single ones, as a list.
std::vector<int> Pins(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> pins;
  for (auto [from, to] : runs) {
    for (int p = from; p <= to; ++p) pins.push_back(p);
  }
  return pins;
}

// The chip's address pins A0..A(count-1) but A9 (a protect pin, placed on its own).
std::vector<int> AddressPins(const WideFlashPinout& chip, int count) {
  std::vector<int> pins;
  for (int i = 0; i < count; ++i) {
    if (i != 9) pins.push_back(chip.address[i]);
  }
  return pins;
}

std::vector<int> DataPins(const WideFlashPinout& chip, int width) {
  return std::vector<int>(chip.data, chip.data + width);
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The wiring a placement makes: the address lines the adapter brings out from
// A0 up, the data, the signals; RESET# (and BYTE# high on 16-bit wirings) held
// high by the adapter.
AdapterBusWiring Wired(std::string name, int width, const WideFlashPinout& chip, std::vector<int> placement) {
  AdapterBusWiring w;
  w.name = std::move(name);
  w.chip = &chip;
  w.width = width;
  w.placement = std::move(placement);
  auto at = [&](int chipPin) { return chipPin ? w.placement[size_t(chipPin - 1)] : 0; };
  for (int pin : chip.address) {
    if (at(pin) == 0) break;
    w.address.push_back(at(pin));
  }
  for (int pin : DataPins(chip, width)) w.data.push_back(at(pin));
  w.ce = at(chip.ce);
  w.oe = at(chip.oe);
  w.we = at(chip.we);
  if (width == 16 && chip.byteMode) w.heldHigh.push_back(at(chip.byteMode));
  if (chip.reset) w.heldHigh.push_back(at(chip.reset));
  w.mapHigh = w.heldHigh;
  for (int pin : {chip.vcc, chip.vcc2, chip.gnd[0], chip.gnd[1]}) {
    if (at(pin) && std::find(w.supply.begin(), w.supply.end(), at(pin)) == w.supply.end()) {
      w.supply.push_back(at(pin));
    }
  }
  w.commandRow = 0;
  return w;
}

// The byte-only 40-pin TSOP on the adapter for both rows that load it: VCC
// pins on 20 and 21, VSS on 13, RESET# on 40, A9 and OE on 14 and 37, A20 on
// 2; the rest on the pins the rows test for contact.
AdapterBusWiring Tsop40Byte(std::string name) {
  const WideFlashPinout& c = Tsop40FlashPins();
  return Wired(std::move(name), 8, c,
               Place(40,
                     {{c.vcc, 20}, {c.vcc2, 21}, {c.gnd[0], 13}, {c.gnd[1], 13}, {c.reset, 40}, {c.address[9], 14},
                      {c.oe, 37}, {c.address[20], 2}},
                     AddressPins(c, 20) + DataPins(c, 8) + std::vector<int>{c.ce, c.we, c.ready},
                     Pins({{2, 18}, {20, 26}, {29, 40}})));
}

// The same part on the other 40-pin adapter: both VCC pins on 21, VSS on 20,
// RESET# on 2, A9 and OE on 27 and 5.
AdapterBusWiring Tsop40ByteAlt(std::string name) {
  const WideFlashPinout& c = Tsop40FlashPins();
  return Wired(std::move(name), 8, c,
               Place(40,
                     {{c.vcc, 21}, {c.vcc2, 21}, {c.gnd[0], 20}, {c.gnd[1], 20}, {c.reset, 2}, {c.address[9], 27},
                      {c.oe, 5}},
                     AddressPins(c, 20) + DataPins(c, 8) + std::vector<int>{c.ce, c.we, c.ready, c.address[20]},
                     Pins({{2, 25}, {27, 28}, {31, 40}})));
}

// A board of 34 contacts (socket pins 4 to 37) carrying the 40-pin TSOP part:
// VCC on 36, VSS on 20, A9 and OE on 28 and 30; RY/BY# and A20 off the board's
// tested contacts.
AdapterBusWiring Dip34Byte(std::string name) {
  const WideFlashPinout& c = Tsop40FlashPins();
  return Wired(std::move(name), 8, c,
               Place(40,
                     {{c.vcc, 36}, {c.vcc2, 36}, {c.gnd[0], 20}, {c.gnd[1], 20}, {c.address[9], 28}, {c.oe, 30}},
                     AddressPins(c, 20) + DataPins(c, 8) + std::vector<int>{c.ce, c.we, c.reset, c.ready, c.address[20]},
                     Pins({{4, 37}})));
}

// Byte-only parts in the 48-pin TSOP: VCC on 21, VSS on 20, RESET# on 46, A9
// and OE on 27 and 1.
AdapterBusWiring Tsop48Byte(std::string name) {
  const WideFlashPinout& c = Tsop48FlashPins();
  return Wired(std::move(name), 8, c,
               Place(48,
                     {{c.vcc, 21}, {c.gnd[0], 20}, {c.gnd[1], 20}, {c.reset, 46}, {c.address[9], 27}, {c.oe, 1}},
                     AddressPins(c, 21) + DataPins(c, 8) + std::vector<int>{c.ce, c.we, c.ready},
                     Pins({{1, 6}, {11, 28}, {30, 30}, {35, 40}, {43, 44}, {47, 48}})));
}

// The other 48-pin TSOP adapter for byte-only parts: VCC on 21, VSS on 11 and
// 30, A9 and OE on 12 and 40.
AdapterBusWiring Tsop48ByteAlt(std::string name) {
  const WideFlashPinout& c = Tsop48FlashPins();
  return Wired(std::move(name), 8, c,
               Place(48, {{c.vcc, 21}, {c.gnd[0], 11}, {c.gnd[1], 30}, {c.address[9], 12}, {c.oe, 40}},
                     AddressPins(c, 20) + DataPins(c, 8) + std::vector<int>{c.ce, c.we, c.reset, c.ready, c.address[20]},
                     Pins({{1, 13}, {15, 15}, {17, 17}, {19, 19}, {21, 22}, {24, 24}, {26, 26}, {28, 30}, {32, 36},
                           {38, 40}, {43, 43}, {48, 48}})));
}

// The 44-pin SO adapter for 16-bit parts, laid out as the 48-pin one: VCC on
// 21, VSS on 11 and 30, A9 and OE on 12 and 39; A16, A17, A18 on 32, 1, 48
// and pin 1 (A19 or RY/BY#) on 47; RESET# (held high) among the tested
// contacts, so socket 44 reaches nothing here.
std::vector<int> Sop44WordPlacement() {
  const WideFlashPinout& c = Sop44FlashPins();
  return Place(44,
               {{c.vcc, 21}, {c.gnd[0], 11}, {c.gnd[1], 30}, {c.address[9], 12}, {c.oe, 39}, {c.address[16], 32},
                {c.address[17], 1}, {c.address[18], 48}, {c.address[19], 47}},
               AddressPins(c, 16) + DataPins(c, 16) + std::vector<int>{c.ce, c.we, c.byteMode, c.reset},
               Pins({{2, 31}, {33, 42}}));
}

// The 16 Mbit 44-pin SO adapter: the same but RESET# on 47, A19 where the
// other has RESET#.
std::vector<int> Sop44Lv160Placement() {
  const WideFlashPinout& c = Sop44FlashPins();
  std::vector<int> placement = Sop44WordPlacement();
  std::swap(placement[size_t(c.reset - 1)], placement[size_t(c.address[19] - 1)]);
  return placement;
}

// Byte-only parts in the 44-pin SO: VCC on 21, VSS on 20, RESET# on 48, A9
// and OE on 27 and 3.
AdapterBusWiring Sop44Byte(std::string name) {
  const WideFlashPinout& c = Sop44FlashPins();
  return Wired(std::move(name), 8, c,
               Place(44,
                     {{c.vcc, 21}, {c.gnd[0], 20}, {c.gnd[1], 20}, {c.reset, 48}, {c.address[9], 27}, {c.oe, 3}},
                     AddressPins(c, 20) + DataPins(c, 8) + std::vector<int>{c.ce, c.we}, {}));
}

// The page-mode 44-pin SO in byte mode: A-1 (DQ15) and A0..A19 from bus line
// 0, D0..D7, BYTE# held low; the rows' contact sockets 1-42, 47, 48.
AdapterBusWiring Mx1611Sop44(std::string name) {
  const WideFlashPinout& c = Mx16Sop44FlashPins();
  std::vector<int> rest = std::vector<int>{c.data[15]} + AddressPins(c, 20) + std::vector<int>{c.address[9]} +
                          DataPins(c, 15) + std::vector<int>{c.ce, c.oe, c.we, c.byteMode, 44};
  AdapterBusWiring w = Wired(std::move(name), 8, c,
                             Place(44, {{c.vcc, 21}, {c.gnd[0], 11}, {c.gnd[1], 30}}, rest, Pins({{1, 42}, {47, 48}})));
  w.kind = AdapterBusKind::kPageMode;
  w.address.insert(w.address.begin(), w.placement[size_t(c.data[15] - 1)]);
  w.heldHigh.clear();
  w.mapHigh.clear();
  w.heldLow = {w.placement[size_t(c.byteMode - 1)]};
  w.commandRow = kLastRow;
  return w;
}

// The page-mode 42-pin DIP, 16-bit, written by CE: VCC 21, VSS 11 and 30,
// VPP 31, the rest on the contact sockets 1-41, 48.
AdapterBusWiring Mx1615Dip42(std::string name) {
  const WideFlashPinout& c = Dip42FlashPins();
  AdapterBusWiring w = Wired(std::move(name), 16, c,
                             Place(42, {{c.vcc, 21}, {c.gnd[0], 11}, {c.gnd[1], 30}, {c.vpp, 31}},
                                   AddressPins(c, 20) + std::vector<int>{c.address[9]} + DataPins(c, 16) +
                                       std::vector<int>{c.ce, c.oe},
                                   Pins({{1, 41}, {48, 48}})));
  w.kind = AdapterBusKind::kPageMode;
  return w;
}

// The C3 TSOP48: VCC and VCCQ 21, VSS 11 and 30, VPP 45, WP# 43 (held low),
// RP# 44 (held high), A16 1, A18 48, A19 47, A20 46, A21 42; the rest on 2-40.
AdapterBusWiring Intel48Tsop16(std::string name) {
  const WideFlashPinout& c = BlockEraseTsop48Pins();
  const int* a = c.address;
  AdapterBusWiring w = Wired(std::move(name), 16, c,
                             Place(48,
                                   {{c.vcc, 21}, {c.vcc2, 21}, {c.gnd[0], 11}, {c.gnd[1], 30}, {c.vpp, 45},
                                    {c.wpAcc, 43}, {c.reset, 44}, {a[16], 1}, {a[18], 48}, {a[19], 47}, {a[20], 46},
                                    {a[21], 42}},
                                   AddressPins(c, 18) + std::vector<int>{a[9]} + DataPins(c, 16) +
                                       std::vector<int>{c.ce, c.oe, c.we},
                                   Pins({{2, 40}})));
  w.kind = AdapterBusKind::kBlockErase;
  w.heldLow = {43};
  return w;
}

// The B3 TSOP40, 8-bit: VCC 21 and 20, VSS 13 and 29, VPP 1, RP# and WP#
// held high; the rest on 2-40.
AdapterBusWiring Intel40Ts08(std::string name) {
  const WideFlashPinout& c = BlockEraseTsop40Pins();
  AdapterBusWiring w = Wired(std::move(name), 8, c,
                             Place(40, {{c.vcc, 21}, {c.vcc2, 20}, {c.gnd[0], 13}, {c.gnd[1], 29}, {c.vpp, 1}},
                                   AddressPins(c, 21) + std::vector<int>{c.address[9]} + DataPins(c, 8) +
                                       std::vector<int>{c.ce, c.oe, c.we, c.reset, c.wpAcc, 29},
                                   Pins({{2, 40}})));
  w.kind = AdapterBusKind::kBlockErase;
  w.heldHigh.push_back(w.placement[size_t(c.wpAcc - 1)]);
  w.mapHigh = w.heldHigh;
  return w;
}

// The 5 V boot-block 44-pin SO, 16-bit: VCC 21, VSS 11 and 30, VPP 47; the
// rest on 1-40, 43-46, 48.
AdapterBusWiring Intel44Sop(std::string name) {
  const WideFlashPinout& c = BlockEraseSop44Pins();
  AdapterBusWiring w = Wired(std::move(name), 16, c,
                             Place(44, {{c.vcc, 21}, {c.gnd[0], 11}, {c.gnd[1], 30}, {c.vpp, 47}},
                                   AddressPins(c, 19) + std::vector<int>{c.address[9]} + DataPins(c, 16) +
                                       std::vector<int>{c.ce, c.oe, c.we, c.byteMode, c.reset},
                                   Pins({{2, 40}, {43, 46}, {1, 1}, {48, 48}})));
  w.kind = AdapterBusKind::kBlockErase;
  return w;
}

// The 32-pin socket position for the 28F001BX: A0..A16, RP# (pin 30) high.
AdapterBusWiring P28f001Dip32(std::string name) {
  AdapterBusWiring w = Dip32(std::move(name));
  w.kind = AdapterBusKind::kBlockErase;
  w.advanceOnPort0 = false;
  w.address.resize(17);
  w.heldHigh = {DipSocketPin(30, 32, 5, 40)};
  w.mapHigh = w.heldHigh;
  w.mapPkg = 0;
  w.commandRow = 0;
  return w;
}

// The AND-flash adapters: VCC on 34, VSS on 31, the rest in chip-pin order on
// the free sockets from 1 up (or from 48 down).
AdapterBusWiring AndAdapter(std::string name, const WideFlashPinout& c, int width, bool downwards, int row) {
  std::vector<std::pair<int, int>> fixed = {{c.vcc, 34}, {c.gnd[0], 31}, {c.gnd[1], 31}};
  if (c.vcc2) fixed.emplace_back(c.vcc2, 34);
  std::vector<int> rest;
  for (int pin = 1; pin <= c.pinCount; ++pin) rest.push_back(pin);
  std::vector<int> first;
  for (int socket = kSocketPins; downwards && socket >= 1; --socket) first.push_back(socket);
  AdapterBusWiring w = Wired(std::move(name), width, c, Place(c.pinCount, fixed, rest, first));
  w.kind = AdapterBusKind::kBlockErase;
  w.commandRow = row;
  return w;
}

// The address-register adapters of the EPROMs and EEPROMs: a chip's lines
// by its own chip pins, put on the sockets of `placement`.
struct ChipLines {
  std::vector<int> address, data;
  int ce = 0, oe = 0, program = 0;  // program: the strobe of signal 4 (WE, /PGM)
  std::vector<int> held, supply;    // held high by the adapter; supply pins
};

AdapterBusWiring AddressRegister(std::string name, int width, std::vector<int> placement, const ChipLines& c, int row) {
  AdapterBusWiring w;
  w.name = std::move(name);
  w.kind = AdapterBusKind::kAddressRegister;
  w.advanceOnPort0 = true;
  w.width = width;
  w.placement = std::move(placement);
  auto at = [&](int chipPin) { return chipPin ? w.placement[size_t(chipPin - 1)] : 0; };
  for (int pin : c.address) w.address.push_back(at(pin));
  for (int pin : c.data) w.data.push_back(at(pin));
  w.ce = at(c.ce);
  w.oe = at(c.oe);
  w.we = at(c.program);
  for (int pin : c.held) w.heldHigh.push_back(at(pin));
  w.mapHigh = w.heldHigh;
  for (int pin : c.supply) {
    if (at(pin) && std::find(w.supply.begin(), w.supply.end(), at(pin)) == w.supply.end()) w.supply.push_back(at(pin));
  }
  w.commandRow = row;
  return w;
}

ChipLines LinesOf(const WordEpromPinout& p) {
  ChipLines c;
  for (int pin : p.address) {
    if (pin) c.address.push_back(pin);
  }
  c.data.assign(std::begin(p.data), std::end(p.data));
  c.ce = p.ce;
  c.oe = p.oe;
  c.program = p.pgm;
  if (p.byteMode) c.held = {p.byteMode};
  c.supply = {p.vcc, p.gnd[0], p.gnd[1]};
  return c;
}

ChipLines LinesOf(const ByteWidePinout& p, int lines, int we) {
  ChipLines c;
  c.address.assign(p.address, p.address + lines);
  c.data.assign(std::begin(p.data), std::end(p.data));
  c.ce = p.ce;
  c.oe = p.oe;
  c.program = we;
  c.supply = {p.vcc, p.gnd};
  return c;
}

ChipLines LinesOf(const WritablePinout& p) {
  ChipLines c;
  for (int pin : p.address) {
    if (pin) c.address.push_back(pin);
  }
  c.data.assign(std::begin(p.data), std::end(p.data));
  c.ce = p.ce;
  c.oe = p.oe;
  c.program = p.we;
  c.supply = {p.vcc, p.gnd};
  return c;
}

// The 28- and 32-pin EEPROM pin-outs with every address line they carry.
WritablePinout Eeprom28Pins(int pinCount) {
  return WritablePins("EEPROM", pinCount == 28 ? 32 * 1024 : 512 * 1024, pinCount, WritableLayout::kEeprom);
}

// A DIP in the 40-pin field with pin 1 in row `row`.
std::vector<int> DipAt(int pinCount, int row) {
  std::vector<int> placement;
  for (int k = 1; k <= pinCount; ++k) placement.push_back(DipSocketPin(k, pinCount, row, 40));
  return placement;
}

// A 28-pin part in the 32-pin PLCC (pins 1, 12, 17 and 26 not connected) on
// the 32-pin position: DIP pin -> PLCC pin -> socket.
std::vector<int> Plcc32Of28() {
  std::vector<int> placement;
  for (int dip = 1; dip <= 28; ++dip) {
    int plcc = dip + (dip <= 10 ? 1 : dip <= 14 ? 2 : dip <= 22 ? 3 : 4);
    placement.push_back(plcc + 4);
  }
  return placement;
}

// The 42-pin DIP one row above the 40-pin field: pin 1 on socket 48, the
// others one lower; the 44-pin SO with its pins 2..43 where the DIP's 1..42 sit.
int Dip42Socket(int pin) { return pin == 1 ? 48 : pin - 1; }
std::vector<int> Dip42Placement(bool so44) {
  std::vector<int> placement;
  if (so44) placement.push_back(0);
  for (int pin = 1; pin <= 42; ++pin) placement.push_back(Dip42Socket(pin));
  if (so44) placement.push_back(0);
  return placement;
}

// The 40-pin parts in the 44-pin PLCC: each pin where the DIP's would be,
// but VCC on 42 and VPP on 48 (and both grounds on `gnd` when it is not 0,
// Q7 then where the DIP's first ground was); the not-connected pins on the
// sockets VCC and VPP leave, so that every tested contact meets a pin.
std::vector<int> Plcc44Placement(int gnd) {
  auto index = [](int dip) { return size_t(dip + (dip - 1) / 10); };  // PLCC pin - 1
  std::vector<int> placement(44, 0);
  for (int dip = 1; dip <= 40; ++dip) placement[index(dip)] = dip;
  placement[index(40)] = 42;
  placement[index(1)] = 48;
  std::vector<int> spare = {1, 40};
  if (gnd) {
    placement[index(11)] = placement[index(30)] = gnd;
    placement[index(12)] = 11;
    spare.push_back(30);
  }
  size_t next = 0;
  for (int nc : {1, 12, 23, 34}) {
    if (next < spare.size()) placement[size_t(nc - 1)] = spare[next++];
  }
  return placement;
}

class AdapterBus : public SimConfiguration {
 public:
  explicit AdapterBus(const AdapterBusWiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t available) const override {
    if (w_.kind == AdapterBusKind::kPageMode && b[0] == kUploaded) {
      return available >= 2 && b[1] == kPageFromUpload ? 4 : 0;
    }
    if (w_.kind == AdapterBusKind::kAddressRegister && b[0] == kNextAddress) return 1;
    // HN29AND's DIP40 line programs through the 27C4096 configuration with the
    // word command of the block-erase adapters (its we0= byte).
    if (w_.kind == AdapterBusKind::kAddressRegister && b[0] == kProgramWordPolled) return 3;
    if (w_.kind == AdapterBusKind::kBlockErase) {
      if (b[0] == kProgramWordPolled) return 3;
      if (b[0] == kProgramBytePolled || b[0] == kProgramTime) return 2;
    }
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
    if (w_.kind == AdapterBusKind::kPageMode && (b[0] == kProgramByte || b[0] == kUploaded)) {
      if (b[0] == kUploaded) {
        PageFromUpload(p, b[2] << 8 | b[3]);
      } else {
        data_ = b[1];
        if (Tracing(p)) p.Trace("bus byte " + Hex(data_));
        DriveData(p, !direction_);
        p.PinsChanged();
      }
      return;
    }
    if (b[0] == kNextAddress) {
      NextAddress(p);
      return;
    }
    if (w_.kind == AdapterBusKind::kBlockErase && b[0] == kProgramTime) {
      if (Tracing(p)) p.Trace("program time " + std::to_string(b[1]));
      return;
    }
    if ((w_.kind == AdapterBusKind::kBlockErase && (b[0] == kProgramWordPolled || b[0] == kProgramBytePolled)) ||
        (w_.kind == AdapterBusKind::kAddressRegister && b[0] == kProgramWordPolled)) {
      uint16_t value = b[0] == kProgramWordPolled ? uint16_t(b[1] | b[2] << 8) : b[1];
      if (Tracing(p)) p.Trace("bus program polled " + Hex(address_) + " = " + Hex(value));
      Cycle(p, address_, 0x40);
      Cycle(p, address_, value);
      PollReady(p);
      ++address_;
      DriveAddress(p, address_);
      p.PinsChanged();
      return;
    }
    switch (b[0]) {
      case kCommandWord:
        data_ = uint16_t(b[1] | b[2] << 8);
        if (Tracing(p)) p.Trace("bus word " + Hex(data_));
        DriveData(p, !direction_);
        p.PinsChanged();
        return;
      case kProgramWord:
      case kProgramByte: {
        uint16_t value = b[0] == kProgramWord ? uint16_t(b[1] | b[2] << 8) : b[1];
        if (Tracing(p)) p.Trace("bus program " + Hex(address_) + " = " + Hex(value));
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
    if ((port == 0 || port == 1) && w_.kind == AdapterBusKind::kPageMode) {
      ++address_;
      DriveAddress(p, address_);
      p.PinsChanged();
    } else if (port == 0 && w_.advanceOnPort0) {
      ++address_;
      DriveAddress(p, address_);
      p.PinsChanged();
    } else if (port == 3 || port == 4) {
      data_ = port == 3 ? uint16_t((data_ & 0xFF00) | v) : uint16_t((data_ & 0x00FF) | v << 8);
      DriveData(p, !direction_);
      p.PinsChanged();
    } else if (port == 2 && (v & 0x0F) == 7) {
      code_ = v >> 4;
    } else if (port == 2 && (v & 0x7F) <= 6) {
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
      RunSequence(p);
    }
  }

 private:
  // The adapter takes the socket when its first command arrives.
  void Start(SimProgrammer& p) {
    if (started_) return;
    started_ = true;
    for (int pin : w_.heldHigh) p.pins[pin].driven = 1;
    for (int pin : w_.heldLow) p.pins[pin].driven = 0;
    for (int pin : {w_.ce, w_.oe, w_.we}) {
      if (pin) p.pins[pin].driven = 1;
    }
    DriveAddress(p, address_);
    p.PinsChanged();
  }

  // 0x46 (the stand-in bitstreams' next address; the pin maps of firmware 5
  // and later take a port-0 write instead).
  void NextAddress(SimProgrammer& p) {
    if (!p.firmware.empty() && p.firmware[0] >= '5') {
      p.errors.push_back("0x46 is not a command of firmware " + p.firmware);
      return;
    }
    ++address_;
    DriveAddress(p, address_);
    p.PinsChanged();
  }

  // Signal 0 high: the adapter strobes CE with WE (CE low while WE is low),
  // whatever signal 2 leaves CE at.
  void Signal(SimProgrammer& p, int n, int level) {
    if (n == 0) {
      ceWithWe_ = level;
      FollowWe(p);
      p.PinsChanged();
      return;
    }
    // A part written by CE: the pulse runs the selected sequence's cycle.
    if (n == kCeSignal && w_.we == 0 && (code_ & 0x0F) != 0) {
      if (level) {
        RunSequence(p);
        code_ = 0;  // one pulse, one cycle
      }
      return;
    }
    int pin = n == 2 ? w_.ce : n == 3 ? w_.oe : n == 4 ? w_.we : 0;
    if (n == 1) {
      direction_ = level;
      DriveData(p, level == 0);
    }
    if (n == 2) ceLevel_ = level;
    if (n == 4) weLevel_ = level;
    if (pin) p.pins[pin].driven = int8_t(level);
    FollowWe(p);
    p.PinsChanged();
  }

  void FollowWe(SimProgrammer& p) {
    if (w_.ce) p.pins[w_.ce].driven = int8_t(ceWithWe_ && weLevel_ == 0 ? 0 : ceLevel_);
  }

  void RunSequence(SimProgrammer& p) {
    const AdapterBusCommand c = Command(p, code_);
    if (Tracing(p)) p.Trace("bus sequence " + std::to_string(code_) + ": " + Hex(c.data) + " at " + Hex(c.address));
    Cycle(p, c.address, c.data);
    DriveAddress(p, address_);
    p.PinsChanged();
  }

  // 0x4F 0x17: the uploaded page as write cycles, each byte (word) at its
  // own address.
  void PageFromUpload(SimProgrammer& p, uint32_t page) {
    if (!p.firmware.empty() && p.firmware[0] < '3') {
      p.errors.push_back("0x4F 0x17 is not a command of firmware " + p.firmware);
      return;
    }
    if (p.uploaded.size() < kPageBytes) {
      p.errors.push_back("page program from an upload of " + std::to_string(p.uploaded.size()) + " bytes");
      return;
    }
    const uint32_t step = w_.width == 16 ? 2 : 1;
    const uint32_t base = page * uint32_t(kPageBytes / step);
    if (Tracing(p)) p.Trace("bus page " + std::to_string(page) + " from the upload at " + Hex(base));
    for (uint32_t i = 0; i < kPageBytes; i += step) {
      uint16_t value = step == 2 ? uint16_t(p.uploaded[i] | p.uploaded[i + 1] << 8) : p.uploaded[i];
      Cycle(p, base + i / step, value);
    }
    DriveAddress(p, address_);
    p.PinsChanged();
  }

  // After a program the adapter reads the chip until DQ7 is high.
  void PollReady(SimProgrammer& p) {
    const int8_t oeLevel = p.pins[w_.oe].driven;
    DriveData(p, false);
    p.pins[w_.oe].driven = 0;
    p.PinsChanged();
    for (uint64_t waited = 0; waited < kPollLimitNs && !(DataLines(p) & 0x80); waited += kReadNs) p.Advance(kReadNs);
    p.pins[w_.oe].driven = oeLevel;
    DriveData(p, !direction_);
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
  // A part without WE is strobed on CE, with OE high.
  void Cycle(SimProgrammer& p, uint32_t address, uint16_t data) {
    const int strobe = w_.we ? w_.we : w_.ce;
    const int8_t strobeLevel = p.pins[strobe].driven;
    // With CE strobed by WE, CE falls and rises with the cycle's WE.
    const bool ceToo = ceWithWe_ && w_.we && w_.ce;
    const int8_t oeLevel = p.pins[w_.oe].driven;
    uint16_t kept = data_;
    data_ = data;
    if (!w_.we) p.pins[w_.oe].driven = 1;
    DriveAddress(p, address);
    DriveData(p, true);
    p.pins[strobe].driven = 1;
    p.PinsChanged();
    p.pins[strobe].driven = 0;
    if (ceToo) p.pins[w_.ce].driven = 0;
    p.PinsChanged();
    p.Advance(kCycleNs / 2);
    p.pins[strobe].driven = 1;
    if (ceToo) FollowWe(p);
    p.PinsChanged();
    p.Advance(kCycleNs / 2);
    data_ = kept;
    p.pins[strobe].driven = w_.we ? int8_t(1) : strobeLevel;
    p.pins[w_.oe].driven = oeLevel;
    DriveData(p, !direction_);
  }

  uint16_t DataLines(const SimProgrammer& p) const {
    uint16_t value = 0;
    for (size_t i = 0; i < w_.data.size(); ++i) value = uint16_t(value | (p.PinLevel(w_.data[i]) & 1) << i);
    return value;
  }

  void Read(SimProgrammer& p, size_t bytes) {
    if (Tracing(p)) p.Trace("bus read " + std::to_string(bytes) + " from " + Hex(address_));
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
    if (Tracing(p)) p.Trace(std::string(command == kSampleProtect ? "sample protect " : "sample status ") + Hex(value));
    p.Latch(uint8_t(value));
    p.Latch(uint8_t(value >> 8));
  }

  const AdapterBusWiring& w_;
  bool started_ = false;
  uint32_t address_ = 0;
  uint16_t data_ = 0xFFFF;
  int direction_ = 1;
  int code_ = 0;
  bool ceWithWe_ = false;
  int ceLevel_ = 1;
  int weLevel_ = 1;
};

}  // namespace

const std::vector<AdapterBusWiring>& AdapterBusWirings() {
  static const std::vector<AdapterBusWiring> wirings = {
      Dip32("at29c040dip32"), Dip32("sst39xx040dip32"), Tsop48Word("tsop48at49f321"), Tsop48Word("tsop48p29"),
      Tsop48Word("tsop48s29gl"), Tsop40Byte("mbm29f008tsop40"), Tsop40ByteAlt("mbm29f080tsop40"),
      Dip34Byte("mbm29f008dip34"), Tsop48Byte("mbm29f016tsop48"), Tsop48ByteAlt("mbm29f008tsop48"),
      Wired("sop44p29", 16, Sop44FlashPins(), Sop44WordPlacement()),
      Wired("Am29lv160sop44", 16, Sop44FlashPins(), Sop44Lv160Placement()), Sop44Byte("mbm29f080sop44"),
      Mx1611Sop44("mx1611sop44"), Mx1615Dip42("mx1615dip42"), Intel48Tsop16("intel48tsop16"),
      Intel40Ts08("intel40ts08"), Intel44Sop("intel44sop"), P28f001Dip32("p28f001bxdip32"),
      AndAdapter("tsop29cmd2aa", BlockEraseTsop48Pins(), 16, false, 2),
      AndAdapter("tsop29cmd2aaa", BlockEraseTsop48Pins(), 16, true, 0),
      AndAdapter("mx44sop02", Sop44FlashPins(), 16, false, 0), AndAdapter("mbm44sop08", Sop44FlashPins(), 16, true, 0),
      AddressRegister("at27c2048dip40", 16, DipAt(40, 1), LinesOf(Dip40WordEpromPins(true)), 0),
      AddressRegister("at27c4096dip40", 16, DipAt(40, 1), LinesOf(Dip40WordEpromPins(false)), 0),
      AddressRegister("at27c2048p44", 16, Plcc44Placement(0), LinesOf(Plcc44WordEpromPins(true)), 0),
      AddressRegister("at27c4096p44", 16, Plcc44Placement(12), LinesOf(Plcc44WordEpromPins(false)), 0),
      AddressRegister("m27c160dip42", 16, Dip42Placement(false), LinesOf(Dip42WordEpromPins()), 0),
      AddressRegister("m27c322dip42", 16, Dip42Placement(false), LinesOf(Dip42OeVppEpromPins()), 0),
      AddressRegister("m27v320sop44", 16, Dip42Placement(true), LinesOf(So44OeVppEpromPins()), 0),
      AddressRegister("w27c512dip28", 8, DipAt(28, 7), LinesOf(*ByteWidePins(28), 16, 0), 0),
      AddressRegister("w27c512dip32", 8, Plcc32Of28(), LinesOf(*ByteWidePins(28), 16, 0), 0),
      AddressRegister("x28hc256p28", 8, DipAt(28, 7), LinesOf(Eeprom28Pins(28)), kProtectOffRow),
      AddressRegister("Hn58c1001p28", 8, DipAt(28, 7), LinesOf(Eeprom28Pins(28)), kProtectOffRow),
      AddressRegister("x28hc256p32", 8, Plcc32Of28(), LinesOf(Eeprom28Pins(28)), kProtectOffRow),
      AddressRegister("Hn58c1001p32", 8, Plcc32Of28(), LinesOf(Eeprom28Pins(28)), kProtectOffRow),
      AddressRegister("x28c010dip32", 8, DipAt(32, 5), LinesOf(Eeprom28Pins(32)), kProtectOffRow),
      AddressRegister("x28c020dip32", 8, DipAt(32, 5), LinesOf(Eeprom28Pins(32)), kProtectOffRow),
      AddressRegister("hn58c1001dip32", 8, DipAt(32, 5), LinesOf(Eeprom28Pins(32)), kProtectOffRow),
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

const AdapterBusCommand (&AdapterBusCommandRow(int row))[9] { return kRows[std::clamp(row, 0, kLastRow)]; }

const WideFlashPinout* AdapterBusChipPins(const std::string& name) {
  const AdapterBusWiring* w = FindAdapterBusWiring(name);
  return w ? w->chip : nullptr;
}
