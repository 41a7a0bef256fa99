// The EM78 OTP modules against the EM78 chip models: blank check, write,
// verify, read back and a planted fault, on firmware 4 (stand-in
// configurations) and on the built-in pin maps; the option words; protection;
// a weak supply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/pic/em78_session.h"
#include "support/supply_invariant.h"

namespace {

struct Case {
  const char* name;  // the device list's name
  const char* part;  // the model's
  int32_t model;
  const char* firmware;
  uint32_t words;
};

const Case kCases[] = {
    {"EM78P458", "EM78P458", 3000, "4.00", 1024},     {"EM78P458", "EM78P458", 3000, "6.00", 1024},
    {"EM78P447SA", "EM78P447SA", 3000, "4.00", 4096}, {"EM78P447SA", "EM78P447SA", 3000, "5.00", 4096},
    {"EM78P156", "EM78P156", 3000, "4.00", 1024},     {"EM78P456", "EM78P456", 3000, "6.00", 4096},
    {"EM78P247SB", "EM78P247SB", 2009, "4.00", 2048}, {"EM78P247SB(Alt)", "EM78P247SB", 3000, "6.00", 2048},
    {"EM78P153", "EM78P153", 3000, "4.00", 512},      {"EM78P153", "EM78P153", 2009, "4.00", 512},
    {"EM78P153", "EM78P153", 3000, "6.00", 512},      {"EM78P451", "EM78P451", 3000, "4.00", 4096},
    {"EM78P451", "EM78P451", 3000, "6.00", 4096},
};

std::string Label(const Case& c) { return std::string(c.name) + " " + std::to_string(c.model) + " " + c.firmware; }

// 13-bit words of every pattern, some blank; the odd bytes carry junk in their
// three upper bits (0xFF where the word's high part is all ones).
std::vector<uint16_t> Image(uint32_t words) {
  std::vector<uint16_t> image = WordPattern(words, 78);
  for (auto& w : image) w &= 0x1FFF;
  return image;
}
void Load(const std::vector<uint16_t>& image) {
  for (size_t k = 0; k < image.size(); ++k) {
    CodeBuffer[2 * k] = uint8_t(image[k]);
    CodeBuffer[2 * k + 1] = uint8_t((image[k] >> 8) | (k % 3 == 0 ? 0xE0 : 0x00));
  }
}

TEST(Em78RoundTrip, BlankWriteVerifyReadAndAPlantedFault) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Label(c));
    Em78Session session(c.model, c.firmware);
    auto chip = session.InsertEm78(c.part);
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(session.SelectListed(c.name));
    ASSERT_EQ(session.LastAddress(), int32_t(2 * c.words - 1));

    EXPECT_EQ(session.Run(kOpBlankCheck), 0) << "a new chip is blank";
    const std::vector<uint16_t> image = Image(c.words);
    Load(image);
    ASSERT_EQ(session.Run(kOpWrite), 0);
    for (uint32_t w = 0; w < c.words; ++w) ASSERT_EQ(chip->program[w], image[w]) << "word " << w;
    EXPECT_EQ(session.Run(kOpVerify), 0) << "junk in the odd bytes' upper bits is not the word's";

    std::fill(CodeBuffer, CodeBuffer + 2 * c.words, 0x55);
    EXPECT_EQ(session.Run(kOpRead), 0);
    for (uint32_t w = 0; w < c.words; ++w) {
      ASSERT_EQ(CodeBuffer[2 * w], uint8_t(image[w])) << "word " << w;
      ASSERT_EQ(CodeBuffer[2 * w + 1], uint8_t(image[w] >> 8)) << "word " << w;
    }

    // The blank check meets the first programmed word.
    uint32_t first = 0;
    while (image[first] == 0x1FFF) ++first;
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, int32_t(2 * first));

    // A fault in the last word (bits 8 and 0 read flipped): the write's own
    // read-back and verify find it at its even address, with the high part
    // (the EM78P451: the low byte).
    Load(image);
    const uint32_t last = c.words - 1;
    const uint16_t bad = image[last] ^ 0x0101;
    chip->faults.program.push_back({last, 0x0101, bad});
    const bool port = std::string(c.part) == "EM78P451";
    for (int32_t op : {kOpWrite, kOpVerify}) {
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(ErrorAddress, int32_t(2 * last)) << op;
      EXPECT_EQ(ErrorValue, port ? (bad & 0xFF) : (bad >> 8)) << op;
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

// Buffer bytes 0xFF at the odd addresses program 0x1F and verify: a chip
// written from a buffer filled with 0xFF stays blank.
TEST(Em78RoundTrip, OddBytesOfAllOnesWriteAndVerifyAsTheHighPart) {
  for (const char* name : {"EM78P458", "EM78P153", "EM78P451"}) {
    SCOPED_TRACE(name);
    Em78Session session;
    auto chip = session.InsertEm78(name);
    ASSERT_TRUE(session.SelectListed(name));
    std::fill(CodeBuffer, CodeBuffer + session.LastAddress() + 1, 0xFF);
    CodeBuffer[0] = 0x12;
    ASSERT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->program[0], 0x1F12);
    EXPECT_EQ(chip->program[1], 0x1FFF);
    EXPECT_EQ(session.Run(kOpVerify), 0);
  }
}

