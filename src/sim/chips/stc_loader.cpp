/*
 * Simulates the serial bootloader of STC 8051-type microcontrollers, so that host software can
 * download into a modelled chip. Inputs follows supply, reset and clock and opens a listening
 * session; UartReceived waits there for a sync burst, then hands bytes to FrameByte, which gathers
 * a frame for Frame to check and dispatch. The handlers change flash_, options and the line speed,
 * and reply through Answer, which queues timed frames in answers_. Erasing, block writes and
 * option writes move busyUntil_ forward, and frames completed before that time are dropped. Family
 * differences sit in the StcLoaderVariant tables, which BuildParts ties to part names, sizes and
 * IDs.
 */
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
// FrameByte drops a header that announces more than this, so a corrupt length cannot make frame_
// swallow the frames that follow.
constexpr size_t kLongestFrame = 300;
constexpr size_t kHeader = 6;  // 46 B9 6A, length, command

// Some values appear twice because direction decides their meaning: 0x50 from the loader is the
// status, from the host the speed set-up. 0x8F and 0x80 are likewise both answers and host
// commands.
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
constexpr uint8_t kSpeedCheck = 0x80;
constexpr uint8_t kCalibrate = 0x65;
constexpr size_t kBlockHeader = 6;  // 32-bit address, 16-bit length

// Our reading of the loader's pace (no source gives it).
constexpr uint64_t kAnswerDelayNs = 100'000;
// In nanoseconds per byte, on the same clock as busyUntil_. At 55'000 a 128-byte block keeps the
// loader busy for 7.04 ms.
constexpr BusySpan kByteProgram{55'000, 100'000};
constexpr uint32_t kEraseBlock = 256;  // the erase count's unit
constexpr uint32_t kSectorBytes = 512;
constexpr BusySpan kSectorErase{10'000'000, 20'000'000};
constexpr BusySpan kOptionWrite{10'000'000, 20'000'000};
// Marks a busy time that does not end: Frame then drops what arrives, and Inputs does not report a
// power-off during it as an interrupted erase or write.
constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();

// Option bits the loader itself acts on.
constexpr uint8_t kOpt0ResetPin = 0x01;  // MSR0: 1 pin 9 is RST, 0 P4.7
constexpr uint8_t kOpt1External = 0x02;  // MSR1: 1 crystal or clock on XTAL1, 0 internal RC
constexpr uint8_t kOpt3AnyP1 = 0x01;     // MSR3: 0 download only with P1.0 and P1.1 low
constexpr uint8_t kStc89AnyP1 = 0x04;    // the STC89's option byte: the same, bit 2
constexpr uint8_t kStc89TwelveClock = 0x01;  // the STC89's option byte: 0 six clocks a cycle

// The frames that carry the chip's ID: 36 01 ID at payload bytes 2..5.
constexpr uint8_t kIdMark[] = {0x36, 0x01};
constexpr size_t kIdFrame = 6;
constexpr size_t kIdAt = 4;
// The option frames' places of MSR0..MSR3 and of their copies.
constexpr size_t kShortPlaces[4] = {0, 1, 2, 3};
// For MSR0 to MSR2 the copy is the place itself, so in a short frame only MSR3 is really compared,
// byte 3 against byte 8.
constexpr size_t kShortCopies[4] = {0, 1, 2, 8};
constexpr size_t kLongPlaces[4] = {0, 1, 2, 4};
constexpr size_t kLongCopies[4] = {11, 12, 17, 9};

// The families' variants. The 8-bit loaders' line, sums and answers are
// documented for the STC12C2052; the STC12C54 follows it in our reading.
const StcLoaderVariant kStc12c5a{.name = "STC12C5A", .eraseBy512 = true, .packages = {40}};
// Fields left out of these tables keep the defaults of StcLoaderVariant. An optionAnswerPayload of
// 4 makes TakeOptions answer with just the four option bytes.
const StcLoaderVariant kStc12c56{
    .name = "STC12C56", .optionPayload = 32, .optionAnswerPayload = 4, .packages = {40, 20}, .optionAnswer = 0x80};
const StcLoaderVariant kStc12c52{.name = "STC12C52",
                                 .optionPayload = 32,
                                 .optionAnswerPayload = 4,
                                 .packages = {20, 16, 18, 40},
                                 .optionAnswer = 0x80};
const StcLoaderVariant kStc10{.name = "STC10", .eraseBy512 = true, .erasePayload = 7, .packages = {40}};
const StcLoaderVariant kStc11{.name = "STC11", .eraseBy512 = true, .erasePayload = 7, .packages = {40, 20, 16}};
const StcLoaderVariant kStc11f0x{
    .name = "STC11F0x", .eraseBy512 = true, .erasePayload = 7, .packages = {20, 16, 18, 40}};
// optionAnswerPayload = 0 is a set value and gives an empty option answer; leaving it unset would
// echo the whole request instead.
const StcLoaderVariant kStc12c2052{.name = "STC12C2052",
                                   .parity = 0,
                                   .charBits = 10,
                                   .sum8 = true,
                                   .wideStatus = true,
                                   .checksAnswered = true,
                                   .finishFrame = false,
                                   .optionPayload = 32,
                                   .optionAnswerPayload = 0,
                                   .packages = {20, 40},
                                   .eraseAnswer = 0x80,
                                   .blockAnswer = 0x80,
                                   .confirmAnswer = 0x8E,
                                   .optionAnswer = 0x80};
