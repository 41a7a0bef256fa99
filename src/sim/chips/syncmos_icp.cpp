/*
 * Simulates a flash microcontroller programmed in circuit over two wires, and seats it in a
 * programmer's socket. Inputs turns pin levels into bus events; four one-byte key frames move the
 * chip from Key through Entering to Ready, after which the first byte of a frame selects command,
 * data or read. Commands set a read or write target that outlives the frame, or start timed work.
 * That work takes effect in Tick once its time is over, so Tick runs before anything that asks
 * whether the chip is busy. Losing the supply aborts the work and sends the chip back to waiting
 * for the key.
 */
#include "sim/chips/syncmos_icp.h"
#include "sim/sim_text.h"

#include <cctype>
#include <utility>

#include "sim/cable_board.h"
#include "sim/sim_programmer.h"

namespace {

constexpr uint8_t kKey[4] = {0xF8, 0xFA, 0x5A, 0xFD};
// The key bytes the chip acknowledges.
constexpr bool kKeyAcked[4] = {true, false, false, true};

constexpr uint8_t kCommandFrame = 0xFC;
constexpr uint8_t kDataFrame = 0xFE;
constexpr uint8_t kReadFrame = 0xFF;

constexpr uint8_t kChipErase = 0x03;
constexpr uint8_t kProgramAddress = 0x05;
constexpr uint8_t kReadAddress = 0x06;
constexpr uint8_t kOptionErase = 0x07;
constexpr uint8_t kOptionWrite = 0x08;
constexpr uint8_t kOptionRead = 0x09;
constexpr uint8_t kOptionLoad = 0x0D;

constexpr uint32_t kAddressSpace = 0x10000;  // 16-bit addresses

// Bytes a command frame holds after FC: the command and its arguments.
int CommandBytes(uint8_t command) {
  switch (command) {
    case kChipErase:
    case kOptionErase:
    case kOptionLoad:
      return 1;
    case kOptionWrite:
    case kOptionRead:
      return 2;
    case kProgramAddress:
    case kReadAddress:
      return 3;
    default:
      // No real command has a length of 0, so Command takes it as the mark of an unknown one.
      return 0;
  }
}

const char* WorkName(int work) {
  // Indexed by the numeric value of Work, so the strings must keep the order of its enumerators.
  static const char* const names[] = {"", "chip erase", "option erase", "option load", "byte program",
                                      "option program"};
  return names[work];
}

}  // namespace

const std::vector<SyncmosIcpPart>& SyncmosIcpParts() {
  static const std::vector<SyncmosIcpPart> parts = {
      {"SM59R09A5", 0x10000, 0, 0, {0x59, 0x95}, kSyncmosDip40},
      {"SM39R2051", 0x1000, 0x400, 0xC00, {0x39, 0x21}, kSyncmosDip20},
      {"SM39R4051", 0x1000, 0, 0, {0x39, 0x41}, kSyncmosDip20},
      {"SM39R16A2", 0x4000, 0, 0, {0x39, 0x16}, kSyncmosDip40},
      {"SM39R12A2", 0x3000, 0, 0, {0x39, 0x12}, kSyncmosDip40},
      {"SM39R08A2", 0x2000, 0, 0, {0x39, 0x08}, kSyncmosDip40},
  };
  return parts;
}

const SyncmosIcpPart* FindSyncmosIcpPart(const std::string& name) {
  for (const SyncmosIcpPart& part : SyncmosIcpParts()) {
    if (Lower(part.name) == Lower(name)) return &part;
  }
  return nullptr;
}

std::shared_ptr<SyncmosIcpChip> MakeSyncmosIcp(const std::string& name) {
  const SyncmosIcpPart* part = FindSyncmosIcpPart(name);
  // An unknown name gives a null pointer, which the caller has to check.
  return part ? std::make_shared<SyncmosIcpChip>(*part) : nullptr;
}

SyncmosIcpChip::SyncmosIcpChip(SyncmosIcpPart part) : part_(std::move(part)) {
  code_.assign(part_.size, 0xFF);
  options_.fill(0xFF);
  // The part's two ID bytes live in option registers 0 and 1. Erases start at kSyncmosFirstOption,
  // so they survive even a chip erase.
  options_[0] = part_.id[0];
  options_[1] = part_.id[1];
}

