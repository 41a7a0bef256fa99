/*
 * Models the flash programming of C8051F parts over the two-wire C2 interface, from pin edges up
 * to flash cells. Inputs turns C2CK changes into Falling, which puts out bits, and Rising, which
 * samples them and steps the frame; a complete frame reads or writes one register. FPCTL writes
 * enable programming, after which bytes through FPDAT feed a command state machine. That machine
 * runs on simulated time: RunFpi takes a waiting byte, ends an erase or publishes an answer once
 * its time has come. The host has to follow InBusy and OutReady, and a reset drops all of this
 * state but leaves the flash alone.
 */
#include "sim/chips/c8051f_c2.h"

#include <algorithm>

namespace {

constexpr uint8_t kFpdatMost = 0xB4;
constexpr uint8_t kFpdatF34x = 0xAD;

constexpr uint8_t kDeviceErase = 0x03;
constexpr uint8_t kBlockRead = 0x06;
constexpr uint8_t kBlockWrite = 0x07;
// The bytes that must follow a device erase command, in this order; Take compares them one at a
// time.
constexpr uint8_t kArming[3] = {0xDE, 0xAD, 0xA5};
// Published commands of the programming interface that no module here sends.
constexpr uint8_t kUnmodelled[] = {0x01, 0x02, 0x08, 0x09, 0x0A, 0x0B, 0x0C};

constexpr uint8_t kFpctlStart = 0x02;
constexpr uint8_t kFpctlHalt = 0x04;
constexpr uint8_t kFpctlEnable = 0x01;

constexpr uint8_t kInstructionDataWrite = 1;

// Write cycle per byte and the device erase, one pair for every family here.
constexpr BusySpan kWriteByte{40'000, 60'000};
constexpr BusySpan kDeviceEraseTime{20'000'000, 40'000'000};

C8051fPart Part(const char* name, uint8_t id, uint8_t rev, uint8_t fpdat, uint32_t lock, uint32_t page, int minMv,
                int maxMv) {
  return {name, id, rev, fpdat, lock, page, minMv, maxMv, kWriteByte, kDeviceEraseTime};
}

}  // namespace

// The list is built once and lives until the program ends, so the pointers FindC8051fPart returns
// into it stay valid.
const std::vector<C8051fPart>& C8051fParts() {
  // DEVICEID per family from the maker's device list; the lock byte ends the
  // user flash below the reserved area. The C8051F41x, F52x and F53x take
  // their supply at the regulator input, hence the wide windows.
  static const std::vector<C8051fPart> parts = {
      Part("C8051F320", 0x09, 0x02, kFpdatMost, 0x3DFF, 512, 2700, 3600),
      Part("C8051F321", 0x09, 0x02, kFpdatMost, 0x3DFF, 512, 2700, 3600),
      Part("C8051F340", 0x0F, 0x01, kFpdatF34x, 0xFBFF, 512, 2700, 3600),
      Part("C8051F350", 0x0B, 0x01, kFpdatMost, 0x1DFF, 512, 2700, 3600),
      Part("C8051F360", 0x12, 0x01, kFpdatMost, 0x7BFF, 1024, 3000, 3600),
      Part("C8051F361", 0x12, 0x01, kFpdatMost, 0x7BFF, 1024, 3000, 3600),
      Part("C8051F410", 0x0C, 0x01, kFpdatMost, 0x7DFF, 512, 2000, 5250),
      Part("C8051F411", 0x0C, 0x01, kFpdatMost, 0x7DFF, 512, 2000, 5250),
      Part("C8051F520", 0x11, 0x01, kFpdatMost, 0x1DFF, 512, 2000, 5250),
      Part("C8051F530", 0x11, 0x01, kFpdatMost, 0x1DFF, 512, 2000, 5250),
      Part("C8051F920", 0x16, 0x01, kFpdatMost, 0x7FFF, 1024, 900, 3600),
      Part("C8051F921", 0x16, 0x01, kFpdatMost, 0x7FFF, 1024, 900, 3600),
  };
  return parts;
}

