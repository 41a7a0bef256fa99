/*
 * Models a family of 8051-type flash microcontrollers as a programmer sees them, through parallel
 * mode pins and, on some parts, a serial line. The part list and mode tables are plain data,
 * checked when a chip is built. Each change of the pins goes to Inputs, which brings the clock up
 * to date, judges the supplies, decodes the mode and follows the PROG pulse on ALE and the serial
 * clock. An accepted write starts a timed cycle, and Commit changes the memory when that cycle has
 * ended. Refresh then works out what the chip drives, and Output hands it out pin by pin. Parallel
 * and serial programming share the one cycle, the page buffer, the lock bits and the configuration
 * byte, so a write begun one way blocks the other.
 */
#include "sim/chips/at89_flash.h"

#include <algorithm>
#include <stdexcept>

#include "sim/chips/byte_wide.h"

namespace {

// The serial programming lines.
constexpr Mcs51Signal kSck = Mcs51Port(1, 7);
constexpr Mcs51Signal kMiso = Mcs51Port(1, 6);

using Op = At89Operation;

constexpr uint32_t K = 1024;

// Some tables have one lock mode whose data selects the bits, others a mode per bit; both kinds
// count here, so Commit can lose either through lockWritesLost.
bool IsLockWrite(Op op) {
  return op == Op::kWriteLockBits || op == Op::kWriteLockBit1 || op == Op::kWriteLockBit2 || op == Op::kWriteLockBit3;
}

// Separates modes in which a PROG pulse changes the chip from reads and kNone. ProgFalls ignores
// pulses in the latter, and WatchPulse uses it to notice a write mode that arrives too late.
bool Programs(Op op) {
  return op == Op::kWriteCode || op == Op::kWriteData || op == Op::kChipErase || IsLockWrite(op) || op == Op::kWriteFuse;
}

const char* NameOf(Op op) {
  switch (op) {
    case Op::kWriteCode: return "write";
    case Op::kWriteData: return "data EEPROM write";
    case Op::kChipErase: return "chip erase";
    case Op::kWriteLockBits:
    case Op::kWriteLockBit1:
    case Op::kWriteLockBit2:
    case Op::kWriteLockBit3: return "lock-bit write";
    case Op::kWriteFuse: return "fuse write";
    default: return "read";
  }
}

// The 8 KB code and 2 KB data EEPROM parts and the 12 KB parts of one sheet:
// address lines P1.0..P1.7 and P2.0..P2.5, the data EEPROM after the code.
At89Part S8252Class(const char* name, uint32_t codeSize, uint32_t dataSize, uint8_t device) {
  At89Part p;
  p.name = name;
  p.table = &At89S8252Table();
  p.codeSize = codeSize;
  p.dataSize = dataSize;
  // The data EEPROM continues the code's address space: with 8 KB of code its first byte answers
  // at 0x2000. The 14 lines reach 16 KB, enough for 8 + 2 KB as well as 12 KB.
  p.dataStart = codeSize;
  p.address = Mcs51AddressLines(14);
  // The sheet gives the bytes at 030H and 031H; 032H reads as an erased cell.
  p.signature = {0x1E, device, 0xFF};
  // Shipped with serial programming enabled: P0.0 reads 0, the other bits 1.
  p.shippedConfiguration = 0xFE;
  return p;
}

// AT89S51, AT89S52: signature at 000H, 100H, 200H; a 50 us write cycle and a
// self-timed chip erase (the sheet's 500 ms) after short PROG pulses.
At89Part S51Class(const char* name, uint32_t codeSize, uint8_t device) {
  At89Part p;
  p.name = name;
  p.table = &At89S51Table();
  p.codeSize = codeSize;
  // Twelve lines reach exactly 4 KB, so the thirteenth is needed only above that.
  p.address = Mcs51AddressLines(codeSize > 4 * K ? 13 : 12);
  p.signature = {0x1E, device, 0x06};
  p.signatureAddress = {0x000, 0x100, 0x200};
  p.byteWriteNs = 50'000;
  // A cycle time other than zero makes ProgRises treat the erase as self-timed instead of
  // measuring the pulse's width.
  p.eraseCycleNs = 500'000'000;
  p.serialSckCycles = 16;  // SCK below a sixteenth of the crystal
  p.serialSet = At89SerialSet::kAt89S52;
  // Serial programming is specified over the whole 4.0 to 5.5 V operating
  // range; parallel programming wants 4.5 V at least.
  p.serialVccMinMv = 4000;
  return p;
}

// The 12 V AT89C5x sheets (and the AT80F/AT87F ones built on them): 030H-032H
// answer 1EH, the device and FFH (12 V programming); a 2 ms write cycle, chip
// erase by a 10 ms pulse; the sheets ask for no wait after power-up.
At89Part C51Class(const char* name, const At89ProgrammingTable& table, uint32_t codeSize, uint8_t device) {
  At89Part p;
  p.name = name;
  p.table = &table;
  p.codeSize = codeSize;
  p.address = Mcs51AddressLines(codeSize > 4 * K ? 13 : 12);
  p.signature = {0x1E, device, 0xFF};
  p.powerUpNs = 0;
  return p;
}

// AT89C55: 20 KB; A14 on P3.0, as P3.4 stays RDY/BSY as on the AT89C52.
At89Part C55() {
  At89Part p = C51Class("AT89C55", At89C51Table(), 20 * K, 0x55);
  p.address = Mcs51AddressLines(14);
  // Position in the list is the address bit, so the line appended last becomes A14. Fourteen lines
  // reach 16 KB, and the 20 KB of code needs the fifteenth.
  p.address.push_back(Mcs51Port(3, 0));
  return p;
}

// AT89S8253: 12 KB code in 64-byte pages, 2 KB data EEPROM in 32-byte pages
// by its own modes (A0-A10), the fuse byte and the lock byte; signature at
// 030H/031H. Every write, the erase and the fuse and lock writes are
// self-timed after a short PROG pulse.
At89Part S8253() {
  At89Part p;
  p.name = "AT89S8253";
  p.table = &At89S8253Table();
  p.codeSize = 12 * K;
  p.dataSize = 2 * K;
  p.dataStart = p.codeSize;  // where its planted faults sit, as the code's continuation
  p.address = Mcs51AddressLines(14);
  p.signature = {0x1E, 0x73, 0xFF};
  // Programmed within its whole operating range.
  p.vccMinMv = 2700;
  // Fuses shipped: serial programming enabled (bit 0 reads 0), the others not programmed.
  p.shippedConfiguration = 0xFE;
  p.byteWriteNs = 4'000'000;  // lock byte
  p.eraseCycleNs = 4'000'000;
  p.fuseCycleNs = 4'000'000;
  // Page sizes other than zero send code and data writes through LoadPageByte, so a PROG pulse
  // loads a byte instead of starting a cycle.
  p.codePage = 64;
  p.dataPage = 32;
  p.pageWriteNs = 4'000'000;
  // Serial programming by its own instruction set, SCK below a sixteenth of the crystal.
  p.serialSckCycles = 16;
  p.serialSet = At89SerialSet::kAt89S8253;
  return p;
}

}  // namespace

