// PIC30F: the instruction words and table pointers, four 24-bit words in
// W0..W5 and back; round trips through the dsPIC30F model in the socket, the
// 44-pin adapter and on the cable, on old and new firmware (erase, blank
// check, write, verify, read, planted faults, configuration, data EEPROM,
// identification); the identification check, weak supply, what is described.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/pic/pic30f.h"
#include "modules/pic/pic_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/dspic30.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Four words in the buffer's form, each with a pad byte.
Bytes BufferOf(const std::array<uint32_t, 4>& words, uint8_t pad) {
  Bytes out;
  for (uint32_t w : words) {
    out.insert(out.end(), {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), pad});
  }
  return out;
}

TEST(Pic30Encoding, MoveLiteralAndPointers) {
  const struct {
    uint16_t literal;
    uint8_t reg;
    uint32_t word;
  } moves[] = {
      {0x55, 8, 0x200558},   {0xAA, 9, 0x200AA9},   {0xFF, 0, 0x200FF0},   {0xF8, 0, 0x200F80},
      {0x7F, 0, 0x2007F0},   {0x406E, 10, 0x2406EA}, {0x4001, 10, 0x24001A}, {0x4005, 10, 0x24005A},
      {0x4008, 10, 0x24008A}, {0, 6, 0x200006},      {0, 7, 0x200007},      {0xFC00, 7, 0x2FC007},
  };
  for (const auto& m : moves) EXPECT_EQ(Pic30MovLiteral(m.literal, m.reg), m.word) << std::hex << m.word;
  EXPECT_EQ(Pic30MovToVisi(0), 0x883C20u);
  EXPECT_EQ(Pic30MovToVisi(5), 0x883C25u);

  const struct {
    uint32_t address;
    std::array<uint32_t, 3> read;
    std::array<uint32_t, 3> write;
  } pointers[] = {
      {0, {0x200000, 0x880190, 0x200006}, {0x200000, 0x880190, 0x200007}},
      {0x2000, {0x200000, 0x880190, 0x220006}, {0x200000, 0x880190, 0x220007}},
      // word 32768: the next 64 KiB page
      {0x10000, {0x200010, 0x880190, 0x200006}, {0x200010, 0x880190, 0x200007}},
      {0x17FFE, {0x200010, 0x880190, 0x27FFE6}, {0x200010, 0x880190, 0x27FFE7}},
  };
  for (const auto& p : pointers) {
    EXPECT_EQ(Pic30ReadPointer(p.address), p.read) << std::hex << p.address;
    EXPECT_EQ(Pic30WritePointer(p.address), p.write) << std::hex << p.address;
  }
}

