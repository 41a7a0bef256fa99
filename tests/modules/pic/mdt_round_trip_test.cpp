// The MDT10P, MDT2000 and CR80P modules end to end against the simulated
// one-time-programmable chips: blank check, write, verify, read back, a word
// that lost a bit found at its address, the configuration word written and
// read back into the options; CR80P user information and lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/pic/pic_session.h"
#include "sim/chips/mdt_otp.h"

namespace {

std::shared_ptr<MdtOtp> InsertMdt(PicSession& session, const std::string& name) {
  const MdtOtpPart* part = FindMdtOtpPart(name);
  if (part == nullptr) return nullptr;
  auto chip = std::make_shared<MdtOtp>(*part);
  session.sim.InsertChip(chip, part->row, 0, part->turned);
  return chip;
}

// A chip in the socket, chosen by its line, with a file the write takes as it is.
struct MdtBench {
  MdtBench(const char* part, const char* name, int32_t model, const char* firmware)
      : session(model, firmware), chip(InsertMdt(session, part)) {
    DataFileName = "image.bin";
    selected = chip != nullptr && session.SelectListed(name);
    session.sim.recording = false;
  }
  PicSession session;
  std::shared_ptr<MdtOtp> chip;
  bool selected = false;
};

struct Trip {
  const char* part;  // the simulator's part
  const char* name;  // the device line
  int32_t model;
  const char* firmware;
  const char* configuration;
  // The options written: flags (Options [0]), boxes 1 to 3; the word the chip
  // then holds; the boxes read back (-1: not set by the read).
  int32_t flags;
  int32_t boxes[3];
  uint16_t word;
  int32_t boxesBack[3];
};

// The configuration word's place on the chip.
uint16_t ConfigOnChip(const MdtOtp& chip) {
  if (chip.part().kind == MdtKind::kCr80) return chip.Area(MdtArea::kOption)[chip.part().optionWord];
  return chip.Area(MdtArea::kConfig)[0];
}

class MdtRoundTrip : public testing::TestWithParam<Trip> {};

TEST_P(MdtRoundTrip, BlankWriteVerifyReadAndConfigure) {
  const Trip& c = GetParam();
  MdtBench bench(c.part, c.name, c.model, c.firmware);
  ASSERT_TRUE(bench.chip);
  ASSERT_TRUE(bench.selected);
  PicSession& session = bench.session;
  MdtOtp& chip = *bench.chip;
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
  const uint32_t words = chip.part().programWords;
  const uint32_t reserved = chip.part().reservedWords;
  ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(2 * words - 1));
  std::vector<uint16_t>& program = chip.Area(MdtArea::kProgram);
  ASSERT_EQ(program.size(), words + reserved);

  // Blank; a programmed word is found at its buffer address with its low byte.
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  const uint32_t planted = words / 2 + 3;
  program[reserved + planted] = 0x3F5A;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * planted));
  EXPECT_EQ(ErrorValue, 0x5A);
  program[reserved + planted] = 0x3FFF;

  // Every word written; reserved words stay blank; verify and read agree.
  const std::vector<uint16_t> image = WordPattern(words, words + 7);
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(std::all_of(program.begin(), program.begin() + reserved, [](uint16_t w) { return w == 0x3FFF; }));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), program.begin() + reserved));
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + bytes.size(), 0xEE);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer));

  // A word that lost a bit: verify stops at its even address with the low byte read.
  uint32_t lost = words - 5;
  while (image[lost] == 0) --lost;
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  uint16_t& cell = program[reserved + lost];
  cell = uint16_t(cell & (cell - 1));  // its lowest 1 gone
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * lost));
  EXPECT_EQ(ErrorValue, cell & 0xFF);

  // The configuration word, then read back into the options.
  Options[0] = c.flags;
  for (int b = 0; b < 3; ++b)
    if (c.boxes[b] >= 0) Options[128 + b] = c.boxes[b];
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(ConfigOnChip(chip), c.word);
  Options[0] = -1;
  for (int b = 0; b < 3; ++b) Options[128 + b] = -1;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  if (chip.part().kind != MdtKind::kCr80) {
    EXPECT_EQ(Options[0], c.flags);
  }
  for (int b = 0; b < 3; ++b) EXPECT_EQ(Options[128 + b], c.boxesBack[b]) << "box " << b + 1;
  EXPECT_FALSE(chip.Protected());
}