const At89ProgrammingTable& At89S8252Table() {
  // Parts keep a pointer to their table, hence the static object. Each letter of a row is the
  // level of the mode pin at the same position: "HLLL" means P2.6 high and P2.7, P3.6 and P3.7
  // low.
  static const At89ProgrammingTable table = {
      {Mcs51Port(2, 6), Mcs51Port(2, 7), Mcs51Port(3, 6), Mcs51Port(3, 7)},
      {
          {Op::kChipErase, "HLLL"},
          {Op::kWriteCode, "LHHH"},
          {Op::kReadCode, "LLHH"},
          {Op::kWriteLockBits, "HLHL"},
          {Op::kReadSignature, "LLLL"},
          {Op::kWriteFuse, "LHLH"},  // serial programming enable (P0.0 = 0) or disable
          {Op::kReadFuse, "HHLH"},
      },
      {0x80, 0x40, 0x20},  // P0.7 lock bit 1, P0.6 lock bit 2, P0.5 lock bit 3
      0x01,
      Mcs51Port(3, 4),
  };
  return table;
}

const At89ProgrammingTable& At89S51Table() {
  // Each lock bit has a mode of its own here, so the lock data masks are 0, and so is the fuse
  // mask as there is no fuse mode. The trailing 2 shifts the lock bits on reading: lockBits 1
  // reads as 0x04.
  static const At89ProgrammingTable table = {
      {Mcs51Port(2, 6), Mcs51Port(2, 7), Mcs51Port(3, 3), Mcs51Port(3, 6), Mcs51Port(3, 7)},
      {
          {Op::kWriteCode, "LHHHH"},
          {Op::kReadCode, "LLLHH"},
          {Op::kWriteLockBit1, "HHHHH"},
          {Op::kWriteLockBit2, "HHHLL"},
          {Op::kWriteLockBit3, "HLHHL"},
          {Op::kReadLockBits, "HHLHL"},
          {Op::kChipErase, "HLHLL"},
          {Op::kReadSignature, "LLLLL"},
      },
      {0, 0, 0},
      0,
      Mcs51Port(3, 0),
      2,  // P0.2, P0.3, P0.4
  };
  return table;
}

namespace {

std::vector<At89Mode> C51Modes(bool erase) {
  std::vector<At89Mode> modes = {
      {Op::kWriteCode, "LHHH"},
      {Op::kReadCode, "LLHH"},
      {Op::kWriteLockBit1, "HHHH"},
      {Op::kWriteLockBit2, "HHLL"},
      {Op::kWriteLockBit3, "HLHL"},
      {Op::kReadSignature, "LLLL"},
  };
  // Without this row the pins at HLLL match nothing, ModeOf gives kNone and a PROG pulse there has
  // no effect.
  if (erase) modes.push_back({Op::kChipErase, "HLLL"});
  return modes;
}

At89ProgrammingTable C51Table(bool erase) {
  return {{Mcs51Port(2, 6), Mcs51Port(2, 7), Mcs51Port(3, 6), Mcs51Port(3, 7)},
          C51Modes(erase),
          {0, 0, 0},
          0,
          Mcs51Port(3, 4)};
}

}  // namespace

const At89ProgrammingTable& At89C51Table() {
  static const At89ProgrammingTable table = C51Table(true);
  return table;
}

const At89ProgrammingTable& At87F51Table() {
  static const At89ProgrammingTable table = C51Table(false);
  return table;
}

const At89ProgrammingTable& At89S8253Table() {
  // This table has modes of its own for the data EEPROM, which makes DataByModes true: the data is
  // then reached by its own addresses from 0 and no longer through the code modes. The mask 0x0F
  // lets a fuse write change the low four configuration bits and keeps the upper four.
  static const At89ProgrammingTable table = {
      {Mcs51Port(3, 3), Mcs51Port(3, 4), Mcs51Port(3, 5), Mcs51Port(3, 6), Mcs51Port(3, 7)},
      {
          {Op::kReadCode, "LLHHH"},
          {Op::kReadData, "LLLHH"},
          {Op::kWriteCode, "LHHHH"},
          {Op::kWriteData, "LHLHH"},
          {Op::kReadSignature, "LLHLL"},
          {Op::kChipErase, "HLHLL"},
          {Op::kWriteLockBits, "HLHHL"},
          {Op::kWriteFuse, "LHHLH"},
          {Op::kReadFuse, "HHHLH"},
      },
      {0x01, 0x02, 0x04},  // P0.0 lock bit 1, P0.1 lock bit 2, P0.2 lock bit 3
      0x0F,
      Mcs51Port(3, 0),
  };
  return table;
}

