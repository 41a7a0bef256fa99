// The 14-bit flash units whose device lines carry the part's device ID read
// it before erase, write and configuration write (an unprogrammed
// configuration reads back as written from an absent chip): another part is named with both IDs and, answered
// no, left as it was; answered yes, the operation goes on; continuous mode
// stops without asking; the part's own ID with any revision in bits 4..0
// passes without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "modules/pic/pic_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pic_enhanced.h"

namespace {

struct IdCase {
  const char* name;   // the shown name in the list, and the part's model
  const char* key;    // the family the line names
  uint16_t otherId;   // a part of the same package the line does not name
};

const IdCase kCases[] = {
    {"PIC16F684", "PIC12F6XX", 0x1180},   // a 16F688 answers
    {"PIC16F1827", "PIC16F_NEW2", 0x2780},  // a 16F1826
    {"PIC12F675", "PIC12F", 0x0F80},      // a 12F629
    {"PIC16F630", "PIC16F630", 0x10E0},   // a 16F676
    {"PIC16F628A", "P16F628A", 0x1040},   // a 16F627A
    {"PIC16F887", "PIC16F_NEW", 0x2060},  // a 16F886
    {"PIC16F877", "PIC16FEE", 0x0960},    // a 16F873 (the erase checks too)
};

std::shared_ptr<PicMidrange> InsertAs(PicSession& session, const std::string& name, uint16_t deviceId,
                                      uint8_t revision) {
  const PicMidrangePart* found = FindPicMidrangePart(name);
  if (found == nullptr) found = FindPicEnhancedPart(name);
  if (found == nullptr) return nullptr;
  PicMidrangePart part = *found;
  part.deviceId = deviceId;
  part.revision = revision;
  auto chip = std::make_shared<PicMidrange>(part);
  const SimSocketPlace place = SimChipPlace(*chip, session.sim.model);
  session.sim.InsertChip(chip, place.row, 0, place.turned);
  return chip;
}

std::string Named(uint8_t expected0, uint8_t expected1, uint16_t read) {
  char text[160];
  std::snprintf(text, sizeof text, "Не та микросхема: ожидается ID %02X %02X, прочитано %02X %02X", expected0,
                expected1, unsigned((read >> 8) & 0x3F), unsigned(read & 0xE0));
  return text;
}

bool Logged(const PicSession& session, const std::string& line) {
  const auto texts = session.ui.LogTexts();
  return std::find(texts.begin(), texts.end(), line) != texts.end();
}

class PicIdentification : public testing::TestWithParam<IdCase> {};

TEST_P(PicIdentification, AnotherPartIsNamedBeforeEraseAndWrite) {
  const IdCase& c = GetParam();
  PicSession session;
  auto chip = InsertAs(session, c.name, c.otherId, 0x03);
  ASSERT_TRUE(chip);
  ASSERT_TRUE(session.SelectListed(c.name));
  ASSERT_TRUE(DeviceLine.starts_with(std::string(c.key) + " ")) << DeviceLine;
  session.sim.recording = false;
  const std::string named = Named(ExpectedId[0], ExpectedId[1], c.otherId);
  const std::vector<uint16_t> had = chip->program;
  const std::vector<uint16_t> image = WordPattern(had.size(), 5);
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);

  // Answered no: failed, both IDs named, nothing erased or written.
  Options[0] = Options[1] = 0x3FFF;
  const uint16_t config = chip->config;
  for (int32_t op : {kOpErase, kOpWrite, kOpWriteConfig}) {
    SCOPED_TRACE(op);
    session.ui.questions.clear();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.questions.size(), 1u);
    EXPECT_TRUE(Logged(session, named)) << testing::PrintToString(session.ui.LogTexts());
    EXPECT_EQ(chip->program, had);
    EXPECT_EQ(chip->config, config);
    EXPECT_TRUE(session.PowerIsOff());
  }

  // Continuous mode stops at once: nobody is there to answer.
  AutoMode = 1;
  session.ui.questions.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_TRUE(session.ui.questions.empty());
  AutoMode = 0;
  EXPECT_EQ(chip->program, had);

  // Answered yes: the operator goes on with this chip.
  session.ui.answers = {true, true};
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.ui.questions.size(), 2u);
  EXPECT_TRUE(session.ui.answers.empty());
  EXPECT_TRUE(session.sim.errors.empty()) << testing::PrintToString(session.sim.errors);
}

TEST_P(PicIdentification, ItsOwnPartPassesWhateverItsRevision) {
  const IdCase& c = GetParam();
  PicSession session;
  const std::string tail = ListedTail(c.name);
  ASSERT_FALSE(tail.empty());
  const size_t hash = tail.find('#');
  ASSERT_NE(hash, std::string::npos) << "the line carries the device ID";
  const uint16_t own = uint16_t(std::stoul(tail.substr(hash + 1, 2), nullptr, 16) << 8 |
                                std::stoul(tail.substr(hash + 4, 2), nullptr, 16));
  auto chip = InsertAs(session, c.name, own, 0x1F);
  ASSERT_TRUE(chip);
  ASSERT_TRUE(session.SelectListed(c.name));
  session.sim.recording = false;
  const std::vector<uint8_t> bytes = ImageOf(WordPattern(chip->program.size(), 9));
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  Options[0] = Options[1] = 0x3FFF;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_TRUE(session.ui.questions.empty()) << testing::PrintToString(session.ui.questions);
  EXPECT_TRUE(session.sim.errors.empty()) << testing::PrintToString(session.sim.errors);
}

INSTANTIATE_TEST_SUITE_P(Lines, PicIdentification, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<IdCase>& info) { return std::string(info.param.key); });

}  // namespace