const C8051fPart* FindC8051fPart(std::string_view name) {
  for (const C8051fPart& part : C8051fParts()) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// The lock byte is the last cell of the array: a lock address of 0x3DFF gives 0x3E00 bytes, all
// erased at first.
C8051fC2::C8051fC2(const C8051fPart& part) : part_(part), flash_(size_t(part.lockAddress) + 1, 0xFF) {}

bool C8051fC2::Powered(const SimChipPins& pins) const {
  const int mv = pins.Millivolts(kC2VddPin);
  return mv >= part_.vddMinMv && pins.Grounded(kC2GndPin);
}

void C8051fC2::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  // Work that has fallen due is finished before the edge is handled, so the status and data sent
  // at this edge are up to date.
  RunFpi();
  const int ck = pins.Level(kC2ckPin);
  if (!Powered(pins)) {
    if (powered_) PowerDown();
    // The level is followed without supply as well, but no edge is acted on.
    c2ck_ = ck;
    return;
  }
  const int mv = pins.Millivolts(kC2VddPin);
  if (mv > part_.vddMaxMv && !overVoltage_) {
    overVoltage_ = true;
    Violation("VDD " + std::to_string(mv) + " mV above the part's " + std::to_string(part_.vddMaxMv) + " mV");
  }
  if (!powered_) {
    // Powered up while C2CK (/RST) is low: held in reset until it rises.
    powered_ = true;
    // With C2CK low at power-up the next rising edge counts as a reset however short the low time
    // was, because fallAt_ holds no start for it.
    heldAtPowerUp_ = ck == 0;
    c2ck_ = ck;
    return;
  }
  if (ck != c2ck_) {
    c2ck_ = ck;
    if (ck == 0) {
      Falling();
    } else {
      Rising(pins.Level(kC2dPin));
    }
  }
  // Checked after the edge, so it sees the bit just put out. The flag keeps it to one report until
  // the part releases the line or is reset.
  if (out_ == 1 && pins.Level(kC2dPin) == 0 && !contention_) {
    contention_ = true;
    Violation("C2D driven low by the programmer while the part drives it");
  }
}

int C8051fC2::Output(int pin) const { return pin == kC2dPin && powered_ && !absent ? out_ : -1; }

void C8051fC2::Advance(uint64_t ns) {
  clock_.Advance(ns);
  RunFpi();
}

void C8051fC2::PowerDown() {
  if (eraseRunning_ || (inBusy_ && fpi_ == Fpi::WriteData)) Violation("supply lost while the flash was being written");
  // Cleared before Reset is called, which would otherwise report the same erase a second time.
  eraseRunning_ = false;
  powered_ = false;
  overVoltage_ = false;
  resetSeen_ = false;
  heldAtPowerUp_ = false;
  Reset();
  // Reset marks a reset as seen and starts the recovery time; losing the supply counts as neither,
  // so both are taken back.
  resetSeen_ = false;
  recovering_ = false;
}

void C8051fC2::Reset() {
  if (eraseRunning_) Violation("reset during a device erase");
  field_ = Field::Start;
  bit_ = 0;
  out_ = -1;
  contention_ = false;
  address_ = 0;
  fpctlStep_ = 0;
  programming_ = false;
  fpi_ = Fpi::Command;
  // A byte still waiting is dropped here. A running erase is dropped with the cells unchanged,
  // since RunFpi fills them only at its end.
  inBusy_ = outReady_ = answerPending_ = eraseRunning_ = streaming_ = false;
  resetSeen_ = true;
  recovering_ = true;
  releasedAt_ = clock_.Now();
}

void C8051fC2::Falling() {
  const uint64_t now = clock_.Now();
  fallAt_ = now;
  if (recovering_) {
    recovering_ = false;
    if (now - releasedAt_ < kC2ResetRecoveryNs) {
      Violation("C2CK strobed " + Duration(now - releasedAt_) + " after a reset: the part needs 2 us");
    }
  }
  if (absent) return;
  switch (field_) {
    case Field::AddressOut:
      // The status is latched at the first bit, so a flag that changes during the eight strobes
      // cannot mix two states in one byte. Falling shows bit_ and Rising moves it on.
      if (bit_ == 0) sending_ = Status();
      out_ = (sending_ >> bit_) & 1;
      break;
    case Field::WriteWait:
    case Field::ReadWait:
      out_ = 1;  // a register access completes within the strobe
      break;
    case Field::DataOut:
      out_ = (sending_ >> bit_) & 1;
      break;
    default:
      out_ = -1;
      contention_ = false;
      break;
  }
}