const std::vector<At89Part>& At89Parts() {
  // Built on the first call and kept for the rest of the program, so pointers from FindAt89Part
  // stay valid. Signatures do not identify an entry uniquely: AT89S8252 and AT89LS8252 both answer
  // 0x72.
  static const std::vector<At89Part> parts = {
      S8252Class("AT89S8252", 8 * K, 2 * K, 0x72),
      S8252Class("AT89LS8252", 8 * K, 2 * K, 0x72),
      S8252Class("AT89S53", 12 * K, 0, 0x53),
      S8252Class("AT89LS53", 12 * K, 0, 0x53),
      S51Class("AT89S51", 4 * K, 0x51),
      S51Class("AT89S52", 8 * K, 0x52),
      C51Class("AT89C51", At89C51Table(), 4 * K, 0x51),
      C51Class("AT89LV51", At89C51Table(), 4 * K, 0x61),
      C51Class("AT89C52", At89C51Table(), 8 * K, 0x52),
      C51Class("AT89LV52", At89C51Table(), 8 * K, 0x62),
      C55(),
      C51Class("AT80F51", At89C51Table(), 4 * K, 0x51),
      C51Class("AT80F52", At89C51Table(), 8 * K, 0x52),
      C51Class("AT87F51", At87F51Table(), 4 * K, 0x51),
      C51Class("AT87F52", At87F51Table(), 8 * K, 0x52),
      S8253(),
  };
  return parts;
}

const At89Part* FindAt89Part(std::string_view name) {
  for (const At89Part& part : At89Parts()) {
    // The match is exact, including case; an unknown name gives nullptr.
    if (part.name == name) return &part;
  }
  return nullptr;
}

namespace {

// Tells the two ways to the data EEPROM apart: by read or write modes of its own, or as the
// addresses following the code. Program and ReadMemory choose their mapping by it.
bool DataByModes(const At89ProgrammingTable& table) {
  return std::any_of(table.modes.begin(), table.modes.end(),
                     [](const At89Mode& m) { return m.operation == Op::kReadData || m.operation == Op::kWriteData; });
}

// Rejects a part description that the rest of the class could not index correctly, throwing
// std::invalid_argument with the part's name. It hands the part back so that the constructor can
// call it inside an initialiser.
const At89Part& Checked(const At89Part& p) {
  auto fail = [&](const char* why) { throw std::invalid_argument(p.name + ": " + why); };
  if (!p.table || p.table->modePins.empty()) fail("no mode table");
  for (const At89Mode& mode : p.table->modes) {
    // ModeOf indexes the row by mode pin, so a shorter row would be read past its end.
    if (std::string_view(mode.levels).size() != p.table->modePins.size()) fail("mode row of the wrong width");
  }
  if (p.address.empty() || p.address.size() > 16) fail("address lines");
  // With 13 lines the reach is 8192 bytes. The sums are made in 64 bits so that a large start plus
  // size cannot wrap round and pass.
  uint64_t reach = uint64_t(1) << p.address.size();
  if (p.codeSize > reach || uint64_t(p.dataStart) + p.dataSize > reach) fail("memory beyond the address lines");
  if (p.dataSize && p.dataStart < p.codeSize) fail("data EEPROM overlaps the code");
  // Program and ReadData wrap the address with dataSize - 1, which is a proper mask only for a
  // power of two: 2048 gives 0x7FF. A size of 0 passes and means no data EEPROM.
  if (DataByModes(*p.table) && (p.dataSize & (p.dataSize - 1))) fail("data EEPROM size not a power of two");
  for (uint32_t page : {p.codePage, p.dataPage}) {
    if (page & (page - 1)) fail("page size not a power of two");
  }
  return p;
}

}  // namespace

At89Flash::At89Flash(const At89Part& part, const Mcs51Package& package)
    : code(Checked(part).codeSize, 0xFF),
      data(part.dataSize, 0xFF),
      configuration(part.shippedConfiguration),
      part_(part),
      package_(package) {
  // Inverts the package's signal-to-pin list so that Output can look up a pin directly. Pins that
  // carry no signal stay at -1, and signals whose pin number is out of range are left out.
  signalOf_.fill(-1);
  for (int s = 0; s < kMcs51Signals; ++s) {
    int pin = package_.pin[size_t(s)];
    if (pin >= 1 && pin < int(signalOf_.size())) signalOf_[size_t(pin)] = int8_t(s);
  }
}

At89Operation At89Flash::ModeOf(const SimChipPins& pins) const {
  const At89ProgrammingTable& table = *part_.table;
  // The first row that fits wins. 'X' accepts any level, while 'H' and 'L' need exactly 1 and 0,
  // so a pin with any other level matches neither.
  for (const At89Mode& mode : table.modes) {
    bool match = true;
    for (size_t i = 0; i < table.modePins.size() && match; ++i) {
      char want = mode.levels[i];
      if (want == 'X') continue;
      match = Level(pins, table.modePins[i]) == (want == 'H' ? 1 : 0);
    }
    if (match) return mode.operation;
  }
  return Op::kNone;
}


void At89Flash::Advance(uint64_t ns) {
  clock_.Advance(ns);
  // Settling comes before refreshing so that the outputs already show a cycle that ended within
  // this step.
  Settle();
  Refresh();
}

void At89Flash::Settle() {
  // The load window is looked at first, because closing it starts the cycle which the next line
  // polls.
  if (loading_ && clock_.Now() >= loadEnds_) StartPageWrite();
  if (cycle_.Ended(clock_, faults)) Commit();
}

// The page is written once PROG has stayed high for the byte-load window; the
// cycle counts from the window's end.
void At89Flash::StartPageWrite() {
  loading_ = false;
  cycleOperation_ = pageOperation_;
  // The last byte loaded becomes the polling value: Refresh shows it with bit 7 inverted while the
  // page is being written.
  cycleData_ = page_.back().second;
  uint64_t ends = loadEnds_ + part_.pageWriteNs;
  // The time since the window closed is taken off the cycle. If the window ended at 150 us, the
  // write takes 4 ms and it is now 1000 us, 3150 us remain; a cycle already over gets 0.
  cycle_.Start(clock_, ends > clock_.Now() ? ends - clock_.Now() : 0);
}

