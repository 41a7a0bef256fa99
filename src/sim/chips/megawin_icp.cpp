/*
 * Models the chip side of a two-wire programming bus and places the model in a socket or on a
 * cable board. Inputs drives it: it brings the clock up to date, finishes due work, checks the
 * supply and turns the pin levels into bus events. Received bytes pass through Byte to FirstByte,
 * which picks the frame's register, or to Control, which starts an erase or program. Starting work
 * only latches it in work_, workAddress_ and workData_; Tick changes the memory once the busy
 * cycle has ended. A refused frame is reported and the rest of it ignored.
 */
#include "sim/chips/megawin_icp.h"

#include <utility>

#include "sim/cable_board.h"
#include "sim/config_at89s52isp.h"
#include "sim/sim_programmer.h"

namespace {

constexpr uint8_t kAddress = 0x80;
constexpr uint8_t kControlRegister = 0x84;
constexpr uint8_t kDataRegister = 0x88;
constexpr uint8_t kModeA4 = 0xA4;
constexpr uint8_t kModeA8 = 0xA8;
constexpr uint8_t kReadStream = 0x47;
constexpr uint8_t kReadId = 0x5B;
constexpr uint8_t kNoRegister = 0xFF;

constexpr uint8_t kIdle = 0x00;
constexpr uint8_t kReadMode = 0xF0;
constexpr uint8_t kEraseArm = 0x84;
constexpr uint8_t kEraseGo = 0x85;
constexpr uint8_t kProgramArm = 0x88;
constexpr uint8_t kProgramGo = 0xC9;

constexpr uint32_t kAddressBytes = 3;

}  // namespace

const std::vector<MegawinPart>& MegawinParts() {
  static const std::vector<MegawinPart> parts = {
      {"MPC82G516A", 0x10000, {0x4D, 0x82, 0x16}},
      {"MPC89E515A", 0x10000, {0x4D, 0x89, 0x15}},
  };
  return parts;
}