// Boxes: MDT10P box 1 the oscillator; MDT2000 boxes 1 and 2 and 3 the pulse;
// CR80P oscillator, watchdog (item 2 goes as 3), start-up delay.
const Trip kTrips[] = {
    // 9, 6, 5, 10 for items 0 to 3; flags 2..4 set, 5 (security) clear
    {"MDT10P53", "MDT10P53", 3000, "4.00", "mdt10p8pin", 0x1C, {2, -1, -1}, 0x3A65, {2, -1, -1}},
    {"MDT10P73", "MDT10P73", 3000, "6.00", "mdt10p73", 0x02, {4, -1, -1}, 0x359F, {4, -1, -1}},
    {"MDT10P43", "MDT10P43", 3000, "5.00", "mdt10p18pin", 0x08, {1, -1, -1}, 0x36AF, {4, -1, -1}},
    {"MDT10P74", "MDT10P74", 3000, "6.00", "mdt10p40pin", 0x06, {3, -1, -1}, 0x355A, {3, -1, -1}},
    {"MDT10P56", "MDT10P56A2", 3000, "4.00", "mdt10p14_16_18fan", 0x08, {0, -1, -1}, 0x36A9, {0, -1, -1}},
    {"MDT10P41A1", "MDT10P41A1", 3000, "5.00", "mdt10p14_16_18fan", 0x10, {2, -1, -1}, 0x39AF, {4, -1, -1}},
    // items 4 and 5 go as 15 and come back as 4
    {"MDT2005", "MDT2005", 3000, "4.00", "mdt2000", 0x01, {1, 5, 3}, 0x26F6, {1, 4, -1}},
    {"MDT2020", "MDT2020", 3000, "6.00", "mdt2000", 0x02, {4, 0, 0}, 0x29AF, {4, 0, -1}},
    {"MDT2051", "MDT2051", 3000, "4.00", "mdt2000", 0x0B, {0, -1, -1}, 0x2959, {0, -1, -1}},
    {"CR80P100", "CR80P100", 3000, "4.00", "cr80px00", 0, {2, 2, 1}, 0x001B, {2, 2, 1}},
    {"CR80P200", "CR80P200", 3000, "6.00", "cr80px00", 0, {3, 1, 3}, 0x003D, {3, 1, 3}},
};

INSTANTIATE_TEST_SUITE_P(Parts, MdtRoundTrip, testing::ValuesIn(kTrips), [](const auto& info) {
  std::string name = info.param.name;
  name.erase(std::remove_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(uint8_t(ch)); }), name.end());
  return name + "_fw" + std::string(1, info.param.firmware[0]);
});

// User information and lock: the ID goes as its high byte, then the whole
// word, and comes back as written; after the lock the security word says so:
// verify, read and blank check fail with the protection's message, and a
// second lock, which could not show itself take, fails the same.
TEST(Cr80px00, UserInformationAndLock) {
  MdtBench bench("CR80P100", "CR80P100", 3000, "4.00");
  ASSERT_TRUE(bench.selected);
  PicSession& session = bench.session;
  MdtOtp& chip = *bench.chip;
  Options[64] = 0x1234;
  EXPECT_EQ(session.Run(kOpWriteUserInfo), 0);
  const std::vector<uint16_t>& info = chip.Area(MdtArea::kUserInfo);
  EXPECT_EQ(std::vector<uint16_t>(info.begin(), info.begin() + 2), (std::vector<uint16_t>{0x12, 0x1234}));
  Options[64] = 0;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[64], 0x1234);
  EXPECT_EQ(session.ui.LogTexts(),
            std::vector<std::string>{"Config=ff, ID=1234, Sum=0000,Protect=00,Secu=ff"});

  std::fill(CodeBuffer, CodeBuffer + 2048, 0xFF);
  EXPECT_FALSE(chip.Protected());
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_TRUE(chip.Protected());
  for (int32_t op : {kOpVerify, kOpRead, kOpBlankCheck, kOpProtect}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС защищена!"}) << op;
  }
  EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + 2048, [](uint8_t b) { return b == 0xFF; })) << "nothing read";
}

