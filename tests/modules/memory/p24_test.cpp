// The page-writing 24-series module against 24C models in the simulated socket
// and on a board behind the in-circuit cable.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "modules/memory/i2c_session.h"
#include "shell/pictures.h"
#include "sim/cable_board.h"
#include "sim/config_i2c24c.h"

namespace {

// Sizes of the writes on the bus: data bytes of each transaction between a start
// and a stop that receives nothing, after `header` bytes of device byte and address.
std::multiset<size_t> WriteSizes(const std::vector<std::string>& trace, size_t header) {
  std::multiset<size_t> sizes;
  size_t sends = 0;
  bool receives = false;
  for (const std::string& line : trace) {
    if (line == "i2c start") {
      sends = 0;
      receives = false;
    } else if (line.rfind("i2c send", 0) == 0) {
      ++sends;
    } else if (line.rfind("i2c receive", 0) == 0) {
      receives = true;
    } else if (line == "i2c stop" && !receives && sends > header) {
      sizes.insert(sends - header);
    }
  }
  return sizes;
}

// A 24C chip on a target board, wired as the in-circuit picture shows: SDA and
// SCL on the cable, VCC from the cable's supply (socket pin 22), its ground, A0 to
// A2 and WP on the board's ground.
CableWiring I2cBoard() {
  CableWiring w;
  w.lines = {{5, kI2cIspSda}, {6, kI2cIspScl}};
  w.vccSocketPin = kI2cCableVccPin;
  w.vccChipPins = {8};
  w.gndChipPins = {1, 2, 3, 4, 7};
  return w;
}

class P24Test : public testing::Test {
 protected:
  I2cSession session;
};

// One-byte addresses with and without block bits, two-byte addresses, and the
// X24C01's address in its device byte.
TEST_F(P24Test, RoundTripsThroughChipsOfEveryAddressForm) {
  const struct {
    const char* model;
    const char* tail;
  } parts[] = {{"24C01A", "P24 1"}, {"24C02", "P24 2"}, {"24C04", "P24 3"},  {"24C08", "P24 4"},
               {"24C16", "P24 5"},  {"24C32", "P24 6"}, {"X24C01", "P24 12"}};
  for (const auto& part : parts) {
    SCOPED_TRACE(part.model);
    auto chip = session.Insert(part.model);
    ASSERT_TRUE(chip);
    ASSERT_TRUE(session.Select(part.model, part.tail));
    session.sim.recording = false;
    const uint32_t size = chip->part().size;
    EXPECT_EQ(uint32_t(ChipInfo[0]), size - 1);
    const std::vector<uint8_t> data = TestPattern(size, size);
    session.Load(data);

    ErrorFlag = 1;
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_TRUE(chip->memory == data);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    for (int32_t mode : {0, 1}) {  // byte by byte, sequential
      SCOPED_TRACE(mode);
      Options[130] = mode;
      std::memset(CodeBuffer, 0, size);
      EXPECT_EQ(session.Run(kOpRead), 0);
      EXPECT_TRUE(session.BufferHolds(data));
    }
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty());
    session.sim.RemoveChip();
  }
}

// A 128 KiB chip: its upper half is written, and a fault there is found.
TEST_F(P24Test, The24C1024IsCoveredToItsEnd) {
  auto chip = session.Insert("24C1024");
  ASSERT_TRUE(session.Select("AT24C1024", "P24 11"));
  session.sim.recording = false;
  EXPECT_EQ(ChipInfo[0], 0x1FFFF);
  const std::vector<uint8_t> data = TestPattern(0x20000, 11);
  session.Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(chip->memory == data);

  chip->faults.misread.push_back({0x10A5C, 0x10});
  Options[130] = 1;
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0x10A5C);
  EXPECT_EQ(ErrorValue, data[0x10A5C] ^ 0x10);
  EXPECT_TRUE(session.PowerIsOff());
}

