#include "sim/chips/stc_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <utility>

#include "sim/cable_board.h"

namespace {

constexpr uint8_t kSync = 0x7F;
constexpr uint8_t kHost[3] = {0x46, 0xB9, 0x6A};
constexpr uint8_t kLoaderMark = 0x68;
constexpr uint8_t kEnd = 0x16;
constexpr size_t kLongestFrame = 300;
constexpr size_t kHeader = 6;  // 46 B9 6A, length, command
constexpr size_t kTrailer = 3;  // sum, end byte

constexpr uint8_t kStatus = 0x50;
constexpr uint8_t kSpeedSetUp = 0x50;
constexpr uint8_t kSpeedAccepted = 0x8F;
constexpr uint8_t kSpeedRefused = 0x80;
constexpr uint8_t kNewSpeed = 0x8F;
constexpr uint8_t kSpeedConfirm = 0x8E;
constexpr uint8_t kErase = 0x84;
constexpr uint8_t kWriteBlock = 0x00;
constexpr uint8_t kEndOfWriting = 0x69;
constexpr uint8_t kOptions = 0x8D;
constexpr size_t kOptionPayload = 20;
constexpr size_t kOption3At = 8;
constexpr size_t kBlockHeader = 6;  // 32-bit address, 16-bit length

// Our reading of the loader's pace (STC publishes none of it).
constexpr uint64_t kAnswerDelayNs = 100'000;
constexpr BusySpan kByteProgram{55'000, 100'000};
constexpr uint32_t kSectorBytes = 512;
constexpr BusySpan kSectorErase{10'000'000, 20'000'000};
constexpr BusySpan kOptionWrite{10'000'000, 20'000'000};
constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();

// Option bits the loader itself acts on.
constexpr uint8_t kOpt0ResetPin = 0x01;  // 1: pin 9 is RST, 0: P4.7
constexpr uint8_t kOpt1External = 0x02;  // 1: crystal or clock on XTAL1, 0: internal RC
constexpr uint8_t kOpt3AnyP1 = 0x01;     // 0: download only with P1.0 and P1.1 low

std::vector<StcLoaderPart> BuildParts() {
  std::vector<StcLoaderPart> parts;
  const int sizes[] = {8, 16, 32, 40, 48, 52, 56, 60};
  for (bool low : {false, true}) {
    for (bool ad : {false, true}) {
      for (int kib : sizes) {
        char name[32];
        std::snprintf(name, sizeof name, "STC12%s5A%02d%s", low ? "LE" : "C", kib, ad ? "AD" : "S2");
        StcLoaderPart part;
        part.name = name;
        part.flashBytes = uint32_t(kib) * 1024;
        part.minMv = low ? 2200 : 3500;
        part.maxMv = low ? 3600 : 5500;
        part.mcuCode = {uint8_t(low ? 0xE1 : 0xD1), uint8_t(kib | (ad ? 0x80 : 0))};
        parts.push_back(part);
      }
    }
  }
  return parts;
}

uint16_t Sum16(const std::vector<uint8_t>& bytes, size_t first, size_t last) {
  uint16_t sum = 0;
  for (size_t i = first; i < last; ++i) sum = uint16_t(sum + bytes[i]);
  return sum;
}

}  // namespace

const std::vector<StcLoaderPart>& StcLoaderParts() {
  static const std::vector<StcLoaderPart> parts = BuildParts();
  return parts;
}

const StcLoaderPart* FindStcLoaderPart(const std::string& name) {
  for (const StcLoaderPart& part : StcLoaderParts()) {
    if (part.name.size() != name.size()) continue;
    if (std::equal(name.begin(), name.end(), part.name.begin(),
                   [](char a, char b) { return std::toupper(uint8_t(a)) == std::toupper(uint8_t(b)); })) {
      return &part;
    }
  }
  return nullptr;
}

StcLoader::StcLoader(const StcLoaderPart& part, const Mcs51Package& package)
    : part_(part), package_(package), flash_(part.flashBytes, 0xFF) {}

SimSupplyWindow StcLoader::SupplyWindow() const { return {Pin(kMcs51Vcc), part_.minMv, part_.maxMv}; }

uint32_t StcLoader::OscillatorHz(const SimChipPins& pins) const {
  if (!(options[1] & kOpt1External)) return kStcInternalRcHz;
  return pins.ClockHz(Pin(kMcs51Xtal1));
}

