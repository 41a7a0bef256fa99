// The factory's oscillator calibration across erase, write and verify, through
// the chip models (which report a calibration that programming lost): a code
// protected chip reads its OSCCAL as 0, so the erase puts back the backup copy
// (baseline parts) or the buffer's last word when it is a calibration, and
// refuses, erasing nothing, when neither is; a chip that lost its value takes
// it back from the buffer by a write, and verify sees whether it did.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "modules/pic/pic_frame.h"
#include "modules/pic/pic_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pic_baseline.h"
#include "support/supply_invariant.h"

namespace {

// A text of ours, in the language the log shows.
bool Logged(const PicSession& session, const std::string& text) {
  for (const std::string& line : session.ui.LogTexts())
    if (line == LangText(text)) return true;
  return false;
}

void PutWord(uint32_t word, uint16_t value) {
  CodeBuffer[2 * word] = uint8_t(value);
  CodeBuffer[2 * word + 1] = uint8_t(value >> 8);
}

// The part in the socket, chosen by its listed line; its OSCCAL word.
class MidrangeCalibration : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    chip = session.Insert(GetParam());
    ASSERT_TRUE(chip);
    ASSERT_TRUE(session.SelectListed(GetParam()));
    session.sim.recording = false;
    last = chip->part().programWords - 1;
    factory = chip->program[last];
  }
  PicSession session;
  std::shared_ptr<PicMidrange> chip;
  uint32_t last = 0;
  uint16_t factory = 0;
};

TEST_P(MidrangeCalibration, AProtectedChipsErasePutsBackOnlyAValidCalibration) {
  std::fill(chip->program.begin(), chip->program.begin() + last, 0x0123);
  chip->config &= uint16_t(~chip->part().cpMask);  // reads its program memory, OSCCAL too, as 0
  std::fill(CodeBuffer, CodeBuffer + 2 * (last + 1), uint8_t{0xFF});

  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_TRUE(Logged(session, kPicNoCalibration));
  EXPECT_EQ(chip->program[0], 0x0123) << "nothing erased";
  EXPECT_TRUE(chip->CalibrationKept());

  // A word that is no calibration does not count; this chip's value does.
  PutWord(last, 0x0000);
  EXPECT_EQ(session.Run(kOpErase), 1);
  PutWord(last, factory);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->program[0], 0x3FFF);
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_EQ(chip->config & chip->part().cpMask, chip->part().cpMask);
}

// The value lost before (the word reads erased) goes back with the write when
// the buffer holds a calibration; verify fails where it was not put back.
TEST_P(MidrangeCalibration, AWritePutsALostCalibrationBack) {
  chip->program[last] = 0x3FFF;
  const std::vector<uint8_t> image = ImageOf(WordPattern(last + 1, 7));
  std::copy(image.begin(), image.end(), CodeBuffer);
  PutWord(last, factory);

  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->program[last], factory);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  chip->program[last] = 0x3FFF;
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * last));
  EXPECT_EQ(session.Run(kOpWrite), 0);

  // The chip's own value stays whatever the buffer holds there.
  PutWord(last, 0x3401);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  EXPECT_EQ(chip->program[last], factory);
}

// A code-protected chip reads its OSCCAL as 0 but keeps it: a write leaves it
// alone whatever calibration the buffer's last word holds.
TEST_P(MidrangeCalibration, AWriteLeavesAProtectedChipsCalibrationAlone) {
  chip->config &= uint16_t(~chip->part().cpMask);
  const std::vector<uint8_t> image = ImageOf(WordPattern(last + 1, 3));
  std::copy(image.begin(), image.end(), CodeBuffer);
  PutWord(last, 0x3480);
  ASSERT_NE(factory, 0x3480);

  session.Run(kOpWrite);
  EXPECT_EQ(chip->program[last], factory);
  EXPECT_TRUE(chip->CalibrationKept());
}

INSTANTIATE_TEST_SUITE_P(OscCalParts, MidrangeCalibration, testing::Values("PIC12F629", "PIC16F676"));