// Its writer's quirks on top: only the blocks below 512 and the first option
// frame of a start are answered; its checks start 04.
const StcLoaderVariant kStc12c54 = [] {
  // Copies the table above at start-up, so this definition has to stay below kStc12c2052 in the
  // same file to find it initialised.
  StcLoaderVariant v = kStc12c2052;
  v.name = "STC12C54";
  v.checkLead = 0x04;
  v.optionAnsweredOnce = true;
  v.blindFrom = 512;
  v.packages = {40, 20, 16, 18};
  return v;
}();
const StcLoaderVariant kStc15{
    .name = "STC15F100", .erasePayload = 7, .packages = {8}, .style = StcLoaderStyle::kStc15};
const StcLoaderVariant kStc89{.name = "STC89",
                              .parity = 0,
                              .charBits = 10,
                              .sum8 = true,
                              .checksAnswered = true,
                              .finishFrame = false,
                              .optionPayload = 4,
                              .optionAnswerPayload = 0,
                              .packages = {40},
                              .style = StcLoaderStyle::kStc89,
                              .eraseAnswer = 0x80,
                              .blockAnswer = 0x80,
                              .confirmAnswer = 0x8E,
                              .optionAnswer = 0x8D};
// The STC15F10x's speed byte d in 0x8E: 230400 / d baud.
constexpr uint32_t kStc15BaudNumerator = 230400;

// The MCU IDs the source lists; the parts not named here keep stand-ins.
const std::pair<const char*, uint16_t> kDocumentedIds[] = {
    {"STC89C51RC", 0xF001},    {"STC89C52RC", 0xF002},    {"STC89C54RD+", 0xF104},    {"STC89C55RD+", 0xF105},
    {"STC89C58RD+", 0xF108},   {"STC89C516RD+", 0xF110},  {"STC89LE51RC", 0xF001},    {"STC89LE52RC", 0xF002},
    {"STC89LE54RD+", 0xF104},  {"STC89LE55RD+", 0xF105},  {"STC89LE58RD+", 0xF108},   {"STC89LE516RD+", 0xF110},
    {"STC12C5A08S2", 0xD164},  {"STC12C5A16S2", 0xD168},  {"STC12C5A32S2", 0xD170},   {"STC12C5A60S2", 0xD17E},
    {"STC12LE5A60S2", 0xD1FE}, {"STC10F08XE", 0xD268},    {"STC11F02E", 0xE222},      {"STC12C2052", 0xF202},
    {"STC12C2052AD", 0xF212},  {"STC12C5410", 0xE00A},    {"STC12C5204", 0xE104},     {"STC12C5608", 0xE608},
    {"STC15F100", 0xF298},     {"STC15F101", 0xF299},
};

// One row for BuildParts, which makes a part from each combination of supply type, size and
// suffix. The format must take a string, an int and a string in that order, because snprintf gets
// exactly these arguments.
struct Family {
  const StcLoaderVariant* variant;
  const char* format;  // printf format of the name from the size in KiB and the suffix
  std::vector<int> kib;
  std::vector<const char*> suffixes;
  int pins;
  uint8_t code;  // stand-in MCU ID, first byte
};