// W0 = low 16 bits of word 0, W1 = high bytes of words 1 and 0, W2 = low of
// word 1, then the same for words 2 and 3; the reply of W0..W5 (low byte
// first) unpacks to the same words with 0 pads.
TEST(Pic30Encoding, FourWordsTravelInSixRegisters) {
  const struct {
    std::array<uint32_t, 4> words;
    std::array<uint16_t, 6> regs;
  } cases[] = {
      {{0x123456, 0xABCDEF, 0x000000, 0xFFFFFF}, {0x3456, 0xAB12, 0xCDEF, 0x0000, 0xFF00, 0xFFFF}},
      {{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
      {{0x000000, 0x000000, 0x000000, 0x000000}, {0, 0, 0, 0, 0, 0}},
      {{0x010203, 0x040506, 0x070809, 0x0A0B0C}, {0x0203, 0x0401, 0x0506, 0x0809, 0x0A07, 0x0B0C}},
      {{0x800001, 0x7FFFFE, 0x00FF00, 0xFF00FF}, {0x0001, 0x7F80, 0xFFFE, 0xFF00, 0xFF00, 0x00FF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.words[0] << " " << c.words[1]);
    for (uint8_t pad : {0x00, 0x5A}) {
      const Bytes image = BufferOf(c.words, pad);
      EXPECT_EQ(Pic30PackWords(image.data()), c.regs);
    }
    Bytes reply;
    for (uint16_t r : c.regs) reply.insert(reply.end(), {uint8_t(r), uint8_t(r >> 8)});
    Bytes back(16, 0xEE);
    Pic30UnpackWords(reply.data(), back.data());
    EXPECT_EQ(back, BufferOf(c.words, 0x00));
  }
}

}  // namespace

// --- Against the simulated programmer and the dsPIC30F model -----------------

namespace {

class Pic30Session : public PicSession {
 public:
  explicit Pic30Session(int32_t model = 3000, const std::string& firmware = "4.00") : PicSession(model, firmware) {}

  std::shared_ptr<Dspic30> InSocket(const std::string& name) {
    auto chip = std::make_shared<Dspic30>(*FindDspic30Part(name));
    const SimSocketPlace place = SimChipPlace(*chip, sim.model);
    sim.InsertChip(chip, place.row, 0, place.turned);
    return chip;
  }
  std::shared_ptr<Dspic30> OnCable(const std::string& name) {
    auto chip = std::make_shared<Dspic30>(*FindDspic30Part(name));
    sim.InsertChip(Dspic30OnIspCable(chip), 1);
    return chip;
  }
  std::shared_ptr<Dspic30> InAdapter(const std::string& name, bool qfp) {
    auto chip = std::make_shared<Dspic30>(*FindDspic30Part(name));
    sim.InsertChip(Dspic30InAdapter44(chip, qfp), 1);
    return chip;
  }
  bool SelectIn(const std::string& name, const std::string& list) { return Select(name, ListedTail(name, list)); }
};

// Program words as the buffer holds them: every bit pattern, some words blank.
std::vector<uint32_t> WordImage(size_t words, uint32_t seed) {
  const Bytes bytes = TestPattern(3 * words, seed);
  std::vector<uint32_t> out(words);
  for (size_t n = 0; n < words; ++n) out[n] = bytes[3 * n] | bytes[3 * n + 1] << 8 | uint32_t(bytes[3 * n + 2]) << 16;
  return out;
}

void PutWords(const std::vector<uint32_t>& words) {
  for (size_t n = 0; n < words.size(); ++n) {
    CodeBuffer[4 * n] = uint8_t(words[n]);
    CodeBuffer[4 * n + 1] = uint8_t(words[n] >> 8);
    CodeBuffer[4 * n + 2] = uint8_t(words[n] >> 16);
    CodeBuffer[4 * n + 3] = 0;
  }
}

struct Trip {
  const char* part;
  const char* list;
  int32_t model;
  const char* firmware;
  const char* configuration;
  int place;  // 0 socket, 1 cable, 2 PLCC adapter, 3 QFP adapter
  // Every word erased, checked, written, verified and read; otherwise only the
  // operations that prove the position (ID, configuration, data EEPROM): the
  // other rows show the whole-memory passes in the socket and on the cable.
  bool whole = true;
};

class Pic30RoundTrip : public testing::TestWithParam<Trip> {};

TEST_P(Pic30RoundTrip, ErasesWritesVerifiesReadsAndConfigures) {
  const Trip& c = GetParam();
  Pic30Session session(c.model, c.firmware);
  const std::string model = std::string(c.part).substr(0, std::string(c.part).find('*'));
  auto chip = c.place == 0 ? session.InSocket(model)
              : c.place == 1 ? session.OnCable(model)
                             : session.InAdapter(model, c.place == 3);
  ASSERT_TRUE(session.SelectIn(c.part, c.list));
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
  session.sim.recording = false;
  const Dspic30Part& part = chip->part();
  const uint32_t words = part.programWords;
  const uint32_t ee = part.eepromBytes;
  ASSERT_EQ(ChipInfo[0], int32_t(4 * words - 1));
  ASSERT_EQ(ChipInfo[2], int32_t(ee));

  std::vector<uint32_t> image(words, 0xFFFFFF);
  if (c.whole) {
    // Erase: program memory and data EEPROM blank; blank check finds a word past
    // the first 16 of its 256 at its buffer byte address.
    std::fill(chip->program.begin(), chip->program.end(), 0x123456);
    std::fill(chip->eeprom.begin(), chip->eeprom.end(), 0x1234);
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(chip->program, std::vector<uint32_t>(words, 0xFFFFFF));
    EXPECT_EQ(chip->eeprom, std::vector<uint16_t>(ee / 2, 0xFFFF));
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    const uint32_t late = words - 200;  // past the first 16 of its 256
    chip->program[late] = 0xFFEFFF;
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, int32_t(4 * late + 1));
    EXPECT_EQ(ErrorValue, 0xEF);
    chip->program[late] = 0xFFFFFF;

    // Every word written, verified, read back.
    image = WordImage(words, words + 3);
    const uint32_t planted = words > 32768 ? 32768 + 300 : words / 2 + 40;
    image[planted] = 0xABCDEF;
    PutWords(image);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->program, image);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::fill(CodeBuffer, CodeBuffer + 4 * words, 0xEE);
    EXPECT_EQ(session.Run(kOpRead), 0);
    for (uint32_t n = 0; n < words; ++n) {
      const uint32_t got = CodeBuffer[4 * n] | CodeBuffer[4 * n + 1] << 8 | uint32_t(CodeBuffer[4 * n + 2]) << 16;
      if (got != image[n] || CodeBuffer[4 * n + 3] != 0) {
        ADD_FAILURE() << "word " << n << " read " << std::hex << got;
        break;
      }
    }
    // A bit lost in the middle byte: verify names its buffer byte.
    chip->program[planted] = 0xABCCEF;
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, int32_t(4 * planted + 1));
    EXPECT_EQ(ErrorValue, 0xCC);
    chip->program[planted] = 0xABCDEF;

    // The same bit stuck: the write's own read-back finds it there too.
    chip->stuck.push_back({planted, 0x000100, 0});
    EXPECT_EQ(session.Run(kOpErase), 0);
    for (int32_t op : {kOpWrite, kOpVerify}) {
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(ErrorAddress, int32_t(4 * planted + 1)) << op;
    }
    chip->stuck.clear();
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
  }

  // Configuration words 0..6 from Options and back; the eighth is not written.
  const int32_t config[8] = {0xC30F, 0x803F, 0x87B3, 0x310F, 0x330F, 0x0007, 0xC003, 0x1234};
  std::copy(config, config + 8, Options);
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  for (int k = 0; k < kDspic30ConfigRegisters; ++k) EXPECT_EQ(chip->config[k], config[k]) << k;
  std::fill(Options, Options + 8, -1);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  for (int k = 0; k < kDspic30ConfigRegisters; ++k) EXPECT_EQ(Options[k], config[k]) << k;
  ASSERT_FALSE(session.ui.LogTexts().empty());
  EXPECT_EQ(session.ui.LastLog(), "Чтен.Конфиг: 0f,c3,3f,80,b3,87,0f,31,0f,33,07,00,03,c0,");
  EXPECT_EQ(chip->program, image) << "the configuration write leaves the code";

  // Data EEPROM, high byte first in the buffer, at the top of page 0x7F.
  if (ee > 0) {
    const uint32_t area = 0xFFFC00 - ee;
    ASSERT_EQ(ChipInfo[1], int32_t(area));
    const Bytes data = TestPattern(ee, 77);
    std::copy(data.begin(), data.end(), CodeBuffer + area);
    EXPECT_EQ(session.Run(kOpWriteData), 0);
    for (uint32_t i = 0; i < ee / 2; ++i) {
      if (chip->eeprom[i] == (data[2 * i] << 8 | data[2 * i + 1])) continue;
      ADD_FAILURE() << "data word " << i << " is " << std::hex << chip->eeprom[i];
      break;
    }
    std::fill(CodeBuffer + area, CodeBuffer + area + ee, 0);
    EXPECT_EQ(session.Run(kOpReadData), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer + area));
  }

  // Identification: DEVID and DEVREV.
  EXPECT_EQ(session.Run(kOpReadId), 0);
  char log[64];
  std::snprintf(log, sizeof log, "ID устр-ва:%04x,  Версия: %04x", part.deviceId, part.revision);
  EXPECT_EQ(session.ui.LastLog(), log);
  EXPECT_EQ(LastReadId[0], part.deviceId & 0xFF);
  EXPECT_EQ(LastReadId[1], part.deviceId >> 8);
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Pic30RoundTrip,
    testing::Values(Trip{"dsPIC30F2010", "device3000.lst", 3000, "4.00", "pic30dip28", 0},
                    Trip{"dsPIC30F2010", "device3000.lst", 3100, "6.00", "pic30dip28", 0},
                    Trip{"dsPIC30F4011", "device3000.lst", 3000, "5.00", "pic30dip40", 0},
                    Trip{"dsPIC30F4011*Q44", "device3000.lst", 3000, "4.00", "pic30qfp44", 3, false},
                    Trip{"dsPIC30F4013", "device3100isp.lst", 3100, "4.00", "pic30isp", 1, false},
                    Trip{"dsPIC30F6014A", "device3100isp.lst", 3100, "6.00", "pic30isp", 1}),
    [](const testing::TestParamInfo<Trip>& info) {
      std::string name = std::string(info.param.part).substr(0, 12);
      return name + "_" + std::to_string(info.param.model) + "_fw" + std::string(1, info.param.firmware[0]) + "_" +
             std::to_string(info.param.place);
    });

}  // namespace

