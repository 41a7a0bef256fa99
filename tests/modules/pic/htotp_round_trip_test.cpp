// The Holtek OTP module end to end against the simulated one-time-programmable
// chips: an ".OTP" image written, verified, read back into an image that
// parses and writes again; blank check and verify finding a planted word at
// its place in the image; start addresses, short records, five address
// nibbles; lock, identification and a weak supply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/pic/htotp_image.h"
#include "modules/pic/otp_images.h"
#include "modules/pic/pic_session.h"
#include "sim/chips/holtek_otp.h"

namespace {

constexpr uint32_t kReadProgramOffset = 55;  // where a read puts the program words

// A Holtek part in the socket, chosen by a device line.
struct HoltekBench {
  HoltekBench(const HoltekOtpPart& part, const std::string& name, const std::string& tail, const char* firmware)
      : session(3000, firmware), chip(std::make_shared<HoltekOtp>(part)) {
    session.sim.InsertChip(chip, part.row);
    selected = tail.empty() ? session.SelectListed(name) : session.Select(name, tail);
    session.sim.recording = false;
    session.ui.log.clear();
  }
  // A listed part by its catalogue name.
  HoltekBench(const char* part, const std::string& name, const char* firmware = "4.00")
      : HoltekBench(*FindHoltekOtpPart(part), name, "", firmware) {}

  void Load(const std::vector<uint8_t>& image) {
    std::fill(CodeBuffer, CodeBuffer + image.size() + 0x200, 0);
    std::copy(image.begin(), image.end(), CodeBuffer);
  }
  bool Logged(const std::string& text) const {
    return std::any_of(session.ui.log.begin(), session.ui.log.end(),
                       [&](const LoggedLine& l) { return l.text == text; });
  }
  uint32_t Words() const { return chip->part().programWords; }
  uint16_t WordMask() const { return uint16_t((1u << chip->part().wordBits) - 1); }