// Generates the part list from size tables instead of spelling out names. Variant and pins stay at
// the StcLoaderPart defaults where a block does not set them, as for the STC12C5A parts. The ID
// pass comes last because it overwrites the codes computed before it.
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
        // The second byte holds the size in KiB, with bit 7 telling AD from S2: 60 KiB gives 0x3C
        // for S2 and 0xBC for AD. STC12C5A60S2 thus starts as D1 3C and ends as D1 7E after the
        // last loop.
        part.mcuCode = {uint8_t(low ? 0xE1 : 0xD1), uint8_t(kib | (ad ? 0x80 : 0))};
        parts.push_back(part);
      }
    }
  }
  // Name formats take the 5 V or 3 V letters first, then the size and the suffix.
  const Family families[] = {
      {&kStc12c56, "STC12%s56%02d%s", {1, 2, 4, 6, 8, 12, 16, 20, 24, 28, 30}, {"", "AD"}, 40, 0xB1},
      {&kStc12c52, "STC12%s52%02d%s", {1, 2, 4, 5, 6, 8, 12}, {"", "AD"}, 20, 0xB2},
      {&kStc10, "STC10%s%02d%s", {2, 4, 6, 8, 10, 12}, {"", "XE"}, 40, 0xB3},
      {&kStc11, "STC11%s%02d%s", {16, 20, 32, 40, 48, 52, 56, 60}, {"XE"}, 40, 0xB4},
      {&kStc11f0x, "STC11%s%02d%s", {1, 2, 3, 4, 5}, {"E"}, 20, 0xB5},
      {&kStc12c54, "STC12%s54%02d%s", {1, 2, 4, 5, 6, 8, 10, 12}, {"", "AD"}, 40, 0xB6},
      {&kStc12c2052, "STC12%s%d052%s", {1, 2, 4, 5}, {"", "AD"}, 20, 0xB7},
  };
  for (const Family& f : families) {
    const bool stc1x = f.format[4] != '2';  // STC10 and STC11: F and L
    for (bool low : {false, true}) {
      for (int kib : f.kib) {
        for (size_t s = 0; s < f.suffixes.size(); ++s) {
          char name[32];
          // With kib 8 and no suffix, the 56 row gives STC12C5608; the 2052 row puts the size
          // first, so kib 2 gives STC12C2052.
          std::snprintf(name, sizeof name, f.format, stc1x ? (low ? "L" : "F") : (low ? "LE" : "C"), kib,
                        f.suffixes[s]);
          StcLoaderPart part;
          part.name = name;
          part.variant = f.variant;
          part.pins = f.pins;
          part.flashBytes = uint32_t(kib) * 1024;
          part.minMv = low ? 2200 : (stc1x ? 3800 : 3500);
          part.maxMv = low ? 3600 : 5500;
          // Bit 6 marks the low-voltage part, so a row's code must keep that bit clear: 0xB1
          // becomes 0xF1. Bit 7 of the second byte marks the second suffix of the row, which keeps
          // the two names apart.
          part.mcuCode = {uint8_t(f.code | (low ? 0x40 : 0)), uint8_t(kib | (s ? 0x80 : 0))};
          parts.push_back(part);
        }
      }
    }
  }
  // STC15F100 to STC15F105 (0.5 to 5 KiB) and the STC15L ones.
  for (bool low : {false, true}) {
    const uint32_t sizes[] = {512, 1024, 2048, 3072, 4096, 5120};
    for (int i = 0; i < 6; ++i) {
      StcLoaderPart part;
      // The index is both the last digit of the name and the position in sizes, so the order of
      // the sizes matters: i = 3 is STC15F103 with 3072 bytes.
      part.name = std::string(low ? "STC15L10" : "STC15F10") + char('0' + i);
      part.variant = &kStc15;
      part.pins = 8;
      part.flashBytes = sizes[i];
      part.minMv = low ? 2400 : 3800;
      part.maxMv = low ? 3600 : 5500;
      part.mcuCode = {uint8_t(low ? 0xA4 : 0xA0), uint8_t(i)};
      parts.push_back(part);
    }
  }
  // STC89C51RC to STC89C516RD+ and the STC89LE ones.
  const std::pair<const char*, uint32_t> stc89[] = {{"51RC", 4}, {"52RC", 8}, {"54RD+", 16},
                                                    {"55RD+", 20}, {"58RD+", 32}, {"516RD+", 61}};
  for (bool low : {false, true}) {
    for (const auto& [suffix, kib] : stc89) {
      StcLoaderPart part;
      part.name = std::string(low ? "STC89LE" : "STC89C") + suffix;
      part.variant = &kStc89;
      part.flashBytes = kib * 1024;
      part.minMv = low ? 2400 : 3800;
      part.maxMv = low ? 3600 : 5500;
      // These codes do not survive: the twelve STC89 names all stand in kDocumentedIds, and the
      // loop below replaces them.
      part.mcuCode = {uint8_t((low ? 0xE0 : 0xF0) | (kib >> 4 & 0x0F)), uint8_t(kib)};
      parts.push_back(part);
    }
  }
  // Stand-ins above; the documented IDs over them.
  for (StcLoaderPart& part : parts) {
    // The comparison is exact and case-sensitive, and an entry that matches no generated name has
    // no effect. Parts without an entry keep their computed code.
    for (const auto& [name, id] : kDocumentedIds) {
      if (part.name == name) part.mcuCode = {uint8_t(id >> 8), uint8_t(id)};
    }
  }
  return parts;
}

Mcs51Package Dip8() {
  Mcs51Package p{"DIP8", 8, {}};
  const std::pair<Mcs51Signal, int> signals[] = {{Mcs51Port(3, 4), 1}, {kMcs51Vcc, 2},       {Mcs51Port(3, 3), 3},
                                                 {kMcs51Gnd, 4},       {Mcs51Port(3, 2), 5}, {Mcs51Port(3, 1), 6},
                                                 {Mcs51Port(3, 0), 7}, {Mcs51Port(3, 5), 8}};
  // Signals not listed, such as XTAL1 and RST, keep the value from the empty initialiser.
  // StcLoaderOnIspCable depends on that reading as 0 for a missing pin.
  for (const auto& [signal, pin] : signals) p.pin[signal] = int8_t(pin);
  return p;
}

Mcs51Package SmallDip(int pins) {
  // RST, RXD, TXD, XTAL2, XTAL1 on 1 to 5, ground on the last pin of the
  // first row, VCC on the last pin, P1.0 and P1.1 just past the turn.
  Mcs51Package p{pins == 16 ? "DIP16" : "DIP18", pins, {}};
  // With 18 pins ground falls on 9, P1.0 on 11 and P1.1 on 12; with 16 pins they are 8, 10 and 11.
  const std::pair<Mcs51Signal, int> signals[] = {{kMcs51Rst, 1},
                                                 {Mcs51Port(3, 0), 2},
                                                 {Mcs51Port(3, 1), 3},
                                                 {kMcs51Xtal2, 4},
                                                 {kMcs51Xtal1, 5},
                                                 {kMcs51Gnd, pins / 2},
                                                 {Mcs51Port(1, 0), pins / 2 + 2},
                                                 {Mcs51Port(1, 1), pins / 2 + 3},
                                                 {kMcs51Vcc, pins}};
  for (const auto& [signal, pin] : signals) p.pin[signal] = int8_t(pin);
  return p;
}

// Adds the bytes from first up to but not including last, wrapping at 16 bits. Frame and Answer
// start at index 2, as the two lead bytes are outside the sum: 68 00 06 80 gives 0xEE.
uint16_t Sum16(const std::vector<uint8_t>& bytes, size_t first, size_t last) {
  uint16_t sum = 0;
  for (size_t i = first; i < last; ++i) sum = uint16_t(sum + bytes[i]);
  return sum;
}

}  // namespace

const StcLoaderVariant& Stc12c5aVariant() { return kStc12c5a; }