void At89Flash::LoadPageByte(const Pulse& pulse) {
  uint32_t size = pulse.operation == Op::kWriteCode ? part_.codePage : part_.dataPage;
  if (loading_) {
    uint32_t first = page_.front().first;
    // The first byte fixes the page, and later ones must agree with it in all bits above the
    // offset. With 64-byte pages a load begun at 0x1234 takes 0x1200 to 0x123F, and 0x1240 is
    // refused. A refused byte neither joins the page nor extends the window.
    if (pulse.operation != pageOperation_ || (first & ~(size - 1)) != (pulse.address & ~(size - 1))) {
      Violation(std::string(NameOf(pulse.operation)) + ": a byte of another page while a page is being loaded");
      return;
    }
  } else {
    page_.clear();
    pageOperation_ = pulse.operation;
    loading_ = true;
  }
  page_.emplace_back(pulse.address, pulse.data);
  // Every accepted byte restarts the window, so the page stays open as long as the bytes follow
  // each other closely enough.
  loadEnds_ = clock_.Now() + part_.byteLoadNs;
}

void At89Flash::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  // Cycles that ended before this moment must be committed before the new levels are judged, or a
  // pulse arriving just after a write would be taken as colliding with it.
  Settle();
  const uint64_t now = clock_.Now();

  int vcc = pins.Millivolts(package_.pin[kMcs51Vcc]);
  int ea = pins.Millivolts(package_.pin[kMcs51Ea]);
  if (vcc > part_.vccAbsMaxMv) {
    // The flag limits the report to one per excursion; it is cleared as soon as VCC is back at or
    // below the limit. The EA/VPP check below works the same way.
    if (!vccOverNoted_) {
      ++vccOverVoltages;
      Violation("VCC at " + std::to_string(vcc) + " mV, above its absolute maximum rating");
    }
    vccOverNoted_ = true;
  } else {
    vccOverNoted_ = false;
  }
  bool vccLow = vcc < LowestVccMv();
  bool overVoltage = ea > part_.vppMaxMv;
  if ((vccLow && ea >= kHighVoltageMv) || overVoltage) {
    if (!highVoltageNoted_) {
      Violation(overVoltage ? "EA/VPP at " + std::to_string(ea) + " mV, above the programming voltage"
                       : "12 V on EA/VPP while VCC is off");
    }
    highVoltageNoted_ = true;
  } else {
    highVoltageNoted_ = false;
  }

  // A VCC above vccMaxMv also counts as not powered, even below the absolute maximum. Leaving the
  // powered state drops the work in progress through PowerDown.
  bool powered = !vccLow && vcc <= part_.vccMaxMv && pins.Grounded(package_.pin[kMcs51Gnd]);
  if (!powered) {
    if (powered_) PowerDown();
    Refresh();
    return;
  }
  powered_ = true;

  bool resetHigh = Level(pins, kMcs51Rst) == 1;
  // The power-up wait is counted from RST going high, so each new rise of RST restarts it.
  if (resetHigh && !resetHigh_) readyAt_ = now + part_.powerUpNs;
  resetHigh_ = resetHigh;
  // Parallel programming has its own VCC minimum, tested here in addition to the powered check, so
  // a part may be powered and still refuse the parallel modes.
  programming_ = resetHigh && Level(pins, kMcs51Psen) == 0 && vcc >= part_.vccMinMv;
  // This must follow the update of resetHigh_ and readyAt_, on which the serial side's readiness
  // depends.
  if (part_.serialSckCycles) SerialInputs(pins);

  eaHigh_ = Level(pins, kMcs51Ea) == 1;
  bool eaVpp = ea >= part_.vppMinMv && ea <= part_.vppMaxMv;
  // The setup time runs from EA/VPP entering its programming band; leaving the band and returning
  // starts it anew.
  if (eaVpp && !eaVpp_) vppSince_ = now;
  eaVpp_ = eaVpp;

  // Mode, address and data are taken before the PROG edge is handled, so that ProgFalls latches
  // the levels standing at the edge.
  mode_ = programming_ ? ModeOf(pins) : Op::kNone;
  address_ = 0;
  for (size_t i = 0; i < part_.address.size(); ++i) address_ |= uint32_t(Level(pins, part_.address[i]) & 1) << i;
  p0_ = 0;
  for (int bit = 0; bit < 8; ++bit) p0_ = uint8_t(p0_ | (Level(pins, Mcs51Port(0, bit)) & 1) << bit);

  int ale = Level(pins, kMcs51Ale);
  // ALE serves as PROG. A pulse opens on a fall from a seen high while in programming mode and
  // closes when ALE reads 1 again; in between, every change of pins goes to WatchPulse.
  if (pulse_.low) {
    if (ale == 1) {
      ProgRises();
    } else {
      WatchPulse();
    }
  } else if (ale_ == 1 && ale == 0 && programming_) {
    ProgFalls();
  }
  ale_ = ale;
  Refresh();
}

void At89Flash::PowerDown() {
  // A byte still being written is lost, as the cell is left undefined.
  cycle_.Abort();
  loading_ = false;
  page_.clear();
  // Clearing resetHigh_ makes the next RST high start a new power-up wait, and clearing clockHz_
  // below does the same for the clock's wait. Memory, lock bits and configuration are kept.
  powered_ = resetHigh_ = programming_ = false;
  eaVpp_ = false;
  mode_ = Op::kNone;
  pulse_ = Pulse{};
  serial_ = Serial{};
  clockHz_ = 0;
}

