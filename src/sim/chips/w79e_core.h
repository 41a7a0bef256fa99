// Winbond flash 8051s in their writer modes: the W78E366, the W79E2051 family
// and W79E9311, the W79E82x and the W79E225. One core (code flash, LDROM or boot
// ROM, data area, configuration bytes, identification, erase, an address
// counter stepping after each byte) behind three front ends, each deaf until
// its own entry:
//
// The maker publishes no writer-mode protocol for these parts. This model is
// our own reading of the wire the programmer drives (which pin does what, the
// pulse lengths), kept consistent with how the parts are programmed; the sizes,
// supply ranges and company code 0xDA come from the data sheets; the device
// codes are ours.
//
// Nibble bus (W78E366, W79E2051, W79E9311). Pins A, B, HALF, STROBE, PGM, OE#
// and four data pins D0..D3. Entry: the key 55 AA 03 shifted most significant
// bit first on A (low = 1) at rising B edges, with VCC good (and, for the parts
// that take it, 10.5 V on RST set up after VCC). Then at each rising STROBE
// edge (A, B, HALF) pick what D0..D3 carry: 111 address bits 3..0, 110 bits
// 7..4, 011 bits 11..8, 010 bits 15..12, 101 bits 19..16, 100 the command; with
// A and B low (the data phase) HALF high latches the low nibble of a byte to
// program, HALF low steps the address counter. While OE# is low in the data
// phase the chip drives the byte at the counter, its low nibble with HALF high,
// its high nibble with HALF low. A PGM high pulse with OE# high in the data
// phase programs (the latched low nibble, the high nibble on D0..D3 as PGM
// rises) or erases, as the command says.
//
// Byte bus (W79E82x, W79E225). The same with eight data pins: (A, B) 11 latch
// address bits 7..0, 01 bits 15..8, 10 the command, 00 the data phase, where
// each rising STROBE steps the counter and the chip drives the whole byte while
// OE# is low; PGM pulses program the byte on D0..D7. The W79E82x enters by the
// key under VPP as above; the W79E225 by a rise of RST (low for at least
// kW79eResetLowNs) while its three mode pins are high.
//
// In circuit (ICP; W79E82x, W79E2051, W78E366 DIP40): a clock and one data
// line. With VCC good and 10.5 V on RST the chip takes the key 5A A5 (data
// taken at rising clock edges), then frames of a 16-bit address and a 7-bit
// command, most significant bit first. Reads: the chip drives a byte on the
// next eight clocks (each bit from the falling edge before it is taken); the
// company code (0x0B) is that one byte, the others run on: a ninth clock with
// data low steps the counter and the next byte follows, data high ends the run.
// While the chip reads out, a low the host itself drives on the line means a
// new frame has begun; the bits the host drove in that slot are its first
// bits. Writes and erase: eight data bits, then a ninth rising clock edge whose
// low phase before it is the program (or erase) pulse.
//
// Commands. Nibble and byte bus: 0x00 read, 0x01 program (the address picks
// code, LDROM, data area or configuration), 0x06 erase, 0x0B company code,
// 0x0C device code (its byte at the counter's bit 0). The W79E225 splits its
// spaces: 0x00/0x01 code, 0x40/0x41 boot ROM (from 0) and configuration (at
// 0x6000), 0xC0/0xC1 data area (from 0). ICP: 0x00 read any, 0x40 read the
// data area, 0x21 program code or configuration, 0x61 program the data area,
// 0x26 erase, 0x0B and 0x0C as above.
//
// Flash programming only clears bits; erase sets every cell of every space,
// configuration included, to 0xFF. A program pulse shorter than
// kW79eProgramPulseNs or an erase pulse shorter than kW79eErasePulseNs does
// nothing and is a broken rule. With the code lock bit programmed (0) code and
// LDROM read 0xFF. Power off leaves every mode; VPP on RST without VCC, or VCC
// removed under it, breaks the rules.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/sim_chip.h"

constexpr uint64_t kW79eProgramPulseNs = 5'000;
constexpr uint64_t kW79eErasePulseNs = 10'000'000;
constexpr uint64_t kW79eResetLowNs = 10'000;
// RST counts as carrying the programming voltage from this level on.
constexpr int kW79eVppMinMv = 9'000;
constexpr int kW79eVppMaxMv = 12'500;
constexpr uint8_t kW79eCompanyId = 0xDA;

enum class W79eSpace : uint8_t { Code, Boot, Data, Config };
constexpr int kW79eSpaces = 4;

enum class W79eBus : uint8_t { Nibble, Byte };
enum class W79eEntry : uint8_t {
  Key,          // the key alone (W78E366)
  KeyUnderVpp,  // the key with 10.5 V on RST
  ModePins,     // a rise of RST with the mode pins high (W79E225)
};

// Writer-mode pins, numbered as the chip sits (0: none).
struct W79ePins {
  int count = 0;
  int vcc = 0, gnd = 0, rst = 0;
  std::array<int, 8> data{};
  int a = 0, b = 0, half = 0, strobe = 0, pgm = 0, oe = 0;
  std::array<int, 3> mode{};
  int icpClock = 0, icpData = 0;
};