bool SyncmosIcpChip::InFlash(uint32_t address) const {
  // The gap is half open: with size 0x1000 and gap 0x400 to 0xC00, 0x3FF and 0xC00 are flash and
  // 0x400 is not. Equal bounds, as in 0 and 0, mean no gap.
  return address < part_.size && !(address >= part_.gapStart && address < part_.gapEnd);
}

void SyncmosIcpChip::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Tick();
}

void SyncmosIcpChip::Tick() {
  // With neverReady planted the chip stays in Entering, and so keeps SCL low, until the supply
  // goes.
  if (mode_ == Mode::Entering && !faults.neverReady && clock_.Now() >= readyAt_) {
    mode_ = Mode::Ready;
    LoadOptions();
  }
  if (!cycle_.Ended(clock_, faults)) return;
  switch (work_) {
    case Work::ChipErase:
      // Bytes inside the gap are skipped; they are no flash.
      for (uint32_t a = 0; a < code_.size(); ++a) {
        if (InFlash(a)) code_[a] = 0xFF;
      }
      faults.ApplyStuck(code_, 0, uint32_t(code_.size()));
      [[fallthrough]];
    case Work::OptionErase:
      // A protected chip lets an option erase run its full time but keeps its registers. A chip
      // erase passes this test, clears the options too and lifts the protection.
      if (work_ == Work::OptionErase && protected_) break;
      for (int n = kSyncmosFirstOption; n <= kSyncmosLastOption; ++n) options_[size_t(n)] = 0xFF;
      if (work_ == Work::ChipErase) protected_ = false;
      break;
    case Work::OptionLoad:
      LoadOptions();
      break;
    case Work::Program:
      // Programming can only clear bits: 0x3C written over 0xF0 leaves 0x30. A byte needs an erase
      // before it can take any value.
      code_[workAddress_] = uint8_t(code_[workAddress_] & faults.Programmed(workAddress_, workData_));
      break;
    case Work::OptionProgram:
      options_[workAddress_] = uint8_t(options_[workAddress_] & workData_);
      break;
    case Work::None:
      break;
  }
  work_ = Work::None;
}

// Forgets key progress, frame and both targets, so after a power loss the host must send the whole
// key and set its addresses again.
void SyncmosIcpChip::Leave() {
  mode_ = Mode::Key;
  keyStep_ = 0;
  keyDone_ = false;
  frame_ = Frame::None;
  writeTo_ = readFrom_ = Target::None;
  bus_.Release();
}

void SyncmosIcpChip::Power(const SimChipPins& pins) {
  const bool good = SupplyGood(pins, part_.pins.vcc, part_.pins.gnd, part_.minMv, part_.maxMv);
  // Acts only on the change from good to bad supply. The aborted work leaves code and options
  // untouched, since they change only when Tick finishes it.
  if (powered_ && !good) {
    // A chip planted as never ready can only be powered down: no broken rule then.
    if (cycle_.Running() && !faults.neverReady) {
      Violation(std::string("supply lost during the ") + WorkName(int(work_)) +
                (work_ == Work::Program ? " at " + Hex(workAddress_, 4) : std::string()));
    }
    cycle_.Abort();
    work_ = Work::None;
    Leave();
  }
  powered_ = good;
}

