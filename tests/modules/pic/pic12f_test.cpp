// PIC12F, PIC16F630 and P16F628A against the simulated programmer and the
// mid-range flash PIC model: round trips of each modelled part (erase, blank
// check, write, verify, read, data EEPROM, ID and configuration, planted faults
// found at their addresses), the factory calibration kept across every erase
// choice, the erase of a chip without data EEPROM, the words each unit covers,
// the supply levels, a weak supply, and the shell's Go list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/pic/pic_frame.h"
#include "modules/pic/pic_session.h"
#include "shell/operations.h"
#include "support/supply_invariant.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<Bytes>;

// Options index of the erase choice: the box captioned "Очистка".
int EraseOption(const PicSession& session) {
  for (const auto& box : session.described.boxes)
    if (box.caption == "Очистка") return 127 + box.number;
  ADD_FAILURE() << "no erase box";
  return 128;
}

bool Calibrated(const PicMidrange& chip) { return chip.part().calibration == PicCalibration::kOscCalAndBandGap; }

struct RoundTrip {
  const char* part;
  int32_t model;
  const char* firmware;
  const char* configuration;
};

class Pic12fRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(Pic12fRoundTrip, ErasesWritesVerifiesReadsAndConfigures) {
  const RoundTrip& c = GetParam();
  PicSession session(c.model, c.firmware);
  auto chip = session.Insert(c.part);
  ASSERT_TRUE(chip);
  ASSERT_TRUE(session.SelectListed(c.part));
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
  session.sim.recording = false;
  const PicMidrangePart& part = chip->part();
  const uint32_t words = part.programWords;
  const bool calibrated = Calibrated(*chip);
  const uint32_t user = calibrated ? words - 1 : words;  // the words the unit writes and checks
  const uint16_t factory = chip->program[words - 1];
  ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(2 * words - 1));
  ASSERT_EQ(ChipInfo[dataSize], int32_t(part.dataBytes));
  const int erase = EraseOption(session);
  EXPECT_EQ(Options[erase], 2);

  // The full erase takes what the user had and keeps what the factory wrote.
  std::fill(chip->program.begin(), chip->program.begin() + user, 0x0123);
  std::fill(chip->data.begin(), chip->data.end(), 0x5A);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_TRUE(std::all_of(chip->program.begin(), chip->program.begin() + user, [](uint16_t w) { return w == 0x3FFF; }));
  EXPECT_EQ(chip->data, std::vector<uint8_t>(part.dataBytes, 0xFF));
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  chip->program[user - 1] = 0x3FFE;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * (user - 1)));
  EXPECT_EQ(ErrorValue, 0xFE);

  // Program memory: the words the unit covers; the factory's word stays.
  const std::vector<uint16_t> image = WordPattern(words, words + 1);
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + user, chip->program.begin()));
  EXPECT_EQ(chip->program[words - 1], calibrated ? factory : image[words - 1]);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + bytes.size(), 0xEE);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 2 * user, CodeBuffer));
  EXPECT_EQ(CodeBuffer[2 * words - 2] | CodeBuffer[2 * words - 1] << 8, chip->program[words - 1]);
  EXPECT_EQ(session.ui.LastLog(), "OK");

  // A stuck bit: the write's own read-back and verify find it at its byte
  // address with the low byte read.
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  const uint32_t stuck = user - 2;
  chip->faults.words.push_back({stuck, 0x0001, uint16_t(~image[stuck] & 1)});
  for (int32_t op : {kOpWrite, kOpVerify}) {
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(ErrorAddress, int32_t(2 * stuck)) << op;
    EXPECT_EQ(ErrorValue, uint8_t(image[stuck] ^ 1)) << op;
  }
  chip->faults.words.clear();
  EXPECT_EQ(session.Run(kOpWrite), 0);

  // Data EEPROM: written, read back byte for byte, a planted fault at 0x4200 + i.
  const std::vector<uint8_t> data = TestPattern(part.dataBytes, 31);
  std::copy(data.begin(), data.end(), CodeBuffer + 0x4200);
  EXPECT_EQ(session.Run(kOpWriteData), 0);
  EXPECT_EQ(chip->data, data);
  std::fill(CodeBuffer + 0x4200, CodeBuffer + 0x4200 + data.size(), 0);
  EXPECT_EQ(session.Run(kOpReadData), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer + 0x4200));
  EXPECT_EQ(session.ui.LastLog(), "OK,Начало данных с адреса 4200h");
  const uint32_t bad = part.dataBytes - 1;
  chip->faults.data.push_back({bad, 0x01, uint8_t(~data[bad] & 0x01)});
  EXPECT_EQ(session.Run(kOpWriteData), 1);
  EXPECT_EQ(ErrorAddress, int32_t(0x4200 + bad));
  EXPECT_EQ(ErrorValue, data[bad] ^ 0x01);
  chip->faults.data.clear();

  // Code only keeps the data; data only keeps the code.
  Options[erase] = 0;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_TRUE(std::all_of(chip->program.begin(), chip->program.begin() + user, [](uint16_t w) { return w == 0x3FFF; }));
  EXPECT_EQ(chip->data[0], data[0]);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  Options[erase] = 1;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->data, std::vector<uint8_t>(part.dataBytes, 0xFF));
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + user, chip->program.begin()));

  // User ID 0x1234 as 01 12 23 34; the configuration word with CP and CPD off,
  // whose BG bits give way to the chip's where it has them.
  Options[64] = 0x1234;
  Options[0] = 0x31F4;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(std::vector<uint16_t>(chip->ids.begin(), chip->ids.end()), (std::vector<uint16_t>{0x01, 0x12, 0x23, 0x34}));
  EXPECT_EQ(chip->Word(0x2007) & 0x01FF, 0x01F4);
  EXPECT_TRUE(chip->CalibrationKept());
  Options[64] = Options[0] = Options[65] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[64], 0x1234);
  EXPECT_EQ(Options[0], chip->Word(0x2007));
  EXPECT_EQ(Options[65], part.deviceId | part.revision);
  char line[48];
  if (std::string(ListedTail(c.part)).rfind("PIC12F ", 0) == 0) {
    std::snprintf(line, sizeof line, "Config = %04X,UserID = 1234", unsigned(Options[0]));
  } else {
    std::snprintf(line, sizeof line, "Config = %04x", unsigned(Options[0]));
  }
  EXPECT_EQ(session.ui.LastLog(), line);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
}

