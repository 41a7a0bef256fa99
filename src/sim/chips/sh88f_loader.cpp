/*
 * Simulates a serial boot loader as a state machine fed from two sides. Inputs takes the pin
 * levels and decides at each start whether the loader listens; UartReceived takes characters and
 * steps through connect, speed choice, second connect and ready. Char gathers the text of a
 * record, Record checks and splits it, and Ready passes it to Program, Info or Erase, whose
 * replies wait in answers_ until they are due. Records that come before busyUntil_ are dropped. A
 * stop clears the half-read record, the queued answers and the busy time, but flash, configuration
 * and protection stay.
 */
#include "sim/chips/sh88f_loader.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

#include "sim/cable_board.h"

namespace {

constexpr uint8_t kSync = 0x55;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kAck = '.';
constexpr uint8_t kProgramFailed = 'E';
constexpr size_t kSyncRun = 8;  // 0x55 in a row before the first record counts

constexpr uint8_t kData = 0x00;
constexpr uint8_t kErase = 0x03;
constexpr uint8_t kInfo = 0x10;
constexpr uint8_t kConnect2 = 0x14;
constexpr uint8_t kConnect1 = 0x15;
constexpr uint16_t kConfigurationAt = 0x0806;
constexpr uint16_t kProtectionAt = 0x080A;
const std::vector<uint8_t> kConnect1Data = {0x04, 0x08, 0x00, 0x00};
const std::vector<uint8_t> kConnect2Data = {0x0A, 0x80, 0x0A, 0x84, 0x00};
constexpr uint8_t kWholeChip = 0x07;

// Answer lengths and the version text (a stand-in of ours).
constexpr size_t kConnect1Answer = 11;
constexpr size_t kConnect2Answer = 21;
constexpr size_t kNameAt = 8;
constexpr char kVersion[] = "LOADER1.00";

// Our reading of the loader's pace.
constexpr uint64_t kAnswerDelayNs = 100'000;
constexpr BusySpan kByteProgram{20'000, 40'000};
constexpr BusySpan kChipErase{10'000'000, 20'000'000};
// As a busy end this time is never reached, so every later record is lost until the chip stops.
// Inputs also tests for it, so that stopping such a chip is not reported as an interrupted write.
constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Bits a planted fault holds: not the host's doing when they read 0.
uint8_t StuckMask(const ChipFaults& faults, uint32_t address) {
  uint8_t mask = 0;
  for (const ChipFaults::Stuck& s : faults.stuck) {
    if (s.address == address) mask |= s.mask;
  }
  return mask;
}

std::vector<Sh88fPart> BuildParts() {
  // 40-pin parts in DIP40 (the LQFP48 adapter carries the same signals); the
  // 20-pin ones in the 8051 DIP20 pin-out.
  return {
      {"SH88F516", 64 * 1024, &Mcs51Dip40(), false},
      {"SH88F4051", 8 * 1024, &Mcs51Dip20(), true},
      {"SH88F2051", 4 * 1024, &Mcs51Dip20(), true},
  };
}

}  // namespace

const std::vector<Sh88fPart>& Sh88fParts() {
  // Built once and kept for the whole run, so the pointers FindSh88fPart hands out stay valid.
  static const std::vector<Sh88fPart> parts = BuildParts();
  return parts;
}

const Sh88fPart* FindSh88fPart(const std::string& name) {
  for (const Sh88fPart& part : Sh88fParts()) {
    // The lengths must match first: std::equal walks name.size() characters of part.name and would
    // run past a shorter one.
    if (part.name.size() != name.size()) continue;
    if (std::equal(name.begin(), name.end(), part.name.begin(),
                   [](char a, char b) { return std::toupper(uint8_t(a)) == std::toupper(uint8_t(b)); })) {
      return &part;
    }
  }
  return nullptr;
}

Sh88fLoader::Sh88fLoader(const Sh88fPart& part)
    : nameText(part.name), part_(part), flash_(part.flashBytes, 0xFF), protection_(kSh88fProtectionBytes, 0xFF) {}

SimSupplyWindow Sh88fLoader::SupplyWindow() const { return {Pin(kMcs51Vcc), part_.minMv, part_.maxMv}; }

