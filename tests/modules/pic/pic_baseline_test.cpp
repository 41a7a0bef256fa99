// The baseline flash PIC modules PIC16F5XX, P12F508, P10F200 and PIC16F5X
// against the simulated programmer: the operator's lists, the calibration
// question, and (with the baseline chip model) round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/pic/pic_frame.h"
#include "modules/pic/pic_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pic_baseline.h"
#include "support/supply_invariant.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<Bytes>;

// A baseline part ("PIC12F508", "PIC10F206-SOT23", "PIC10F206-ISP") where the
// program places it: in the socket or its adapter, or on a board at the cable.
std::shared_ptr<PicBaseline> InsertBaseline(PicSession& session, std::string name) {
  const bool cable = name.ends_with("-ISP");
  const bool sot23 = name.ends_with(kSot23Suffix);
  if (cable) name.resize(name.size() - 4);
  if (sot23) name.resize(name.size() - std::string(kSot23Suffix).size());
  const PicBaselinePart* part = FindPicBaselinePart(name);
  if (part == nullptr) return nullptr;
  auto chip = std::make_shared<PicBaseline>(sot23 ? InSot23(*part) : *part);
  if (cable) {
    session.sim.InsertChip(PicBaselineOnIspCable(chip), 1);
  } else {
    const SimSocketPlace place = SimChipPlace(*chip, session.sim.model);
    session.sim.InsertChip(chip, place.row, 0, place.turned);
  }
  return chip;
}

// A program image of 12-bit words.
std::vector<uint16_t> Words12(size_t words, uint32_t seed) {
  std::vector<uint16_t> image = WordPattern(words, seed);
  for (uint16_t& w : image) w &= 0x0FFF;
  return image;
}

// The ICSP commands of the trace, one cycle per entry: "0x06*512" for a run of
// one command, "read" and "load" for the frames with data.
std::vector<std::vector<std::string>> IcspCycles(const SimProgrammer& sim) {
  std::vector<std::vector<std::string>> cycles;
  std::string last;
  int run = 0;
  auto flush = [&] {
    if (run == 0) return;
    cycles.back().push_back(run > 1 ? last + "*" + std::to_string(run) : last);
    run = 0;
  };
  for (const std::string& line : sim.trace) {
    if (!line.starts_with("icsp ")) continue;
    if (line == "icsp reset") {
      if (!cycles.empty()) flush();
      cycles.emplace_back();
      continue;
    }
    if (cycles.empty()) continue;
    std::string token = line.substr(5, 4);
    if (line.find(" read ") != std::string::npos) token += " read";
    if (line.find(" load ") != std::string::npos) token += " load";
    if (token == last && run > 0) {
      ++run;
    } else {
      flush();
      last = token;
      run = 1;
    }
  }
  if (!cycles.empty()) flush();
  return cycles;
}

const OptionBox* Box(const PicSession& session, const std::string& caption) {
  for (const auto& box : session.described.boxes)
    if (box.caption == caption) return &box;
  return nullptr;
}