TEST_F(P24Test, AFaultIsFoundAtItsAddressInEitherReadMode) {
  auto chip = session.Insert("24C04");
  ASSERT_TRUE(session.Select("AT24C04", "P24 3"));
  session.sim.recording = false;
  std::vector<uint8_t> data = TestPattern(512, 4);
  data[0x1C3] = 0x20;
  session.Load(data);
  chip->faults.stuck.push_back({0x1C3, 0x01, 0x01});  // reads 0x21
  EXPECT_EQ(session.Run(kOpWrite), 1);                // the write reads the chip back
  EXPECT_EQ(session.ResultLine(), "Ошибка в:001C3:(21)");
  for (int32_t mode : {0, 1}) {
    Options[130] = mode;
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(session.ResultLine(), "Ошибка в:001C3:(21)");
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// Option box 2 halves or quarters pages above 3 bytes; single-byte pages still
// reach the chip's last byte.
TEST_F(P24Test, TheWriteModeChoosesThePageSize) {
  const struct {
    const char* model;
    const char* tail;
    int32_t mode;
    size_t header;
    size_t bytes;
  } cases[] = {
      {"24C16", "P24 5", 2, 2, 4},
      {"24C01A", "P24 1", 2, 2, 1},
      {"X24C01", "P24 12", 1, 1, 2},
      {"24C02", "P24 2 pag=2", 2, 2, 2},  // 3 bytes or fewer are never divided
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    auto chip = session.Insert(c.model);
    ASSERT_TRUE(session.Select(c.model, c.tail));
    Options[129] = c.mode;
    const uint32_t size = chip->part().size;
    const std::vector<uint8_t> data = TestPattern(size, 3);
    session.Load(data);
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_TRUE(chip->memory == data);
    const std::multiset<size_t> sizes = WriteSizes(session.sim.trace, c.header);
    EXPECT_EQ(sizes.count(c.bytes), size / c.bytes);
    EXPECT_EQ(sizes.size(), size / c.bytes);
    session.sim.RemoveChip();
  }
}

// A device line whose page is larger than the chip's: the chip's page buffer
// wraps, so the second half of each written page lands on its first half; the
// write's read-back and verify find it at address 0.
TEST_F(P24Test, APageWriteThatCrossesThePageEndWrapsAsTheChipDoes) {
  auto chip = session.Insert("24C02");  // pages of 8
  ASSERT_TRUE(session.Select("24C02", "P24 2 pag=16"));
  Options[129] = 0;  // whole pages
  session.sim.recording = false;
  const std::vector<uint8_t> data = TestPattern(256, 16);
  session.Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_EQ(ErrorValue, data[8]);
  for (uint32_t a = 0; a < 256; ++a) {
    const bool first = (a & 8) == 0;
    ASSERT_EQ(chip->memory[a], first ? data[a + 8] : 0xFF) << a;
  }
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_EQ(ErrorValue, data[8]);
}

// Polls cover a write cycle longer than the chosen wait; a chip that never
// answers again fails after a bounded number of polls; one that is not there at
// all does not acknowledge its first poll, and nothing is written to it.
TEST_F(P24Test, WriteCyclesAreAwaitedAndAChipThatNeverAnswersIsReported) {
  auto chip = session.Insert("24C02");
  ASSERT_TRUE(session.Select("24C02", "P24 2 dly=1"));  // 2 ms after each page, the chip takes 5
  session.sim.recording = false;
  const std::vector<uint8_t> data = TestPattern(256, 2);
  session.Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(chip->memory == data);

  chip->faults.neverReady = true;
  const uint64_t start = session.sim.now;
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LastLog(), "Ошибка записи!");
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_LT(session.sim.now - start, 1'000'000'000u) << "gave up within a second of programmer time";
  EXPECT_TRUE(session.PowerIsOff());

  session.sim.RemoveChip();
  for (int32_t op : {kOpRead, kOpVerify, kOpWrite}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LastLog(), "ИМС не готова !");
    EXPECT_TRUE(session.PowerIsOff());
  }
}

TEST_F(P24Test, InCircuitTheCableCarriesSupplyAndBusAndNothingIsGroundedInTheSocket) {
  auto chip = std::make_shared<Eeprom24C>(*FindEeprom24Part("24C08"));
  session.sim.InsertChip(std::make_shared<CableBoard>(chip, I2cBoard()), 1);
  ASSERT_TRUE(session.Select("AT24C08", "P24 4 isp=1"));
  EXPECT_TRUE(Placement.ispVisible);
  std::vector<std::string> legend;
  for (const Shape& shape : Placement.ispLegend.shapes)
    if (shape.kind == Shape::Text) legend.push_back(shape.text);
  EXPECT_EQ(legend, (std::vector<std::string>{"1----SCL(6)", "9----SDA(5)", "7----VCC(8)", "2----VSS(4)",
                                              "2----GND на неисп. пин(1,2,3)"}));
  EXPECT_EQ(session.sim.ConfigurationName(), "i2c24isp");
  EXPECT_EQ(ChipInfo[6], 0);
  EXPECT_EQ(ChipInfo[7], 0);
  for (int pin = 1; pin <= kSocketPins; ++pin) EXPECT_FALSE(session.sim.pins[pin].gnd) << pin;

  session.sim.recording = false;
  const std::vector<uint8_t> data = TestPattern(1024, 8);
  session.Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(chip->memory == data);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::memset(CodeBuffer, 0, 1024);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(session.BufferHolds(data));
  EXPECT_TRUE(session.PowerIsOff());
}

TEST_F(P24Test, SelectionSetsTheChipUpAndDescribesIt) {
  session.Insert("24C02");
  ASSERT_TRUE(session.Select("24C02", "P24 2"));
  EXPECT_EQ(session.sim.ConfigurationName(), "i2c24c");
  EXPECT_EQ(session.Socket(), (ShownSocket{17, 8, 0, "8 Пин"}));
  EXPECT_EQ(session.sim.PinLevel(23), 0) << "pin 7 low";
  EXPECT_TRUE(session.sim.pins[20].gnd);
  EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 6), (std::vector<int32_t>{255, 0, 0, 8, 0, 20}));
  EXPECT_EQ(UnpackPinMask(ChipInfo), (1u << 19) | (1u << 20) | (1u << 21) | (1u << 23));
  ASSERT_EQ(session.described.boxes.size(), 4u);
  std::vector<int32_t> defaults;
  for (const auto& box : session.described.boxes) defaults.push_back(box.defaultItem);
  EXPECT_EQ(defaults, (std::vector<int32_t>{0, 1, 0, 0}));
  EXPECT_TRUE(session.described.words.empty());
  EXPECT_TRUE(session.described.Disables(kOpErase) && session.described.Disables(kOpBlankCheck));

  ASSERT_TRUE(session.Select("24C02", "P24 2 p07=1"));
  EXPECT_EQ(session.sim.PinLevel(23), 1) << "pin 7 high";
}