void SyncmosIcpChip::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  // Work that is due by now finishes before the supply is judged, so a power-down just after its
  // end is not reported as an interruption.
  Tick();
  Power(pins);
  // The bus follows the lines even while the chip ignores them, so its idea of start, stop and bit
  // position stays in step.
  const TwoWireSlave::Event event = bus_.Update(pins.Level(part_.pins.sda), pins.Level(part_.pins.scl));
  if (!powered_ || deaf || mode_ == Mode::Entering) {
    bus_.Release();
    return;
  }
  switch (event) {
    case TwoWireSlave::Event::Start:
      // Must come before the Busy call, which may mark the frame Ignored; the other order would
      // wipe that mark.
      frame_ = Frame::None;
      position_ = 0;
      if (mode_ == Mode::Ready && cycle_.Running()) Busy("a frame");
      break;
    case TwoWireSlave::Event::Stop:
      if (mode_ == Mode::Key) KeyFrameEnded();
      frame_ = Frame::None;
      break;
    case TwoWireSlave::Event::Byte:
      if (mode_ == Mode::Key) {
        KeyByte(bus_.Received());
      } else {
        Byte(bus_.Received());
      }
      // Counted after the handlers run, so inside them position_ is the index of the byte at hand,
      // 0 for the first of a frame.
      ++position_;
      break;
    case TwoWireSlave::Event::Ninth:
      // Reading goes on only while the host acknowledges; without that no further byte is fetched
      // and the address stays put.
      if (frame_ == Frame::Read && bus_.HostAck()) bus_.Transmit(NextRead());
      break;
    case TwoWireSlave::Event::None:
      break;
  }
}

int SyncmosIcpChip::Output(int pin) const {
  if (!powered_) return -1;
  // SCL is held low for the whole entry time, which shows the host that the chip is not ready yet.
  if (pin == part_.pins.scl && mode_ == Mode::Entering) return 0;
  if (pin == part_.pins.sda) return bus_.Output();
  return -1;
}

// Checks one key byte per frame, with keyStep_ as the index of the byte expected next. A wrong
// byte starts the sequence over. keyDone_ is cleared first, so a second byte in the last key's
// frame cancels the entry.
void SyncmosIcpChip::KeyByte(uint8_t b) {
  keyDone_ = false;
  if (position_ != 0) {
    keyStep_ = 0;  // a key frame holds one byte
    return;
  }
  // The first key byte restarts the sequence at any step: F8 FA F8 FA 5A FD still opens the chip.
  if (b == kKey[0]) {
    keyStep_ = 0;
    // An ignored first byte leaves keyStep_ at 0, so the rest of that key fails as well and the
    // host must begin again.
    if (silentKeys > 0) {
      --silentKeys;
      return;
    }
  } else if (keyStep_ == 0 || b != kKey[keyStep_]) {
    keyStep_ = 0;
    return;
  }
  const bool last = keyStep_ == 3;
  if (kKeyAcked[keyStep_] && !(last && refusesKey)) bus_.Acknowledge();
  keyStep_ = last ? 0 : keyStep_ + 1;
  keyDone_ = last && !refusesKey;
}

void SyncmosIcpChip::KeyFrameEnded() {
  // Entry begins at the stop after the last key byte, not at the byte itself.
  if (!keyDone_) return;
  keyDone_ = false;
  mode_ = Mode::Entering;
  readyAt_ = clock_.Now() + kSyncmosEntry.Of(busyTime) + slowEntryNs;
  frame_ = Frame::None;
  writeTo_ = readFrom_ = Target::None;
}

// Reports the violation and lets go of the bus, so the host sees no acknowledge. The rest of the
// frame is dropped until the next start.
void SyncmosIcpChip::Refuse(const std::string& why) {
  Violation(why);
  frame_ = Frame::Ignored;
  bus_.Release();
}

bool SyncmosIcpChip::Busy(const std::string& what) {
  // Brings the work up to date first; otherwise work whose time has just run out would still count
  // as running.
  Tick();
  if (work_ == Work::None) return false;
  // A chip planted as never ready stays busy: what the host does then is the
  // planted fault's doing, not a broken rule.
  if (faults.neverReady) {
    frame_ = Frame::Ignored;
    bus_.Release();
  } else {
    Refuse(what + " while the " + WorkName(int(work_)) + " runs");
  }
  return true;
}

void SyncmosIcpChip::Byte(uint8_t b) {
  if (frame_ == Frame::Ignored) return;
  if (position_ == 0) {
    FirstByte(b);
    return;
  }
  if (frame_ == Frame::Command) {
    Command(b);
  } else if (frame_ == Frame::Data) {
    Data(b);
  } else {
    Refuse("a byte " + Hex(b) + " sent into a read frame");
  }
}

