/*
 * Plays an STM32 ROM boot loader on its serial line. StmLoaderCore starts when the supply is good,
 * waits for 0x7F, then takes a command with its complement and gathers the bytes that command
 * needs. Stm32Loader decides which commands and addresses are allowed and changes flash and option
 * bytes. Memory changes at once in the model; the time it takes shows as a late acknowledgement
 * and as characters ignored meanwhile. StmLoaderOn wires the chip to a cable or socket.
 */
#include "sim/chips/stm32_loader.h"
#include "sim/sim_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <utility>

#include "sim/cable_board.h"

namespace {

constexpr uint8_t kSync = 0x7F;
constexpr uint8_t kGetId = 0x02;
constexpr uint8_t kRead = 0x11;
constexpr uint8_t kWrite = 0x31;
constexpr uint8_t kErase = 0x43;
constexpr uint8_t kReadoutProtect = 0x82;
constexpr uint8_t kReadoutUnprotect = 0x92;

// The loader's own turnaround is not published: a short one of ours.
constexpr uint64_t kTurnaroundNs = 20'000;
// Data sheet: 16-bit programming 52.5 us (70 us at most), page and mass
// erase 20 ms (40 ms at most).
constexpr BusySpan kHalfWordProgram{52'500, 70'000};
constexpr BusySpan kPageErase{20'000'000, 40'000'000};
constexpr BusySpan kMassErase{20'000'000, 40'000'000};
// The reset that follows the readout commands and option writes (ours).
constexpr uint64_t kResetNs = 2'000'000;
// Far enough off that adding a character time cannot wrap.
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max() / 4;
// Flash covered by one write-protection bit, except the last bit, which takes everything from
// there up.
constexpr uint32_t kWrpBytes = 4096;

StmLoaderPart Stm32Part(const char* name, uint32_t kib, uint16_t pid, int package) {
  StmLoaderPart part;
  part.name = name;
  part.flashBytes = kib * 1024;
  part.flashBase = kStm32FlashBase;
  part.pid = pid;
  part.package = package;
  part.minMv = 2000;
  part.maxMv = 3600;
  // LQFP48: NRST 7, VSS_1 23, VDD_1 24, PA9 (USART1_TX) 30, PA10 (USART1_RX) 31.
  part.pins = {48, 24, 23, 31, 30, 7};
  // An 11-bit character is start, eight data bits, parity and stop.
  part.framing = {1, 11, false};
  return part;
}

}  // namespace

// A reset of 0 leaves NRST unwired, and the closing flag puts the chip behind a regulator;
// StmLoaderOn acts on both.
const StmLoaderPlace kStmCablePlace{kUartCableTxPin, kUartCableRxPin, 0, 40, true};
const StmLoaderPlace kStmLqfp48Place{10, 11, 0, 26, false};
const StmLoaderPlace kStmLqfp32Place{10, 11, 13, 14, false};

StmLoaderCore::StmLoaderCore(const StmLoaderPart& part, uint8_t erased)
    : part_(part), erased_(erased), flash_(part.flashBytes, erased), minMv_(part.minMv), maxMv_(part.maxMv) {}

void StmLoaderCore::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  const uint64_t now = clock_.Now();
  bool running = SupplyGood(pins, part_.pins.vdd, part_.pins.vss, minMv_, maxMv_);
  // NRST counts only where the board wires it; otherwise its level is not looked at.
  if (running && nrstWired && !pins.Level(part_.pins.nrst)) running = false;
  if (!running) {
    // kNever is left out because a chip planted as never ready can only be powered down, which
    // breaks no rule.
    if (state_ != State::kOff && busyUntil_ > now && busyUntil_ != kNever) {
      Violation("supply or reset lost while programming or erasing");
    }
    state_ = State::kOff;
    busyUntil_ = 0;
    resetAt_.reset();
    answers_.Clear();
    unsent_.clear();
    owed_.reset();
    return;
  }
  // Only the step out of kOff starts the loader, so later pin changes do not restart the sync
  // window.
  if (state_ == State::kOff) Start(now);
}