// A calibration cell that does not take what the erase puts back (it stays
// erased): the erase fails at that cell's place, and the chip's value stays
// in the buffer's last word for the next try.
TEST(PicCalibrationRestore, ACellThatDoesNotTakeTheValueBackFailsTheErase) {
  const struct {
    const char* line;
    const char* part;
    bool baseline;
    const char* cell;
  } cases[] = {
      {"PIC12F629", "PIC12F629", false, "OSCCAL"},       // PIC12F
      {"PIC12F629", "PIC12F629", false, "band gap"},
      {"PIC12F508", "PIC12F508", true, "OSCCAL"},        // PIC16F5XX
      {"PIC12F508", "PIC12F508", true, "backup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + ", " + c.cell);
    PicSession session;
    uint32_t last = 0, failsAt = 0;
    uint16_t factory = 0;
    std::function<uint16_t()> chipLast;
    if (c.baseline) {
      auto chip = std::make_shared<PicBaseline>(*FindPicBaselinePart(c.part));
      const SimSocketPlace place = SimChipPlace(*chip, session.sim.model);
      session.sim.InsertChip(chip, place.row, 0, place.turned);
      last = chip->OscCalAddress();
      factory = chip->program[last];
      const bool osccal = std::string(c.cell) == "OSCCAL";
      const uint32_t cell = osccal ? last : chip->BackupAddress();
      chip->faults.words.push_back({cell, 0xFFF, 0xFFF});
      failsAt = 2 * cell;
      chipLast = [chip, last] { return chip->program[last]; };
    } else {
      auto chip = session.Insert(c.part);
      last = chip->part().programWords - 1;
      factory = chip->program[last];
      const bool osccal = std::string(c.cell) == "OSCCAL";
      const uint32_t cell = osccal ? last : chip->part().configAddress;
      const uint16_t mask = osccal ? 0x3FFF : chip->part().bandGapMask;
      chip->faults.words.push_back({cell, mask, mask});
      failsAt = osccal ? 2 * cell : 2 * cell + 1;  // the BG bits lie in the word's high byte
      chipLast = [chip, last] { return chip->program[last]; };
    }
    ASSERT_TRUE(session.SelectListed(c.line));
    session.sim.recording = false;
    std::fill(CodeBuffer, CodeBuffer + 2 * (last + 1), uint8_t{0xFF});

    EXPECT_EQ(session.Run(kOpErase), 1);
    EXPECT_EQ(uint32_t(ErrorAddress), failsAt);
    EXPECT_EQ(uint16_t(CodeBuffer[2 * last] | CodeBuffer[2 * last + 1] << 8), factory);
  }
}

// "Изменить" gives the chip the buffer's last word as its OSCCAL: one that is
// no calibration (a MOVLW) is refused by the erase before it erases, and by
// the write before it writes, with the message asking for this chip's value.
TEST(PicCalibrationReplace, ABufferWordThatIsNoCalibrationIsRefusedBeforeAnythingIsSent) {
  PicSession session;
  auto chip = std::make_shared<PicBaseline>(*FindPicBaselinePart("PIC12F509"));
  const SimSocketPlace place = SimChipPlace(*chip, session.sim.model);
  session.sim.InsertChip(chip, place.row, 0, place.turned);
  ASSERT_TRUE(session.SelectListed("PIC12F509(OSCCAL)"));
  const uint32_t last = chip->OscCalAddress();
  chip->program[0] = 0x123;
  const std::vector<uint8_t> image = ImageOf(WordPattern(last + 1, 9));
  std::copy(image.begin(), image.end(), CodeBuffer);
  Options[130] = 1;  // "Изменить"

  for (uint16_t word : {uint16_t{0xFFF}, uint16_t{0xA5A}}) {
    PutWord(last, word);
    for (int32_t op : {kOpErase, kOpWrite}) {
      SCOPED_TRACE(op);
      session.ui.log.clear();
      session.ui.answers = {true};
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(Logged(session, kPicNoCalibration));
      EXPECT_TRUE(session.sim.writes.empty());
    }
  }
  EXPECT_EQ(chip->program[0], 0x123) << "nothing erased";
  EXPECT_TRUE(chip->CalibrationKept());

  PutWord(last, 0xC12);
  session.ui.answers = {true, true};
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->program[last], 0xC12);
  EXPECT_EQ(session.Run(kOpVerify), 0);
}

struct BaselineCase {
  const char* line;
  const char* part;
};
void PrintTo(const BaselineCase& c, std::ostream* os) { *os << c.line; }

class BaselineCalibration : public testing::TestWithParam<BaselineCase> {};

// Protected, the chip reads its OSCCAL as 0 but its backup copy as it is: the
// erase puts the backup back. With the backup lost too, only the buffer's
// calibration will do, and without one nothing is erased.
TEST_P(BaselineCalibration, AProtectedChipsErasePutsTheBackupBack) {
  const BaselineCase& c = GetParam();
  PicSession session;
  auto chip = std::make_shared<PicBaseline>(*FindPicBaselinePart(c.part));
  const SimSocketPlace place = SimChipPlace(*chip, session.sim.model);
  session.sim.InsertChip(chip, place.row, 0, place.turned);
  ASSERT_TRUE(session.SelectListed(c.line));
  session.sim.recording = false;
  const uint32_t last = chip->OscCalAddress();
  const uint16_t factory = chip->program[last];
  std::fill(CodeBuffer, CodeBuffer + 2 * (last + 1), uint8_t{0xFF});

  chip->program[0] = 0x123;
  chip->config &= uint16_t(~chip->part().cpMask);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_EQ(chip->backupCalibration, factory);
  EXPECT_EQ(chip->program[0], 0xFFF);

  chip->program[0] = 0x123;
  chip->config &= uint16_t(~chip->part().cpMask);
  chip->backupCalibration = 0xFFF;
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_TRUE(Logged(session, kPicNoCalibration));
  EXPECT_EQ(chip->program[0], 0x123) << "nothing erased";
  PutWord(last, factory);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_EQ(chip->backupCalibration, factory);
}

INSTANTIATE_TEST_SUITE_P(OscCalParts, BaselineCalibration,
                         testing::Values(BaselineCase{"PIC12F508", "PIC12F508"}, BaselineCase{"PIC16F505", "PIC16F505"},
                                         BaselineCase{"PIC12F509(OSCCAL)", "PIC12F509"}));

}  // namespace