// The write reads program memory back: a word whose one-time cells kept a 0
// the image wants at 1 fails it at its address with the low byte read.
TEST(Cr80px00, TheWriteReadsItsWordsBack) {
  MdtBench bench("CR80P100", "CR80P100", 3000, "6.00");
  ASSERT_TRUE(bench.selected);
  std::vector<uint16_t>& program = bench.chip->Area(MdtArea::kProgram);
  std::fill(CodeBuffer, CodeBuffer + 2048, 0xFF);
  CodeBuffer[2 * 300] = 0x55;
  CodeBuffer[2 * 300 + 1] = 0x2A;
  program[300] = 0x2A54;  // bit 0 already programmed
  EXPECT_EQ(bench.session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 2 * 300);
  EXPECT_EQ(ErrorValue, 0x54);
  EXPECT_TRUE(bench.session.PowerIsOff());
}

// The CR80P110: buffer word 0 is the chip's third word; the two reserved
// words are skipped by every loop and written blank. It takes no option word
// and no user information: both are refused, not reported done.
TEST(Cr80px00, P110KeepsItsReservedWordsAndRefusesTheOptionWord) {
  MdtBench bench("CR80P110", "CR80P110", 3000, "6.00");
  ASSERT_TRUE(bench.selected);
  PicSession& session = bench.session;
  MdtOtp& chip = *bench.chip;
  std::vector<uint16_t>& program = chip.Area(MdtArea::kProgram);
  program[0] = 0x0123;  // the reserved words never reach the buffer
  program[1] = 0x0456;
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  const std::vector<uint16_t> image = WordPattern(1024, 110);
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(program[0], 0x0123);
  EXPECT_EQ(program[2], image[0]);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + bytes.size(), 0xEE);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer));

  for (int32_t op : {kOpWriteConfig, kOpWriteUserInfo}) {
    session.ui.log.clear();
    session.sim.recording = true;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Операция не поддерживается!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
  std::vector<int32_t> go;
  for (const GoItem& item : session.described.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{22, 23, 24, 26}));
}

// A file the converters cannot make a binary of: the MDT writes fail and send nothing.
TEST(MdtModules, AnUnconvertedFileIsNotWritten) {
  for (const char* name : {"MDT10P53", "MDT10P73", "MDT2005", "MDT2051"}) {
    SCOPED_TRACE(name);
    MdtBench bench(name, name, 3000, "4.00");
    ASSERT_TRUE(bench.selected);
    DataFileName = "image.txt";
    bench.session.sim.recording = true;
    bench.session.sim.ClearRecord();
    EXPECT_EQ(bench.session.Run(kOpWrite), 1);
    EXPECT_EQ(bench.session.ui.LogTexts(), std::vector<std::string>{"Ошибка формата файла! image.txt"});
    EXPECT_TRUE(bench.session.sim.writes.empty());
  }
}