// Runs at power-up and again after a loader reset. Queued answers are not cleared, since the
// acknowledgement sent before a reset may still be waiting to be taken.
void StmLoaderCore::Start(uint64_t now) {
  ++starts;
  startedAt_ = now;
  resetAt_.reset();
  busyUntil_ = 0;
  collected_.clear();
  unsent_.clear();
  owed_.reset();
  state_ = silentLoader || !LoaderStarts() ? State::kSilent : State::kWaitSync;
}

// Without reply mode the whole answer is queued at once. In reply mode the bytes wait in unsent_
// and go out singly, each after the host has echoed the one before.
void StmLoaderCore::Answer(const std::vector<uint8_t>& bytes, uint64_t readyAt) {
  if (!part_.framing.replyMode) {
    answers_.Queue(bytes, Line(), readyAt);
    return;
  }
  for (uint8_t b : bytes) unsent_.emplace_back(b, readyAt);
  if (!owed_) SendNext(readyAt);
}

void StmLoaderCore::SendNext(uint64_t earliest) {
  if (unsent_.empty()) return;
  const auto [byte, readyAt] = unsent_.front();
  unsent_.pop_front();
  // A byte goes neither before its own ready time nor before the turnaround after the last echo.
  const uint64_t at = std::max(readyAt, earliest);
  answers_.Queue({byte}, Line(), at);
  // Remembers the byte and the time its character ends, so that TakeReply can tell an early echo
  // from a wrong one.
  owed_ = std::make_pair(byte, at + UartCharNs(Line()));
}

void StmLoaderCore::TakeReply(uint8_t byte, uint64_t now) {
  const auto [expected, sentAt] = *owed_;
  // Cleared before SendNext, which sets it again for the next byte. A wrong echo is reported, but
  // the answer goes on.
  owed_.reset();
  if (now < sentAt) {
    Violation("reply mode: " + Hex2(byte) + " came before the loader had sent " + Hex2(expected));
  } else if (byte != expected) {
    Violation("reply mode: the host sent " + Hex2(byte) + " back for " + Hex2(expected));
  }
  SendNext(now + kTurnaroundNs);
}

void StmLoaderCore::UartReceived(uint8_t byte, const UartLine& line, uint64_t now) {
  clock_.Sync(now);
  if (state_ == State::kOff) return;
  // The reset is carried out when the first character after it arrives, but dated from its due
  // time, so that the sync window counts from the reset and not from that character.
  if (resetAt_ && now >= *resetAt_) Start(*resetAt_);
  // A resetAt_ still set here lies in the future: the loader hears nothing until then.
  if (state_ == State::kSilent || resetAt_) return;
  // In reply mode the character after one of the loader's is its echo.
  if (owed_ && UartLinesMatch(line, Line())) {
    TakeReply(byte, now);
    return;
  }
  // Characters that come during programming or erasing are lost without an answer.
  if (now < busyUntil_) return;
  if (state_ == State::kWaitSync) {
    // A window of 0 sets no limit.
    if (SyncWindowNs() && now - startedAt_ > SyncWindowNs()) {
      state_ = State::kSilent;  // the loader has handed over to the user program
      return;
    }
    // The framing must be the loader's; the bit time is measured on the 0x7F.
    if (byte != kSync || line.parity != part_.framing.parity || line.charBits != part_.framing.charBits) return;
    line_ = line;
    Ack(now + kTurnaroundNs);
    state_ = State::kCommand;
    return;
  }
  if (!UartLinesMatch(line, Line())) return;  // a framing or parity error
  Phase(byte, now);
}