bool StcLoader::Running(const SimChipPins& pins) const {
  if (!SupplyGood(pins, Pin(kMcs51Vcc), Pin(kMcs51Gnd), part_.minMv, part_.maxMv)) return false;
  if ((options[0] & kOpt0ResetPin) && pins.Level(Pin(kMcs51Rst))) return false;
  return OscillatorHz(pins) != 0;
}

void StcLoader::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  int supplied = 0;
  for (int pin = 1; pin <= package_.pinCount && !supplied; ++pin) {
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
    frame_.clear();
    answers_.Clear();
    busyUntil_ = 0;
    return;
  }
  if (state_ != State::kOff) return;
  state_ = State::kSync;
  startedAt_ = clock_.Now();
  oscillatorHz_ = OscillatorHz(pins);
  syncRun_ = bursts_ = 0;
  bitTime_ = 0;
  speedAnnounced_ = false;
  const bool p1Low = pins.Level(Pin(Mcs51Port(1, 0))) == 0 && pins.Level(Pin(Mcs51Port(1, 1))) == 0;
  if (!(options[3] & kOpt3AnyP1) && !p1Low) state_ = State::kUserProgram;
}

uint16_t StcLoader::ClockCount() const {
  if (clockCount) return *clockCount;
  return uint16_t((oscillatorHz_ + kStcHzPerCount / 2) / kStcHzPerCount);
}

void StcLoader::UartReceived(uint8_t byte, const UartLine& line, uint64_t now) {
  clock_.Sync(now);
  if (state_ == State::kSync) {
    if (clock_.Now() > startedAt_ + kStcListenWindowNs) {
      state_ = State::kUserProgram;
      return;
    }
    if (silentLoader) return;
    if (byte != kSync || line.parity != part_.parity || line.charBits != part_.charBits) {
      syncRun_ = 0;
      return;
    }
    if (++syncRun_ < 2) return;
    syncRun_ = 0;
    if (bursts_++ < missedBursts) return;
    bitTime_ = line.bitTime;
    state_ = State::kFrames;
    SendStatus(clock_.Now());
    return;
  }
  if (state_ != State::kFrames) return;
  if (!UartLinesMatch(line, Line(bitTime_))) {
    frame_.clear();  // a framing or parity error: the frame is lost
    return;
  }
  FrameByte(byte, clock_.Now());
}

void StcLoader::FrameByte(uint8_t byte, uint64_t now) {
  if (frame_.size() < 3) {
    if (byte == kHost[frame_.size()]) {
      frame_.push_back(byte);
    } else {
      frame_.clear();
      if (byte == kHost[0]) frame_.push_back(byte);
    }
    return;
  }
  frame_.push_back(byte);
  if (frame_.size() < 5) return;
  const size_t total = size_t(frame_[3] << 8 | frame_[4]) + 2;
  if (total < kHeader + kTrailer || total > kLongestFrame) {
    frame_.clear();
    return;
  }
  if (frame_.size() < total) return;
  Frame(now);
  frame_.clear();
}

void StcLoader::Frame(uint64_t now) {
  const size_t total = frame_.size();
  const uint16_t sum = uint16_t(frame_[total - 3] << 8 | frame_[total - 2]);
  if (frame_.back() != kEnd || Sum16(frame_, 2, total - kTrailer) != sum) return;
  if (now < busyUntil_) return;
  const uint8_t command = frame_[5];
  const std::vector<uint8_t> payload(frame_.begin() + kHeader, frame_.end() - kTrailer);
  switch (command) {
    case kSpeedSetUp:
      if (payload.size() != 6 || payload[4] != part_.mcuCode[0] || payload[5] != part_.mcuCode[1]) return;
      Answer(refuseSpeed ? kSpeedRefused : kSpeedAccepted, {}, now + kAnswerDelayNs);
      return;
    case kNewSpeed:
      speedAnnounced_ = true;
      Answer(command, payload, now + kAnswerDelayNs);
      return;
    case kSpeedConfirm: {
      if (!speedAnnounced_) return;
      Answer(command, payload, now + kAnswerDelayNs);
      const uint16_t c = ClockCount();
      if (newBitTime) {
        bitTime_ = *newBitTime;
      } else if (c != 0) {
        bitTime_ = kStcSpeedNumerator / c;
      }
      return;
    }
    case kErase:
      Erase(now);
      return;
    case kWriteBlock:
      WriteBlock(payload, now);
      return;
    case kEndOfWriting:
      Answer(command, {}, now + kAnswerDelayNs);
      return;
    case kOptions:
      if (payload.size() != kOptionPayload) return;
      options = {payload[0], payload[1], payload[2], payload[kOption3At]};
      busyUntil_ = now + kOptionWrite.Of(busy);
      Answer(command, payload, busyUntil_);
      return;
    default:
      Violation("frame command " + Hex(command) + " not modelled");
      return;
  }
}