// The oscillator box follows cfg=: seven choices for the 16F505/506 (the
// eighth is not offered), four for the 12F50x, none for the 10F20x.
TEST(PicBaselineModules, TheOscillatorListFollowsTheGridGroup) {
  const struct {
    int cfg;
    std::vector<std::string> items;
    const char* firstRow;
  } cases[] = {
      {0, {"LP(低频晶震)", "XT(普通晶震)", "HS(高频晶震)", "EC", "Вн.RC", "Вн.RC,CLKOUT", "Внш.RC"}, "FOSC0"},
      {1, {"LP(低频晶震)", "XT(普通晶震)", "HS(高频晶震)", "EC", "Вн.RC", "Вн.RC,CLKOUT", "Внш.RC"}, "FOSC0"},
      {3, {"LP(低频晶震)", "XT(普通晶震)", "Внутренний", "Внеш.RC"}, "FOSC0"},
      {4, {}, "WDTEN (看门狗)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cfg);
    PicSession session;
    ASSERT_TRUE(session.Select("PIC12F508", "PIC16F5XX 1 fla=512 pkg=8 cfg=" + std::to_string(c.cfg)));
    const OptionBox* box = Box(session, "Генератор");
    EXPECT_EQ(box ? box->items : std::vector<std::string>{}, c.items);
    ASSERT_FALSE(session.described.rows.empty());
    EXPECT_EQ(session.described.rows.front().name, c.firstRow);
    EXPECT_EQ(ChipInfo[lastCodeAddress], 0x3FF);
    EXPECT_EQ(ChipInfo[dataSize], 0);
  }
  // The 16F506's MCLRE is its own bit, not CP's.
  PicSession session;
  ASSERT_TRUE(session.Select("PIC16F506", "PIC16F5XX 1 fla=1024 pkg=14 cfg=1"));
  std::vector<int> bits;
  for (const ConfigRow& row : session.described.rows) bits.push_back(row.bit);
  EXPECT_EQ(bits, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

// A No to either calibration question fails the operation with nothing sent.
TEST(PicBaselineModules, P12f508NoToTheCalibrationQuestionSendsNothing) {
  for (int32_t op : {kOpWrite, kOpErase}) {
    SCOPED_TRACE(op);
    PicSession session;
    ASSERT_TRUE(session.Select("PIC12F508(OSCCAL)", "P12F508 1 cfg=0"));
    const OptionBox* box = Box(session, "Калибр. генер.");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->items, (std::vector<std::string>{"Предустановка", "Изменить"}));
    Options[127 + box->number] = 1;
    session.ui.answers = {false};
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(session.sim.writes.empty());
    ASSERT_EQ(session.ui.questions.size(), 1u);
    EXPECT_EQ(session.ui.questions.front(),
              op == kOpWrite ? "Изменить OSCCAL?" : "Очистить OSCCAL?");
  }
}

using Tokens = std::vector<std::string>;

// The index of the first trace line equal to `line` at or after `from`; npos when none.
size_t TraceAt(const SimProgrammer& sim, const std::string& line, size_t from = 0) {
  for (size_t i = from; i < sim.trace.size(); ++i)
    if (sim.trace[i] == line) return i;
  return std::string::npos;
}

// PIC16F5XX's erase: the calibration read (the last word, then its backup four
// words after the IDs), the bulk erase from the configuration word with two
// long waits, both words programmed back; then the read-back.
TEST(PicBaselineModules, TheEraseSavesTheCalibrationAndProgramsItBack) {
  PicSession session;
  auto chip = InsertBaseline(session, "PIC12F508");
  ASSERT_TRUE(session.SelectListed("PIC12F508"));
  const uint16_t factory = chip->program[511];
  std::fill(chip->program.begin(), chip->program.begin() + 511, 0x0555);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpErase), 0);
  const auto cycles = IcspCycles(session.sim);
  ASSERT_EQ(cycles.size(), 4u);
  EXPECT_EQ(cycles[0], (Tokens{"0x06*512", "0x04 read", "0x06*5", "0x04 read", "0x06"}));
  EXPECT_EQ(cycles[1], (Tokens{"0x09"}));
  EXPECT_EQ(cycles[2],
            (Tokens{"0x06*512", "0x02 load", "0x08", "0x0E", "0x06*5", "0x02 load", "0x08", "0x0E", "0x06"}));
  const size_t erase = TraceAt(session.sim, "icsp 0x09");
  ASSERT_NE(erase, std::string::npos);
  EXPECT_EQ(session.sim.trace[erase + 1], "wait long");
  EXPECT_EQ(session.sim.trace[erase + 2], "wait long");
  EXPECT_NE(TraceAt(session.sim, "icsp 0x02 load " + Hex(uint32_t(factory) << 1, 4)), std::string::npos);
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_TRUE(std::all_of(chip->program.begin(), chip->program.begin() + 511, [](uint16_t w) { return w == 0xFFF; }));
}