void StmLoaderCore::Phase(uint8_t byte, uint64_t now) {
  const uint64_t at = now + kTurnaroundNs;
  switch (state_) {
    case State::kCommand:
      command_ = byte;
      state_ = State::kComplement;
      return;
    case State::kComplement:
      // Command 0x11 must be followed by 0xEE.
      if (byte != uint8_t(~command_)) {
        Nack(at);
        state_ = State::kCommand;
        return;
      }
      // Set before the call, because Command may move on to an address or erase phase; set
      // afterwards, it would undo that.
      state_ = State::kCommand;
      if (!Command(command_, at)) Nack(at);
      return;
    case State::kErase:
      // A first byte of 0xFF asks for the whole flash, so it is held until its complement comes;
      // any other value is a page count.
      if (collected_.empty() && byte == 0xFF) {
        collected_.push_back(byte);
        return;
      }
      if (!collected_.empty()) {
        // 0xFF and its complement 0x00: the whole flash.
        state_ = State::kCommand;
        uint64_t doneAt = at;
        // The tests run from left to right, so a bad complement or a planted refusal erases
        // nothing.
        if (byte != 0x00 || refuseErase || !EraseAll(at, doneAt)) {
          Nack(at);
          return;
        }
        busyUntil_ = doneAt == kNever ? kNever : doneAt;
        Ack(doneAt);
        return;
      }
      // For N = 2 that is 5 bytes: N itself, three page numbers and the checksum.
      expected_ = size_t(byte) + 3;  // N, N+1 page numbers, checksum
      collected_.push_back(byte);
      state_ = State::kErasePages;
      return;
    default:
      collected_.push_back(byte);
      Collected(now);
      return;
  }
}

void StmLoaderCore::Collected(uint64_t now) {
  const uint64_t at = now + kTurnaroundNs;
  switch (state_) {
    case State::kAddress: {
      // Four address bytes, highest first, and their XOR: 08 00 40 00 needs 48.
      if (collected_.size() < 5) return;
      const uint8_t x = collected_[0] ^ collected_[1] ^ collected_[2] ^ collected_[3];
      address_ = uint32_t(collected_[0]) << 24 | uint32_t(collected_[1]) << 16 | uint32_t(collected_[2]) << 8 |
                 collected_[3];
      // Only the start address is judged here; Read and Write deal with a range that runs past the
      // end.
      if (x != collected_[4] || !AddressOk(command_, address_)) {
        Nack(at);
        state_ = State::kCommand;
        return;
      }
      Ack(at);
      if (command_ == kRead) {
        Expect(State::kCount, 2);
      } else {
        // The length is not known yet: the first data byte carries it.
        Expect(State::kData, 0);
      }
      return;
    }
    case State::kCount: {
      if (collected_.size() < 2) return;
      state_ = State::kCommand;
      // The count is one less than the bytes wanted: FF with complement 00 reads 256.
      if (collected_[1] != uint8_t(~collected_[0])) {
        Nack(at);
        return;
      }
      // Queued ahead of the data with the same ready time, so the host gets the acknowledgement
      // first.
      Ack(at);
      Read(address_, size_t(collected_[0]) + 1, at);
      return;
    }
    case State::kData: {
      const size_t n = size_t(collected_[0]) + 1;
      // The count byte, n data bytes and the checksum: a count of FF makes 258 bytes in all.
      if (collected_.size() < n + 2) return;
      state_ = State::kCommand;
      uint8_t x = 0;
      for (uint8_t b : collected_) x ^= b;  // the checksum byte included: 0 when sound
      uint64_t doneAt = at;
      // Write comes last, so a bad checksum or an oversized block leaves memory untouched.
      if (x != 0 || n > LargestWrite() ||
          !Write(address_, std::vector<uint8_t>(collected_.begin() + 1, collected_.end() - 1), at, doneAt)) {
        Nack(at);
        return;
      }
      // Until doneAt further characters are ignored; the acknowledgement becomes ready at the same
      // time.
      busyUntil_ = doneAt;
      Ack(doneAt);
      return;
    }
    case State::kErasePages: {
      if (collected_.size() < expected_) return;
      state_ = State::kCommand;
      uint8_t x = 0;
      // The page count and the checksum are both included, so a sound frame gives 0.
      for (uint8_t b : collected_) x ^= b;
      uint64_t doneAt = at;
      if (x != 0 || refuseErase ||
          !ErasePages(std::vector<uint8_t>(collected_.begin() + 1, collected_.end() - 1), at, doneAt)) {
        Nack(at);
        return;
      }
      busyUntil_ = doneAt;
      Ack(doneAt);
      return;
    }
    default:
      return;
  }
}

