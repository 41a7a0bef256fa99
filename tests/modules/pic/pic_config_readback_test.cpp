// What every PIC family's configuration write and read operations owe the
// operator, through the chip models of each family: a configuration write
// reads back what it wrote (a stuck bit, or a code protection that did not
// take, fails at the word's place in the buffer image), and a read, verify or
// blank check of a chip whose configuration shows its memory protected fails
// with the protection's message instead of reporting the zeros it reads.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "modules/pic/pic18_session.h"
#include "modules/pic/pic30f.h"
#include "modules/pic/pic_frame.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/dspic30.h"
#include "sim/chips/pic_baseline.h"
#include "sim/chips/pic_enhanced.h"
#include "support/supply_invariant.h"

namespace {

enum class Kind { kMidrange, kBaseline, kPic18, kDspic30 };

// The chip in the socket, seen through what these tests do to it: a bit of
// configuration word k (Options [k]) held at a value, and the protection that
// hides its memory set as a programmed chip would hold it.
struct ChipHandle {
  std::function<void(int32_t word, uint32_t mask, uint32_t value)> stick;
  std::function<void()> unstick;
  std::function<void()> protect;
  std::function<uint32_t(int32_t word)> imageByte;  // where a failure of word k is reported
};

template <class Chip>
std::shared_ptr<Chip> InSocket(PicSession& session, std::shared_ptr<Chip> chip) {
  const SimSocketPlace place = SimChipPlace(*chip, session.sim.model);
  session.sim.InsertChip(chip, place.row, 0, place.turned);
  return chip;
}

ChipHandle Insert(PicSession& session, Kind kind, const std::string& part) {
  ChipHandle h;
  switch (kind) {
    case Kind::kMidrange: {
      const PicMidrangePart* found = FindPicMidrangePart(part);
      if (found == nullptr) found = FindPicEnhancedPart(part);
      auto chip = InSocket(session, std::make_shared<PicMidrange>(*found));
      const uint32_t first = chip->part().configBase + kPicConfigWord;
      h.stick = [chip, first](int32_t k, uint32_t mask, uint32_t value) {
        chip->faults.words.push_back({first + uint32_t(k), uint16_t(mask), uint16_t(value)});
      };
      h.unstick = [chip] { chip->faults.words.clear(); };
      h.protect = [chip] { chip->config &= uint16_t(~chip->part().cpMask); };
      h.imageByte = [first](int32_t k) { return 2 * (first + uint32_t(k)); };
      break;
    }
    case Kind::kBaseline: {
      auto chip = InSocket(session, std::make_shared<PicBaseline>(*FindPicBaselinePart(part)));
      h.stick = [chip](int32_t, uint32_t mask, uint32_t value) {
        chip->faults.words.push_back({chip->ConfigAddress(), uint16_t(mask), uint16_t(value)});
      };
      h.unstick = [chip] { chip->faults.words.clear(); };
      h.protect = [chip] { chip->config &= uint16_t(~chip->part().cpMask); };
      h.imageByte = [](int32_t) { return 2u * 0xFFF; };  // where the assemblers put the word
      break;
    }
    case Kind::kPic18: {
      auto chip = InSocket(session, std::make_shared<Pic18>(*FindPic18Part(part)));
      h.stick = [chip](int32_t k, uint32_t mask, uint32_t value) {
        chip->faults.stuck.push_back({0x300000 + uint32_t(k), uint8_t(mask), uint8_t(value)});
      };
      h.unstick = [chip] { chip->faults.stuck.clear(); };
      h.protect = [chip] { chip->config[8] = 0x00; };  // CONFIG5L: every code block protected
      h.imageByte = [](int32_t k) { return 0x300000 + uint32_t(k); };
      break;
    }
    case Kind::kDspic30: {
      auto chip = InSocket(session, std::make_shared<Dspic30>(*FindDspic30Part(part)));
      h.stick = [chip](int32_t k, uint32_t mask, uint32_t value) { chip->stuckConfig.push_back({uint32_t(k), mask, value}); };
      h.unstick = [chip] { chip->stuckConfig.clear(); };
      h.protect = [chip] { chip->config[5] &= uint16_t(~0x0002); };  // FGS: GCP
      h.imageByte = [](int32_t k) { return kPic30ConfigImage + 4 * uint32_t(k); };
      break;
    }
  }
  return h;
}

struct Case {
  const char* line;  // the shown name of the listed device line
  Kind kind;
  const char* part;  // the model
  int32_t word;      // a configuration word (Options index), a bit the grid names in it,
  uint32_t bit;      // and the value written there (0 or the bit), which then sticks at
  uint32_t wrote;    // the other: parts that read missing bits as 0 check only bits written 0
  int32_t cpWord;    // the word and bit of a code protection (active low)
  uint32_t cp;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.line; }

const Case kCases[] = {
    {"PIC12F629", Kind::kMidrange, "PIC12F629", 0, 0x0008, 0x0008, 0, 0x0080},      // PIC12F
    {"PIC16F630", Kind::kMidrange, "PIC16F630", 0, 0x0008, 0x0008, 0, 0x0080},      // PIC16F630
    {"PIC16F628A", Kind::kMidrange, "PIC16F628A", 0, 0x0008, 0x0008, 0, 0x2000},    // P16F628A
    {"PIC16F877A", Kind::kMidrange, "PIC16F877A", 0, 0x0008, 0x0008, 0, 0x2000},    // PIC1687XA
    {"PIC16F84A", Kind::kMidrange, "PIC16F84A", 0, 0x0008, 0x0008, 0, 0x0010},      // PIC1687XA, old style
    {"PIC16F877", Kind::kMidrange, "PIC16F877", 0, 0x0008, 0x0008, 0, 0x0010},      // PIC16FEE
    {"PIC16F72", Kind::kMidrange, "PIC16F72", 0, 0x0008, 0x0008, 0, 0x0010},        // PIC16F
    {"PIC16F886", Kind::kMidrange, "PIC16F886", 1, 0x0100, 0x0100, 0, 0x0040},      // PIC16F_NEW, second word
    {"PIC16F690", Kind::kMidrange, "PIC16F690", 0, 0x0008, 0x0008, 0, 0x0040},      // PIC12F6XX
    {"PIC16F1826", Kind::kMidrange, "PIC16F1826", 0, 0x0008, 0x0008, 0, 0x0080},    // PIC16F_NEW2, enhanced
    {"PIC12F508", Kind::kBaseline, "PIC12F508", 0, 0x0004, 0x0004, 0, 0x0008},      // PIC16F5XX
    {"PIC18F4520", Kind::kPic18, "PIC18F4520", 3, 0x01, 0, 8, 0x01},           // P18F4XXX
    {"dsPIC30F2010", Kind::kDspic30, "dsPIC30F2010", 0, 0x0100, 0, 5, 0x0002}, // PIC30F
};

// A text of ours, in the language the log shows.
bool Logged(const PicSession& session, const std::string& text) {
  for (const std::string& line : session.ui.LogTexts())
    if (line == LangText(text)) return true;
  return false;
}

// The part in the socket, chosen by its listed line.
class PicChipTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    chip = Insert(session, GetParam().kind, GetParam().part);
    ASSERT_TRUE(session.SelectListed(GetParam().line));
    session.sim.recording = false;
  }
  Pic18Session session;
  ChipHandle chip;
};