// Serves both directions: UartReceived compares incoming characters with it and Answer sends on
// it. In kSpeed it is still the connect line; the fast bit time counts only from kConnect2 on.
UartLine Sh88fLoader::Line() const {
  if (state_ == State::kConnect2 || state_ == State::kReady) return {0, fastBitTime_, kSh88fSyncLine.charBits};
  return kSh88fSyncLine;
}

bool Sh88fLoader::Running(const SimChipPins& pins) const {
  if (!SupplyGood(pins, Pin(kMcs51Vcc), Pin(kMcs51Gnd), part_.minMv, part_.maxMv)) return false;
  // The configuration is read at each call, so a newly written bit 5 changes the meaning of RST at
  // the next Inputs, without a restart.
  const bool resetIsPort = part_.resetOption && (configuration & kSh88fResetIsPort);
  return resetIsPort || !pins.Level(Pin(kMcs51Rst));
}

void Sh88fLoader::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  int supplied = 0;
  // Stops at the first pin other than VCC that carries a voltage. The pin is remembered in
  // suppliedPin_, so a steady wrong supply is reported once and again only after it goes away or
  // moves.
  for (int pin = 1; pin <= PinCount() && !supplied; ++pin) {
    if (pin != Pin(kMcs51Vcc) && pins.Millivolts(pin) > 0) supplied = pin;
  }
  if (supplied && supplied != suppliedPin_) {
    Violation("a supply on pin " + std::to_string(supplied) + ", which takes none");
  }
  suppliedPin_ = supplied;
  if (!Running(pins)) {
    if (state_ != State::kOff && clock_.Now() < busyUntil_ && busyUntil_ != kForever) {
      Violation("stopped while the loader was erasing or programming");
    }
    state_ = State::kOff;
    text_.clear();
    answers_.Clear();
    busyUntil_ = 0;
    return;
  }
  // Everything below happens only on the step out of kOff. P1.0, P1.1 and the ISP bits are
  // therefore sampled once per start, and later changes wait for the next one.
  if (state_ != State::kOff) return;
  startedAt_ = clock_.Now();
  syncRun_ = 0;
  fastBitTime_ = 0;
  text_.clear();
  const bool p1Low = pins.Level(Pin(Mcs51Port(1, 0))) == 0 && pins.Level(Pin(Mcs51Port(1, 1))) == 0;
  const bool listens = !(configuration & kSh88fIspDisabled) && ((configuration & kSh88fIspAnyPins) || p1Low);
  state_ = listens ? State::kListen : State::kUserProgram;
}

void Sh88fLoader::UartReceived(uint8_t byte, const UartLine& line, uint64_t now) {
  clock_.Sync(now);
  if (silentLoader) return;
  switch (state_) {
    case State::kListen:
      // The window limits only the first 0x55: one at 99 ms keeps the loader listening and the
      // rest of the burst may run past 100 ms, while a first character at 101 ms finds the user
      // program running. The test runs when a character arrives, as no timer ends the window.
      if (syncRun_ == 0 && clock_.Now() > startedAt_ + kSh88fListenWindowNs) {
        state_ = State::kUserProgram;
        return;
      }
      if (!UartLinesMatch(line, kSh88fSyncLine)) {
        text_.clear();
        return;
      }
      // 0x55 counts as sync only between records. Within one it goes on to Char, which drops the
      // record because 'U' is no hex digit.
      if (byte == kSync && text_.empty()) {
        ++syncRun_;
        return;
      }
      if (size_t(syncRun_) < kSyncRun) return;
      Char(byte, clock_.Now());
      return;
    case State::kSpeed:
      if (neverSwitchSpeed || byte != kSync || line.parity != 0 || line.charBits != kSh88fSyncLine.charBits) return;
      // The speed is not measured from the byte; the sender's line settings are compared with each
      // allowed bit time. A 0x55 at another speed leaves the loader waiting here.
      for (uint16_t fast : kSh88fFastBitTimes) {
        if (UartLinesMatch(line, {0, fast, kSh88fSyncLine.charBits})) {
          fastBitTime_ = fast;
          state_ = State::kConnect2;
          return;
        }
      }
      return;
    case State::kConnect2:
    case State::kReady:
      if (!UartLinesMatch(line, Line())) {
        text_.clear();  // a framing error: the record is lost
        return;
      }
      Char(byte, clock_.Now());
      return;
    default:
      return;
  }
}