void StcLoader::Erase(uint64_t now) {
  std::fill(flash_.begin(), flash_.end(), 0xFF);
  faults.ApplyStuck(flash_, 0, uint32_t(flash_.size()));
  if (faults.neverReady) {
    busyUntil_ = kForever;
    return;
  }
  const uint32_t sectors = (uint32_t(flash_.size()) + kSectorBytes - 1) / kSectorBytes;
  busyUntil_ = now + sectors * kSectorErase.Of(busy);
  Answer(kErase, {}, busyUntil_, eraseLateCalls);
}

void StcLoader::WriteBlock(const std::vector<uint8_t>& payload, uint64_t now) {
  if (payload.size() <= kBlockHeader) return;
  const uint32_t address = uint32_t(payload[0]) << 24 | uint32_t(payload[1]) << 16 | uint32_t(payload[2]) << 8 |
                           payload[3];
  const size_t length = size_t(payload[4] << 8 | payload[5]);
  if (length != payload.size() - kBlockHeader || address > flash_.size() || length > flash_.size() - address) return;
  if (shortAnswerAt && *shortAnswerAt == address) {
    Answer(kWriteBlock, {}, now + kAnswerDelayNs);
    return;
  }
  bool raised = false;
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) {
    const uint32_t at = address + uint32_t(i);
    const uint8_t wanted = payload[kBlockHeader + i];
    if (wanted & ~flash_[at]) raised = true;
    flash_[at] = faults.Programmed(at, uint8_t(flash_[at] & wanted));
    sum = uint8_t(sum + flash_[at]);
  }
  if (raised) Violation("block at " + Hex(address, 4) + " programmed over cells not erased");
  if (faults.neverReady) {
    busyUntil_ = kForever;
    return;
  }
  busyUntil_ = now + length * kByteProgram.Of(busy);
  Answer(kWriteBlock, {sum}, busyUntil_);
}

void StcLoader::Answer(uint8_t command, const std::vector<uint8_t>& payload, uint64_t readyAt, int lateCalls) {
  const size_t length = payload.size() + 7;  // from 0x68 to the end byte
  std::vector<uint8_t> frame(length + 2, 0);
  frame[0] = kHost[0];
  frame[1] = kHost[1];
  frame[2] = kLoaderMark;
  frame[3] = uint8_t(length >> 8);
  frame[4] = uint8_t(length);
  frame[5] = command;
  std::copy(payload.begin(), payload.end(), frame.begin() + long(kHeader));
  const size_t end = kHeader + payload.size();
  const uint16_t sum = Sum16(frame, 2, end);
  frame[end] = uint8_t(sum >> 8);
  frame[end + 1] = uint8_t(sum);
  frame[end + 2] = kEnd;
  answers_.Queue(frame, Line(bitTime_), readyAt, lateCalls);
}

void StcLoader::SendStatus(uint64_t now) {
  const uint16_t c = ClockCount();
  std::vector<uint8_t> payload;
  for (int count = 0; count < 8; ++count) {  // frame bytes 6..21
    payload.push_back(uint8_t(c >> 8));
    payload.push_back(uint8_t(c));
  }
  payload.push_back(firmwareVersion);          // 22
  payload.push_back(uint8_t(firmwareLetter));  // 23
  payload.push_back(0x00);                     // 24
  payload.push_back(part_.mcuCode[0]);         // 25
  payload.push_back(part_.mcuCode[1]);         // 26
  payload.push_back(0x00);                     // 27
  payload.push_back(options[0]);               // 28
  payload.push_back(options[1]);               // 29
  payload.push_back(options[2]);               // 30
  payload.push_back(0xFF);                     // 31
  payload.push_back(options[3]);               // 32
  Answer(kStatus, payload, now + kAnswerDelayNs);
}

std::shared_ptr<SimChip> StcLoaderOnIspCable(std::shared_ptr<StcLoader> chip) {
  CableWiring wiring;
  wiring.lines = {{chip->RxdPin(), kUartCableTxPin},
                  {chip->TxdPin(), kUartCableRxPin},
                  {chip->Pin(kMcs51Xtal1), kUartCableClockPin}};
  wiring.vccSocketPin = kUartCableVccPin;
  wiring.vccChipPins = {chip->Pin(kMcs51Vcc)};
  wiring.gndChipPins = {chip->Pin(kMcs51Gnd)};
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}