using PicConfigReadBack = PicChipTest;

// The words the chip holds are written back and pass; a protection bit stuck
// at 1 and a bit stuck at the value not written each fail at their word's
// place in the image.
TEST_P(PicConfigReadBack, AWriteThatDidNotTakeFailsAtItsWord) {
  const Case& c = GetParam();
  ASSERT_EQ(session.Run(kOpReadConfig), 0);
  if (c.kind == Kind::kBaseline) Options[0] = 0xFFF;  // its configuration read leaves the grid alone
  Options[c.word] = (Options[c.word] & ~int32_t(c.bit)) | int32_t(c.wrote);
  Options[c.cpWord] |= int32_t(c.cp);
  Options[64] = 0x1234;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_FALSE(Logged(session, kPicConfigNotTaken));

  // Protection asked for and not taken: the chip would stay readable.
  chip.stick(c.cpWord, c.cp, c.cp);
  Options[c.cpWord] &= ~int32_t(c.cp);
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_EQ(uint32_t(ErrorAddress), chip.imageByte(c.cpWord));
  EXPECT_TRUE(Logged(session, kPicConfigNotTaken));
  chip.unstick();
  Options[c.cpWord] |= int32_t(c.cp);

  session.ui.log.clear();
  chip.stick(c.word, c.bit, c.bit & ~c.wrote);
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_EQ(uint32_t(ErrorAddress), chip.imageByte(c.word));
  EXPECT_EQ(ErrorValue, (Options[c.word] ^ int32_t(c.bit)) & 0xFF);
  EXPECT_TRUE(Logged(session, kPicConfigNotTaken));
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, PicConfigReadBack, testing::ValuesIn(kCases));

// The user ID goes with the configuration word: an ID word that did not take
// fails the write at that word's place in the image.
TEST(PicConfigReadBackIds, AnIdWordThatDidNotTakeFailsAtItsWord) {
  for (const Case& c : kCases) {
    if (c.kind != Kind::kMidrange) continue;
    SCOPED_TRACE(c.line);
    Pic18Session session;
    const PicMidrangePart* found = FindPicMidrangePart(c.part);
    if (found == nullptr) found = FindPicEnhancedPart(c.part);
    auto chip = InSocket(session, std::make_shared<PicMidrange>(*found));
    ASSERT_TRUE(session.SelectListed(c.line));
    session.sim.recording = false;
    ASSERT_EQ(session.Run(kOpReadConfig), 0);
    Options[64] = 0x1234;  // ID words 0x01, 0x12, 0x23, 0x34
    const uint32_t third = chip->part().configBase + 2;
    chip->faults.words.push_back({third, 0x0001, 0x0000});
    EXPECT_EQ(session.Run(kOpWriteConfig), 1);
    EXPECT_EQ(uint32_t(ErrorAddress), 2 * third);
    EXPECT_TRUE(Logged(session, kPicConfigNotTaken));
  }
}

using PicProtectedChip = PicChipTest;

// A chip whose configuration says its code is protected reads zeros: read,
// verify and blank check say so instead of passing or failing at word 0.
TEST_P(PicProtectedChip, ReadVerifyAndBlankCheckSayItIsProtected) {
  chip.protect();
  std::fill(CodeBuffer, CodeBuffer + 0x100, uint8_t{0});
  for (int32_t op : {kOpRead, kOpVerify, kOpBlankCheck}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(Logged(session, kPicProtected));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, PicProtectedChip, testing::ValuesIn(kCases));

}  // namespace