// The length of the low time decides what the edge means: long enough is a reset, short enough is
// a strobe that moves the frame on, and anything between is reported and abandons the frame. A
// data read takes 15 strobes: start 1, instruction 2, length 2, wait 1, data 8 and stop 1.
void C8051fC2::Rising(int c2d) {
  const uint64_t low = clock_.Now() - fallAt_;
  if (heldAtPowerUp_ || low >= kC2ResetLowNs) {
    heldAtPowerUp_ = false;
    Reset();
    return;
  }
  if (low > kC2StrobeMaxLowNs) {
    Violation("C2CK low for " + Duration(low) + ": too long for a strobe, too short for a reset");
    field_ = Field::Start;
    out_ = -1;
    return;
  }
  if (absent) return;
  switch (field_) {
    case Field::Start:
      field_ = Field::Ins;
      bit_ = 0;
      instruction_ = 0;
      break;
    case Field::Ins:
      // Bits arrive least significant first: C2D at 1 and then 0 gives 1, a data write. 3 writes
      // the address, 2 reads the status and 0 reads data.
      instruction_ = uint8_t(instruction_ | c2d << bit_);
      if (++bit_ < 2) break;
      bit_ = 0;
      shift_ = 0;
      if (instruction_ == 3) {
        field_ = Field::AddressIn;
      } else if (instruction_ == 2) {
        field_ = Field::AddressOut;
      } else {
        field_ = Field::Length;
      }
      break;
    case Field::AddressIn:
      shift_ = uint8_t(shift_ | c2d << bit_);
      if (++bit_ == 8) {
        address_ = shift_;
        field_ = Field::Stop;
      }
      break;
    case Field::AddressOut:
    case Field::DataOut:
      if (++bit_ == 8) field_ = Field::Stop;
      break;
    case Field::Length:
      shift_ = uint8_t(shift_ | c2d << bit_);
      if (++bit_ < 2) break;
      // The field holds the byte count less one. A longer frame is reported and then handled as a
      // single byte.
      if (shift_ != 0) Violation("data frame of " + std::to_string(shift_ + 1) + " bytes: only single bytes are modelled");
      field_ = instruction_ == kInstructionDataWrite ? Field::DataIn : Field::ReadWait;
      bit_ = 0;
      shift_ = 0;
      break;
    case Field::DataIn:
      shift_ = uint8_t(shift_ | c2d << bit_);
      if (++bit_ == 8) {
        field_ = Field::WriteWait;
        // The register is written at the eighth data bit, before the wait strobe.
        RegisterWrite(shift_);
      }
      break;
    case Field::WriteWait:
      // The falling edge of the wait strobe has set out_ to 1, so one strobe is enough to leave
      // this state.
      if (out_ == 1) field_ = Field::Stop;
      break;
    case Field::ReadWait:
      if (out_ == 1) {
        // Called once a frame, because reading FPDAT clears OutReady and may queue the next byte.
        sending_ = RegisterRead();
        field_ = Field::DataOut;
        bit_ = 0;
      }
      break;
    case Field::Stop:
      field_ = Field::Start;
      break;
  }
}

uint8_t C8051fC2::Status() const { return uint8_t((inBusy_ ? kC2InBusy : 0) | (outReady_ ? kC2OutReady : 0)); }

void C8051fC2::RegisterWrite(uint8_t value) {
  if (address_ == kC2FpctlAddress) {
    FpctlWrite(value);
  } else if (address_ == part_.fpdat) {
    FpdatWrite(value);
  } else if (address_ == kC2DeviceIdAddress || address_ == kC2RevIdAddress) {
    Violation("write of " + Hex(value) + " to read-only C2 register " + Hex(address_));
  } else {
    Violation("write to C2 register " + Hex(address_) + ", which is not modelled");
  }
}