// Returns true so that Command can chain it behind the protection test: a protected chip yields
// false there, and Phase sends the refusal.
bool StmLoaderCore::BeginTransfer(uint64_t at) {
  Ack(at);
  Expect(State::kAddress, 5);
  return true;
}

bool StmLoaderCore::BeginErase(uint64_t at) {
  Ack(at);
  Expect(State::kErase, 0);
  return true;
}

// --- STM32F10x -------------------------------------------------------------

std::vector<uint8_t> Stm32FactoryOptions() {
  std::vector<uint8_t> block(kStm32OptionBytes);
  for (size_t i = 0; i < block.size(); i += 2) {
    // Each option byte is followed by its complement. The first pair, A5 5A, leaves the flash
    // readable; the others are FF 00.
    block[i] = i == 0 ? 0xA5 : 0xFF;
    block[i + 1] = uint8_t(~block[i]);
  }
  return block;
}

const std::vector<StmLoaderPart>& Stm32LoaderParts() {
  static const std::vector<StmLoaderPart> parts = {
      Stm32Part("STM32F103C4", 16, 0x412, 48),  Stm32Part("STM32F103C6", 32, 0x412, 48),
      Stm32Part("STM32F103C8", 64, 0x410, 48),  Stm32Part("STM32F103CB", 128, 0x410, 48),
      Stm32Part("STM32F101C8", 64, 0x410, 48),  Stm32Part("STM32F103T8", 64, 0x410, 36),
      Stm32Part("STM32F103RB", 128, 0x410, 64), Stm32Part("STM32F103RC", 256, 0x414, 64),
      Stm32Part("STM32F103RE", 512, 0x414, 64),
  };
  return parts;
}

const StmLoaderPart* FindStm32LoaderPart(const std::string& name) {
  for (const StmLoaderPart& part : Stm32LoaderParts()) {
    // Sizes are compared first because std::equal reads as many characters of the part's name as
    // the searched name has. Case is ignored.
    if (part.name.size() == name.size() &&
        std::equal(name.begin(), name.end(), part.name.begin(),
                   [](char a, char b) { return std::toupper(uint8_t(a)) == std::toupper(uint8_t(b)); })) {
      return &part;
    }
  }
  return nullptr;
}

Stm32Loader::Stm32Loader(const StmLoaderPart& part) : StmLoaderCore(part, 0xFF) {
  const std::vector<uint8_t> factory = Stm32FactoryOptions();
  std::copy(factory.begin(), factory.end(), options.begin());
}

uint8_t Stm32Loader::Effective(int index) const {
  // A byte whose complement does not match counts as 0xFF: FE 01 gives FE, but FE FF gives FF.
  const uint8_t value = options[size_t(index) * 2];
  return options[size_t(index) * 2 + 1] == uint8_t(~value) ? value : 0xFF;
}

bool Stm32Loader::WriteProtected(uint32_t offset) const {
  // Offset 0x9000 is bit 9, found as bit 1 of option byte 5. The cap at 31 puts everything from
  // 124 KB up under the last bit. A cleared bit means protected.
  const uint32_t bit = std::min<uint32_t>(offset / kWrpBytes, 31);
  return !((Effective(4 + int(bit / 8)) >> (bit % 8)) & 1);
}