// P12F508's calibration choice: "Изменить" asks, erases the word and writes
// the buffer's (a calibration); the speed box's "1 мс" still gives the part
// its programming time; a chip whose word reads blank is said so and erased
// all the same.
TEST(PicBaselineModules, P12f508ReplacesTheCalibrationOnlyWhenAsked) {
  PicSession session;
  auto chip = InsertBaseline(session, "PIC12F508");
  ASSERT_TRUE(session.SelectListed("PIC12F508(OSCCAL)"));
  const uint16_t backup = chip->backupCalibration;
  std::vector<uint16_t> image = Words12(512, 5);
  image[511] = 0xC12;
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(Options[129], 1);
  Options[129] = 0;  // "1 мс"
  Options[130] = 1;
  session.ui.answers = {true, true};
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.ui.questions.size(), 1u);
  EXPECT_EQ(chip->program[511], 0xFFF);
  EXPECT_EQ(chip->backupCalibration, backup);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.ui.questions.size(), 2u);
  EXPECT_EQ(chip->program, image);
  EXPECT_EQ(session.Run(kOpVerify), 0);

  // Kept ("Предустановка"): no question; a blank word is said and the erase
  // goes on, putting the backup copy back.
  Options[130] = 0;
  chip->program[511] = 0xFFF;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.ui.questions.size(), 2u);
  EXPECT_EQ(session.ui.LogTexts().front(), "Нет OSCCAL на ИМС!");
  std::vector<uint16_t> erased(512, 0xFFF);
  erased[511] = backup;
  EXPECT_EQ(chip->program, erased);
  EXPECT_EQ(chip->backupCalibration, backup);
}

// PIC16F5X walks from the configuration word round to the IDs in a cycle of
// their own: 2049 increments on the 16F57, 513 on the 16F54; its reads copy the
// 32 data bytes of each reply and nothing past the chip.
TEST(PicBaselineModules, Pic16f5xWalksToTheIdsAndReadsNothingPastTheChip) {
  for (const auto& [name, words] : {std::pair{"PIC16F57", 2048}, std::pair{"PIC16F54", 512}}) {
    SCOPED_TRACE(name);
    PicSession session;
    auto chip = InsertBaseline(session, name);
    ASSERT_TRUE(session.SelectListed(name));
    chip->ids = {0x5, 0x6, 0x7, 0x8};
    chip->config = 0xFFA;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpReadConfig), 0);
    auto cycles = IcspCycles(session.sim);
    ASSERT_EQ(cycles.size(), 2u);
    EXPECT_EQ(cycles[0], (Tokens{"0x34 read", "0x36"}));
    ASSERT_FALSE(cycles[1].empty());
    EXPECT_EQ(cycles[1][0], "0x36*" + std::to_string(words + 1));
    EXPECT_EQ(Options[64], 0x5678);
    EXPECT_EQ(Options[0], chip->Word(chip->ConfigAddress()));
    EXPECT_EQ(Options[128], 2);
    EXPECT_EQ(session.ui.LastLog(), "Config=000a");

    Options[0] = 0xFFA;  // no bit back to 1 without an erase
    Options[64] = 0x4321;
    chip->ids.fill(0xFFF);  // as an erase leaves them
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWriteConfig), 0);
    cycles = IcspCycles(session.sim);
    ASSERT_EQ(cycles.size(), 3u) << "the word, the IDs, the read-back";
    ASSERT_FALSE(cycles[1].empty());
    EXPECT_EQ(cycles[1][0], "0x36*" + std::to_string(words + 1));
    EXPECT_EQ(chip->ids, (std::array<uint16_t, 4>{0x04, 0x43, 0x32, 0x21}));

    std::fill(CodeBuffer, CodeBuffer + 2 * words + 64, 0xA5);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(CodeBuffer[2 * words - 2] | CodeBuffer[2 * words - 1] << 8, chip->program[words - 1]);
    EXPECT_TRUE(std::all_of(CodeBuffer + 2 * words, CodeBuffer + 2 * words + 64, [](uint8_t b) { return b == 0xA5; }));
    EXPECT_EQ(session.ui.LastLog(), "OK");
  }
}

// A weak supply ends every operation of every unit right after its check,
// VPP then VCC off, and the chip keeps its calibration.
TEST(PicBaselineModules, AWeakSupplyEndsEveryOperationWithTheSuppliesOff) {
  for (const auto& [chipName, listed] : {std::pair{"PIC12F509", "PIC12F509"}, std::pair{"PIC12F509", "PIC12F509(OSCCAL)"},
                                         std::pair{"PIC10F202", "PIC10F202-PDIP8"}, std::pair{"PIC16F54", "PIC16F54"}}) {
    PicSession session;
    auto chip = InsertBaseline(session, chipName);
    ASSERT_TRUE(session.SelectListed(listed));
    session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig}) {
      SCOPED_TRACE(std::string(listed) + " " + std::to_string(op));
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LastLog(), "Питание слабое!");
      EXPECT_TRUE(session.PowerIsOff());
    }
    EXPECT_TRUE(chip->CalibrationKept());
  }
}