  PicSession session;
  std::shared_ptr<HoltekOtp> chip;
  bool selected = false;
};

// Program words of the chip's width, some left erased (0).
std::vector<uint16_t> Words(size_t count, uint16_t mask, uint32_t seed) {
  const std::vector<uint8_t> bytes = TestPattern(2 * count, seed);
  std::vector<uint16_t> words(count);
  for (size_t k = 0; k < count; ++k) words[k] = uint16_t((bytes[2 * k] | bytes[2 * k + 1] << 8) & mask);
  return words;
}

// The option words 1..15 the write takes from the grid.
void GridOptions(uint32_t seed) {
  for (int k = 0; k < 32; ++k) Options[64 + k] = 0;
  for (int k = 1; k < 16; ++k) Options[64 + k] = int32_t((seed * 0x9E37u + k * 0x1111u) & 0x3FFF);
}

std::vector<uint16_t> ProgramOf(const HoltekOtp& chip, uint32_t from, uint32_t count) {
  std::vector<uint16_t> words;
  for (uint32_t k = from; k < from + count; ++k) words.push_back(chip.Word(HoltekArea::kProgram, k));
  return words;
}

struct Trip {
  const char* part;
  const char* name;  // the listed device
  const char* firmware;
};

class HoltekRoundTrip : public testing::TestWithParam<Trip> {};

TEST_P(HoltekRoundTrip, WriteVerifyReadBackAndWriteTheReadImageAgain) {
  const Trip& t = GetParam();
  HoltekBench bench(t.part, t.name, t.firmware);
  ASSERT_TRUE(bench.selected);
  PicSession& session = bench.session;
  HoltekOtp& chip = *bench.chip;
  const uint32_t words = bench.Words();
  EXPECT_EQ(ChipInfo[lastCodeAddress], int32_t(2 * words + 0xFF));

  EXPECT_EQ(session.Run(kOpBlankCheck), 0);

  OtpParts parts;
  parts.program = Words(words, bench.WordMask(), words);
  parts.options.assign(16, 0);
  bench.Load(OtpImageBytes(parts));
  GridOptions(words);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(ProgramOf(chip, 0, words), parts.program);
  EXPECT_EQ(chip.Word(HoltekArea::kOption, 0), 0);  // the lock is the lock's
  for (uint32_t k = 1; k < 16; ++k) EXPECT_EQ(chip.Word(HoltekArea::kOption, k), uint16_t(Options[64 + k])) << k;
  EXPECT_EQ(session.Run(kOpVerify), 0);

  // Read into a cleared buffer: an image that parses, with the chip's words.
  const std::vector<int32_t> grid(Options + 64, Options + 96);
  std::fill(CodeBuffer, CodeBuffer + 2 * words + 0x200, 0xEE);
  for (int k = 64; k < 96; ++k) Options[k] = -1;
  EXPECT_EQ(session.Run(kOpRead), 0);
  OtpImage image;
  ASSERT_TRUE(HTOTP_ParseOtpImage({CodeBuffer, kCodeBufferSize}, image));
  EXPECT_EQ(image.programAddress, 0u);
  EXPECT_EQ(image.programBytes, 2 * words);
  for (uint32_t k = 0; k < words; ++k) {
    const uint16_t w = uint16_t(CodeBuffer[kReadProgramOffset + 2 * k] | CodeBuffer[kReadProgramOffset + 2 * k + 1] << 8);
    if (w != parts.program[k]) {
      ADD_FAILURE() << "word " << k << " read " << w;
      break;
    }
  }
  for (int k = 65; k < 80; ++k) EXPECT_EQ(Options[k], grid[k - 64]) << k;

  // The read image writes the same chip again and verifies.
  EXPECT_EQ(session.Run(kOpConfigFromBuffer), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  EXPECT_EQ(ProgramOf(chip, 0, words), parts.program);
  EXPECT_FALSE(chip.Locked());
}

const Trip kTrips[] = {
    {"HT48R05A-1", "HT48R05A-1 18DIP", "4.00"}, {"HT46R47", "HT46R47 18SOP", "6.00"},
    {"HT48R10A-1", "HT48R10A-1 24SKDIP", "5.00"}, {"HT48R30A-1", "HT48R30A-1 28SOP", "4.00"},
    {"HT48R50A-1", "HT48R50A-1 28SKDIP", "6.00"}, {"HT48RA0A", "HT48RA0A 24SOP", "4.00"},
    {"HT48RA0A", "HT48RA0A 24SOP", "6.00"},
};

INSTANTIATE_TEST_SUITE_P(Parts, HoltekRoundTrip, testing::ValuesIn(kTrips), [](const auto& info) {
  std::string name = info.param.part;
  name.erase(std::remove_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(uint8_t(ch)); }), name.end());
  return name + "_fw" + std::string(1, info.param.firmware[0]);
});

// Blank check: a programmed option word, then a programmed program word, each
// found at the place a read gives it in the image, with the byte read.
TEST(HoltekOtpOnChip, BlankCheckFindsAProgrammedWordAtItsPlaceInTheImage) {
  HoltekBench bench("HT48R05A-1", "HT48R05A-1 18DIP");
  ASSERT_TRUE(bench.selected);
  HoltekOtp& chip = *bench.chip;
  const uint32_t size = 2 * bench.Words();
  EXPECT_EQ(bench.session.Run(kOpBlankCheck), 0);

  chip.Options()[3] = 0x0500;
  EXPECT_EQ(bench.session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(kReadProgramOffset + size + 8 + 2 * 3 + 1));
  EXPECT_EQ(ErrorValue, 0x05);
  chip.Options()[3] = 0;

  chip.Program()[700] = 0x0042;
  EXPECT_EQ(bench.session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(kReadProgramOffset + 2 * 700));
  EXPECT_EQ(ErrorValue, 0x42);
}