// A weak supply ends every operation with the supplies off and the chip untouched.
TEST(MdtModules, AWeakSupplyEndsEveryOperationWithTheSuppliesOff) {
  const struct {
    const char* part;
    std::vector<int32_t> ops;
  } cases[] = {
      {"MDT10P53", {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpWriteConfig, kOpReadConfig}},
      {"MDT10P73", {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpWriteConfig, kOpReadConfig}},
      {"MDT2020", {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpWriteConfig, kOpReadConfig}},
      {"MDT2051", {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpWriteConfig, kOpReadConfig}},
      {"CR80P200",
       {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpWriteConfig, kOpProtect, kOpReadConfig, kOpWriteUserInfo}},
  };
  for (const auto& c : cases) {
    MdtBench bench(c.part, c.part, 3000, "6.00");
    ASSERT_TRUE(bench.selected) << c.part;
    bench.session.sim.weakSupply = true;
    std::fill(CodeBuffer, CodeBuffer + 8192, 0);
    for (int32_t op : c.ops) {
      SCOPED_TRACE(std::string(c.part) + " op " + std::to_string(op));
      bench.session.ui.log.clear();
      EXPECT_EQ(bench.session.Run(op), 1);
      EXPECT_EQ(bench.session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_TRUE(bench.session.PowerIsOff());
    }
    const std::vector<uint16_t>& program = bench.chip->Area(MdtArea::kProgram);
    EXPECT_TRUE(std::all_of(program.begin(), program.end(), [](uint16_t w) { return w == 0x3FFF; })) << c.part;
  }
}

// The configuration word is read back at once: a chip that kept zeros of an
// earlier word fails at address 0 with the low byte read, and the options
// keep the flags they had.
TEST(Mdt10p, AConfigurationWordThatDidNotTakeFails) {
  MdtBench bench("MDT10P53", "MDT10P53", 3000, "4.00");
  ASSERT_TRUE(bench.selected);
  PicSession& session = bench.session;
  bench.chip->Area(MdtArea::kConfig)[0] = 0x3F00;
  Options[0] = 0x1C;
  Options[128] = 2;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_EQ(ErrorValue, 0x00);
  EXPECT_EQ(Options[0], 0x1C);
  EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"Config = 3a65", "Option = 3a00"}));
}

// The split-word parts read their configuration word back the same way.
TEST(Mdt2000, AConfigurationWordThatDidNotTakeFails) {
  for (const char* part : {"MDT2020", "MDT2051"}) {
    MdtBench bench(part, part, 3000, "4.00");
    ASSERT_TRUE(bench.selected) << part;
    bench.chip->Area(MdtArea::kConfig)[0] = 0x3F00;
    Options[0] = 0x02;
    for (int b = 0; b < 3; ++b) Options[128 + b] = 0;
    EXPECT_EQ(bench.session.Run(kOpWriteConfig), 1) << part;
    EXPECT_EQ(ErrorAddress, 0) << part;
    EXPECT_EQ(ErrorValue, 0x00) << part;
  }
}

// The CR80P option word likewise: its bits come back or the write fails.
TEST(Cr80px00, AnOptionWordThatDidNotTakeFails) {
  MdtBench bench("CR80P100", "CR80P100", 3000, "4.00");
  ASSERT_TRUE(bench.selected);
  bench.chip->Area(MdtArea::kOption)[1] = 0x0000;
  for (int b = 0; b < 3; ++b) Options[128 + b] = 2;
  EXPECT_EQ(bench.session.Run(kOpWriteConfig), 1);
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_EQ(ErrorValue, 0x00);
}

// From firmware 5 on a command without operand closes with 0x1D on the 8-pin
// key only; below 5 on both.
TEST(Mdt10p, BareCommandsCloseByKeyAndFirmware) {
  const std::vector<uint8_t> area = {0x10, 0x04, 0x0A, 0x12, 0x82};  // command 4, line 2 down
  const struct {
    const char* part;
    const char* name;
    const char* firmware;
    bool closes;
  } cases[] = {
      {"MDT10P53", "MDT10P53", "6.00", true},
      {"MDT10P53", "MDT10P53(7X)", "6.00", false},
      {"MDT10P53", "MDT10P53(7X)", "4.00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.firmware);
    MdtBench bench(c.part, c.name, 3000, c.firmware);
    ASSERT_TRUE(bench.selected);
    bench.session.sim.recording = true;
    bench.session.sim.ClearRecord();
    EXPECT_EQ(bench.session.Run(kOpReadConfig), 0);
    std::vector<uint8_t> sent;
    for (const auto& write : bench.session.sim.writes) sent.insert(sent.end(), write.begin(), write.end());
    std::vector<uint8_t> expected = area;
    if (c.closes) expected.push_back(0x1D);
    expected.insert(expected.end(), {0x0A, 0x12, 0x02});  // the next command's line 2
    EXPECT_NE(std::search(sent.begin(), sent.end(), expected.begin(), expected.end()), sent.end());
  }
}

}  // namespace