// The references stay valid for the life of the program. A pin count without its own package falls
// back to the 40-pin one instead of failing.
const Mcs51Package& StcLoaderPackage(int pins) {
  static const Mcs51Package dip16 = SmallDip(16);
  static const Mcs51Package dip18 = SmallDip(18);
  static const Mcs51Package dip8 = Dip8();
  if (pins == 8) return dip8;
  if (pins == 16) return dip16;
  if (pins == 18) return dip18;
  if (pins == 20) return Mcs51Dip20();
  return Mcs51Dip40();
}

// Built on the first call and constant afterwards, so pointers and references to its parts stay
// valid.
const std::vector<StcLoaderPart>& StcLoaderParts() {
  static const std::vector<StcLoaderPart> parts = BuildParts();
  return parts;
}

// Ignores letter case and returns null for an unknown name. The sizes are compared first because
// std::equal would otherwise read past a shorter part name, and the casts to uint8_t are needed
// because toupper is undefined for negative char values.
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

// The part must have a variant, since the pointer is dereferenced here. The flash starts fully
// erased, at 0xFF.
StcLoader::StcLoader(const StcLoaderPart& part, const Mcs51Package& package)
    : part_(part), v_(*part.variant), package_(package), flash_(part.flashBytes, 0xFF) {}

SimSupplyWindow StcLoader::SupplyWindow() const { return {Pin(kMcs51Vcc), part_.minMv, part_.maxMv}; }

// Picks the clock source from the style and the current options. A result of 0 means there is no
// clock, and Running then keeps the loader off.
uint32_t StcLoader::OscillatorHz(const SimChipPins& pins) const {
  if (v_.style == StcLoaderStyle::kStc15) return kStcInternalRcHz;  // it has no XTAL pins
  if (v_.style == StcLoaderStyle::kStc89) return pins.ClockHz(Pin(kMcs51Xtal1));
  if (!(options[1] & kOpt1External)) return kStcInternalRcHz;
  return pins.ClockHz(Pin(kMcs51Xtal1));
}

// Uses the options as they stand now, so a newly written reset or clock bit counts from the next
// call of Inputs, even within a session.
bool StcLoader::Running(const SimChipPins& pins) const {
  if (!SupplyGood(pins, Pin(kMcs51Vcc), Pin(kMcs51Gnd), part_.minMv, part_.maxMv)) return false;
  // The STC89's RST is always the reset; the STC15F100 here has none.
  const bool resetPin = v_.style == StcLoaderStyle::kStc89 ||
                        (v_.style == StcLoaderStyle::kClassic && (options[0] & kOpt0ResetPin));
  // Reset is active high: a high RST holds the chip stopped.
  if (resetPin && pins.Level(Pin(kMcs51Rst))) return false;
  return OscillatorHz(pins) != 0;
}

void StcLoader::Inputs(const SimChipPins& pins) {
  clock_.Sync(pins.Now());
  int supplied = 0;
  // Stops at the first pin other than VCC that carries a supply. Remembering it in suppliedPin_
  // reports a steady misplacement once, not on every call.
  for (int pin = 1; pin <= package_.pinCount && !supplied; ++pin) {
    if (pin != Pin(kMcs51Vcc) && pins.Millivolts(pin) > 0) supplied = pin;
  }
  if (supplied && supplied != suppliedPin_) {
    Violation("a supply on pin " + std::to_string(supplied) + ", which takes none");
  }
  suppliedPin_ = supplied;
  if (!Running(pins)) {
    // This test must come before the state is cleared, since it needs the old state_ and
    // busyUntil_. The supply, reset or clock going away during an erase or write is reported; a
    // loader stuck at kForever is not.
    if (state_ != State::kOff && clock_.Now() < busyUntil_ && busyUntil_ != kForever) {
      Violation("stopped while the loader was erasing or programming");
    }
    state_ = State::kOff;
    frame_.clear();
    answers_.Clear();
    busyUntil_ = 0;
    return;
  }
  // Pin changes during a session do not restart it. Listening begins again only after the chip has
  // been stopped, which is also the only way out of kUserProgram.
  if (state_ != State::kOff) return;
  state_ = State::kSync;
  startedAt_ = clock_.Now();
  // The frequency is fixed for the whole session here, so later clock counts and speed requests
  // work from the same value.
  oscillatorHz_ = OscillatorHz(pins);
  syncRun_ = bursts_ = 0;
  bitTime_ = caughtAt_ = 0;
  speedAnnounced_ = speedChanged_ = optionsAnswered_ = false;
  calibrations_ = 0;
  // Download only with P1.0 and P1.1 (the STC15: P3.2 and P3.3) low, where the options ask it.
  const int port = v_.style == StcLoaderStyle::kStc15 ? 3 : 1;
  const int bit = v_.style == StcLoaderStyle::kStc15 ? 2 : 0;
  const bool low = pins.Level(Pin(Mcs51Port(port, bit))) == 0 && pins.Level(Pin(Mcs51Port(port, bit + 1))) == 0;
  // The STC89 keeps its single option byte in options[0], the others keep MSR3 in options[3]. If
  // the bit is clear and the two pins are not both low, the chip goes straight to the user program
  // and ignores the host.
  const bool any = v_.style == StcLoaderStyle::kStc89 ? (options[0] & kStc89AnyP1) : (options[3] & kOpt3AnyP1);
  if (!any && !low) state_ = State::kUserProgram;
}

