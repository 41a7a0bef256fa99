/*
 * Plays a chip's two-wire programming mode from its pin levels. Inputs brings time, supply and
 * reset up to date, hands the data and clock levels to the bus decoder and acts on the event that
 * comes back. Each byte is acknowledged or refused by the kind of its frame and its place in it,
 * while mode entry, erase and lock wait for the stop. A host sends the key frame first, then opens
 * the code, then reads or programs through the selected block, half and pointer. The functions at
 * the end seat the chip on a cable or in a socket.
 */
#include "sim/chips/stk6000.h"

#include <utility>

#include "sim/cable_board.h"
#include "sim/config_at89s52isp.h"
#include "sim/sim_programmer.h"

namespace {

constexpr uint8_t kKey[3] = {0x00, 0xAA, 0x7C};
constexpr uint8_t kControl = 0x7C;
constexpr uint8_t kSubCommand = 0x00;
constexpr uint8_t kSubBlock = 0x01;
constexpr uint8_t kSubOpen = 0x02;
constexpr uint8_t kErase = 0x04;
constexpr uint8_t kLock = 0x08;
constexpr uint8_t kOpen = 0xE0;
// E0 / E2 write the pointer (and data) of half 0 / 1; E1 / E3 read it.
constexpr uint8_t kHalfStream = 0xE0;
constexpr uint8_t kHalfMask = 0xFC;

}  // namespace

const std::vector<Stk6000Part>& Stk6000Parts() {
  static const std::vector<Stk6000Part> parts = {
      {"STK6000", 4096},
  };
  return parts;
}

Stk6000Chip::Stk6000Chip(Stk6000Part part) : part_(std::move(part)) {
  // Rounded up to whole blocks, so that a block number ControlByte accepts cannot address past
  // code_: 4097 becomes 4608, and 0 becomes one block below.
  part_.codeSize = (part_.codeSize + kStk6000Block - 1) / kStk6000Block * kStk6000Block;
  if (part_.codeSize == 0) part_.codeSize = kStk6000Block;
  code_.assign(part_.codeSize, 0xFF);
}

void Stk6000Chip::Advance(uint64_t ns) {
  clock_.Advance(ns);
  Tick();
}

void Stk6000Chip::Tick() {
  // The effect of an erase or lock lands here, at the end of its cycle; until then code_ and
  // locked_ keep their old values.
  if (!cycle_.Ended(clock_, faults)) return;
  if (running_ == Pending::Erase) {
    code_.assign(code_.size(), 0xFF);
    // Applied after the fill, which would otherwise wipe out the planted stuck cells.
    faults.ApplyStuck(code_, 0, uint32_t(code_.size()));
    locked_ = false;
  } else if (running_ == Pending::Lock) {
    locked_ = true;
  }
  running_ = Pending::None;
}

// Ends the mode but leaves running_, the lock and the block, half and pointer as they are, so a
// reset does not cancel a running erase.
void Stk6000Chip::Leave() {
  entered_ = keyDone_ = open_ = false;
  frame_ = Frame::None;
  pending_ = Pending::None;
  bus_.Release();
}

void Stk6000Chip::Power(const SimChipPins& pins) {
  const bool good = SupplyGood(pins, kStk6000Vcc, kStk6000Gnd, part_.minMv, part_.maxMv);
  if (powered_ && !good) {
    // A chip planted as never ready can only be powered down: no broken rule then.
    if (cycle_.Running() && !faults.neverReady) {
      Violation(std::string("supply lost during the ") + (running_ == Pending::Erase ? "erase" : "lock"));
    }
    // Clearing running_ keeps Tick from applying the cut-off erase or lock later.
    if (cycle_.Running()) {
      cycle_.Abort();
      running_ = Pending::None;
    }
    Leave();
  }
  powered_ = good;
}

void Stk6000Chip::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  Tick();
  Power(pins);
  const bool reset = pins.Level(kStk6000Rst) != 0;
  // Only the rising edge ends the mode; while RST stays high the test further down keeps the bus
  // released.
  if (reset && !inReset_) Leave();
  inReset_ = reset;
  const int data = pins.Level(kStk6000Data);
  const int clock = pins.Level(kStk6000Clock);
  const TwoWireSlave::Event event = bus_.Update(data, clock);
  if (!powered_ || inReset_ || deaf) {
    bus_.Release();
    return;
  }
  switch (event) {
    case TwoWireSlave::Event::Start:
      frame_ = Frame::None;
      position_ = 0;
      // A start without a stop before it drops a noted erase or lock.
      pending_ = Pending::None;
      keyDone_ = false;
      break;
    case TwoWireSlave::Event::Stop:
      Stop();
      break;
    case TwoWireSlave::Event::Byte:
      Byte(bus_.Received());
      // Counted after the call, so Byte sees the index of its byte (0 for the first) and Stop sees
      // the number of bytes in the frame.
      ++position_;
      break;
    case TwoWireSlave::Event::Ninth:
      // The read stream goes on only while the host acknowledges. The pointer wraps from 0xFF to
      // 0x00 within the same half.
      if (frame_ == Frame::Read && bus_.HostAck()) {
        pointer_ = (pointer_ + 1) & 0xFF;
        bus_.Transmit(ReadCell());
      }
      break;
    case TwoWireSlave::Event::None:
      break;
  }
}

