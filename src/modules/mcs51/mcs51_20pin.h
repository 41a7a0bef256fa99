// What the 20-pin flash 8051 modules share (89C1051/2051/4051 and the SyncMOS
// and 97C parts of the same pin-out). The chip sits at the foot of the 40-pin
// socket: chip pin 1 on socket pin 11, so RST/VPP is pin 11 and VCC pin 30.
// These chips have no address pins: an internal counter starts at 0 when RST
// rises and each module steps it its own way; port 1 (pins 22-29) carries the
// data, driven by 0x26 and sampled into the next reply byte by 0x25.
//
// From the 40-pin frame they take only the state, the placement checks, the
// identification compare and the describe's contact values; the 64-sample
// block read of read, blank check and verify is here, once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/mcs51/mcs51_frame.h"

// Socket pins of a 20-pin part at the socket's foot.
struct Pin20 {
  static constexpr int kRst = 11;    // RST, and VPP when it is routed there
  static constexpr int kP30 = 12;
  static constexpr int kP31 = 13;
  static constexpr int kXtal2 = 14;
  static constexpr int kXtal1 = 15;  // the address clock
  static constexpr int kP32 = 16;    // program strobe (low pulse)
  static constexpr int kP33 = 17;
  static constexpr int kP34 = 18;
  static constexpr int kP35 = 19;
  static constexpr int kGnd = 20;
  static constexpr int kP37 = 21;
  static constexpr int kVcc = 30;
};

constexpr uint8_t kCmd20DriveP1 = 0x26;   // b: drives P1 in port mode 15
constexpr uint8_t kCmd20SampleP1 = 0x25;  // P1 into the next reply byte
constexpr uint8_t kCmd20Pulse1D = 0x1D;   // the one-time parts' program pulse
constexpr uint8_t kPortModeRelease20 = 9;  // P1 released: the chip drives it
constexpr uint8_t kPortModeDrive20 = 15;

// Socket pins 11 to 30 are tested for contact.
constexpr Mcs51Placement kMcs51Foot20{"vtm2003.bit", Pin20::kGnd, Pin20::kVcc, Pin20::kRst, SocketPins(11, 30)};

// A chip row of the 20-pin modules.
struct Mcs51Row20 {
  char name[16];       // "2: 89C2051 (2k)"; row 0 "Exit"
  uint8_t code;        // 12 in chip rows; read by no operation
  int32_t lastAddress;  // inclusive
};

constexpr Mcs51Row20 Row20(const char* name, int32_t last) {
  Mcs51Row20 row{};
  CopyName(row.name, name);
  row.code = last != 0 ? 12 : 0;
  row.lastAddress = last;
  return row;
}

// No address lines and no mode pins of the 40-pin layout.
inline constexpr Mcs51Bus kMcs51NoBus{};

struct Mcs51State20 : Mcs51State {
  Mcs51State20() : Mcs51State(kMcs51NoBus) {}
  const Mcs51Row20* row20 = nullptr;
};

bool ServesMcs51Row20(const Mcs51Row20& row);

// The row of ChipIndex and the placement at the socket's foot (refused where
// the model cannot switch VCC onto pin 30 or VPP onto pin 11).
template <size_t N>
bool ChooseMcs51Row20(Mcs51State20& s, Mcs51Row20 (&table)[N], const Mcs51Row20 (&rows)[N]) {
  const Mcs51Row20* row = SelectRow(s, table, rows, ServesMcs51Row20);
  if (row == nullptr) return false;
  s.row20 = row;
  s.lastAddress = static_cast<uint32_t>(row->lastAddress);
  return ChooseMcs51Placement(s, kMcs51Foot20, kMcs51Foot20);
}

// One clock on a pin: high, then low.
void Clock20(int pin);
// The levels of P3.3, P3.4, P3.5 and P3.7 (pins 17, 18, 19, 21), 'H' or 'L'.
void SetMode20(const char* levels);
// VPP onto RST and the supply checked again; false (VPP, VCC off) when weak.
bool Vpp20On();

// Queues what puts the chip's byte at `address` into the next reply byte and
// moves the chip on to the next address.
using Sample20 = void (*)(Mcs51State20&, uint32_t address);

// Read, blank check or verify from address 0 to the chip's last address in
// blocks of 64 samples per reply: ShowProgress(a) before each block. Read keeps
// the chip's bytes in the buffer; blank check and verify stop at the first
// difference (ShowProgress of its address, VPP and VCC off, ErrorFlag 1,
// ErrorAddress, ErrorValue). A complete pass ends with ShowProgress(-1), VPP
// and VCC off. True when nothing differed.
bool Read20Blocks(Mcs51State20& s, Mcs51Pass pass, Sample20 sample);