struct W79ePart {
  std::string name;
  W79eBus bus = W79eBus::Byte;
  W79eEntry entry = W79eEntry::KeyUnderVpp;
  bool splitSpaces = false;  // the W79E225's command set
  uint32_t addressBits = 16;
  std::array<uint32_t, kW79eSpaces> size{};  // by W79eSpace
  std::array<uint32_t, kW79eSpaces> base{};  // where the commands address each space
  std::array<uint8_t, 2> deviceId{};
  int minMv = 2400, maxMv = 5500;
  // Code lock: configuration byte lockByte, bits lockMask programmed (0).
  int lockByte = 1;
  uint8_t lockMask = 0x80;
  W79ePins pins;
  // Socket row of pin 1 where the programmer's socket wiring takes it (0: the
  // pins are socket pins, as on an adapter board), and below model 3100.
  int row = 0;
  int rowBelow3100 = 0;
};

const std::vector<W79ePart>& W79eParts();
const W79ePart* FindW79ePart(const std::string& name);
// The W78E366 on the 44- and 48-pin adapters: pins numbered as the socket's.
W79ePart W78e366On44Pin();
W79ePart W78e366On48Pin();

class W79eChip : public SimChip {
 public:
  explicit W79eChip(W79ePart part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pins.count; }
  void Inputs(const SimChipPins& pins) override;
  int Output(int pin) const override;
  void Advance(uint64_t ns) override { clock_.Advance(ns); }
  SimSupplyWindow SupplyWindow() const override { return {part_.pins.vcc, part_.minMv, part_.maxMv}; }

  const W79ePart& part() const { return part_; }
  std::vector<uint8_t>& Cells(W79eSpace space) { return cells_[size_t(space)]; }
  bool InWriterMode() const { return socketEntered_ || icp_.entered; }

  // Faults a test plants, by space (offsets from the start of the space).
  std::array<ChipFaults, kW79eSpaces> faults;
  uint8_t companyId = kW79eCompanyId;
  // The chip never takes its entry: it stays deaf.
  bool keyIgnored = false;

 private:
  enum class Action : uint8_t { None, Read, Program, Erase, CompanyId, DeviceId };
  struct Command {
    Action action = Action::None;
    uint8_t spaces = 0;  // bit per W79eSpace
    bool single = false;  // one byte, then a new frame (ICP)
  };
  struct Pulse {
    bool on = false;
    uint64_t start = 0;
    uint8_t value = 0;
  };
  enum class IcpState : uint8_t { Frame, ReadSlot, ReadEnd, WriteSlot, WriteEnd, Lost };
  struct Icp {
    bool entered = false;
    uint32_t key = 0;
    IcpState state = IcpState::Frame;
    uint32_t bits = 0;
    int count = 0;
    int presented = 0;  // bit of the byte on the line
    uint8_t byte = 0;
    uint64_t lastFall = 0;
  };

  Command Decode(uint8_t code, bool icp) const;
  void Begin(uint8_t code, bool icp);
  // The space and offset of the counter under the current command, false for none.
  bool Locate(uint32_t address, W79eSpace& space, uint32_t& offset) const;
  uint8_t ReadByte() const;
  void Program(uint8_t value, uint64_t widthNs);
  void Erase(uint64_t widthNs);
  void Step() { address_ = (address_ + 1) & AddressMask(); }
  uint32_t AddressMask() const { return part_.addressBits >= 32 ? ~0u : (1u << part_.addressBits) - 1; }

  void Power(const SimChipPins& pins);
  void LeaveModes();
  void SocketBus(const SimChipPins& pins);
  void SocketEntry(const SimChipPins& pins);
  void Strobe(const SimChipPins& pins);
  void PgmEdge(const SimChipPins& pins, bool rising);
  uint8_t DataIn(const SimChipPins& pins, int bits) const;
  bool DataPhase() const { return level_[kA] == 0 && level_[kB] == 0; }
  void IcpEdge(const SimChipPins& pins, bool rising);
  void IcpFrameDone();

  // Levels of the writer-mode pins at the last Inputs.
  enum Watched { kA, kB, kHalf, kStrobe, kPgm, kOe, kRst, kIcpClock, kWatched };
  int Pin(Watched w) const;

  W79ePart part_;
  std::array<std::vector<uint8_t>, kW79eSpaces> cells_;
  ChipClock clock_;
  bool powered_ = false;
  bool vppOn_ = false;
  std::array<int, kWatched> level_{};
  bool socketEntered_ = false;
  uint32_t key_ = 0;
  uint64_t rstFell_ = 0;
  uint8_t code_ = 0;
  Command command_;
  uint32_t address_ = 0;
  uint8_t lowNibble_ = 0xF;
  Pulse pulse_;
  Icp icp_;
};

std::shared_ptr<W79eChip> MakeW79eChip(const std::string& name);