// In circuit the cable's row serves whatever row the line names: its
// configuration is loaded and len= sizes it.
TEST(PicBaselineModules, OnTheCableTheIspRowIsTakenFirst) {
  PicSession session(3100, "6.00");
  ASSERT_TRUE(session.Select("PIC10F206", "P10F200 3 len=512 isp=1 cfg=0"));
  EXPECT_EQ(ChipIndex, 1);
  EXPECT_EQ(session.sim.ConfigurationName(), "pic16isp");
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0x3FF);
  EXPECT_TRUE(Placement.ispVisible);
}

// The grid keeps the configuration word sign-extended: the write sends the
// chip's twelve bits and, with the read, logs the word as the chip holds it in
// the width each unit logs it, never the grid's sixteen or thirty-two bits.
TEST(PicBaselineModules, TheConfigurationLinesShowTheChipsWord) {
  const struct {
    const char* chip;  // the model, with its place
    const char* listed;
    int32_t model;
    const char* firmware;
    std::vector<std::string> written;  // the write's lines
    std::string read;                  // the read's line
  } cases[] = {
      {"PIC12F509", "PIC12F509(OSCCAL)", 3000, "4.00", {"fb OK"}, "Config=00fb,UserID=1234"},  // P12F508
      {"PIC10F200-SOT23", "PIC10F200(OSCCAL)-SOT23", 3100, "6.00", {"fb OK"}, "Config=00fb,UserID=1234"},
      {"PIC10F206", "PIC10F206-PDIP8", 3000, "4.00", {"fb OK"}, "Config=00fb,UserID=1234"},  // P10F200
      {"PIC10F206-ISP", "PIC10F206", 3100, "6.00", {"fb OK"}, "Config=00fb,UserID=1234"},
      {"PIC12F508", "PIC12F508", 3000, "4.00", {}, "Config = 00fb"},  // PIC16F5XX
      {"PIC16F505", "PIC16F505", 3100, "6.00", {}, "Config = 00fb"},
      {"PIC16F54", "PIC16F54", 3000, "4.00", {}, "Config=000b"},  // PIC16F5X
      {"PIC16F57", "PIC16F57", 3100, "6.00", {}, "Config=000b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.listed) + " on " + std::to_string(c.model) + " " + c.firmware);
    PicSession session(c.model, c.firmware);
    auto chip = InsertBaseline(session, c.chip);
    ASSERT_TRUE(chip);
    const std::string list = std::string(c.chip).ends_with("-ISP") ? "device3100isp.lst" : "device3000.lst";
    ASSERT_TRUE(session.Select(c.listed, ListedTail(c.listed, list)));
    session.sim.recording = false;
    Options[0] = int32_t(0xFFFFFFFBu);  // WDTE (FOSC2 on the 16F505) off
    Options[64] = 0x1234;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWriteConfig), 0) << session.ui.LastLog();
    EXPECT_EQ(chip->Word(chip->ConfigAddress()), 0xFFB);
    EXPECT_EQ(session.ui.LogTexts(), c.written);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadConfig), 0);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.read});
  }
}

struct RoundTrip {
  const char* chip;  // the model, with its place
  const char* listed;
  int32_t model;
  const char* firmware;
  const char* configuration;
  uint16_t config;   // a configuration word that leaves the chip unprotected
  bool calibrated;   // the last word and its backup are the factory's
};

class PicBaselineRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(PicBaselineRoundTrip, ErasesWritesVerifiesReadsAndConfigures) {
  const RoundTrip& c = GetParam();
  PicSession session(c.model, c.firmware);
  auto chip = InsertBaseline(session, c.chip);
  ASSERT_TRUE(chip);
  const std::string list = std::string(c.chip).ends_with("-ISP") ? "device3100isp.lst" : "device3000.lst";
  ASSERT_TRUE(session.Select(c.listed, ListedTail(c.listed, list)));
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
  session.sim.recording = false;
  const uint32_t words = chip->part().programWords;
  const uint32_t user = c.calibrated ? words - 1 : words;
  ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(2 * words - 1));
  const uint16_t factory = chip->program[words - 1];
  const uint16_t backup = chip->backupCalibration;

  // The erase takes the user's words, the configuration and the IDs, and keeps the factory's.
  std::fill(chip->program.begin(), chip->program.begin() + user, 0x0123);
  chip->ids = {1, 2, 3, 4};
  chip->config = c.config;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_TRUE(std::all_of(chip->program.begin(), chip->program.begin() + user, [](uint16_t w) { return w == 0xFFF; }));
  EXPECT_EQ(chip->ids, (std::array<uint16_t, 4>{0xFFF, 0xFFF, 0xFFF, 0xFFF}));
  EXPECT_EQ(chip->program[words - 1], c.calibrated ? factory : 0xFFF);
  EXPECT_EQ(chip->backupCalibration, backup);
  EXPECT_TRUE(chip->CalibrationKept());

  // Blank check: the configuration word first, then every word but the factory's.
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  chip->program[user - 1] = 0xFFE;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * (user - 1)));
  EXPECT_EQ(ErrorValue, 0xFE);
  chip->program[user - 1] = 0xFFF;
  chip->config = c.config;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_EQ(ErrorValue, uint8_t(chip->Word(chip->ConfigAddress())));
  chip->config = 0xFFF;

  // Program memory: written, verified and read; the factory's word stays.
  const std::vector<uint16_t> image = Words12(words, words + 7);
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + user, chip->program.begin()));
  EXPECT_EQ(chip->program[words - 1], c.calibrated ? factory : image[words - 1]);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + bytes.size(), 0xEE);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 2 * user, CodeBuffer));
  EXPECT_EQ(CodeBuffer[2 * words - 2] | CodeBuffer[2 * words - 1] << 8, chip->program[words - 1]);

  // A bit stuck at 1 where the image has 0: written over, found by the
  // write's own read-back and by verify at its byte address with the low
  // byte read.
  uint32_t stuck = user / 2;
  while (image[stuck] & 1) ++stuck;
  ASSERT_LT(stuck, user);
  chip->faults.words.push_back({stuck, 0x001, 0x001});
  for (int32_t op : {kOpWrite, kOpVerify}) {
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(ErrorAddress, int32_t(2 * stuck)) << op;
    EXPECT_EQ(ErrorValue, uint8_t(image[stuck] | 1)) << op;
  }
  chip->faults.words.clear();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpVerify), 0);

  // Configuration word and user ID.
  Options[0] = c.config;
  Options[64] = 0x1234;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->config & chip->part().configImplemented, c.config & chip->part().configImplemented);
  EXPECT_EQ(chip->ids, (std::array<uint16_t, 4>{0x01, 0x12, 0x23, 0x34}));
  Options[64] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[64], 0x1234);
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_EQ(chip->backupCalibration, backup);
}

// 0xFFB: WDTE (or FOSC2 on the 16F505) off, CP and the rest left 1.
INSTANTIATE_TEST_SUITE_P(
    Parts, PicBaselineRoundTrip,
    testing::Values(RoundTrip{"PIC12F508", "PIC12F508", 3000, "4.00", "pic16dip08", 0xFFB, true},
                    RoundTrip{"PIC12F509", "PIC12F509", 3100, "6.00", "pic16dip08", 0xFFB, true},
                    RoundTrip{"PIC12F510", "PIC12F510(OSCCAL)", 3000, "5.00", "pic16dip08", 0xFFB, true},
                    RoundTrip{"PIC16F505", "PIC16F505", 3000, "4.00", "pic16dip14", 0xFFB, true},
                    RoundTrip{"PIC16F505", "PIC16F505", 3100, "6.00", "pic16dip14std", 0xFFB, true},
                    RoundTrip{"PIC10F200", "PIC10F200(OSCCAL)-PDIP8", 3000, "4.00", "pic10f8pin", 0xFFB, true},
                    RoundTrip{"PIC10F206", "PIC10F206-PDIP8", 3100, "6.00", "pic10f8pin", 0xFFB, true},
                    RoundTrip{"PIC10F206-SOT23", "PIC10F206-SOT23", 3000, "4.00", "pic10f6pin", 0xFFB, true},
                    RoundTrip{"PIC10F206-ISP", "PIC10F206", 3100, "6.00", "pic16isp", 0xFFB, true},
                    RoundTrip{"PIC16F54", "PIC16F54", 3000, "4.00", "pic16dip18", 0xFFB, false},
                    RoundTrip{"PIC16F57", "PIC16F57", 3100, "6.00", "pic16dip29", 0xFFB, false}),
    [](const testing::TestParamInfo<RoundTrip>& info) {
      std::string name = std::string(info.param.chip) + "_" + info.param.configuration;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