uint16_t StcClockCount(uint64_t hz, uint32_t syncBitTime, bool sixClock) {
  // c = f x 7 / (k x baud), baud = bridge clock / bit time, k = 12 or 6.
  const uint64_t k = sixClock ? 6 : 12;
  // Adding half of den rounds to the nearest count, and the result is capped at 0xFFFF instead of
  // wrapping. For 11.0592 MHz caught at exactly 2400 baud the count is 2688 (0x0A80), or 5376 in
  // six-clock mode.
  const uint64_t num = hz * 7 * syncBitTime;
  const uint64_t den = k * kBridgeBitClockHz;
  return uint16_t(std::min<uint64_t>(0xFFFF, (num + den / 2) / den));
}

bool StcLoader::SixClock() const {
  return v_.style == StcLoaderStyle::kStc89 && !(options[0] & kStc89TwelveClock);
}

uint16_t StcLoader::ClockCount() const {
  if (clockCount) return *clockCount;
  return StcClockCount(oscillatorHz_, caughtAt_, SixClock());
}

// Does nothing while the chip is off or in the user program. The line settings of each byte are
// judged as well as its value, so a wrong speed or parity is lost just as on a real line.
void StcLoader::UartReceived(uint8_t byte, const UartLine& line, uint64_t now) {
  clock_.Sync(now);
  if (state_ == State::kSync) {
    // The window is checked only when a byte arrives; until then state_ stays at kSync even after
    // the time is up.
    if (clock_.Now() > startedAt_ + kStcListenWindowNs) {
      state_ = State::kUserProgram;
      return;
    }
    if (silentLoader) return;
    if (byte != kSync || line.parity != v_.parity || line.charBits != v_.charBits) {
      syncRun_ = 0;
      return;
    }
    // Two sync bytes in a row make a burst; any other byte or line format in between starts the
    // count again.
    if (++syncRun_ < 2) return;
    syncRun_ = 0;
    // With a fixed sync speed set, bursts at other speeds are ignored and do not count towards
    // missedBursts.
    if (syncBitTime && !UartLinesMatch(line, Line(*syncBitTime))) return;
    // The old count is compared: with missedBursts = 2 the first two bursts pass unanswered and
    // the third is caught.
    if (bursts_++ < missedBursts) return;
    // bitTime_ follows later speed changes, while caughtAt_ keeps the sync speed because the clock
    // counts are relative to it.
    bitTime_ = caughtAt_ = line.bitTime;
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
      // The byte that breaks the lead may itself begin a frame: in 46 46 B9 6A the second 46
      // starts over and the frame is still found. Sync bytes still arriving from the host are
      // dropped here too.
      if (byte == kHost[0]) frame_.push_back(byte);
    }
    return;
  }
  frame_.push_back(byte);
  if (frame_.size() < 5) return;
  // The length field counts from 6A to the end byte, so 2 is added for 46 B9. With an 8-bit sum
  // the smallest field is 6, a total of 8; the lower limit also keeps the indexes that Frame takes
  // from the end within the frame.
  const size_t total = size_t(frame_[3] << 8 | frame_[4]) + 2;
  if (total < kHeader + Trailer() || total > kLongestFrame) {
    frame_.clear();
    return;
  }
  if (frame_.size() < total) return;
  Frame(now);
  frame_.clear();
}

void StcLoader::Frame(uint64_t now) {
  const size_t total = frame_.size();
  const size_t trailer = Trailer();
  const uint16_t sum = v_.sum8 ? frame_[total - 2] : uint16_t(frame_[total - 3] << 8 | frame_[total - 2]);
  const uint16_t mask = v_.sum8 ? 0xFF : 0xFFFF;
  // A wrong end byte or sum is dropped without a reply. The sum runs from 6A to the last payload
  // byte, and the mask cuts it to the low byte for loaders with 8-bit sums.
  if (frame_.back() != kEnd || (Sum16(frame_, 2, total - trailer) & mask) != sum) return;
  // A busy loader does not hold frames back for later, so a host that does not wait for the answer
  // loses its frame.
  if (now < busyUntil_) return;
  const uint8_t command = frame_[5];
  const std::vector<uint8_t> payload(frame_.begin() + kHeader, frame_.end() - long(trailer));
  // A return leaves the frame handled or silently unanswered; a break goes to the report at the
  // end, used for commands that this family or this stage does not take.
  switch (command) {
    case kSpeedSetUp:
      // The bytes before 36 01 are not checked (our reading).
      if (payload.size() != kIdFrame || !std::equal(std::begin(kIdMark), std::end(kIdMark), payload.begin() + 2)) {
        return;
      }
      if (!OwnId("set-up", payload, kIdAt)) return;
      Answer(refuseSpeed ? kSpeedRefused : kSpeedAccepted, {}, now + kAnswerDelayNs);
      return;
    case kNewSpeed: {
      if (v_.style == StcLoaderStyle::kStc15) break;
      // A trial: answered at the speed it asks for, the loader stays at its own.
      const uint32_t bitTime = RequestedBitTime(command, payload);
      if (bitTime == 0) return;
      speedAnnounced_ = true;
      Answer(command, payload, now + kAnswerDelayNs, 0, bitTime);
      return;
    }
    case kCalibrate:
      if (v_.style != StcLoaderStyle::kStc15) break;
      ++calibrations_;
      Answer(command, CountPayload(), now + kAnswerDelayNs);
      return;
    case kSpeedConfirm: {
      // The confirmation needs its preparation: two calibration frames on the STC15, an accepted
      // trial on the others. Without it the frame stays unanswered.
      if (v_.style == StcLoaderStyle::kStc15 ? calibrations_ < 2 : !speedAnnounced_) return;
      const uint32_t bitTime = RequestedBitTime(command, payload);
      if (bitTime == 0) return;
      // Set before Answer, so that the reply already goes out at the new speed and the next frames
      // are expected there.
      bitTime_ = bitTime;
      speedChanged_ = true;
      Answer(v_.confirmAnswer, payload, now + kAnswerDelayNs);
      return;
    }
    case kSpeedCheck:
      if (v_.style == StcLoaderStyle::kStc15 && payload.empty()) {  // the status request
        SendStatus(now);
        return;
      }
      // Only meaningful after 0x8E has changed the speed; earlier, or on a variant without checks,
      // the frame is reported as not modelled.
      if (v_.checksAnswered && speedChanged_) {
        Check(payload, now);
        return;
      }
      break;
    case kErase:
      Erase(payload, now);
      return;
    case kWriteBlock:
      WriteBlock(payload, now);
      return;
    case kEndOfWriting:
      if (!v_.finishFrame) break;
      Finish(payload, now);
      return;
    case kOptions:
      TakeOptions(payload, now);
      return;
    default:
      break;
  }
  Violation("frame command " + Hex(command) + " not modelled");
}