// The option words: written from Options, read back into Options and the log.
TEST(Em78RoundTrip, OptionWordsAreWrittenAndReadBack) {
  const struct {
    const char* name;
    std::vector<uint16_t> written;  // Options [0], [1]
    std::vector<uint16_t> chip;     // the chip's option words after the write
    std::string log;
  } cases[] = {
      {"EM78P458", {0x1A5C, 0x0E1F}, {0x1A5C, 0x0E1F}, "R1=1a5c   R2=0e1f "},
      {"EM78P447SB", {0x1BFE}, {0x1BFE}, "Config =1bfe"},
      {"EM78P256", {0x1BFE}, {0x1BFE}, "Config =1bfe"},
      {"EM78P451", {0x1BCF}, {0x1BCF}, "Config =1bcf"},
      {"EM78P153", {0x1F7E, 0x1FFE}, {0x1F7E, 0x1FFE, 0x1FFF}, "Option=1f7e,   RCMx=1ffe,   ID=1fff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Em78Session session;
    auto chip = session.InsertEm78(c.name);
    ASSERT_TRUE(session.SelectListed(c.name));
    for (size_t k = 0; k < c.written.size(); ++k) Options[k] = int32_t(0xFFFF0000u | c.written[k]);
    ASSERT_EQ(session.Run(kOpWriteConfig), 0);
    EXPECT_EQ(chip->options, c.chip);
    for (size_t k = 0; k < c.written.size(); ++k) Options[k] = 0;
    ASSERT_EQ(session.Run(kOpReadConfig), 0);
    EXPECT_EQ(session.ui.LastLog(), c.log);
    EXPECT_EQ(Options[0], c.written[0]);
    if (std::string(c.name) == "EM78P458") {
      EXPECT_EQ(Options[1], c.written[1]);
    }
    if (std::string(c.name) == "EM78P153") {
      EXPECT_EQ(Options[1], 2) << "the two calibration bits";
      EXPECT_EQ(Options[64], 0x1FFF) << "the user ID";
    }
  }
}

// An option bit already programmed cannot take a 1 again: the configuration
// write reads its words back and fails at the word, with its low byte.
TEST(Em78RoundTrip, AnOptionWordThatDidNotTakeFailsTheWrite) {
  Em78Session session;
  auto chip = session.InsertEm78("EM78P458");
  ASSERT_TRUE(session.SelectListed("EM78P458"));
  chip->options[1] = 0x0E1E;
  Options[0] = int32_t(0xFFFF1A5C);
  Options[1] = int32_t(0xFFFF0E1F);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_EQ(ErrorAddress, 1);
  EXPECT_EQ(ErrorValue, 0x1E);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошибка записи конфигурации!"});
  EXPECT_TRUE(session.PowerIsOff());
}

// A programmed option word fails the blank check before the program memory
// is read (EM78P458, EM78P451).
TEST(Em78RoundTrip, AProgrammedOptionWordFailsTheBlankCheck) {
  for (const char* name : {"EM78P458", "EM78P451"}) {
    SCOPED_TRACE(name);
    Em78Session session;
    auto chip = session.InsertEm78(name);
    ASSERT_TRUE(session.SelectListed(name));
    chip->options[0] = 0x1FF7;
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, 0);
  }
}

// The grid's protect row at 0 (the maker's protected state) protects the
// chip: its program words then read 0, and verify, read and blank check,
// which find the protect bit in option word 0 first, fail with the
// protection's message; the rows' defaults leave it open.
TEST(Em78RoundTrip, TheProtectRowProtectsAndTheDefaultsDoNot) {
  const struct {
    const char* name;
    const char* row;
  } cases[] = {{"EM78P458", "PTB"},   {"EM78P447SA", "PTB"}, {"EM78P156", "PTB"},
               {"EM78P451", "PTB"},   {"EM78P153", "CS"}};
  for (const auto& c : cases) {
    for (bool protect : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (protect ? " protected" : " defaults"));
      Em78Session session;
      auto chip = session.InsertEm78(c.name);
      ASSERT_TRUE(session.SelectListed(c.name));
      const std::vector<uint16_t> image = Image(uint32_t(session.LastAddress() + 1) / 2);
      Load(image);
      ASSERT_EQ(session.Run(kOpWrite), 0);
      session.OptionsFromGrid(protect ? std::vector<std::string>{c.row} : std::vector<std::string>{});
      ASSERT_EQ(session.Run(kOpWriteConfig), 0);
      EXPECT_EQ(chip->Protected(), protect);
      for (int32_t op : {kOpVerify, kOpRead, kOpBlankCheck}) {
        if (!protect && op == kOpBlankCheck) continue;
        session.ui.log.clear();
        EXPECT_EQ(session.Run(op), protect ? 1 : 0) << op;
        if (protect) {
          EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС защищена!"}) << op;
        }
      }
    }
  }
}

// A weak supply ends every operation before the programming voltage, with
// the supplies off and nothing programmed.
TEST(Em78RoundTrip, AWeakSupplyEndsTheOperationsWithTheSuppliesOff) {
  for (const char* name : {"EM78P458", "EM78P447SA", "EM78P156", "EM78P153", "EM78P451"}) {
    SCOPED_TRACE(name);
    Em78Session session;
    auto chip = session.InsertEm78(name);
    ASSERT_TRUE(session.SelectListed(name));
    Load(Image(uint32_t(session.LastAddress() + 1) / 2));
    session.sim.weakSupply = true;
    for (int32_t op : {kOpWrite, kOpWriteConfig, kOpBlankCheck, kOpVerify, kOpRead, kOpReadConfig}) {
      ErrorFlag = 0;
      session.Run(op);
      EXPECT_EQ(ErrorFlag, 1) << op;
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
    EXPECT_EQ(chip->program[0], 0x1FFF);
    EXPECT_EQ(chip->options[0], 0x1FFF);
  }
}

}  // namespace