namespace {

// The identification check before every operation: another part's DEVID in
// the socket is refused with nothing erased or written; a line without
// expected bytes passes after the read; in circuit only that a chip answers.
// The configuration write holds every bit the chip's grid group names to what
// reads back, either way: a bit written 1 that reads 0 fails at its word's
// place in the image; a bit the group does not name is not held.
TEST(Pic30Module, AConfigurationBitThatDidNotTakeFailsEitherWay) {
  const struct {
    uint32_t word;
    uint32_t bit;
    uint32_t written;
    bool fails;
  } cases[] = {
      {0, 0x0100, 0x0100, true},   // FOSC0 written 1, reads 0
      {5, 0x0002, 0x0002, true},   // GCP: the code protection left on
      {1, 0x8000, 0x0000, true},   // FWDTEN written 0, reads 1
      {0, 0x0010, 0x0010, false},  // FOSC bit 4: not in group 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("word " + std::to_string(c.word) + " bit " + std::to_string(c.bit));
    Pic30Session session;
    auto chip = session.InSocket("dsPIC30F2010");
    ASSERT_TRUE(session.SelectListed("dsPIC30F2010"));
    session.sim.recording = false;
    ASSERT_EQ(session.Run(kOpReadConfig), 0);
    Options[c.word] = int32_t((uint32_t(Options[c.word]) & ~c.bit) | c.written);
    chip->stuckConfig.push_back({c.word, c.bit, c.written ^ c.bit});
    EXPECT_EQ(session.Run(kOpWriteConfig), c.fails ? 1 : 0);
    if (c.fails) {
      EXPECT_EQ(uint32_t(ErrorAddress), kPic30ConfigImage + 4 * c.word);
    }
  }
}

TEST(Pic30Module, ChecksTheChipBeforeEveryOperation) {
  Pic30Session session;
  auto chip = session.InSocket("dsPIC30F2010");
  std::fill(chip->program.begin(), chip->program.end(), 0x000000);
  PutWords(std::vector<uint32_t>(4096, 0x111111));
  ASSERT_TRUE(session.Select("X", "PIC30F 1 #01 00 00 00 fla=4096 ee=1024 pkg=28 cfg=0"));  // a 4012's DEVID
  for (int32_t op : {kOpErase, kOpWrite, kOpWriteData, kOpWriteConfig, kOpVerify, kOpRead}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    // Both IDs named; answered no, the operation ends there.
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Не та микросхема: ожидается ID 01 00, прочитано 00 40"});
    EXPECT_TRUE(session.PowerIsOff());
  }
  EXPECT_EQ(chip->program, std::vector<uint32_t>(4096, 0));
  EXPECT_EQ(chip->config[0], 0xFFFF);
  // The identification read itself is not checked.
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.ui.LastLog(), "ID устр-ва:0040,  Версия: 3003");