// Collects one record in text_. A ':' restarts it even in the middle of a record, so the host can
// recover from a broken one, and anything else is ignored while text_ is empty.
void Sh88fLoader::Char(uint8_t byte, uint64_t now) {
  if (byte == ':') {
    text_ = ":";
    return;
  }
  if (text_.empty()) return;
  if (HexDigit(char(byte)) < 0) {
    text_.clear();
    return;
  }
  text_.push_back(char(byte));
  if (text_.size() < 3) return;
  const size_t count = size_t(HexDigit(text_[1]) << 4 | HexDigit(text_[2]));
  // Eleven characters are fixed: the colon and two digits each for count, type and checksum, plus
  // four for the address. With a count of 4 the record is complete at 19 characters, without
  // waiting for a line end.
  if (text_.size() < 11 + 2 * count) return;
  Record(now);
  text_.clear();
}

// Relies on Char for hex digits only and a full length, so bytes holds at least five entries:
// count, two address bytes, type and checksum. The data lies between type and checksum and is
// empty for a count of 0.
void Sh88fLoader::Record(uint64_t now) {
  std::vector<uint8_t> bytes;
  for (size_t i = 1; i + 1 < text_.size(); i += 2) {
    bytes.push_back(uint8_t(HexDigit(text_[i]) << 4 | HexDigit(text_[i + 1])));
  }
  uint8_t sum = 0;
  // The sum wraps at 256. The connect record with address 0 adds up to 0x04 + 0x15 + 0x04 + 0x08 =
  // 0x25, so its checksum must be 0xDB.
  for (uint8_t b : bytes) sum = uint8_t(sum + b);
  if (sum != 0) return;
  if (now < busyUntil_) return;
  const uint8_t type = bytes[3];
  const uint16_t address = uint16_t(bytes[1] << 8 | bytes[2]);
  const std::vector<uint8_t> data(bytes.begin() + 4, bytes.end() - 1);
  switch (state_) {
    case State::kListen:
      if (type != kConnect1 || data != kConnect1Data) {
        Violation("record type " + Hex(type) + " before the connect record: not modelled");
        return;
      }
      {
        std::vector<uint8_t> answer(kConnect1Answer, 0);
        answer[0] = kCarriageReturn;
        // Copies the ten characters of the text after the carriage return and leaves out its
        // terminating zero.
        std::copy_n(kVersion, kConnect1Answer - 1, answer.begin() + 1);
        Answer(answer, now + kAnswerDelayNs);
      }
      state_ = State::kSpeed;
      return;
    case State::kConnect2:
      if (type != kConnect2 || data != kConnect2Data) {
        Violation("record type " + Hex(type) + " before the second connect record: not modelled");
        return;
      }
      [[fallthrough]];
    // Ready also takes the second connect record, so a host may repeat it later and get the same
    // answer.
    default:
      Ready(type, address, data, now);
      return;
  }
}

void Sh88fLoader::Ready(uint8_t type, uint16_t address, const std::vector<uint8_t>& data, uint64_t now) {
  switch (type) {
    case kConnect2: {
      if (data != kConnect2Data) break;
      std::vector<uint8_t> answer(kConnect2Answer, '0');
      answer[0] = kCarriageReturn;
      std::copy_n(kVersion, kNameAt - 1, answer.begin() + 1);
      // A name gets at most 21 - 8 = 13 characters and a longer one is cut. "SH88F516" fills bytes
      // 8 to 15, and bytes 16 to 20 keep their '0'.
      const size_t length = std::min(nameText.size(), kConnect2Answer - kNameAt);
      std::copy_n(nameText.begin(), length, answer.begin() + long(kNameAt));
      state_ = State::kReady;
      Answer(answer, now + kAnswerDelayNs);
      return;
    }
    case kData:
      Program(address, data, now);
      return;
    case kInfo:
      Info(address, data, now);
      return;
    case kErase:
      if (address != 0 || data != std::vector<uint8_t>{kWholeChip}) break;
      Erase(now);
      return;
    default:
      break;
  }
  Violation("record type " + Hex(type) + " at " + Hex(address, 4) + " with " + std::to_string(data.size()) +
            " bytes: not modelled");
}