const MegawinPart* FindMegawinPart(const std::string& name) {
  for (const MegawinPart& part : MegawinParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

MegawinChip::MegawinChip(MegawinPart part) : part_(std::move(part)) {
  code_.assign(part_.codeSize, 0xFF);
  config_.assign(kMegawinPage, 0xFF);
}

void MegawinChip::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Tick();
}

// Maps a bus address to its storage: 0x000010 is code_[0x10], 0xFFF004 is config_[4]. Addresses
// between or beyond the two memories give nullptr, which Control uses as its range check before
// starting work.
uint8_t* MegawinChip::Cell(uint32_t address) {
  if (address < code_.size()) return &code_[address];
  if (address >= kMegawinConfigBase && address - kMegawinConfigBase < config_.size()) {
    return &config_[address - kMegawinConfigBase];
  }
  return nullptr;
}

// Applies the latched work only when its cycle has ended, so until then the cells keep their old
// contents. Work dropped by a supply loss never reaches this point.
void MegawinChip::Tick() {
  if (!cycle_.Ended(clock_, FaultsAt(workAddress_))) return;
  const bool config = workAddress_ >= kMegawinConfigBase;
  const uint32_t at = FaultAddress(workAddress_);
  if (work_ == Work::Erase) {
    std::vector<uint8_t>& memory = config ? config_ : code_;
    for (uint32_t k = 0; k < kMegawinPage && at + k < memory.size(); ++k) memory[at + k] = 0xFF;
    FaultsAt(workAddress_).ApplyStuck(memory, at, kMegawinPage);
  } else if (work_ == Work::Program) {
    // The AND means a program can turn a 1 into a 0 but not back: if the planted faults leave the
    // data 0x3C as it is, a cell holding 0xF0 becomes 0x30.
    if (uint8_t* cell = Cell(workAddress_)) *cell = uint8_t(*cell & FaultsAt(workAddress_).Programmed(at, workData_));
  }
  work_ = Work::None;
}

// Drops everything the entry built up, so a chip powered again needs the empty frames anew.
// address_ keeps its old value, but with addressSet_ cleared a page erase demands a new one.
void MegawinChip::Leave() {
  entered_ = false;
  emptyFrames_ = 0;
  frame_ = Frame::None;
  modeA4_ = modeA8_ = control_ = 0;
  addressSet_ = flashOpen_ = afterId_ = false;
  bus_.Release();
}

void MegawinChip::Power(const SimChipPins& pins) {
  const bool good = SupplyGood(pins, kMegawinVcc, kMegawinGnd, part_.minMv, part_.maxMv);
  if (powered_ && !good) {
    // A chip planted as never ready can only be powered down: no broken rule then.
    if (cycle_.Running() && !FaultsAt(workAddress_).neverReady) {
      Violation(std::string("supply lost during a ") + (work_ == Work::Erase ? "page erase" : "byte program") +
                " at " + Hex(workAddress_, 6));
    }
    // Runs even for a never-ready chip, though that case is not reported. Clearing work_ keeps
    // Tick from applying the interrupted erase or program later.
    if (cycle_.Running()) {
      cycle_.Abort();
      work_ = Work::None;
    }
    Leave();
  }
  powered_ = good;
}

void MegawinChip::Inputs(const SimChipPins& pins) {
  // Time and finished work come before the supply check, so a cycle that ended before VCC fell
  // counts as done and is not reported as interrupted.
  clock_.Sync(pins.Now());
  Tick();
  Power(pins);
  // Read before Update handles the new levels, because the Stop case needs the clock count of the
  // frame that is just ending.
  const int clocksBefore = bus_.ClocksSinceStart();
  const TwoWireSlave::Event event = bus_.Update(pins.Level(kMegawinSda), pins.Level(kMegawinScl));
  // The bus decoder has already seen the levels, so it keeps following the lines; only the chip's
  // reaction is suppressed.
  if (!powered_ || deaf) {
    bus_.Release();
    return;
  }
  switch (event) {
    case TwoWireSlave::Event::Start:
      frame_ = Frame::None;
      position_ = 0;
      break;
    case TwoWireSlave::Event::Stop:
      if (!entered_) {
        // A frame with any clock in it restarts the count: nine empty frames, one with a bit and
        // one more empty leave it at 1.
        emptyFrames_ = clocksBefore == 0 ? emptyFrames_ + 1 : 0;
        if (emptyFrames_ >= kMegawinEntryFrames) entered_ = true;
      }
      if (frame_ == Frame::Id) afterId_ = true;
      frame_ = Frame::None;
      break;
    case TwoWireSlave::Event::Byte:
      if (entered_) {
        Byte(bus_.Received());
      } else {
        bus_.Release();
      }
      // Stepped after Byte has run, so Byte sees 0 for the register byte and 1 for the first byte
      // after it.
      ++position_;
      break;
    case TwoWireSlave::Event::Ninth:
      if (!bus_.HostAck()) break;
      if (frame_ == Frame::Read) {
        // The cell at the starting address was already queued by FirstByte, so the address steps
        // before the next read. A read from 0x0000 sends cell 0, then cell 1 after the host's
        // first acknowledge.
        ++address_;
        bus_.Transmit(ReadCell());
      } else if (frame_ == Frame::Id) {
        bus_.Transmit(idNext_ < part_.id.size() ? part_.id[idNext_++] : 0xFF);
      }
      break;
    case TwoWireSlave::Event::None:
      break;
  }
}

int MegawinChip::Output(int pin) const {
  if (pin != kMegawinSda || !powered_) return -1;
  return bus_.Output();
}

// Parks the frame in Ignored, so its remaining bytes are dropped without another report until a
// start or stop resets the frame.
void MegawinChip::Refuse(const std::string& why) {
  Violation(why);
  frame_ = Frame::Ignored;
  bus_.Release();
}

// Calls Tick first so that work whose time is up no longer counts. When it returns true the frame
// has already been refused, and the caller must return without acknowledging.
bool MegawinChip::Busy(const std::string& what) {
  Tick();
  if (work_ == Work::None) return false;
  Refuse(what + " while the " + (work_ == Work::Erase ? "page erase" : "byte program") + " at " +
         Hex(workAddress_, 6) + " runs");
  return true;
}

uint8_t MegawinChip::ReadCell() {
  const uint8_t* cell = Cell(address_);
  return cell ? FaultsAt(address_).Read(FaultAddress(address_), *cell) : 0xFF;
}

void MegawinChip::Byte(uint8_t b) {
  if (frame_ == Frame::Ignored) return;
  if (position_ == 0) {
    FirstByte(b);
    return;
  }
  switch (frame_) {
    case Frame::Address:
      if (uint32_t(position_) > kAddressBytes) break;
      // Positions 1, 2 and 3 shift by 0, 8 and 16 bits: 34 12 00 gives 0x001234. address_ changes
      // only with the third byte, so a frame cut short leaves the old address in force.
      pendingAddress_ |= uint32_t(b) << (8 * (position_ - 1));
      if (uint32_t(position_) == kAddressBytes) {
        address_ = pendingAddress_;
        addressSet_ = true;
      }
      bus_.Acknowledge();
      return;
    case Frame::Control:
      if (position_ > 1) break;
      Control(b);
      return;
    case Frame::Data:
      if (position_ > 1) break;
      data_ = b;
      bus_.Acknowledge();
      return;
    case Frame::Mode:
      if (position_ > 1) break;
      (register_ == kModeA4 ? modeA4_ : modeA8_) = b;
      bus_.Acknowledge();
      return;
    default:
      break;
  }
  Refuse("byte " + Hex(b) + " too many in a frame of register " + Hex(register_));
}

void MegawinChip::FirstByte(uint8_t b) {
  register_ = b;
  // Only a frame to the control register may follow the identification without losing the right to
  // open the flash.
  if (b != kControlRegister) afterId_ = false;
  switch (b) {
    case kAddress:
      frame_ = Frame::Address;
      pendingAddress_ = 0;
      break;
    case kControlRegister:
      frame_ = Frame::Control;
      break;
    case kDataRegister:
      frame_ = Frame::Data;
      break;
    case kModeA4:
    case kModeA8:
      frame_ = Frame::Mode;
      break;
    case kReadStream:
      if (!Open()) {
        Refuse("flash read before the mode registers opened it");
        return;
      }
      if (control_ != kReadMode) {
        Refuse("flash read with control " + Hex(control_) + ", not the read mode F0");
        return;
      }
      if (Busy("flash read")) return;
      frame_ = Frame::Read;
      bus_.Acknowledge();
      bus_.Transmit(ReadCell());
      return;
    case kReadId:
      frame_ = Frame::Id;
      idNext_ = 1;
      bus_.Acknowledge();
      bus_.Transmit(part_.id[0]);
      return;
    case kNoRegister:
      frame_ = Frame::Ignored;
      bus_.Release();
      return;
    default:
      Refuse("frame begins with " + Hex(b) + ", no register");
      return;
  }
  bus_.Acknowledge();
}

// control_ takes the new value only when it is accepted. After a refused 85 it still holds 84, so
// 85 can be sent again; after an accepted one, 84 must come first.
void MegawinChip::Control(uint8_t b) {
  if (b != kEraseArm && b != kEraseGo) afterId_ = false;
  switch (b) {
    case kIdle:
    case kReadMode:
    case kEraseArm:
    case kProgramArm:
      break;
    case kEraseGo:
      if (control_ != kEraseArm) {
        Refuse("control 85 after " + Hex(control_) + ", not after 84");
        return;
      }
      // Tested ahead of the address and mode checks, because here the 84, 85 pair erases nothing
      // and needs neither.
      if (afterId_) {
        flashOpen_ = true;  // right after the identification: this opens the flash
        afterId_ = false;
        break;
      }
      if (!addressSet_) {
        Refuse("page erase with no address written since the entry");
        return;
      }
      if (!Open()) {
        Refuse("page erase before the mode registers opened the flash");
        return;
      }
      if (Busy("page erase")) return;
      if (!Cell(address_)) {
        Refuse("page erase at " + Hex(address_, 6) + ", outside the flash");
        return;
      }
      work_ = Work::Erase;
      // Clears the low nine bits to reach the page start: 0x001234 becomes 0x001200.
      workAddress_ = address_ & ~(kMegawinPage - 1);
      cycle_.Start(clock_, kMegawinPageErase.Of(busyTime));
      break;
    case kProgramGo:
      if (control_ != kProgramArm) {
        Refuse("control C9 after " + Hex(control_) + ", not after 88");
        return;
      }
      if (!Open() || !flashOpen_) {
        Refuse("byte program at " + Hex(address_, 6) + " before the flash was opened for programming");
        return;
      }
      if (Busy("byte program")) return;
      if (!Cell(address_)) {
        Refuse("byte program at " + Hex(address_, 6) + ", outside the flash");
        return;
      }
      work_ = Work::Program;
      // Address and data are copied because later frames may rewrite address_ and data_ while the
      // program cycle still runs.
      workAddress_ = address_;
      workData_ = data_;
      cycle_.Start(clock_, kMegawinByteProgram.Of(busyTime));
      break;
    default:
      Refuse("control " + Hex(b) + ": no such value");
      return;
  }
  control_ = b;
  bus_.Acknowledge();
}

namespace {

struct Seat {
  const char* configuration;
  int rst, xtal1, gnd, sda, scl, vcc;
};
// An rst of 0 equals the fill value of the socket list in InsertMegawin, so that pin ends up like
// the pins not listed.
constexpr Seat kSeats[] = {
    {"Megawin_icp_44pin", 8, 19, 20, 30, 31, 42},
    {"Megawin_icp_48pin", 0, 18, 19, 31, 32, 43},
    {"Megawin_icp_28pin", 12, 19, 20, 26, 27, 34},
};

}  // namespace

std::shared_ptr<SimChip> MegawinOnIspCable(std::shared_ptr<MegawinChip> chip) {
  CableWiring wiring;
  wiring.lines = {{kMegawinScl, kTwoWireCablePin1}, {kMegawinSda, kTwoWireCablePin9}};
  wiring.vccSocketPin = kIspCableVccPin;
  wiring.vccChipPins = {kMegawinVcc};
  wiring.gndChipPins = {kMegawinGnd};
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}

bool InsertMegawin(SimProgrammer& sim, std::shared_ptr<MegawinChip> chip, const std::string& configuration) {
  if (configuration == "Megawin_icp_x") {
    sim.InsertChip(MegawinOnIspCable(std::move(chip)), 1);
    return true;
  }
  if (configuration == "Megawin_icp_40pin") {
    sim.InsertChip(std::move(chip), 1);
    return true;
  }
  for (const Seat& s : kSeats) {
    if (configuration != s.configuration) continue;
    // Indexed by chip pin minus one: for the 44-pin seat SDA, pin 29, puts 30 into socket[28].
    // Pins other than the six placed keep 0.
    std::vector<int> socket(40, 0);
    const std::pair<int, int> placed[] = {{kMegawinRst, s.rst}, {kMegawinXtal1, s.xtal1}, {kMegawinGnd, s.gnd},
                                          {kMegawinSda, s.sda}, {kMegawinScl, s.scl},     {kMegawinVcc, s.vcc}};
    for (const auto& [pin, at] : placed) socket[size_t(pin - 1)] = at;
    sim.InsertChipAt(std::move(chip), socket);
    return true;
  }
  return false;
}