// The write's own read-back, and verify, stop at the first byte the chip
// holds otherwise, at its buffer address, with the chip's byte.
TEST(HoltekOtpOnChip, VerifyFindsAStuckBitAtItsBufferAddress) {
  HoltekBench bench("HT48R30A-1", "HT48R30A-1 28SKDIP");
  ASSERT_TRUE(bench.selected);
  OtpParts parts;
  parts.program.assign(bench.Words(), 0x3FFF);
  parts.options.assign(16, 0);
  bench.chip->faults.stuck.push_back({HoltekArea::kProgram, 1234, 0x0200, 0});  // bit 9 never programs
  bench.Load(OtpImageBytes(parts));
  GridOptions(1);
  for (int32_t op : {kOpWrite, kOpVerify}) {
    EXPECT_EQ(bench.session.Run(op), 1) << op;
    EXPECT_EQ(ErrorAddress, int32_t(OtpProgramOffset(parts) + 2 * 1234 + 1)) << op;
    EXPECT_EQ(ErrorValue, 0x3D) << op;
  }
}

// An image from another start address: the chip from that word on, the rest
// blank; a short record leaves the words after it blank and does not program
// its own trailer or the option record into the chip.
TEST(HoltekOtpOnChip, StartAddressAndShortRecordsProgramOnlyTheirWords) {
  const struct {
    uint32_t start;
    uint32_t count;
  } cases[] = {{0x100, 40}, {0, 20}, {1000, 24}};  // the last runs 0..1023's end exactly
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    HoltekBench bench("HT48R05A-1", "HT48R05A-1 18DIP");
    ASSERT_TRUE(bench.selected);
    HoltekOtp& chip = *bench.chip;
    OtpParts parts;
    parts.programAddress = c.start;
    parts.program = Words(c.count, 0x3FFF, c.start + 5);
    parts.program[0] |= 1;  // not blank at the first word
    parts.options.assign(16, 0x3FFF);
    bench.Load(OtpImageBytes(parts));
    GridOptions(2);
    EXPECT_EQ(bench.session.Run(kOpWrite), 0);
    EXPECT_EQ(ProgramOf(chip, c.start, c.count), parts.program);
    const std::vector<uint16_t> all = ProgramOf(chip, 0, bench.Words());
    EXPECT_TRUE(std::all_of(all.begin(), all.begin() + c.start, [](uint16_t w) { return w == 0; }));
    EXPECT_TRUE(std::all_of(all.begin() + c.start + c.count, all.end(), [](uint16_t w) { return w == 0; }));
    EXPECT_EQ(bench.session.Run(kOpVerify), 0);
  }
}

// A chip whose size is not a multiple of 32 bytes reads into an image that
// parses and writes a blank chip of the same kind.
TEST(HoltekOtpOnChip, ReadOfASizeNotAMultipleOf32WritesBack) {
  HoltekOtpPart part = *FindHoltekOtpPart("HT48R05A-1");
  part.programWords = 1000;
  const std::string tail = "HTOTP 1 fla=1000 gnd=10 vcc=5000 cfg=0";
  std::vector<uint16_t> program;
  std::vector<uint8_t> image;
  {
    HoltekBench first(part, "HT48R05A-1 18DIP", tail, "4.00");
    ASSERT_TRUE(first.selected);
    program = Words(1000, 0x3FFF, 77);
    for (uint32_t k = 0; k < 1000; ++k) first.chip->Program()[k] = program[k];
    for (uint32_t k = 1; k < 16; ++k) first.chip->Options()[k] = uint16_t(k * 3);
    std::fill(CodeBuffer, CodeBuffer + 0x1000, 0xEE);
    EXPECT_EQ(first.session.Run(kOpRead), 0);
    OtpImage parsed;
    ASSERT_TRUE(HTOTP_ParseOtpImage({CodeBuffer, kCodeBufferSize}, parsed));
    EXPECT_EQ(parsed.programBytes, 2000u);
    EXPECT_EQ(parsed.optionOffset, kReadProgramOffset + 2000 + 8);
    image.assign(CodeBuffer, CodeBuffer + parsed.optionOffset + 64);
  }
  HoltekBench second(part, "HT48R05A-1 18DIP", tail, "4.00");
  ASSERT_TRUE(second.selected);
  second.Load(image);
  EXPECT_EQ(second.session.Run(kOpConfigFromBuffer), 0);
  EXPECT_EQ(second.session.Run(kOpWrite), 0);
  EXPECT_EQ(second.session.Run(kOpVerify), 0);
  EXPECT_EQ(ProgramOf(*second.chip, 0, 1000), program);
  for (uint32_t k = 1; k < 16; ++k) EXPECT_EQ(second.chip->Word(HoltekArea::kOption, k), k * 3) << k;
}