  ASSERT_TRUE(session.Select("X", "PIC30F 1 fla=4096 ee=1024 pkg=28 cfg=0"));
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(LastReadId[0], 0x40);
  EXPECT_EQ(chip->program, std::vector<uint32_t>(4096, 0xFFFFFF));

  // Nothing on the cable: DEVID reads 0xFFFF.
  Pic30Session cable(3100, "6.00");
  ASSERT_TRUE(cable.SelectIn("dsPIC30F4011", "device3100isp.lst"));
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite}) {
    cable.ui.log.clear();
    EXPECT_EQ(cable.Run(op), 1);
    EXPECT_EQ(cable.ui.LogTexts(), std::vector<std::string>{"Неконтакт ножки!"});
    EXPECT_TRUE(cable.PowerIsOff());
  }
}

// A weak supply ends every operation before VPP with the supplies off and the
// chip untouched.
TEST(Pic30Module, AWeakSupplyEndsWithTheSuppliesOff) {
  Pic30Session session;
  auto chip = session.InSocket("dsPIC30F4011");
  ASSERT_TRUE(session.SelectListed("dsPIC30F4011"));
  session.sim.weakSupply = true;
  PutWords(std::vector<uint32_t>(16384, 0));
  for (int32_t op : {kOpWrite, kOpWriteData, kOpErase, kOpWriteConfig}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
    EXPECT_TRUE(session.PowerIsOff());
  }
  EXPECT_EQ(chip->program, std::vector<uint32_t>(16384, 0xFFFFFF));
  EXPECT_EQ(chip->eeprom, std::vector<uint16_t>(512, 0xFFFF));
}