// Reads payload[at] and the byte after it, so the caller must have checked the payload size. A
// mismatch is reported and the frame gets no answer.
bool StcLoader::OwnId(const char* frame, const std::vector<uint8_t>& payload, size_t at) {
  if (payload[at] == part_.mcuCode[0] && payload[at + 1] == part_.mcuCode[1]) return true;
  Violation(std::string(frame) + " frame carries MCU ID " + Hex(uint32_t(payload[at] << 8 | payload[at + 1]), 4) +
            ", the chip's is " + Hex(uint32_t(part_.mcuCode[0] << 8 | part_.mcuCode[1]), 4));
  return false;
}

// 80 00 00 36 01 ID (the STC12C54's 80 04 ..), answered 0x80 at the new speed.
void StcLoader::Check(const std::vector<uint8_t>& payload, uint64_t now) {
  const std::vector<uint8_t> head = {v_.checkLead, 0x00, kIdMark[0], kIdMark[1]};
  if (payload.size() != kIdFrame || !std::equal(head.begin(), head.end(), payload.begin())) {
    Violation("check frame other than 80 " + Hex(v_.checkLead) + " 00 36 01 ID");
    return;
  }
  if (!OwnId("check", payload, kIdAt)) return;
  // 46 B9 68 00 06 80 EE 16; refused: 81 EF in their place.
  Answer(refuseSpeed ? uint8_t(kSpeedCheck + 1) : kSpeedCheck, {}, now + kAnswerDelayNs);
}

// 69 00 00 36 01 ID, answered 0x8D.
void StcLoader::Finish(const std::vector<uint8_t>& payload, uint64_t now) {
  const uint8_t head[] = {0x00, 0x00, kIdMark[0], kIdMark[1]};
  if (payload.size() != kIdFrame || !std::equal(std::begin(head), std::end(head), payload.begin())) {
    Violation("finish frame other than 69 00 00 36 01 ID");
    return;
  }
  if (!OwnId("finish", payload, kIdAt)) return;
  Answer(kOptions, {}, now + kAnswerDelayNs);
}

void StcLoader::TakeOptions(const std::vector<uint8_t>& payload, uint64_t now) {
  // This exact size check is the only guard for the fixed indexes below, so a variant's
  // optionPayload must cover them: the STC15 path reads up to byte 12, the long layout up to byte
  // 17.
  if (payload.size() != v_.optionPayload) return;
  if (v_.style == StcLoaderStyle::kStc89) {
    if (payload[1] != 0xFF || payload[2] != 0xFF || payload[3] != 0xFF) return;
    options[0] = payload[0];
    busyUntil_ = now + kOptionWrite.Of(busy);
    Answer(v_.optionAnswer, {}, busyUntil_);
    return;
  }
  if (v_.style == StcLoaderStyle::kStc15) {
    options = {payload[0], payload[1], payload[2], payload[12]};
    rcWord = uint16_t(payload[3] << 8 | payload[4]);
  } else {
    // Each MSR stands in two places; places that disagree break the frame (our reading).
    const bool wide = v_.optionPayload == 32;
    const size_t* places = wide ? kLongPlaces : kShortPlaces;
    const size_t* copies = wide ? kLongCopies : kShortCopies;
    for (size_t i = 0; i < options.size(); ++i) {
      // All pairs are compared before any option is stored, so a rejected frame leaves the old
      // options whole.
      if (payload[places[i]] == payload[copies[i]]) continue;
      Violation("option frame carries MSR" + std::to_string(i) + " as " + Hex(payload[places[i]]) + " at " +
                std::to_string(places[i]) + " and " + Hex(payload[copies[i]]) + " at " + std::to_string(copies[i]));
      return;
    }
    for (size_t i = 0; i < options.size(); ++i) options[i] = payload[places[i]];
  }
  busyUntil_ = now + kOptionWrite.Of(busy);
  // On such a variant a second option frame in the same session is still stored and still takes
  // its write time; just the reply is left out. Inputs clears the flag at the next start.
  if (v_.optionAnsweredOnce && optionsAnswered_) return;
  optionsAnswered_ = true;
  // Unset means echo the request; otherwise the answer holds that many bytes of options, so the
  // number must not exceed options.size().
  if (!v_.optionAnswerPayload) {
    Answer(v_.optionAnswer, payload, busyUntil_);
  } else {
    const std::vector<uint8_t> kept(options.begin(), options.end());
    Answer(v_.optionAnswer, std::vector<uint8_t>(kept.begin(), kept.begin() + long(*v_.optionAnswerPayload)),
           busyUntil_);
  }
}