int Stk6000Chip::Output(int pin) const {
  if (pin != kStk6000Data || !powered_) return -1;
  return bus_.Output();
}

void Stk6000Chip::Refuse(const std::string& why) {
  Violation(why);
  // The rest of the frame is skipped without further reports; the next start clears this.
  frame_ = Frame::Ignored;
  bus_.Release();
}

void Stk6000Chip::Byte(uint8_t b) {
  if (frame_ == Frame::Ignored) return;
  if (entered_ && running_ != Pending::None) {
    // Busy: nothing is acknowledged, which is what a status poll sees.
    frame_ = Frame::Ignored;
    bus_.Release();
    return;
  }
  // The key opens a frame at any time; before it the chip hears nothing else.
  if (position_ == 0 && (!entered_ || b == kKey[0])) frame_ = Frame::Key;
  if (frame_ == Frame::Key) {
    if (position_ < 3 && b == kKey[position_]) {
      bus_.Acknowledge();
      // True only right after the third key byte. A fourth byte clears it again, so 00 AA 7C
      // followed by more does not enter the mode.
      keyDone_ = position_ == 2;
    } else {
      keyDone_ = false;  // not the key: the chip stays deaf
      frame_ = Frame::Ignored;
      bus_.Release();
    }
    return;
  }
  if (position_ == 0) {
    FirstByte(b);
  } else if (frame_ == Frame::Control) {
    ControlByte(b);
  } else if (frame_ == Frame::Pointer) {
    if (position_ == 1) {
      pointer_ = b;
      bus_.Acknowledge();
    } else {
      DataByte(b);
    }
  } else {
    Refuse("byte " + Hex(b) + " written into a read stream");
  }
}

void Stk6000Chip::FirstByte(uint8_t b) {
  if (b == kControl) {
    frame_ = Frame::Control;
    bus_.Acknowledge();
    return;
  }
  // The mask drops bits 0 and 1, so E0 to E3 pass and E4 does not.
  if ((b & kHalfMask) != kHalfStream) {
    Refuse("frame begins with " + Hex(b) + ", no command");
    return;
  }
  if (!open_) {
    Refuse(Hex(b) + " before 7C 02 E0 opened the code");
    return;
  }
  // Bit 1 is the half and bit 0 the direction: E2 writes in half 1, E1 reads in half 0.
  half_ = (b >> 1) & 1;
  bus_.Acknowledge();
  if (b & 1) {
    frame_ = Frame::Read;
    // A read frame carries no pointer; it starts where the last write frame or read left it.
    bus_.Transmit(ReadCell());
  } else {
    frame_ = Frame::Pointer;
  }
}

void Stk6000Chip::ControlByte(uint8_t b) {
  if (position_ == 1) {
    if (b != kSubCommand && b != kSubBlock && b != kSubOpen) {
      Refuse("7C " + Hex(b) + ": no such register");
      return;
    }
    sub_ = b;
    bus_.Acknowledge();
    return;
  }
  if (position_ > 2) {
    Refuse("7C " + Hex(sub_) + " followed by a third byte " + Hex(b));
    return;
  }
  if (sub_ == kSubCommand) {
    if (b != kErase && b != kLock) {
      Refuse("7C 00 " + Hex(b) + ": no such command");
      return;
    }
    // Only noted here; Stop starts it once the frame has proved complete.
    pending_ = b == kErase ? Pending::Erase : Pending::Lock;
  } else if (sub_ == kSubBlock) {
    // With 4096 bytes there are 8 blocks, so 0 to 7 pass.
    if (b >= part_.codeSize / kStk6000Block) {
      Refuse("block " + Hex(b) + " beyond the " + std::to_string(part_.codeSize) + "-byte code");
      return;
    }
    block_ = b;
  } else if (b != kOpen) {
    Refuse("7C 02 " + Hex(b) + ": the code opens with E0");
    return;
  } else {
    open_ = true;
  }
  bus_.Acknowledge();
}