// The address frames of one write: four nibbles with the area at bit 14, or
// five with it at bit 18 on a chip above 32 KB.
std::vector<std::vector<uint8_t>> AddressFrames(const SimProgrammer& sim) {
  std::vector<std::vector<uint8_t>> frames;
  for (const auto& w : sim.writes) {
    if (w.size() < 10 || w[0] != 0x10 || w.back() != 0x19) continue;
    std::vector<uint8_t> nibbles;
    for (size_t i = 0; i + 9 <= w.size() - 1 && w[i] == 0x10; i += 9) nibbles.push_back(w[i + 1]);
    frames.push_back(nibbles);
  }
  return frames;
}

std::vector<uint8_t> NibblesOf(uint32_t value, int count) {
  std::vector<uint8_t> out;
  for (int k = 0; k < count; ++k, value >>= 4) out.push_back(uint8_t(value & 0xFF));
  return out;
}

TEST(HoltekOtpOnChip, AboveThirtyTwoKilobytesFiveAddressNibbles) {
  HoltekOtpPart big = *FindHoltekOtpPart("HT48R50A-1");
  big.programWords = 0x5000;
  HoltekBench bench(big, "HT48R50A-1 28SKDIP", "HTOTP 1 fla=20480 gnd=10 vcc=5000 cfg=0", "4.00");
  ASSERT_TRUE(bench.selected);
  OtpParts parts;
  parts.programAddress = 0x4F00;
  parts.program = Words(0x100, bench.WordMask(), 9);
  parts.options.assign(16, 0);
  bench.Load(OtpImageBytes(parts));
  GridOptions(3);
  bench.session.sim.recording = true;
  bench.session.sim.writes.clear();
  EXPECT_EQ(bench.session.Run(kOpWrite), 0);
  bench.session.sim.recording = false;
  const auto frames = AddressFrames(bench.session.sim);
  // Program words, the lock word, the program words read back, option words,
  // their read-back.
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0], NibblesOf(0x4F00, 5));
  EXPECT_EQ(frames[1], NibblesOf(2u << 18, 5));
  EXPECT_EQ(frames[2], frames[0]);
  EXPECT_EQ(frames[3], NibblesOf(2u << 18 | 1, 5));
  EXPECT_EQ(frames[4], frames[3]);
  EXPECT_EQ(ProgramOf(*bench.chip, 0x4F00, 0x100), parts.program);
  EXPECT_EQ(bench.session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + 0xA200, 0);
  EXPECT_EQ(bench.session.Run(kOpRead), 0);
  for (uint32_t k = 0; k < 0x100; ++k) {
    const uint32_t at = kReadProgramOffset + 2 * (0x4F00 + k);
    ASSERT_EQ(CodeBuffer[at] | CodeBuffer[at + 1] << 8, parts.program[k]) << k;
  }

  // Below: four nibbles, the option area at bit 14.
  HoltekBench small("HT48R05A-1", "HT48R05A-1 18DIP");
  ASSERT_TRUE(small.selected);
  parts.programAddress = 0x123;
  parts.program.assign(4, 0x0101);
  small.Load(OtpImageBytes(parts));
  small.session.sim.recording = true;
  small.session.sim.writes.clear();
  EXPECT_EQ(small.session.Run(kOpWrite), 0);
  const auto four = AddressFrames(small.session.sim);
  ASSERT_EQ(four.size(), 5u);
  EXPECT_EQ(four[0], NibblesOf(0x123, 4));
  EXPECT_EQ(four[3], NibblesOf(2u << 14 | 1, 4));
}