INSTANTIATE_TEST_SUITE_P(Parts, Pic12fRoundTrip,
                         testing::Values(RoundTrip{"PIC12F629", 3000, "4.00", "pic16dip08"},
                                         RoundTrip{"PIC12F675", 3100, "6.00", "pic16dip08"},
                                         RoundTrip{"PIC16F676", 3000, "4.00", "pic16dip14"},
                                         RoundTrip{"PIC16F630", 3100, "6.00", "pic16dip14std"},
                                         RoundTrip{"PIC16F628A", 3000, "4.00", "pic16dip18"},
                                         RoundTrip{"PIC16F648A", 3100, "6.00", "pic16dip18"}),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                           return std::string(info.param.part) + "_" + std::to_string(info.param.model) + "_fw" +
                                  std::string(1, info.param.firmware[0]);
                         });

// Every erase choice keeps the factory's last word and BG bits, whatever
// 0x2007 held; the 16F62xA has neither and gets nothing back.
TEST(Pic12f, EveryEraseKeepsTheCalibrationWordAndTheBandGapBits) {
  for (const char* name : {"PIC12F629", "PIC16F630"}) {
    for (int32_t item : {0, 1, 2}) {
      for (uint16_t config : {0x3FFF, 0x1FFF}) {
        SCOPED_TRACE(std::string(name) + " erase " + std::to_string(item) + " config " + std::to_string(config));
        PicSession session;
        auto chip = session.Insert(name);
        ASSERT_TRUE(session.SelectListed(name));
        chip->SetWord(0x2007, config);
        const uint16_t before = chip->Word(0x2007);
        const uint16_t last = chip->program.back();
        chip->program[0] = 0;
        Options[EraseOption(session)] = item;
        session.sim.recording = false;
        EXPECT_EQ(session.Run(kOpErase), 0);
        EXPECT_EQ(chip->Word(0x2007), before);
        EXPECT_EQ(chip->program.back(), last);
        EXPECT_EQ(chip->program[0], item == 1 ? 0 : 0x3FFF);
      }
    }
  }
  PicSession session;
  auto chip = session.Insert("PIC16F628A");
  ASSERT_TRUE(session.SelectListed("PIC16F628A"));
  chip->program.back() = 0x0123;
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->program.back(), 0x3FFF);
  EXPECT_TRUE(session.sim.TraceWith("icsp 0x08").empty()) << "nothing is programmed back";
}