bool Stm32Loader::Command(uint8_t command, uint64_t at) {
  switch (command) {
    case kGetId:
      // The 0x01 is the number of identifier bytes less one; 0x410 goes out as 04 10.
      Answer({kStmAck, 0x01, uint8_t(part_.pid >> 8), uint8_t(part_.pid), kStmAck}, at);
      return true;
    case kRead:
    case kWrite:
      return !ReadProtected() && BeginTransfer(at);
    case kErase:
      return !ReadProtected() && BeginErase(at);
    case kReadoutProtect: {
      if (ReadProtected()) return false;
      Ack(at);
      const uint64_t done = at + kPageErase.Of(busy);
      // 00 and FF are a valid pair, so Effective(0) gives 0x00 and not the 0xFF of a mismatch.
      options[0] = 0x00;
      options[1] = 0xFF;
      // The second acknowledgement, due when the option bytes are programmed; the first only
      // accepted the command.
      Ack(done);
      ++resets;
      ResetAt(done + kResetNs);
      return true;
    }
    case kReadoutUnprotect: {
      Ack(at);
      const uint64_t done = at + kMassErase.Of(busy) + kPageErase.Of(busy);
      // Lifting the protection costs the whole flash, whether or not protection was set. The
      // factory options also lift any write protection.
      EraseFlash();
      const std::vector<uint8_t> factory = Stm32FactoryOptions();
      std::copy(factory.begin(), factory.end(), options.begin());
      Ack(done);
      ++resets;
      ResetAt(done + kResetNs);
      return true;
    }
    default:
      Violation("boot-loader command " + Hex2(command) + " not modelled");
      return false;
  }
}

bool Stm32Loader::AddressOk(uint8_t, uint32_t address) {
  if (address >= kStm32OptionBase && address < kStm32OptionBase + kStm32OptionBytes) return true;
  // The first comparison keeps the unsigned subtraction from wrapping for addresses below the
  // flash.
  return address >= part_.flashBase && address - part_.flashBase < part_.flashBytes;
}

void Stm32Loader::Read(uint32_t address, size_t n, uint64_t at) {
  std::vector<uint8_t> data(n, 0);
  // The region is looked up for each byte, since up to 256 bytes can run over the end of one.
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = address + uint32_t(i);
    if (a >= kStm32OptionBase && a < kStm32OptionBase + kStm32OptionBytes) {
      data[i] = options[a - kStm32OptionBase];
    } else if (a >= part_.flashBase && a - part_.flashBase < part_.flashBytes) {
      data[i] = faults.Read(a - part_.flashBase, flash_[a - part_.flashBase]);
    } else {
      data[i] = 0xFF;  // past the end of a region: reserved space
    }
  }
  Answer(data, at);
}