void Stk6000Chip::DataByte(uint8_t b) {
  // A locked chip withholds the acknowledge without reporting a broken rule.
  if (locked_) {
    frame_ = Frame::Ignored;
    bus_.Release();
    return;
  }
  const uint64_t now = clock_.Now();
  // The deadline outlives stop and start conditions, so a new frame does not shorten the wait.
  if (now < programEnd_) {
    Violation("data byte for " + Hex(Address(), 4) + " came " + Duration(programEnd_ - now) +
              " before the previous byte's program time ended: it is lost");
    frame_ = Frame::Ignored;
    bus_.Release();
    return;
  }
  const uint32_t a = Address();
  // The AND lets programming only clear bits: without a planted fault, 0xF0 written over 0x0F
  // leaves 0x00.
  code_[a] = uint8_t(code_[a] & faults.Programmed(a, b));
  programEnd_ = now + kStk6000ByteProgram.Of(busyTime);
  // After 0xFF the pointer returns to the start of the same half, so a host needs a new frame to
  // go on into the other half.
  pointer_ = (pointer_ + 1) & 0xFF;
  bus_.Acknowledge();
}

void Stk6000Chip::Stop() {
  if (frame_ == Frame::Key && keyDone_) {
    entered_ = true;
    // Sending the key again closes the code, and 7C 02 E0 must follow once more.
    open_ = false;
  }
  // Exactly three bytes are required: a fourth turns the frame into an ignored one, and nothing is
  // erased or locked.
  if (pending_ != Pending::None && frame_ == Frame::Control && position_ == 3) {
    running_ = pending_;
    cycle_.Start(clock_, (pending_ == Pending::Erase ? kStk6000Erase : kStk6000Lock).Of(busyTime));
  }
  pending_ = Pending::None;
  keyDone_ = false;
  frame_ = Frame::None;
}

uint8_t Stk6000Chip::ReadCell() const {
  if (locked_) return 0xFF;
  const uint32_t a = Address();
  return faults.Read(a, code_[a]);
}

namespace {

// Socket pins of the DIP40 pins the adapters carry, by configuration.
struct Seat {
  const char* configuration;
  int rst, data, clock, xtal1, gnd, ea, vcc;
};
// The 0 for EA in the last row is the same value the socket table holds for pins that are not
// placed.
constexpr Seat kSeats[] = {
    {"stk6000_44pin", 8, 9, 11, 19, 20, 33, 42},
    {"stk6000_48pin", 6, 7, 9, 18, 19, 33, 43},
    {"stk6000_20pin", 11, 29, 30, 15, 16, 0, 23},
};

}  // namespace

std::shared_ptr<SimChip> Stk6000OnIspCable(std::shared_ptr<Stk6000Chip> chip) {
  CableWiring wiring;
  wiring.lines = {{kStk6000Data, kTwoWireCablePin1}, {kStk6000Clock, kTwoWireCablePin9}};
  wiring.vccSocketPin = kIspCableVccPin;
  wiring.vccChipPins = {kStk6000Vcc};
  // RST tied to ground keeps the chip out of reset, so it listens as soon as the cable's supply is
  // good.
  wiring.gndChipPins = {kStk6000Gnd, kStk6000Rst, kStk6000Ea};
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}

bool InsertStk6000(SimProgrammer& sim, std::shared_ptr<Stk6000Chip> chip, const std::string& configuration) {
  if (configuration == "stk6000_isp") {
    sim.InsertChip(Stk6000OnIspCable(std::move(chip)), 1);
    return true;
  }
  if (configuration == "stk6000dip40") {
    sim.InsertChip(std::move(chip), 1);
    return true;
  }
  for (const Seat& s : kSeats) {
    if (configuration != s.configuration) continue;
    std::vector<int> socket(40, 0);
    const std::pair<int, int> placed[] = {{kStk6000Rst, s.rst},     {kStk6000Data, s.data}, {kStk6000Clock, s.clock},
                                          {kStk6000Xtal1, s.xtal1}, {kStk6000Gnd, s.gnd},   {kStk6000Ea, s.ea},
                                          {kStk6000Vcc, s.vcc}};
    // Indexed by chip pin less one: for the 44-pin adapter, data pin 10 puts 9 into socket[9].
    for (const auto& [pin, at] : placed) socket[size_t(pin - 1)] = at;
    sim.InsertChipAt(std::move(chip), socket);
    return true;
  }
  return false;
}