void StcLoader::Erase(const std::vector<uint8_t>& payload, uint64_t now) {
  // The count of 256-byte blocks from address 0; the rest of the flash keeps its bytes.
  const size_t countAt = v_.style == StcLoaderStyle::kStc89 ? 0 : 2;
  if (payload.size() <= countAt) return;
  // An odd count would end in the middle of a sector; the flash stays untouched and no answer is
  // sent.
  if (v_.eraseBy512 && payload[countAt] % 2 != 0) {
    Violation("erase count " + Hex(payload[countAt]) + ": this loader erases 512-byte sectors");
    return;
  }
  // A count of 8 clears 2048 bytes. Counts beyond the flash are cut to its size instead of being
  // refused.
  const uint32_t bytes = std::min<uint32_t>(uint32_t(flash_.size()), payload[countAt] * kEraseBlock);
  std::fill(flash_.begin(), flash_.begin() + long(bytes), 0xFF);
  faults.ApplyStuck(flash_, 0, bytes);
  if (faults.neverReady) {
    busyUntil_ = kForever;
    return;
  }
  // Rounds up to whole sectors and charges at least one, so a count of 0 still takes one sector's
  // time. 768 bytes count as two sectors; 2048 bytes are four, or 40 ms at 10 ms each.
  const uint32_t sectors = std::max<uint32_t>(1, (bytes + kSectorBytes - 1) / kSectorBytes);
  busyUntil_ = now + sectors * kSectorErase.Of(busy);
  Answer(v_.eraseAnswer, std::vector<uint8_t>(v_.erasePayload, 0x00), busyUntil_, eraseLateCalls);
}

void StcLoader::WriteBlock(const std::vector<uint8_t>& payload, uint64_t now) {
  if (payload.size() <= kBlockHeader) return;
  const uint32_t address = uint32_t(payload[0]) << 24 | uint32_t(payload[1]) << 16 | uint32_t(payload[2]) << 8 |
                           payload[3];
  const size_t length = size_t(payload[4] << 8 | payload[5]);
  // The address is tested before the subtraction, which would otherwise wrap around for an address
  // beyond the flash. A block that does not fit is dropped whole, without an answer.
  if (length != payload.size() - kBlockHeader || address > flash_.size() || length > flash_.size() - address) return;
  // At this chosen address nothing is programmed, and the reply comes without its sum byte, so a
  // host can be tested against a short answer.
  if (shortAnswerAt && *shortAnswerAt == address) {
    Answer(v_.blockAnswer, {}, now + kAnswerDelayNs);
    return;
  }
  bool raised = false;
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) {
    const uint32_t at = address + uint32_t(i);
    const uint8_t wanted = payload[kBlockHeader + i];
    // Programming can only clear bits, hence the AND below. A wanted 1 over a stored 0 needs an
    // erase first: 0x3C over 0xF0 leaves 0x30 and sets the flag. The block is still programmed and
    // answered.
    if (wanted & ~flash_[at]) raised = true;
    flash_[at] = faults.Programmed(at, uint8_t(flash_[at] & wanted));
    // Sums what the flash holds now, not what was sent, so a cell that did not take its value
    // shows up in the answer.
    sum = uint8_t(sum + flash_[at]);
  }
  if (raised) Violation("block at " + Hex(address, 4) + " programmed over cells not erased");
  if (faults.neverReady) {
    busyUntil_ = kForever;
    return;
  }
  busyUntil_ = now + length * kByteProgram.Of(busy);
  // The block is already programmed and the busy time set, so the host has to wait that time out
  // by itself.
  if (v_.blindFrom && address >= v_.blindFrom) return;  // the loader answers only the first blocks
  Answer(v_.blockAnswer, {sum}, busyUntil_);
}

// Builds a complete loader frame and queues it for readyAt. A bitTime of 0 means the current
// speed; the 0x8F trial passes its own so that just this reply uses the speed under test.
void StcLoader::Answer(uint8_t command, const std::vector<uint8_t>& payload, uint64_t readyAt, int lateCalls,
                       uint32_t bitTime) {
  const size_t length = kHeader + payload.size() + Trailer() - 2;  // from 0x68 to the end byte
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
  if (v_.sum8) {
    frame[end] = uint8_t(sum);
  } else {
    frame[end] = uint8_t(sum >> 8);
    frame[end + 1] = uint8_t(sum);
  }
  frame.back() = kEnd;
  // Replaced after the sum is made; the sum starts at byte 2, so it still holds and only the lead
  // byte is wrong for the host.
  if (command == kStatus && statusLead) frame[0] = *statusLead;
  answers_.Queue(frame, Line(bitTime ? bitTime : bitTime_), readyAt, lateCalls);
}

// Repeats the count eight times, high byte first: 0x0A80 becomes 0A 80 eight times over, 16 bytes.
std::vector<uint8_t> StcLoader::CountPayload() const {
  const uint16_t c = ClockCount();
  std::vector<uint8_t> payload;
  for (int count = 0; count < 8; ++count) {
    payload.push_back(uint8_t(c >> 8));
    payload.push_back(uint8_t(c));
  }
  return payload;
}