void At89Flash::ProgFalls() {
  const uint64_t now = clock_.Now();
  // Latches the operation, address and data at the falling edge with counts still false. The pulse
  // takes effect only if it passes all the checks below, and just the first failing one is
  // reported.
  pulse_ = Pulse{true, false, false, now, mode_, address_, p0_};
  if (!Programs(mode_)) return;  // a pulse in a read mode does nothing
  std::string what = NameOf(mode_);
  if (now < readyAt_) {
    Violation("PROG pulse (" + what + ") within the power-up wait");
  } else if (cycle_.Running()) {
    // A pulse in the load window gets past this test, since the page's cycle starts when the
    // window closes; the next test admits it only in the mode the page was begun with.
    Violation("PROG pulse (" + what + ") while a byte is being written");
  } else if (loading_ && mode_ != pageOperation_) {
    Violation("PROG pulse (" + what + ") while a page is being loaded");
  } else if (!eaVpp_ || now - vppSince_ < part_.vppSetupNs) {
    Violation("PROG pulse (" + what + ") without the programming voltage set up on EA/VPP");
  } else {
    pulse_.counts = true;
  }
}

// While PROG is low the operation needs its levels to stand.
void At89Flash::WatchPulse() {
  if (!pulse_.counts) {
    // The sheets set the mode up before PROG falls; one set during the pulse programs nothing.
    if (!pulse_.lateNoted && programming_ && Programs(mode_) && !Programs(pulse_.operation)) {
      Violation(std::string(NameOf(mode_)) + " mode set while PROG was already low");
      pulse_.lateNoted = true;
    }
    return;
  }
  if (!programming_ || mode_ != pulse_.operation) {
    Violation(std::string("mode pins changed during a PROG pulse (") + NameOf(pulse_.operation) + ")");
  } else if (!eaVpp_) {
    Violation(std::string("programming voltage lost during a PROG pulse (") + NameOf(pulse_.operation) + ")");
  } else if (address_ != pulse_.address || p0_ != pulse_.data) {
    Violation(std::string("address or data changed during a PROG pulse (") + NameOf(pulse_.operation) + ")");
  } else {
    return;
  }
  // A disturbed pulse is cancelled for good, even if the levels return, and so it is reported
  // once.
  pulse_.counts = false;
}

void At89Flash::ProgRises() {
  Pulse pulse = pulse_;
  // Cleared before anything else, as the early returns below must leave the chip ready for the
  // next falling edge.
  pulse_ = Pulse{};
  if (!pulse.counts) return;
  const uint64_t width = clock_.Now() - pulse.since;
  const At89ProgrammingTable& table = *part_.table;
  uint64_t cycleNs = part_.byteWriteNs;
  switch (pulse.operation) {
    case Op::kWriteCode:
    case Op::kWriteData: {
      // With lock bit 1 set the pulse is dropped without a violation or a cycle, so the programmer
      // notices only when the cell reads back unchanged.
      if (LockBit(1)) return;  // further programming disabled
      uint32_t page = pulse.operation == Op::kWriteCode ? part_.codePage : part_.dataPage;
      if (page) {
        LoadPageByte(pulse);
        return;
      }
      break;
    }
    case Op::kWriteLockBits:
    case Op::kWriteLockBit1:
    case Op::kWriteLockBit2:
    case Op::kWriteLockBit3:
      break;
    case Op::kChipErase:
    case Op::kWriteFuse: {
      bool erase = pulse.operation == Op::kChipErase;
      uint64_t selfTimed = erase ? part_.eraseCycleNs : part_.fuseCycleNs;
      // Self-timed parts go on to a cycle whatever the pulse's width. On the others the pulse
      // itself does the work: it must last long enough and takes effect as it ends, with no busy
      // time after it.
      if (selfTimed) {
        cycleNs = selfTimed;
        break;
      }
      uint64_t needed = erase ? part_.erasePulseNs : part_.fusePulseNs;
      if (width < needed) {
        Violation(std::string(NameOf(pulse.operation)) + " pulse of " + std::to_string(width / 1000) + " us, shorter than " +
             std::to_string(needed / 1000) + " us");
      } else if (erase) {
        Erase();
      } else {
        // Only the bits in fuseBits are taken from the data: with mask 0x01, configuration 0xFE
        // and data 0x01 give 0xFF.
        configuration = uint8_t((configuration & ~table.fuseBits) | (pulse.data & table.fuseBits));
      }
      return;
    }
    default:
      return;
  }
  cycleOperation_ = pulse.operation;
  cycleAddress_ = pulse.address;
  cycleData_ = pulse.operation == Op::kChipErase ? 0xFF : pulse.data;
  cycle_.Start(clock_, cycleNs);
}

void At89Flash::Commit() {
  const At89ProgrammingTable& table = *part_.table;
  // Lets a set number of lock writes fail silently: the cycle runs its full time, but no bit is
  // set.
  if (IsLockWrite(cycleOperation_) && lockWritesLost > 0) {
    --lockWritesLost;
    return;
  }
  switch (cycleOperation_) {
    case Op::kWriteLockBits:
      // A mask left by the serial lock instruction takes precedence over the data, which is what
      // selects the bits in a parallel write.
      if (serialLockMask_) {
        lockBits = uint8_t(lockBits | serialLockMask_);
        serialLockMask_ = 0;
        return;
      }
      for (int n = 0; n < 3; ++n) {
        // A 0 in the data programs the lock bit. With masks 0x80, 0x40 and 0x20, data 0x7F sets
        // lock bit 1 alone. Bits are only ever added here; clearing them takes a chip erase.
        if (!(cycleData_ & table.lockBitData[size_t(n)])) lockBits = uint8_t(lockBits | 1 << n);
      }
      return;
    case Op::kWriteLockBit1:
    case Op::kWriteLockBit2:
    case Op::kWriteLockBit3:
      // Relies on the three lock-bit operations being consecutive in the enumeration:
      // kWriteLockBit3 gives 1 << 2, which is 4.
      lockBits = uint8_t(lockBits | 1 << (int(cycleOperation_) - int(Op::kWriteLockBit1)));
      return;
    case Op::kChipErase:
      Erase();
      return;
    case Op::kWriteFuse:
      configuration = uint8_t((configuration & ~table.fuseBits) | (cycleData_ & table.fuseBits));
      return;
    default:
      break;
  }
  if (page_.empty()) {
    Program(cycleOperation_, cycleAddress_, cycleData_);
    return;
  }
  for (const auto& [address, value] : page_) Program(cycleOperation_, address, value);
  // Emptied so that a later single-byte cycle does not program this page again.
  page_.clear();
}