TEST_F(P24Test, ValuesItCannotServeAreRefused) {
  session.Insert("24C02");
  const struct {
    const char* tail;
    const char* refusal;  // after "Эта ИМС не поддерживается: "
  } lines[] = {
      {"P24 0", "вариант 0"},
      {"P24 13", "вариант 13"},
      {"P24 2 pag=-8", "pag=-8 (1..256)"},
      {"P24 2 pag=0", "pag=0 (1..256)"},
      {"P24 2 pag=512", "pag=512 (1..256)"},
      {"P24 11 pag=512", "pag=512 (1..256)"},
      {"P24 1 pag=256", "pag=256 (больше ИМС)"},
      {"P24 2 dly=-1", "dly=-1 (1..1000)"},
      {"P24 2 dly=0", "dly=0 (1..1000)"},
      {"P24 2 dly=100000", "dly=100000 (1..1000)"},
      {"P24 2 isp=2", "isp=2 (0..1)"},
  };
  for (const auto& c : lines) {
    SCOPED_TRACE(c.tail);
    const std::string refusal = std::string("Эта ИМС не поддерживается: ") + c.refusal + "!";
    session.ui.messages.clear();
    session.ui.log.clear();
    ASSERT_TRUE(session.Select("24C02", c.tail));
    EXPECT_EQ(session.ui.messages, (std::vector<std::string>{refusal}));
    EXPECT_EQ(ChipInfo[0], 0);
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{refusal}));
  }

  // Items outside their boxes, and a weak supply, end an operation before any traffic to the chip.
  ASSERT_TRUE(session.Select("24C02", "P24 2"));
  const struct {
    int32_t op;
    int box;
    int32_t item;
    const char* line;
  } cases[] = {{kOpWrite, 128, 6, "Превышен диапазон!"},
               {kOpWrite, 129, 3, "Превышен диапазон!"},
               {kOpRead, 130, 2, "Превышен диапазон!"},
               {kOpVerify, 131, -1, "Превышен диапазон!"},
               {kOpWrite, -1, 0, "Питание слабое!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    const bool weak = c.box < 0;
    const int box = weak ? 128 : c.box;
    const int32_t saved = Options[box];
    if (!weak) Options[box] = c.item;
    session.sim.weakSupply = weak;
    session.ui.log.clear();
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(c.op), 1);
    EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{c.line}));
    EXPECT_TRUE(session.sim.TraceWith("i2c send").empty());
    EXPECT_TRUE(session.PowerIsOff());
    Options[box] = saved;
  }
}

}  // namespace

namespace {

// The byte engine comes with the configurations of the models that load one:
// the lists of model 853 and of the cable-only models carry none of the
// engine's families (an engine command there would find nothing to answer it,
// and the lost reply would end the program); 853's list has its AT24C01A by
// the bit-driven P24C853.
TEST(P24Lists, TheEngineFamiliesAreOnlyWhereTheirConfigurationIs) {
  const struct {
    const char* list;
    bool engine;
  } lists[] = {{"device853.lst", false},  {"device159isp.lst", false}, {"device81.lst", false},
               {"device82.lst", false},   {"device3000.lst", true},    {"device2009.lst", true},
               {"device3100isp.lst", true}};
  for (const auto& l : lists) {
    SCOPED_TRACE(l.list);
    const auto lines = ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + l.list);
    ASSERT_TRUE(lines);
    size_t engineLines = 0;
    for (const std::string& line : *lines) {
      const auto device = ParseListedDevice(line);
      if (!device) continue;
      const std::string key = device->tail.substr(0, device->tail.find(' '));
      if (key == "P24" || key == "YMC54XX" || key == "AT24RF") ++engineLines;
    }
    EXPECT_EQ(engineLines > 0, l.engine);
  }
  EXPECT_TRUE(ListedTail("AT24C01A", "device853.lst").starts_with("P24C853 "));
}

}  // namespace