// Turns the host's speed bytes into a bit time in bridge clock ticks. It returns 0 for a request
// it cannot serve, and Frame then sends no answer. A set newBitTime wins without looking at the
// payload.
uint32_t StcLoader::RequestedBitTime(uint8_t command, const std::vector<uint8_t>& payload) const {
  if (newBitTime) return *newBitTime;
  uint64_t clocks = 0;  // oscillator clocks per bit
  // A clock count a test sets stands for the oscillator the loader measured:
  // f = baud x c x 12 / 7 (6 / 7 in six-clock mode), baud the sync's.
  uint64_t hz = oscillatorHz_;
  if (clockCount && caughtAt_ != 0) {
    // The reverse of StcClockCount: 2688 caught at 2400 baud gives back 11059200 Hz. The test for
    // caughtAt_ above prevents a division by zero.
    hz = uint64_t(*clockCount) * (SixClock() ? 6 : 12) * kBridgeBitClockHz / (7 * uint64_t(caughtAt_));
  }
  if (v_.style == StcLoaderStyle::kStc15) {
    if (command != kSpeedConfirm || payload.size() < 3 || payload[2] == 0) return 0;
    // Using the numerator as the frequency lets the common formula below serve here too: d = 2
    // gives 230400 / 2 = 115200 baud.
    clocks = payload[2];
    hz = kStc15BaudNumerator;
  } else if (v_.style == StcLoaderStyle::kStc89) {
    if (payload.size() < 2) return 0;
    // The timer counts up from the 16-bit value to overflow: FF FD leaves 3 steps, times 32 is 96
    // clocks a bit, or 115200 baud at 11.0592 MHz. In six-clock mode the same bytes give 230400.
    const uint32_t reload = 0x10000u - uint32_t(payload[0] << 8 | payload[1]);
    clocks = uint64_t(options[0] & 0x01 ? 32 : 16) * reload;  // bit 0 clear: six clocks a cycle
  } else {
    if (payload.size() < 2) return 0;
    // Here the second byte is an 8-bit reload: 0xFA leaves 6 steps, 96 clocks a bit, again 115200
    // baud at 11.0592 MHz.
    clocks = 16 * uint64_t(256 - payload[1]);
  }
  if (hz == 0) return 0;
  const uint64_t ticks = (clocks * kBridgeBitClockHz + hz / 2) / hz;
  // Rounded to the nearest tick above; a speed too fast or too slow for 1 to 0xFFFF ticks counts
  // as not served.
  return ticks > 0 && ticks <= 0xFFFF ? uint32_t(ticks) : 0;
}

// Reports clock counts, firmware version, ID and options right after the sync, and again when the
// STC15 is asked. The STC89 frame has no 46 B9 lead and so bypasses Answer, which means it has to
// do its own sum, lead replacement and queueing.
void StcLoader::SendStatus(uint64_t now) {
  if (v_.style == StcLoaderStyle::kStc89) {
    std::vector<uint8_t> frame = {0x68, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> counts = CountPayload();
    frame.insert(frame.end(), counts.begin(), counts.end());                 // 4..19
    frame.insert(frame.end(), {firmwareVersion, uint8_t(firmwareLetter)});  // 20, 21
    frame.insert(frame.end(), {options[0], part_.mcuCode[0], part_.mcuCode[1]});  // 22..24
    // The length covers the whole frame: 25 bytes so far plus sum and end byte make 27. It must be
    // set before the sum, which here includes the first byte.
    frame[2] = uint8_t(frame.size() + 2);
    uint8_t sum = 0;
    for (uint8_t b : frame) sum = uint8_t(sum + b);
    frame.push_back(sum);
    frame.push_back(kEnd);
    // Done after the sum, so the sum still belongs to the original 0x68.
    if (statusLead) frame[0] = *statusLead;
    answers_.Queue(frame, Line(bitTime_), now + kAnswerDelayNs);
    return;
  }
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
  payload.push_back(0x8C);                     // 27
  if (v_.wideStatus) {
    // MSR0..MSR2 at 28..30 and MSR3 at 34 (documented); the rest up to 38 ours.
    const uint8_t wide[] = {options[0], options[1], options[2], 0xFF, 0xFF, 0xFF,
                            options[3], 0xFF, 0xFF, 0xFF, 0xFF};  // 28..38
    payload.insert(payload.end(), std::begin(wide), std::end(wide));
  } else {
    payload.push_back(options[0]);  // 28
    payload.push_back(options[1]);  // 29
    payload.push_back(options[2]);  // 30
    payload.push_back(0xFF);        // 31
    payload.push_back(options[3]);  // 32
  }
  Answer(kStatus, payload, now + kAnswerDelayNs);
}

// Puts the chip on a simulated programming cable with its data lines crossed: the chip's RXD goes
// to the cable's TX pin and its TXD to the RX pin. All pin lookups must come before the move in
// the last line, which leaves chip empty.
std::shared_ptr<SimChip> StcLoaderOnIspCable(std::shared_ptr<StcLoader> chip) {
  CableWiring wiring;
  wiring.lines = {{chip->RxdPin(), kUartCableTxPin}, {chip->TxdPin(), kUartCableRxPin}};
  // The STC15F100 has no XTAL1: it runs on its own RC oscillator.
  if (chip->Pin(kMcs51Xtal1)) wiring.lines.push_back({chip->Pin(kMcs51Xtal1), kUartCableClockPin});
  wiring.vccSocketPin = kUartCableVccPin;
  wiring.vccChipPins = {chip->Pin(kMcs51Vcc)};
  wiring.gndChipPins = {chip->Pin(kMcs51Gnd)};
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}