// A protected 16F62xA reads zeros; its code erase starts in configuration
// memory, so that it takes the protection with the program memory.
TEST(Pic12f, TheCodeEraseOfA62xATakesItsCodeProtection) {
  PicSession session;
  auto chip = session.Insert("PIC16F628A");
  ASSERT_TRUE(session.SelectListed("PIC16F628A"));
  session.sim.recording = false;
  const std::vector<uint8_t> bytes = ImageOf(WordPattern(2048, 21));
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  ASSERT_EQ(session.Run(kOpWrite), 0);
  Options[0] = 0x1FFF;  // CP (bit 13) on
  ASSERT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  Options[128] = 0;  // code only
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->Word(0x2007) & 0x2000, 0x2000);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpVerify), 0);
}

// Without ee=: after the power check one cycle erases with the codes whose
// upper bits are set (0x08 where the part decodes all six bits), waits the
// bulk erase out before the next command, keeps nothing, and reads blank.
TEST(Pic12f, WithoutDataEepromTheEraseSendsTheShortSequenceAndKeepsNothing) {
  const struct {
    const char* part;
    const char* tail;
    Bytes cycle;
    size_t writes;
  } cases[] = {
      {"PIC12F629", "PIC12F 1 fla=1024 dly=3 pkg=8 cfg=0",
       {0x31, 0xF9, 0x1B, 0x33, 0xF2, 0xFE, 0xFF, 0x31, 0xF8, 0x1C, 0x1C, 0x1C}, 1},
      {"PIC16F630", "PIC16F630 1 fla=1024 dly=3 pkg=14 cfg=0",
       {0x31, 0xF9, 0x1C, 0x33, 0xF2, 0xFE, 0xFF, 0x31, 0xF8, 0x1C, 0x1C, 0x1C}, 3},
      {"PIC16F628A", "P16F628A 1 fla=2048 dly=8 pkg=18 cfg=0",
       {0x31, 0xF9, 0x1B, 0x33, 0xF2, 0xFE, 0xFF, 0x31, 0x08, 0x1C, 0x1C, 0x1C}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    PicSession session;
    auto chip = session.Insert(c.part);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    EXPECT_EQ(ChipInfo[dataSize], 0);
    std::fill(chip->program.begin(), chip->program.end(), 0x0555);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpErase), 0);
    const Writes& writes = session.sim.writes;
    auto check = std::find(writes.begin(), writes.end(), Bytes{0x0E, 0x1F, 0, 0});
    ASSERT_GE(std::distance(check, writes.end()), std::ptrdiff_t(4 + c.writes));
    EXPECT_EQ(check[1], Bytes{0x07});
    Bytes cycle;
    for (auto w = check + 2; w != check + 2 + std::ptrdiff_t(c.writes); ++w) cycle.insert(cycle.end(), w->begin(), w->end());
    EXPECT_EQ(cycle, c.cycle);
    EXPECT_EQ(Writes(check + 2 + std::ptrdiff_t(c.writes), check + 4 + std::ptrdiff_t(c.writes)),
              (Writes{{0x0E, 0x14, 0, 0}, {0x0E, 0x15, 0, 0}}));
    EXPECT_EQ(chip->program, std::vector<uint16_t>(chip->part().programWords, 0x3FFF));
    EXPECT_EQ(session.sim.TraceWith("icsp 0x04").size(), 32u) << "one block read back, nothing kept";
  }
}

// fla=1024: the units that keep the calibration write, blank check and verify
// words 0 to 0x3FE and read all 1024; P16F628A takes word 0x3FF like any other.
TEST(Pic12f, TheLastWordIsTheChipsOnlyWhereItHoldsTheCalibration) {
  for (const char* name : {"PIC12F629", "PIC16F630", "PIC16F627A"}) {
    SCOPED_TRACE(name);
    PicSession session;
    auto chip = session.Insert(name);
    ASSERT_TRUE(session.SelectListed(name));
    ASSERT_EQ(ChipInfo[lastCodeAddress], 0x7FF);
    session.sim.recording = false;
    const bool calibrated = Calibrated(*chip);
    chip->program[0x3FF] = 0x34AA;  // a calibration (RETLW) where the chip keeps one
    EXPECT_EQ(session.Run(kOpBlankCheck), calibrated ? 0 : 1);
    if (!calibrated) {
      EXPECT_EQ(ErrorAddress, 0x7FE);
    }
    const std::vector<uint16_t> image = WordPattern(1024, 3);
    const std::vector<uint8_t> bytes = ImageOf(image);
    std::copy(bytes.begin(), bytes.end(), CodeBuffer);
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->program[0x3FE], image[0x3FE]);
    EXPECT_EQ(chip->program[0x3FF], calibrated ? 0x34AA : image[0x3FF]);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    chip->program[0x3FF] ^= 0x0001;
    EXPECT_EQ(session.Run(kOpVerify), calibrated ? 0 : 1);
    std::fill(CodeBuffer, CodeBuffer + 0x800, 0);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(CodeBuffer[0x7FE] | CodeBuffer[0x7FF] << 8, chip->program[0x3FF]);
  }
}