void SyncmosIcpChip::FirstByte(uint8_t b) {
  if (Busy("a frame")) return;
  switch (b) {
    case kCommandFrame:
      frame_ = Frame::Command;
      bus_.Acknowledge();
      return;
    case kDataFrame:
      // The target stays set from an earlier frame, so several data frames may follow one address
      // command and carry on where the last one ended.
      if (writeTo_ == Target::None) {
        Refuse("a data frame with no programming address or option register set");
        return;
      }
      frame_ = Frame::Data;
      bus_.Acknowledge();
      return;
    case kReadFrame:
      if (readFrom_ == Target::None) {
        Refuse("a read frame with no read address set");
        return;
      }
      frame_ = Frame::Read;
      bus_.Acknowledge();
      // The first byte is loaded here, along with the acknowledge; the later ones are loaded at
      // the host's acknowledges.
      bus_.Transmit(NextRead());
      return;
    default:
      Refuse("a frame opening with " + Hex(b) + ": no such frame");
      return;
  }
}

void SyncmosIcpChip::Command(uint8_t b) {
  if (position_ == 1) {
    command_ = b;
    pending_ = 0;
    if (CommandBytes(b) == 0) {
      Refuse("command FC " + Hex(b) + ": no such command");
      return;
    }
  } else if (position_ > CommandBytes(command_)) {
    Refuse("a byte too many after command FC " + Hex(command_));
    return;
  } else {
    // Arguments come high byte first: FC 05 12 34 makes pending_ 0x12, then 0x1234. At position 3
    // the command is complete and runs at once, without waiting for the stop.
    pending_ = pending_ << 8 | b;
  }
  if (position_ < CommandBytes(command_)) {
    bus_.Acknowledge();
    return;
  }
  switch (command_) {
    case kChipErase:
      Start(Work::ChipErase, kSyncmosChipErase);
      break;
    case kOptionErase:
      Start(Work::OptionErase, kSyncmosOptionErase);
      break;
    case kOptionLoad:
      Start(Work::OptionLoad, kSyncmosOptionLoad);
      break;
    case kProgramAddress:
      writeTo_ = Target::Code;
      writeAddress_ = pending_;
      writeFrames.push_back(pending_);
      break;
    case kReadAddress:
      readFrom_ = Target::Code;
      readAddress_ = pending_;
      readFrames.push_back(pending_);
      break;
    case kOptionWrite:
      // Refusing before writeTo_ is set keeps an earlier programming target in force.
      if (pending_ < uint32_t(kSyncmosFirstOption) || pending_ > uint32_t(kSyncmosLastOption)) {
        Refuse("option register " + std::to_string(pending_) + " written: only 2 to 11 are");
        return;
      }
      writeTo_ = Target::Option;
      optionWrite_ = int(pending_);
      break;
    default:  // kOptionRead
      readFrom_ = Target::Option;
      // Reads have no range check here: NextRead answers 0xFF for registers that do not exist.
      optionRead_ = int(pending_ & 0xFF);
      break;
  }
  bus_.Acknowledge();
}

void SyncmosIcpChip::Start(Work work, const BusySpan& span) {
  work_ = work;
  cycle_.Start(clock_, span.Of(busyTime));
}

void SyncmosIcpChip::Data(uint8_t b) {
  if (Busy("a byte " + Hex(b))) return;
  if (writeTo_ == Target::Option) {
    // optionWrite_ moves on with each byte, so a frame can run past the end: starting at register
    // 10, the third byte would go to 12 and is refused.
    if (optionWrite_ > kSyncmosLastOption) {
      Refuse("option register " + std::to_string(optionWrite_) + " written: only 2 to 11 are");
      return;
    }
    optionWrites.push_back(optionWrite_);
    workAddress_ = uint32_t(optionWrite_++);
    workData_ = b;
    Start(Work::OptionProgram, kSyncmosByteProgram);
    bus_.Acknowledge();
    return;
  }
  const uint32_t address = writeAddress_;
  // Moves on before the checks, so a refused or protected byte uses up its address too. 0xFFFF is
  // followed by 0.
  writeAddress_ = (writeAddress_ + 1) % kAddressSpace;
  if (!InFlash(address)) {
    Refuse("byte program at " + Hex(address, 4) + ", outside the flash");
    return;
  }
  bus_.Acknowledge();
  // No work is started, so the chip is not busy afterwards and the next byte can come at once.
  if (protected_) return;  // a protected chip takes the byte and keeps its code
  workAddress_ = address;
  workData_ = b;
  Start(Work::Program, kSyncmosByteProgram);
}