void At89Flash::Program(Op op, uint32_t a, uint8_t value) {
  if (op == Op::kWriteData) {
    // The address wraps within the EEPROM. With a dataSize of 0 the mask keeps every bit, but the
    // bounds check that follows drops the write.
    uint32_t i = a & (part_.dataSize - 1);
    if (i < data.size()) data[i] = faults.Programmed(part_.dataStart + i, value);
  } else if (a < code.size()) {
    // Programming flash can only turn ones into zeros: 0x3C written over 0xF0 leaves 0x30, and an
    // erase is needed to get ones back. The data EEPROM takes the new value whole.
    code[a] = faults.Programmed(a, uint8_t(code[a] & value));
  } else if (!DataByModes(*part_.table) && a >= part_.dataStart && a - part_.dataStart < data.size()) {
    data[a - part_.dataStart] = faults.Programmed(a, value);
  }
}

void At89Flash::Erase() {
  std::fill(code.begin(), code.end(), 0xFF);
  faults.ApplyStuck(code, 0, uint32_t(code.size()));
  std::fill(data.begin(), data.end(), 0xFF);
  // Planted faults are kept by address with the data following the code, so each is shifted by
  // dataStart to find its cell. Putting them back here makes a stuck cell survive the erase. The
  // configuration byte is left as it was.
  for (const ChipFaults::Stuck& s : faults.stuck) {
    if (s.address >= part_.dataStart && s.address - part_.dataStart < data.size()) {
      uint8_t& cell = data[s.address - part_.dataStart];
      cell = faults.Programmed(s.address, cell);
    }
  }
  if (!eraseKeepsLockBits) lockBits = 0;
}

uint8_t At89Flash::ReadMemory(uint32_t a) const {
  if (a < code.size()) return faults.Read(a, code[a]);
  // Where the data has its own modes, addresses past the code read 0xFF here even though an EEPROM
  // exists.
  if (!DataByModes(*part_.table) && a >= part_.dataStart && a - part_.dataStart < data.size()) {
    return faults.Read(a, data[a - part_.dataStart]);
  }
  return 0xFF;
}

// The data modes decode the address lines the data EEPROM needs.
uint8_t At89Flash::ReadData(uint32_t a) const {
  // With 2 KB of data, address 0x0805 reads cell 0x005.
  uint32_t i = a & (part_.dataSize - 1);
  return i < data.size() ? faults.Read(part_.dataStart + i, data[i]) : 0xFF;
}

uint8_t At89Flash::Signature(uint32_t a) const {
  // Each signature byte has its own address: a part with 0x000, 0x100 and 0x200 gives its device
  // byte at 0x100. Addresses in between read 0xFF.
  for (size_t i = 0; i < part_.signature.size(); ++i) {
    if (part_.signatureAddress[i] == a) return part_.signature[i];
  }
  return 0xFF;
}

void At89Flash::Refresh() {
  driving_ = false;
  busyOut_ = -1;
  if (!powered_ || !programming_) return;
  // RDY/BSY is set before the read conditions are tested, so it shows even while ALE is low or EA
  // is not high. It stays at ready during a page's load window, as no cycle runs yet.
  busyOut_ = cycle_.Running() ? 0 : 1;
  if (clock_.Now() < readyAt_ || ale_ != 1 || !eaHigh_) return;
  bool verifyDisabled = LockBit(2);
  switch (mode_) {
    case Op::kReadCode:
    case Op::kReadData:
      if (cycle_.Running()) {
        // Data polling: until the cycle ends, bit 7 reads inverted, so 0x55 being written shows as
        // 0xD5. This comes before the lock test and works even when verifying is disabled.
        out_ = uint8_t(cycleData_ ^ 0x80);
      } else if (verifyDisabled) {
        out_ = 0xFF;
      } else {
        out_ = mode_ == Op::kReadCode ? ReadMemory(address_) : ReadData(address_);
      }
      break;
    case Op::kReadLockBits:
      out_ = uint8_t((lockBits & 7) << part_.table->lockReadBit0);
      break;
    case Op::kReadSignature:
      // Lock bit 2 hides the signature too, while the lock bits and the configuration byte remain
      // readable.
      out_ = verifyDisabled ? 0xFF : Signature(address_);
      break;
    case Op::kReadFuse:
      out_ = configuration;
      break;
    default:
      return;
  }
  driving_ = true;
}

int At89Flash::Output(int pin) const {
  if (pin < 1 || pin >= int(signalOf_.size()) || signalOf_[size_t(pin)] < 0) return -1;
  int s = signalOf_[size_t(pin)];
  // Returns the level driven on a pin, or -1 when the chip leaves it alone. Serial data leaves
  // with the highest bit first, hence bit 7 of the shift register.
  if (s == kMiso && SerialDriving()) return serial_.out >> 7;
  // Depends on the P0 signals being numbered below kMcs51P1, so that the difference from kMcs51P0
  // is the data bit.
  if (s < kMcs51P1) return driving_ ? (out_ >> (s - kMcs51P0)) & 1 : -1;
  if (s == part_.table->busyPin) return busyOut_;
  return -1;
}

namespace {
constexpr uint64_t kSecondNs = 1'000'000'000;
constexpr Mcs51Signal kMosi = Mcs51Port(1, 5);
}  // namespace

bool At89Flash::SerialDriving() const {
  return part_.serialSckCycles && powered_ && resetHigh_ && SerialReady();
}