// The one supply level of selection runs every cycle but the bulk erase (5 V,
// the maker's minimum being 4.5 V); VPP by unit. Firmware 4 sets VPP by
// parameter 0x12.
TEST(Pic12f, SuppliesFollowVccAndTheUnit) {
  const struct {
    const char* part;
    const char* tail;
    uint8_t vcc;  // parameter 0x13: mV / 100
    uint8_t vpp;
  } cases[] = {
      {"PIC12F629", "PIC12F 1 fla=1024 ee=128 dly=3 pkg=8 cfg=0 vcc=3000", 30, 130},
      {"PIC12F629", "PIC12F 1 fla=1024 ee=128 dly=3 pkg=8 cfg=0 vcc=2000", 50, 130},
      {"PIC12F629", "PIC12F 1 fla=1024 ee=128 dly=3 pkg=8 cfg=0", 50, 130},
      {"PIC16F630", "PIC16F630 1 fla=1024 ee=128 dly=3 pkg=14 cfg=0 vcc=3000", 30, 130},
      {"PIC16F630", "PIC16F630 1 fla=1024 ee=128 dly=3 pkg=14 cfg=0", 50, 130},
      {"PIC16F628A", "P16F628A 1 fla=2048 ee=128 dly=8 pkg=18 cfg=0 vcc=3000", 50, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    PicSession session;
    session.Insert(c.part);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    const Writes& writes = session.sim.writes;
    auto levels = [&](uint8_t parameter) {
      std::vector<uint8_t> values;
      for (const Bytes& w : writes)
        if (w.size() == 4 && w[0] == 0x0E && w[1] == parameter && w[2] != 0) values.push_back(w[2]);
      return values;
    };
    EXPECT_EQ(levels(0x13), std::vector<uint8_t>{c.vcc});
    EXPECT_EQ(levels(0x12), std::vector<uint8_t>{c.vpp});
    for (int32_t op : {kOpWrite, kOpVerify, kOpReadConfig, kOpWriteData}) {
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(op), 0);
      // Verify looks at the protection in a cycle first; the write reads back
      // as verify does; the configuration write reads back in one of its own.
      const size_t cycles = op == kOpWrite ? 3 : op == kOpWriteData || op == kOpVerify ? 2 : 1;
      EXPECT_EQ(levels(0x13), std::vector<uint8_t>(cycles, c.vcc)) << op;
    }
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpErase), 0);
    const std::vector<uint8_t> erase = levels(0x13);
    EXPECT_TRUE(std::all_of(erase.begin(), erase.end(), [&](uint8_t v) { return v == 50 || v == c.vcc; }));
    EXPECT_EQ(erase.front(), 50);
  }
}

// Below model 3100 a 20-pin line of PIC12F lies in the socket as 14 pins,
// turned, on the 14-pin configuration.
TEST(Pic12f, TwentyPinsBelowModel3100AreShownAndWiredAsFourteen) {
  PicSession session(3000, "6.00");
  ASSERT_TRUE(session.Select("PIC12F675", "PIC12F 1 fla=1024 ee=128 dly=3 pkg=20 cfg=0"));
  EXPECT_EQ(session.Socket().firstRow, 8);
  EXPECT_EQ(session.Socket().pinCount, 14);
  EXPECT_EQ(session.Socket().pin1, 1);
  EXPECT_EQ(session.sim.ConfigurationName(), "pic16dip14");
  EXPECT_EQ(UnpackPinMask(ChipInfo), 0x24003800u);
}