// Fetches the next byte and advances the register or address. Outside the flash it gives 0xFF,
// protected or not; protected code reads 0x00.
uint8_t SyncmosIcpChip::NextRead() {
  if (Busy("a read")) return 0xFF;
  if (readFrom_ == Target::Option) {
    const int n = optionRead_++;
    return n < kSyncmosOptionRegisters ? options_[size_t(n)] : 0xFF;
  }
  const uint32_t address = readAddress_;
  readAddress_ = (readAddress_ + 1) % kAddressSpace;
  if (!InFlash(address)) return 0xFF;
  if (protected_) return 0x00;
  return faults.Read(address, code_[address]);
}

namespace {

// Socket pins of the model's RST, ground, SDA, SCL and VCC in a placement, and
// of further package pins the model does not use.
struct Seat {
  const char* configuration;
  int rst, gnd, sda, scl, vcc;
  int other = 0;
};
// Names must be lower case, because the configuration is lowered before it is compared.
constexpr Seat kSeats[] = {
    {"sm39r24pin", 13, 14, 18, 19, 26, 25},
    {"sm39r28pin", 9, 10, 14, 15, 30},
    {"sm39r40pin", 9, 20, 31, 29, 40},
    {"sm59r09a5icp_40pin", 9, 20, 31, 29, 40},
    {"sm59r09a5icp_44pin", 8, 20, 33, 30, 42},
    {"sm59r09a5icp_48pin", 7, 19, 34, 31, 43},
    {"sm39r4051(dip20)", 11, 20, 22, 23, 30},
};
constexpr char kCable[] = "sm39r_59r_icp";
constexpr int kCableSda = 23;
constexpr int kCableScl = 24;
constexpr int kCableVcc = 21;

}  // namespace

std::shared_ptr<SimChip> SyncmosIcpOnCable(std::shared_ptr<SyncmosIcpChip> chip) {
  const SyncmosPins& p = chip->part().pins;
  CableWiring wiring;
  // Only the two bus lines, supply and ground are wired; RST stays unconnected on the cable.
  wiring.lines = {{p.sda, kCableSda}, {p.scl, kCableScl}};
  wiring.vccSocketPin = kCableVcc;
  wiring.vccChipPins = {p.vcc};
  wiring.gndChipPins = {p.gnd};
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}

bool InsertSyncmosIcp(SimProgrammer& sim, std::shared_ptr<SyncmosIcpChip> chip, const std::string& configuration) {
  const std::string name = Lower(configuration);
  if (name == kCable) {
    sim.InsertChip(SyncmosIcpOnCable(std::move(chip)), 1);
    return true;
  }
  const SyncmosPins& p = chip->part().pins;
  for (const Seat& s : kSeats) {
    if (name != s.configuration) continue;
    // A package that fills the placement sits in it whole.
    if (p.pinCount == 40 && s.vcc == 40) {
      sim.InsertChip(std::move(chip), 1);
      return true;
    }
    // Chip pin 1 in socket pin 11 puts pin 10 on 20 and pin 20 on 30. Both are tested, since
    // another seat also has its supply on 30 but its ground on 10.
    if (p.pinCount == 20 && s.vcc == 30 && s.gnd == 20) {
      sim.InsertChip(std::move(chip), 11);
      return true;
    }
    std::vector<int> socket(size_t(p.pinCount), 0);
    const std::pair<int, int> placed[] = {{p.rst, s.rst}, {p.gnd, s.gnd}, {p.sda, s.sda}, {p.scl, s.scl},
                                          {p.vcc, s.vcc}, {p.xtal1, s.other}};
    // Maps each chip pin, counted from 1, to its socket pin. Entries left at 0 are not wired, as
    // is xtal1 when the seat names no further pin.
    for (const auto& [pin, at] : placed) socket[size_t(pin - 1)] = at;
    sim.InsertChipAt(std::move(chip), socket);
    return true;
  }
  // An unknown configuration inserts nothing.
  return false;
}