// The oscillator runs from the board's crystal or the programmer's clock, and
// the sheet's wait counts from RST and the clock both.
bool At89Flash::SerialReady() const {
  return clockHz_ && clock_.Now() >= std::max(readyAt_, clockSince_ + part_.powerUpNs);
}

void At89Flash::SerialInputs(const SimChipPins& pins) {
  const uint64_t now = clock_.Now();
  const int sck = Level(pins, kSck);
  // A crystal set on the model takes precedence over a clock fed to XTAL1.
  const uint32_t hz = crystalHz ? crystalHz : pins.ClockHz(package_.pin[kMcs51Xtal1]);
  if (hz && !clockHz_) clockSince_ = now;
  clockHz_ = hz;
  if (!resetHigh_ || !SerialReady()) {
    // Losing RST or the clock discards the partial byte, the frame and the programming-enabled
    // state. The present SCK level is kept so that the first call after the wait does not see an
    // edge that never happened.
    serial_ = Serial{};
    serial_.sck = sck;
    serial_.since = now;
    return;
  }
  if (sck == serial_.sck) return;
  // An edge after too short a half-period escapes the chip's sampling.
  const uint64_t half = std::min(now - serial_.since, kSecondNs);
  serial_.sck = sck;
  serial_.since = now;
  // Compares times without dividing. With 16 cycles per SCK period a half needs 8: at 12 MHz, 500
  // ns gives 6e9 against 8e9 and the edge is ignored, while 700 ns gives 8.4e9 and counts.
  if (half * clockHz_ < uint64_t(part_.serialSckCycles / 2) * kSecondNs) return;
  if (sck) {
    serial_.in = uint8_t(serial_.in << 1 | (Level(pins, kMosi) & 1));
    if (++serial_.bits == 8) {
      serial_.bits = 0;
      SerialByte(serial_.in);
    }
  } else if (serial_.load) {
    // Data is taken in on rising edges and shifted out on falling ones. The reply prepared at a
    // byte's eighth rising edge is loaded at the fall after it, so its first bit stands before the
    // next byte begins.
    serial_.out = serial_.next;
    serial_.load = false;
  } else {
    serial_.out = uint8_t(serial_.out << 1 | 1);
  }
}

void At89Flash::SerialByte(uint8_t byte) {
  serial_.frame.push_back(byte);
  // The reply is 0xFF unless the instruction sets another. It goes out during the next byte, so an
  // answer in an instruction's fourth byte must be set when the third arrives.
  serial_.next = 0xFF;
  serial_.load = true;
  SerialInstruction();
}

void At89Flash::StartSerialCycle(Op op, uint32_t address, uint8_t value, uint64_t ns) {
  cycleOperation_ = op;
  cycleAddress_ = address;
  cycleData_ = value;
  // Commit programs the page buffer if it holds anything, so it must be empty for a single-byte,
  // lock or erase cycle.
  page_.clear();
  cycle_.Start(clock_, ns);
}

// One byte more of the instruction in serial_.frame; the frame ends with the
// instruction.
void At89Flash::SerialInstruction() {
  std::vector<uint8_t>& f = serial_.frame;
  const size_t n = f.size();
  // After the single byte 0xAC it is still open whether this is the enabling instruction, so the
  // frame is let through until the second byte decides.
  const bool enable = f[0] == 0xAC && (n < 2 || f[1] == 0x53);
  if (!serial_.enabled && !enable) {
    // Dropping the frame after four bytes keeps the chip in step with the programmer's
    // instructions while it ignores them.
    if (n == 4) f.clear();  // ignored until programming is enabled
    return;
  }
  if (cycle_.Running()) {
    Violation("serial instruction byte during a write cycle, ignored");
    f.clear();
    return;
  }
  if (part_.serialSet == At89SerialSet::kAt89S8253) {
    SerialS8253(f);
  } else {
    SerialS52(f);
  }
}

void At89Flash::SerialWrite(Op op, uint32_t address, uint8_t value) {
  // A locked chip or an address past the code makes the write vanish without a cycle or a
  // violation.
  if (LockBit(1) || (op == Op::kWriteCode && address >= code.size())) return;
  StartSerialCycle(op, address, value, part_.byteWriteNs);
}

void At89Flash::SerialS52(std::vector<uint8_t>& f) {
  const size_t n = f.size();
  const uint8_t first = f[0];
  const bool page = first == 0x30 || first == 0x50;
  const uint32_t base = n >= 2 ? uint32_t(f[1]) << 8 : 0;
  const bool readable = !LockBit(2);
  if (page) {
    const uint32_t size = 256;
    if (first == 0x30 && n >= 2 && n < 2 + size) {
      uint32_t a = base + uint32_t(n - 2);
      // The address takes two bytes in all, so the reply set at n = 2 is offset 0 and the one at n
      // = 257 is offset 255.
      serial_.next = readable ? ReadMemory(a) : 0xFF;
    }
    // Each data byte starts a cycle of its own instead of filling a buffer. The programmer must
    // wait it out, as a byte arriving during the cycle is reported and ends the frame.
    if (first == 0x50 && n >= 3) SerialWrite(Op::kWriteCode, base + uint32_t(n - 3), f.back());
    if (n == 2 + size) f.clear();
    return;
  }
  if (n == 3) {
    switch (first) {
      case 0xAC:
        if (f[1] == 0x53) serial_.next = 0x69;
        break;
      case 0x20:
        serial_.next = readable ? ReadMemory(base | f[2]) : 0xFF;
        break;
      case 0x28:
        // The second byte is the high half of the address, so 0x01 asks for the signature at
        // 0x100.
        serial_.next = readable ? Signature(base) : 0xFF;
        break;
      case 0x24:
        serial_.next = uint8_t((lockBits & 7) << 2);
        break;
      default:
        break;
    }
    return;
  }
  if (n < 4) return;
  // Copied out first, because f is the frame itself and is cleared here, ahead of the early
  // returns below.
  const uint8_t low = f[2], value = f[3];
  f.clear();
  switch (first) {
    case 0xAC:
      if (base == 0x5300) {
        serial_.enabled = true;
      } else if (base == 0x8000) {
        StartSerialCycle(Op::kChipErase, 0, 0xFF, part_.eraseCycleNs ? part_.eraseCycleNs : part_.erasePulseNs);
      } else if ((base >> 8 & 0xFC) == 0xE0) {
        const int mode = int(base >> 8 & 3);
        if (mode) {
          // Lock modes build on each other: mode 2 gives mask 3, lock bits 1 and 2, and mode 3
          // gives 7. Mode 0 programs nothing and starts no cycle.
          serialLockMask_ = uint8_t((1 << mode) - 1);
          StartSerialCycle(Op::kWriteLockBits, 0, 0xFF, part_.byteWriteNs);
        }
      } else {
        Violation("serial instruction 0xAC " + Hex(base >> 8) + " is not one of the chip's");
      }
      return;
    case 0x40:
      SerialWrite(Op::kWriteCode, base | low, value);
      return;
    case 0x20:
    case 0x28:
    case 0x24:
      // The reads were answered at their third byte; listing them here keeps them from being
      // reported as unknown.
      return;
    default:
      Violation("serial instruction " + Hex(first) + " is not one of the chip's");
      return;
  }
}