uint8_t C8051fC2::RegisterRead() {
  if (address_ == kC2DeviceIdAddress) return part_.deviceId;
  if (address_ == kC2RevIdAddress) return part_.revId;
  if (address_ != part_.fpdat) {
    Violation("read of C2 register " + Hex(address_) + ", which is not modelled");
    return 0;
  }
  if (!programming_) {
    Violation("FPDAT read before flash programming was enabled");
    return outData_;
  }
  if (!outReady_) {
    Violation("FPDAT read while OutReady is clear");
    return outData_;
  }
  outReady_ = false;
  const uint8_t value = outData_;
  // The first read after the address takes the command's answer and not a data byte, so it does
  // not count. For a block of 2, read one takes the answer and queues byte 0, read two takes byte
  // 0 and queues byte 1, and read three takes byte 1 and returns to commands.
  if (fpi_ == Fpi::ReadData) {
    // Each byte read lets the interface fetch the next.
    if (streaming_) ++done_;
    streaming_ = true;
    if (done_ < blockLength_) {
      const uint32_t at = blockAddress_ + done_;
      Answer(faults.Read(at, flash_[at]));
    } else {
      fpi_ = Fpi::Command;
      streaming_ = false;
    }
  }
  return value;
}

void C8051fC2::FpctlWrite(uint8_t value) {
  if (!resetSeen_) Violation("FPCTL written without a reset since power-up");
  if (fpctlStep_ == 0 && value == kFpctlStart) {
    fpctlStep_ = 1;
  } else if (fpctlStep_ == 1 && value == kFpctlHalt) {
    fpctlStep_ = 2;
  } else if (fpctlStep_ >= 1 && value == kFpctlEnable) {
    fpctlStep_ = 0;
    programming_ = true;
    programmingAt_ = clock_.Now();
  } else {
    Violation("FPCTL written " + Hex(value) + " outside the sequence 0x02, 0x01");
    fpctlStep_ = 0;
  }
}

void C8051fC2::FpdatWrite(uint8_t value) {
  if (!programming_) {
    Violation("FPDAT written " + Hex(value) + " before flash programming was enabled");
    return;
  }
  if (inBusy_) {
    Violation("FPDAT written " + Hex(value) + " while InBusy: the byte before it is not taken yet");
    return;
  }
  // The settling time matters only for a command byte. One sent too early is reported but still
  // accepted.
  const uint64_t since = clock_.Now() - programmingAt_;
  if (fpi_ == Fpi::Command && since < kC2ProgrammingSettleNs) {
    Violation("flash command " + Hex(value) + " " + Duration(since) + " after programming was enabled: the part needs 20 ms");
  }
  // The byte is only stored here; RunFpi hands it to Take when the time is up. For block data that
  // includes the cell's write time, so InBusy covers the programming as well.
  inBusy_ = true;
  inData_ = value;
  uint64_t take = kC2FpiStepNs;
  if (fpi_ == Fpi::WriteData) take += part_.writeByte.Of(busy);
  inBusyUntil_ = clock_.Now() + take;
}

void C8051fC2::RunFpi() {
  const uint64_t now = clock_.Now();
  // With neverReady set the byte is not taken, and InBusy stays set until a reset or loss of
  // supply.
  if (inBusy_ && !faults.neverReady && now >= inBusyUntil_) {
    inBusy_ = false;
    Take(inData_);
  }
  if (eraseRunning_ && now >= eraseEnd_) {
    eraseRunning_ = false;
    // The fill includes the lock byte, and 0xFF there means no page is locked.
    std::fill(flash_.begin(), flash_.end(), uint8_t(0xFF));
    faults.ApplyStuck(flash_, 0, uint32_t(flash_.size()));
    fpi_ = Fpi::Command;
    Answer(kC2CommandOk);
  }
  if (answerPending_ && now >= answerAt_) {
    answerPending_ = false;
    outData_ = answer_;
    outReady_ = true;
  }
}

// There is room for one answer: a second call before the first is published replaces it.
void C8051fC2::Answer(uint8_t value) {
  answerPending_ = true;
  answer_ = value;
  answerAt_ = clock_.Now() + kC2FpiStepNs;
}