// The option words are read back after the write: one that did not take
// fails at its place in the image, with the chip's byte.
TEST(HoltekOtpOnChip, AnOptionWordThatDidNotProgramFailsTheWrite) {
  HoltekBench bench("HT46R47", "HT46R47 18DIP");
  ASSERT_TRUE(bench.selected);
  OtpParts parts;
  parts.program.assign(8, 0x0123);
  parts.options.assign(16, 0);
  bench.chip->faults.stuck.push_back({HoltekArea::kOption, 5, 0x0001, 0});
  bench.Load(OtpImageBytes(parts));
  GridOptions(5);
  Options[64 + 5] = 0x0031;
  EXPECT_EQ(bench.session.Run(kOpWrite), 1);
  EXPECT_TRUE(bench.Logged("Ошибка записи конфигурации!"));
  EXPECT_EQ(ErrorAddress, int32_t(OtpOptionOffset(parts) + 2 * 5));
  EXPECT_EQ(ErrorValue, 0x30);
}

// The lock is read back; once locked, verify and read fail with the
// protection's message, and a second lock, which could not show itself take,
// fails the same.
TEST(HoltekOtpOnChip, LockIsReadBack) {
  {
    HoltekBench bench("HT48R10A-1", "HT48R10A-1 24SKDIP");
    ASSERT_TRUE(bench.selected);
    OtpParts parts;
    parts.program.assign(8, 0x0123);
    parts.options.assign(16, 0);
    bench.Load(OtpImageBytes(parts));
    EXPECT_EQ(bench.session.Run(kOpProtect), 0);
    EXPECT_TRUE(bench.Logged("Защ. OK"));
    EXPECT_TRUE(bench.chip->Locked());
    EXPECT_EQ(bench.chip->Word(HoltekArea::kOption, 0) & 1, 1);
    for (int32_t op : {kOpVerify, kOpRead, kOpProtect}) {
      bench.session.ui.log.clear();
      EXPECT_EQ(bench.session.Run(op), 1) << op;
      EXPECT_EQ(bench.session.ui.LogTexts(), std::vector<std::string>{"ИМС защищена!"}) << op;
    }
  }
  HoltekBench stuck("HT48R10A-1", "HT48R10A-1 24SKDIP");
  ASSERT_TRUE(stuck.selected);
  stuck.chip->faults.stuck.push_back({HoltekArea::kOption, 0, 0x0001, 0});
  EXPECT_EQ(stuck.session.Run(kOpProtect), 1);
  EXPECT_TRUE(stuck.Logged("Ошибка защиты!"));
  EXPECT_FALSE(stuck.chip->Locked());
}

TEST(HoltekOtpOnChip, IdentificationLogsTheIdAndAnotherOneWithoutFailing) {
  for (uint8_t id : {uint8_t(0xAD), uint8_t(0x5A)}) {
    SCOPED_TRACE(int(id));
    HoltekBench bench("HT48RA0A", "HT48RA0A 24SOP");
    ASSERT_TRUE(bench.selected);
    bench.chip->id = id;
    EXPECT_EQ(bench.session.Run(kOpReadId), 0);
    char text[16];
    std::snprintf(text, sizeof text, "ID=%02x", id);
    EXPECT_TRUE(bench.Logged(text)) << text;
    EXPECT_EQ(bench.Logged("Ошибка ID устр-ва!"), id != 0xAD);
  }
}

// A weak supply stops every operation before the programming voltage, with
// everything off and no cell changed.
TEST(HoltekOtpOnChip, WeakSupplyEndsEveryOperationWithTheSuppliesOff) {
  HoltekBench bench("HT48R05A-1", "HT48R05A-1 18DIP");
  ASSERT_TRUE(bench.selected);
  OtpParts parts;
  parts.program.assign(16, 0x1234);
  parts.options.assign(16, 0);
  bench.Load(OtpImageBytes(parts));
  GridOptions(4);
  bench.session.sim.weakSupply = true;
  for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead, kOpReadId, kOpReadConfig}) {
    SCOPED_TRACE(op);
    bench.session.ui.log.clear();
    EXPECT_EQ(bench.session.Run(op), 1);
    EXPECT_TRUE(bench.Logged("Питание слабое!"));
    EXPECT_TRUE(bench.session.PowerIsOff());
  }
  EXPECT_EQ(ProgramOf(*bench.chip, 0, 16), std::vector<uint16_t>(16, 0));
  EXPECT_FALSE(bench.chip->Locked());
}

}  // namespace