// The page forms of the AT89S8253: code 30/50, data EEPROM B0/D0; false for
// any other instruction.
bool At89Flash::SerialPage8253(std::vector<uint8_t>& f) {
  const uint8_t first = f[0];
  const bool isCode = first == 0x30 || first == 0x50;
  if (!isCode && first != 0xB0 && first != 0xD0) return false;
  const bool write = first == 0x50 || first == 0xD0;
  const uint32_t size = isCode ? part_.codePage : part_.dataPage;
  const size_t n = f.size();
  if (n < 3) return true;
  // The low address bits are ignored and transfers start at the page's first byte: for code,
  // 0x1234 becomes 0x1200.
  const uint32_t base = (uint32_t(f[1]) << 8 | f[2]) & ~(size - 1);
  if (!write) {
    if (n < 3 + size) {
      const uint32_t a = base + uint32_t(n - 3);
      serial_.next = LockBit(2) ? 0xFF : isCode ? ReadMemory(a) : ReadData(a);
    }
  } else if (n > 3) {
    if (n == 4) page_.clear();
    page_.emplace_back(base + uint32_t(n - 4), f.back());
  }
  if (n < 3 + size) return true;
  f.clear();
  // A write under lock bit 1 is taken in to its last byte, which keeps the frames in step, and
  // then thrown away.
  if (!write || LockBit(1)) {
    page_.clear();
    return true;
  }
  // The page is programmed in one cycle once its last byte is in.
  cycleOperation_ = isCode ? Op::kWriteCode : Op::kWriteData;
  cycleData_ = page_.back().second;
  // No cycle address is needed, as Commit takes each byte's address from page_.
  cycle_.Start(clock_, part_.pageWriteNs);
  return true;
}

void At89Flash::SerialS8253(std::vector<uint8_t>& f) {
  if (SerialPage8253(f)) return;
  const size_t n = f.size();
  const uint8_t first = f[0];
  const bool readable = !LockBit(2);
  // Configuration bit 0 at 1 turns serial programming off.
  const bool allowed = !(part_.table->fuseBits & 1) || !(configuration & 1);
  if (n == 2) {
    // This set acknowledges one byte earlier than the other, echoing 0x53 during the third byte.
    // When serial programming is turned off the reply stays 0xFF.
    if (first == 0xAC && f[1] == 0x53 && allowed) serial_.next = 0x53;
    return;
  }
  const uint32_t a = n >= 3 ? uint32_t(f[1]) << 8 | f[2] : 0;
  if (n == 3) {
    switch (first) {
      case 0x20:
        serial_.next = readable ? ReadMemory(a) : 0xFF;
        break;
      case 0xA0:
        serial_.next = readable ? ReadData(a) : 0xFF;
        break;
      case 0x28:
        serial_.next = readable ? Signature(f[2]) : 0xFF;
        break;
      case 0x24:
        serial_.next = uint8_t((lockBits & 7) << part_.table->lockReadBit0);
        break;
      case 0x21:
        serial_.next = configuration;
        break;
      default:
        break;
    }
    return;
  }
  if (n < 4) return;
  const uint8_t second = f[1], value = f[3];
  f.clear();
  switch (first) {
    case 0xAC:
      if (second == 0x53) {
        // The session is enabled only if the configuration permits it. A later fuse write that
        // turns serial programming off leaves this session running and takes effect at the next
        // enable.
        serial_.enabled = allowed;
      } else if (second == 0x80) {
        StartSerialCycle(Op::kChipErase, 0, 0xFF, part_.eraseCycleNs);
      } else if ((second & 0xF8) == 0xE0) {
        serialLockMask_ = 0;  // the lock byte's zeros program their bits
        // The instruction's second byte serves as the lock data. With masks 0x01, 0x02 and 0x04,
        // 0xE6 has bit 0 at zero and so programs lock bit 1 alone.
        StartSerialCycle(Op::kWriteLockBits, 0, second, part_.byteWriteNs);
      } else if ((second & 0xF0) == 0x10) {
        // The low four bits of the second byte are the new fuses and the mask in Commit drops the
        // rest: 0x1E leaves the shipped 0xFE unchanged.
        StartSerialCycle(Op::kWriteFuse, 0, second, part_.fuseCycleNs);
      } else {
        Violation("serial instruction 0xAC " + Hex(second) + " is not one of the chip's");
      }
      return;
    case 0x40:
      SerialWrite(Op::kWriteCode, a, value);
      return;
    case 0xC0:
      SerialWrite(Op::kWriteData, a, value);
      return;
    case 0x20:
    case 0xA0:
    case 0x28:
    case 0x24:
    case 0x21:
      return;
    default:
      Violation("serial instruction " + Hex(first) + " is not one of the chip's");
      return;
  }
}