void Sh88fLoader::Program(uint16_t address, const std::vector<uint8_t>& data, uint64_t now) {
  // The sum is formed in size_t and cannot wrap at 16 bits: on a 64 KB part one byte at 0xFFFF
  // fits, and two are refused before any cell changes.
  if (data.empty() || address + data.size() > flash_.size()) {
    Violation("data record at " + Hex(address, 4) + " past the flash");
    return;
  }
  if (protected_) return;
  bool raised = false;
  bool failed = false;
  for (size_t i = 0; i < data.size(); ++i) {
    const uint32_t at = address + uint32_t(i);
    // Must run before the cell is overwritten. It finds bits that should be 1 but are already 0:
    // 0x0F over 0xF0 gives 0x0F, a violation, and the cell ends at 0x00, which also makes the
    // answer 'E'. Bits held by a planted fault cause the 'E' alone.
    if (data[i] & ~flash_[at] & ~StuckMask(faults, at)) raised = true;
    flash_[at] = faults.Programmed(at, uint8_t(flash_[at] & data[i]));
    if (flash_[at] != data[i]) failed = true;
  }
  if (raised) Violation("data record at " + Hex(address, 4) + " programmed over cells not erased");
  if (faults.neverReady) {
    busyUntil_ = kForever;
    return;
  }
  // The time grows with the record: 16 bytes at the typical 20 us take 320 us. The answer is due
  // at the same moment, and a record arriving exactly then is accepted.
  busyUntil_ = now + data.size() * kByteProgram.Of(busy);
  Answer({failed ? kProgramFailed : kAck, '\r', '\n'}, busyUntil_);
}

void Sh88fLoader::Info(uint16_t address, const std::vector<uint8_t>& data, uint64_t now) {
  if (address == kConfigurationAt && data.size() == 4) {
    if (protected_) return;
    // Replaces the whole value, unlike flash, where bits only clear. The bytes 00 01 00 40 give
    // 0x40000100.
    configuration = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  } else if (address == kProtectionAt && data.size() == kSh88fProtectionBytes) {
    protection_ = data;
    // Any 17 bytes protect the chip, whatever their values; only Erase takes this back.
    protected_ = true;
  } else {
    Violation("information record at " + Hex(address, 4) + " with " + std::to_string(data.size()) +
              " bytes: not modelled");
    return;
  }
  if (faults.neverReady) {
    busyUntil_ = kForever;
    return;
  }
  busyUntil_ = now + data.size() * kByteProgram.Of(busy);
  Answer({kAck, '\r', '\n'}, busyUntil_);
}

// Works on a protected chip too, and is its way out. The configuration value is left as it was.
void Sh88fLoader::Erase(uint64_t now) {
  std::fill(flash_.begin(), flash_.end(), 0xFF);
  // Has to follow the fill, which would otherwise heal the stuck cells.
  faults.ApplyStuck(flash_, 0, uint32_t(flash_.size()));
  std::fill(protection_.begin(), protection_.end(), 0xFF);
  protected_ = false;
  if (faults.neverReady) {
    busyUntil_ = kForever;
    return;
  }
  busyUntil_ = now + kChipErase.Of(busy);
  Answer({kAck, '\r', '\n'}, busyUntil_);
}

void Sh88fLoader::Answer(const std::vector<uint8_t>& bytes, uint64_t readyAt) {
  // The line is fixed when the answer is queued, so a later change of state does not alter its
  // speed.
  answers_.Queue(bytes, Line(), readyAt);
}

std::shared_ptr<SimChip> Sh88fLoaderOnIspCable(std::shared_ptr<Sh88fLoader> chip) {
  CableWiring wiring;
  // The lines cross: the chip receives on what the cable sends. All pin numbers are read before
  // chip is moved away in the return.
  wiring.lines = {{chip->RxdPin(), kUartCableTxPin}, {chip->TxdPin(), kUartCableRxPin}};
  wiring.vccSocketPin = kUartCableVccPin;
  wiring.vccChipPins = {chip->Pin(kMcs51Vcc)};
  wiring.gndChipPins = {chip->Pin(kMcs51Gnd)};
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}