// A weak supply ends every operation right after its check, VPP then VCC off.
TEST(Pic12f, AWeakSupplyEndsEveryOperationWithTheSuppliesOff) {
  for (const char* name : {"PIC12F629", "PIC16F676", "PIC16F628A"}) {
    PicSession session;
    auto chip = session.Insert(name);
    ASSERT_TRUE(session.SelectListed(name));
    session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig,
                       kOpReadData, kOpWriteData}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(op));
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LastLog(), "Питание слабое!");
      const auto check = std::find(session.sim.writes.begin(), session.sim.writes.end(), Bytes{0x0E, 0x1F, 0, 0});
      EXPECT_EQ(Writes(check, session.sim.writes.end()),
                (Writes{{0x0E, 0x1F, 0, 0}, {0x07}, {0x0E, 0x14, 0, 0}, {0x0E, 0x15, 0, 0}}));
      EXPECT_TRUE(session.PowerIsOff());
    }
    EXPECT_TRUE(chip->CalibrationKept());
  }
}

// What the shell shows of PIC12F (erase choice in box 2, FOSC rows on box 1),
// an erase choice outside the box, and its Go list run through the shell on a 12F629 that keeps its calibration.
TEST(Pic12f, TheShellsGoListKeepsTheCalibration) {
  PicSession session;
  auto chip = session.Insert("PIC12F629");
  ASSERT_TRUE(session.SelectListed("PIC12F629"));
  const ParsedDirectives& d = session.described;
  std::vector<int32_t> go;
  for (const GoItem& item : d.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24, 32, 25}));
  ASSERT_EQ(d.boxes.size(), 2u);
  EXPECT_EQ(EraseOption(session), 129);
  ASSERT_EQ(d.rows.size(), 11u);
  EXPECT_EQ(d.rows[10].name, "BG1");
  // An erase choice outside the box fails and sends nothing.
  Options[129] = 3;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LastLog(), "Превышен диапазон!");
  EXPECT_TRUE(session.sim.writes.empty());
  Options[129] = 2;

  const std::vector<uint16_t> image = WordPattern(1024, 12);
  const std::vector<uint8_t> bytes = ImageOf(image);
  const std::vector<uint8_t> data = TestPattern(128, 13);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  std::copy(data.begin(), data.end(), CodeBuffer + 0x4200);
  Options[64] = 0xCAFE;
  session.sim.recording = false;
  ButtonGoClick();
  EXPECT_EQ(ErrorFlag, 0) << session.ui.LastLog();
  EXPECT_TRUE(std::equal(image.begin(), image.end() - 1, chip->program.begin()));
  EXPECT_EQ(chip->data, data);
  EXPECT_EQ(UserIdOf(chip->ids.data()), 0xCAFEu);
  EXPECT_TRUE(chip->CalibrationKept());
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
}

// The grid keeps a configuration word sign-extended; the write's log line shows
// the 14-bit word the chip takes, as its read shows it.
TEST(Pic12f, TheConfigurationWriteLogsTheWordItWrites) {
  for (const char* name : {"PIC16F628A", "PIC16F630"}) {
    PicSession session;
    auto chip = session.Insert(name);
    ASSERT_TRUE(session.SelectListed(name));
    Options[0] = int32_t(0xFFFFFF30u);
    const size_t from = session.ui.log.size();
    EXPECT_EQ(session.Run(kOpWriteConfig), 0) << name;
    ASSERT_GT(session.ui.log.size(), from) << name;
    EXPECT_EQ(session.ui.log[from].text, "Config = 3f30 ") << name;
  }
}

// Every line we ship for the three units selects on both placements with a
// programming delay that covers the part's cycle.
TEST(Pic12f, EveryShippedLineSelects) {
  const auto lines = ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + "device3000.lst");
  ASSERT_TRUE(lines);
  size_t found = 0;
  for (const std::string& line : *lines) {
    const auto device = ParseListedDevice(line);
    if (!device) continue;
    const std::string& tail = device->tail;
    if (tail.rfind("PIC12F ", 0) != 0 && tail.rfind("PIC16F630 ", 0) != 0 && tail.rfind("P16F628A ", 0) != 0) continue;
    ++found;
    for (int32_t model : {3000, 3100}) {
      SCOPED_TRACE(device->name + " " + std::to_string(model));
      PicSession session(model, "6.00");
      ASSERT_TRUE(session.Select(device->name, tail));
      EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
      EXPECT_TRUE(ConfigurationLoaded());
      const PicMidrangePart* part = FindPicMidrangePart(device->name);
      ASSERT_TRUE(part);
      EXPECT_GE(uint64_t(DeviceParam("dly=")) * 1'000'000, part->programNs);
      EXPECT_EQ(ChipInfo[lastCodeAddress], int32_t(2 * part->programWords - 1));
      EXPECT_EQ(ChipInfo[dataSize], int32_t(part->dataBytes));
    }
  }
  EXPECT_EQ(found, 7u);
}

}  // namespace