bool Stm32Loader::Write(uint32_t address, const std::vector<uint8_t>& data, uint64_t at, uint64_t& doneAt) {
  if (address >= kStm32OptionBase && address < kStm32OptionBase + kStm32OptionBytes) {
    // Checked before the erase, so a refused block leaves the old options in place.
    if (address - kStm32OptionBase + data.size() > kStm32OptionBytes) return false;
    // The option page is erased first: what is not written reads 0xFF.
    options.fill(0xFF);
    std::copy(data.begin(), data.end(), options.begin() + (address - kStm32OptionBase));
    // One page erase, then one half-word for every two bytes of the whole option block, however
    // few were sent.
    doneAt = at + kPageErase.Of(busy) + kHalfWordProgram.Of(busy) * (kStm32OptionBytes / 2);
    ++resets;
    ResetAt(doneAt + kResetNs);
    return true;
  }
  // Relies on AddressOk having placed the address at or above the flash base.
  const uint32_t first = address - part_.flashBase;
  if (first + data.size() > part_.flashBytes) return false;
  // The cells stay unchanged, and the acknowledgement lies too far off to come.
  if (faults.neverReady) {
    doneAt = kNever;
    return true;
  }
  uint64_t halfWords = 0;
  // Flash is programmed in half-words, so an odd start is rounded down. Two bytes at offset 3
  // touch half-words 2 and 4: the first byte goes to 3, the second to 4, and cells 2 and 5 keep
  // their values.
  for (uint32_t hw = first & ~1u; hw < first + data.size(); hw += 2) {
    uint8_t next[2] = {flash_[hw], flash_[hw + 1]};
    for (uint32_t k = 0; k < 2; ++k) {
      if (hw + k >= first && hw + k < first + data.size()) next[k] = data[hw + k - first];
    }
    const bool erased = flash_[hw] == 0xFF && flash_[hw + 1] == 0xFF;
    // A half-word that is not erased takes only 0x0000. On a refusal the half-words before it stay
    // programmed.
    if (WriteProtected(hw) || (!erased && (next[0] | next[1]) != 0)) {
      doneAt = at + kHalfWordProgram.Of(busy) * halfWords;
      return false;  // the flash's programming error: the loader refuses
    }
    for (uint32_t k = 0; k < 2; ++k) flash_[hw + k] = faults.Programmed(hw + k, next[k]);
    ++halfWords;
  }
  doneAt = at + kHalfWordProgram.Of(busy) * halfWords;
  return true;
}

void Stm32Loader::EraseFlash() {
  std::fill(flash_.begin(), flash_.end(), uint8_t(0xFF));
  // After the fill, so that stuck cells show through the erase.
  faults.ApplyStuck(flash_, 0, uint32_t(flash_.size()));
}

bool Stm32Loader::EraseAll(uint64_t at, uint64_t& doneAt) {
  // One protected group refuses the mass erase before anything is changed.
  for (uint32_t offset = 0; offset < part_.flashBytes; offset += kWrpBytes) {
    if (WriteProtected(offset)) return false;
  }
  EraseFlash();
  doneAt = faults.neverReady ? kNever : at + kMassErase.Of(busy);
  return true;
}

bool Stm32Loader::ErasePages(const std::vector<uint8_t>& pages, uint64_t at, uint64_t& doneAt) {
  // The whole list is checked before the first page is erased, so one bad number leaves every page
  // as it was.
  for (uint8_t page : pages) {
    const uint32_t offset = uint32_t(page) * PageBytes();
    if (offset >= part_.flashBytes || WriteProtected(offset)) return false;
  }
  for (uint8_t page : pages) {
    const uint32_t offset = uint32_t(page) * PageBytes();
    std::fill_n(flash_.begin() + offset, PageBytes(), uint8_t(0xFF));
    faults.ApplyStuck(flash_, offset, PageBytes());
  }
  // Each entry costs a page time, repeats included: three entries at 20 ms take 60 ms.
  doneAt = faults.neverReady ? kNever : at + kPageErase.Of(busy) * pages.size();
  return true;
}

std::shared_ptr<SimChip> StmLoaderOn(std::shared_ptr<StmLoaderCore> chip, const StmLoaderPlace& place) {
  const StmLoaderPins& p = chip->part().pins;
  CableWiring wiring;
  // The lines cross: the chip's RXD sits on the host's transmit line and its TXD on the receive
  // line.
  wiring.lines = {{p.rxd, place.tx}, {p.txd, place.rx}};
  if (place.reset) {
    wiring.lines.push_back({p.nrst, place.reset});
    // From now on Inputs holds the loader off while NRST is low.
    chip->nrstWired = true;
  }
  wiring.vccSocketPin = place.vcc;
  wiring.vccChipPins = {p.vdd};
  wiring.gndChipPins = {p.vss};
  // A target board runs the chip from its own regulator on the cable's 5 V.
  if (place.regulator) chip->BehindRegulator(4500, 5500);
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}