// What the shell shows: DeviceInfo, the list with and without data EEPROM, the
// grid group of cfg=; operation 4 takes the configuration image.
TEST(Pic30Module, DescribeTheChipAndTakeALoadedConfiguration) {
  const struct {
    const char* tail;
    std::vector<int32_t> info;  // words 0..7
    std::vector<int32_t> go;
    size_t rows;
  } cases[] = {
      {"PIC30F 1 fla=4096 ee=1024 pkg=28 cfg=0", {16383, 0xFFF800, 1024, 8, 0, 25, 0x3800040, 0},
       {21, 22, 23, 24, 32, 25}, 30},
      {"PIC30F 1 fla=16384 ee=1024 pkg=40 cfg=1", {65535, 0xFFF800, 1024, 8, 0, 31, int32_t(0xC2000001), 1},
       {21, 22, 23, 24, 32, 25}, 40},
      {"PIC30F 1 fla=49152 ee=4096 isp=1 cfg=2", {196607, 0xFFEC00, 4096, 8, 0, 0, 0, 0}, {21, 22, 23, 24, 32, 25},
       32},
      {"PIC30F 1 fla=4096 pkg=45 cfg=3", {16383, 0, 0, 8, 0, 10, 0x200618, 0}, {21, 22, 23, 24, 25}, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Pic30Session session;
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
    EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 8), c.info);
    std::vector<int32_t> go;
    for (const GoItem& item : session.described.go) go.push_back(item.op);
    EXPECT_EQ(go, c.go);
    EXPECT_EQ(session.described.rows.size(), c.rows);
    EXPECT_TRUE(session.described.boxes.empty());
  }
  // No data EEPROM: the data operations are refused, nothing sent.
  Pic30Session session;
  ASSERT_TRUE(session.Select("X", "PIC30F 1 fla=4096 pkg=28"));
  for (int32_t op : {kOpReadData, kOpWriteData}) {
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Операция не поддерживается!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
  // Operation 4: the words at 0x1F00000 + 4k, the upper half set.
  std::fill(CodeBuffer + kPic30ConfigImage, CodeBuffer + kPic30ConfigImage + 32, 0xFF);
  CodeBuffer[kPic30ConfigImage] = 0x00;
  CodeBuffer[kPic30ConfigImage + 1] = 0x80;
  CodeBuffer[kPic30ConfigImage + 4 * 5] = 0x07;
  CodeBuffer[kPic30ConfigImage + 4 * 5 + 1] = 0x00;
  ErrorFlag = 1;
  EXPECT_EQ(session.Run(kOpConfigFromBuffer), 0);
  EXPECT_EQ(uint32_t(Options[0]), 0xFFFF8000u);
  EXPECT_EQ(uint32_t(Options[5]), 0xFFFF0007u);
  EXPECT_EQ(uint32_t(Options[7]), 0xFFFFFFFFu);
}

}  // namespace