void C8051fC2::Take(uint8_t value) {
  switch (fpi_) {
    case Fpi::Command:
      Command(value);
      return;
    case Fpi::EraseArm:
      // Correct arming bytes get no answer of their own. A wrong one is answered as invalid and
      // ends the command; after the third, the answer comes when the erase is done.
      if (value != kArming[armed_]) {
        fpi_ = Fpi::Command;
        Answer(kC2CommandInvalid);
        return;
      }
      if (++armed_ == 3) {
        fpi_ = Fpi::Erasing;
        eraseRunning_ = true;
        eraseEnd_ = clock_.Now() + part_.deviceErase.Of(busy);
      }
      return;
    case Fpi::Address:
      // High address byte, low address byte, length: 0x12, 0x34, 0x00 select 256 bytes from
      // 0x1234.
      if (addressBytes_ == 0) blockAddress_ = uint32_t(value) << 8;
      if (addressBytes_ == 1) blockAddress_ |= value;
      if (addressBytes_ == 2) blockLength_ = value == 0 ? 256 : value;
      if (++addressBytes_ < 3) return;
      // The whole block is checked before any data moves, so the later reads and writes can index
      // the flash without a test of their own.
      if (!BlockAllowed()) {
        fpi_ = Fpi::Command;
        Answer(kC2BadAddress);
        return;
      }
      fpi_ = command_ == kBlockRead ? Fpi::ReadData : Fpi::WriteData;
      done_ = 0;
      streaming_ = false;
      Answer(kC2CommandOk);
      return;
    case Fpi::WriteData:
      // Single bytes are not answered; the host paces itself by InBusy, and one answer follows the
      // last byte.
      Program(blockAddress_ + done_, value);
      if (++done_ == blockLength_) {
        fpi_ = Fpi::Command;
        Answer(kC2CommandOk);
      }
      return;
    case Fpi::ReadData:
    case Fpi::Erasing:
      Violation("FPDAT written " + Hex(value) + (fpi_ == Fpi::Erasing ? " during a device erase" : " during a block read"));
      return;
  }
}

void C8051fC2::Command(uint8_t command) {
  // Tested before the command is decoded, so a refused one leaves the state machine waiting for
  // commands.
  if (refusedCommands.count(command)) {
    Answer(kC2CommandInvalid);
    return;
  }
  switch (command) {
    case kDeviceErase:
      fpi_ = Fpi::EraseArm;
      armed_ = 0;
      Answer(kC2CommandOk);
      return;
    case kBlockRead:
    case kBlockWrite:
      fpi_ = Fpi::Address;
      command_ = command;
      addressBytes_ = 0;
      Answer(kC2CommandOk);
      return;
    default:
      if (std::find(std::begin(kUnmodelled), std::end(kUnmodelled), command) != std::end(kUnmodelled)) {
        Violation("flash command " + Hex(command) + " is not modelled");
      }
      Answer(kC2CommandInvalid);
      return;
  }
}

bool C8051fC2::PageLocked(uint32_t address) const {
  // The complement of the lock byte is the number of pages locked from address 0 up. 0xFD gives 2:
  // pages 0 and 1 are locked, and so is the page with the lock byte itself.
  const uint32_t locked = uint8_t(~flash_[part_.lockAddress]);
  if (locked == 0) return false;
  const uint32_t page = address / part_.pageBytes;
  return page < locked || page == part_.lockAddress / part_.pageBytes;
}

bool C8051fC2::BlockAllowed() const {
  // The length is at least 1, as 0 was turned into 256, so this cannot fall below the start.
  const uint32_t last = blockAddress_ + blockLength_ - 1;
  if (last > part_.lockAddress || refusedBlocks.count(blockAddress_)) return false;
  // Goes from page start to page start, so each page touched is tested once: from 0x01F0 with
  // 512-byte pages the step is 16, to 0x0200.
  for (uint32_t at = blockAddress_; at <= last; at += part_.pageBytes - at % part_.pageBytes) {
    if (PageLocked(at)) return false;
  }
  return true;
}

void C8051fC2::Program(uint32_t address, uint8_t value) {
  const uint8_t cell = flash_[address];
  // True when a bit would have to go from 0 to 1. Writing 0x3C over 0xF0 is reported for the bits
  // 0x0C, and the AND below leaves 0x30 to be stored, subject to the planted faults.
  if (value & ~cell) {
    Violation("byte " + Hex(address, 4) + " written " + Hex(value) + " over " + Hex(cell) + ": it needs an erase first");
  }
  flash_[address] = faults.Programmed(address, uint8_t(cell & value));
}
