// The 25-series SPI modules against SPI flash and EEPROM models in the simulated
// socket, chosen by their lines in the built device list.
#include <gtest/gtest.h>

#include "shell/pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "modules/memory/spi25_session.h"
#include "modules/memory/spi_shared.h"
#include "shell/operations.h"
#include "sim/cable_board.h"
#include "sim/chips/eeprom_25.h"
#include "sim/chips/flash_25.h"
#include "sim/config_at25spi.h"
#include "sim/sim_configurations.h"
#include "support/recording_ui.h"

namespace {

struct Part {
  const char* name;   // shown name in the device list
  const char* model;  // chip model
  bool eeprom;        // no erase and no blank check
  const char* len;    // a smaller len= for a big chip, to keep the test short
};

const Part kMX25L512{"MX25L512", "MX25L512", false, nullptr};
const Part kW25X10{"W25X10", "W25X10", false, nullptr};
const Part kAT25F512{"AT25F512", "AT25F512", false, nullptr};
const Part kAT25F512A{"AT25F512A", "AT25F512A", false, nullptr};
// The first M25P05 and M25P10 take 128-byte pages, their -A successors 256.
const Part kM25P05{"M25P05", "M25P05", false, nullptr};
const Part kM25P05A{"M25P05-A", "M25P05-A", false, nullptr};
const Part kM25P10A{"M25P10-A", "M25P10-A", false, "65536"};
const Part kAT25DF041A{"AT25DF041A", "AT25DF041A", false, "65536"};
const Part kSST25VF040B{"SST25VF040B", "SST25VF040B", false, "65536"};
const Part kSST25VF512A{"SST25VF512A", "SST25VF512A", false, nullptr};
const Part kSST25VF010A{"SST25VF010A", "SST25VF010A", false, nullptr};
const Part kAT25010{"AT25010", "25010", true, nullptr};
const Part kAT25040{"AT25040", "25040", true, nullptr};
const Part kAT25640{"AT25640", "25640", true, nullptr};

void PrintTo(const Part& part, std::ostream* os) { *os << part.name; }

std::string ErrorLine(uint32_t address, uint8_t value) {
  char text[64];
  std::snprintf(text, sizeof text, "Ошибка в:%05X:(%02X)", address, value);
  return text;
}

std::shared_ptr<SpiChip> MakeChip(const Part& part) {
  if (part.eeprom) return std::make_shared<Eeprom25>(*FindEeprom25Part(part.model));
  return std::make_shared<Flash25>(*FindFlash25Part(part.model));
}

std::string TailFor(const Part& part) {
  std::string tail = ListedTail(part.name);
  if (part.len) {
    size_t at = tail.find("len=") + 4;
    tail.replace(at, tail.find(' ', at) - at, part.len);
  }
  return tail;
}

class Spi25Test : public testing::Test {
 protected:
  template <class Chip = SpiChip>
  std::shared_ptr<Chip> Insert(const Part& part) {
    auto chip = MakeChip(part);
    session.sim.InsertChip(chip, kSpiSocketRow);
    EXPECT_TRUE(session.Select(part.name, TailFor(part))) << part.name;
    return std::static_pointer_cast<Chip>(chip);
  }
  static uint32_t Size() { return uint32_t(ChipInfo[lastCodeAddress]) + 1; }
  std::vector<uint8_t> Load(uint32_t seed) {
    std::vector<uint8_t> data = TestPattern(Size(), seed);
    std::copy(data.begin(), data.end(), CodeBuffer);
    return data;
  }
  std::string ResultLine() {
    session.ui.log.clear();
    ReportResult(ErrorFlag);
    return session.ui.log.empty() ? "" : session.ui.log.back().text;
  }

  SpiSession session;
};

class Spi25RoundTrip : public Spi25Test, public testing::WithParamInterface<Part> {};

// Erase, blank check, write, verify and read through the chip, then a cell that
// reads wrong is found by verify at its address, with the chip's byte.
TEST_P(Spi25RoundTrip, WritesVerifiesAndReadsTheWholeChip) {
  const Part& part = GetParam();
  auto chip = Insert(part);
  session.sim.recording = false;
  const uint32_t size = Size();
  ASSERT_LE(size, chip->memory.size());
  std::fill(chip->memory.begin(), chip->memory.end(), 0x5A);
  const std::vector<uint8_t> data = Load(size);

  ErrorFlag = 1;  // a failure of before is no failure of this operation
  if (!part.eeprom) {
    EXPECT_EQ(session.Run(kOpErase), 0) << ResultLine();
    EXPECT_EQ(session.Run(kOpBlankCheck), 0) << ResultLine();
  }
  EXPECT_EQ(session.Run(kOpWrite), 0) << ResultLine();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->memory.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0) << ResultLine();
  std::memset(CodeBuffer, 0, size);
  EXPECT_EQ(session.Run(kOpRead), 0) << ResultLine();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));

  // In the first 64 bytes of the last kilobyte: the fast verify compares them too.
  const uint32_t bad = size > 1024 ? size - 1024 + 37 : size - 27;
  chip->faults.misread.push_back({bad, 0x10});
  Load(size);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] ^ 0x10);
  if (!part.eeprom) {
    auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - data.begin());
    EXPECT_EQ(ErrorValue, *first);
  }
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Parts, Spi25RoundTrip,
                         testing::Values(kMX25L512, kAT25F512, kAT25F512A, kM25P05, kM25P05A, kM25P10A,
                                         kAT25DF041A, kSST25VF040B, kSST25VF512A, kAT25010,
                                         kAT25040, kAT25640),
                         [](const testing::TestParamInfo<Part>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A size that is a multiple of neither the reply nor the page: every loop ends
// at the chip's last byte, and the read leaves the buffer behind it alone.
TEST_F(Spi25Test, ASizeOffTheBlocksEndsAtTheLastByte) {
  auto chip = MakeChip(kAT25010);
  session.sim.InsertChip(chip, kSpiSocketRow);
  ASSERT_TRUE(session.Select("AT25010", "AT25SPI 1 len=100 pag=8 dly=10 vcc=5000"));
  const std::vector<uint8_t> data = Load(13);
  CodeBuffer[100] = 0x77;

  EXPECT_EQ(session.Run(kOpWrite), 0) << ResultLine();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->memory.begin()));
  EXPECT_TRUE(std::all_of(chip->memory.begin() + 100, chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(session.Run(kOpVerify), 0) << ResultLine();
  std::memset(CodeBuffer, 0, 100);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  EXPECT_EQ(CodeBuffer[100], 0x77);
}

// "Быстрая" compares the first 64 bytes of each kilobyte, and a pass says it
// was sampled; "Медленная" every byte.
TEST_F(Spi25Test, TheFastVerifyLooksAtTheFirst64BytesOfEachKilobyte) {
  auto chip = Insert(kMX25L512);
  const std::vector<uint8_t> data = Load(5);
  std::copy(data.begin(), data.end(), chip->memory.begin());
  CodeBuffer[100] ^= 0x01;
  for (int32_t item : {0, 1}) {
    SCOPED_TRACE(item);
    Options[128] = item;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpVerify), item);
    if (item == 0) {
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Сверка выборочная: 64 байта из каждых 1024!"});
    }
    if (item == 1) { EXPECT_EQ(ResultLine(), ErrorLine(100, data[100])); }
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// By the lists' default every byte is compared: a bit stuck at 0 at 0x1123,
// outside the sampled bytes, fails the blank check after the erase, the write
// (read back page by page, or after an auto-increment write as a whole) and
// verify, each at its address.
TEST_F(Spi25Test, ByDefaultEveryByteIsCompared) {
  for (const Part* part : {&kSST25VF040B, &kMX25L512}) {
    SCOPED_TRACE(part->name);
    auto chip = MakeChip(*part);
    chip->faults.stuck.push_back({0x1123, 0x04, 0x00});
    session.sim.InsertChip(chip, kSpiSocketRow);
    ASSERT_TRUE(session.Select(part->name, TailFor(*part)));
    ASSERT_EQ(session.described.boxes.at(0).defaultItem, 1);
    Options[128] = session.described.boxes.at(0).defaultItem;
    session.sim.recording = false;
    const std::vector<uint8_t> data = Load(0x33);
    CodeBuffer[0x1123] |= 0x04;

    EXPECT_EQ(session.Run(kOpErase), 0) << ResultLine();
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ResultLine(), ErrorLine(0x1123, 0xFB));
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ResultLine(), ErrorLine(0x1123, CodeBuffer[0x1123] & ~0x04));
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ResultLine(), ErrorLine(0x1123, CodeBuffer[0x1123] & ~0x04));
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// The byte engine with one write enable lost on the way to the chip: the n-th
// WREN after a selection is dropped, so chip select falls and rises with no
// clock between.
class LosesWriteEnable : public SimConfiguration {
 public:
  explicit LosesWriteEnable(int lose) : inner_(MakeAt25SpiConfiguration()), lose_(lose) {}
  std::string Name() const override { return inner_->Name(); }
  size_t CommandLength(const uint8_t* b, size_t n) const override { return inner_->CommandLength(b, n); }
  void Execute(SimProgrammer& p, const uint8_t* b, size_t n) override {
    const bool first = first_;
    first_ = false;
    if (first && b[0] == 0x38 && b[1] == kSpiWriteEnable && ++seen_ == lose_) return;
    inner_->Execute(p, b, n);
  }
  void RegisterWritten(SimProgrammer& p, uint8_t reg, uint8_t value) override {
    if (reg == 0x12 && value == 4) first_ = true;
    inner_->RegisterWritten(p, reg, value);
  }
  void PinsChanged(SimProgrammer& p) override { inner_->PinsChanged(p); }

 private:
  std::unique_ptr<SimConfiguration> inner_;
  int lose_;
  int seen_ = 0;
  bool first_ = false;
};

// Puts a stand-in in place of the SPI configuration for one test; the next
// selection loads it afresh.
class ConfigurationSwap {
 public:
  explicit ConfigurationSwap(SimConfigurationFactory factory) {
    RegisterSimConfiguration("at25spi", std::move(factory));
    ResetBitstream();
  }
  ~ConfigurationSwap() { RegisterSimConfiguration("at25spi", MakeAt25SpiConfiguration); }
};

// A page program after a lost write enable changes nothing on the chip; the
// write stops there and reports the page with the status byte, and verify finds
// the first byte the page should have changed.
TEST_F(Spi25Test, AWriteWithoutTheWriteEnableIsReportedAtItsPage) {
  const struct {
    const Part& part;
    int lose;       // which write enable is lost (status writes take one too)
    uint32_t page;  // where the write stops
  } cases[] = {
      {kMX25L512, 5, 0x400},    // polled page programs
      {kAT25DF041A, 4, 0x200},  // after the global unprotect, waited page programs
      {kAT25640, 3, 0x40},      // EEPROM pages of 32 bytes
      {kSST25VF040B, 2, 0},     // auto-increment: nothing starts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part.name);
    ConfigurationSwap swap([n = c.lose] { return std::make_unique<LosesWriteEnable>(n); });
    auto chip = Insert(c.part);
    session.sim.recording = false;
    const std::vector<uint8_t> data = Load(9);

    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС не приняла разрешение записи!"});
    EXPECT_EQ(ErrorAddress, int32_t(c.page));
    EXPECT_EQ(ErrorValue & kSpiWriteEnabled, 0);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + c.page, chip->memory.begin()));
    EXPECT_TRUE(std::all_of(chip->memory.begin() + c.page, chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));

    Options[128] = 1;
    const auto missing = std::find_if(data.begin() + c.page, data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, missing - data.begin());
    EXPECT_EQ(ErrorValue, 0xFF);
    session.sim.RemoveChip();
  }
}

// Block protection refuses the pages it covers: the write stops at the first
// of them (the chip keeps its write enable) and leaves them as they were; once
// the protection is cleared the whole chip is written.
TEST_F(Spi25Test, ProtectedBlocksRefuseTheWrite) {
  const struct {
    const Part& part;
    uint8_t protect;     // status bits set before
    uint32_t refusedAt;  // first protected address
    int32_t clear;       // the operation that clears the protection
  } cases[] = {
      {kW25X10, 0x04, 0x10000, kOpErase},  // BP0: the upper half
      {kAT25640, 0x0C, 0, kOpUnprotect},   // BP1 and BP0: the whole array
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part.name);
    auto chip = Insert(c.part);
    session.sim.recording = false;
    if (c.part.eeprom) {
      std::static_pointer_cast<Eeprom25>(chip)->status = c.protect;
    } else {
      std::static_pointer_cast<Flash25>(chip)->status = c.protect;
    }
    const std::vector<uint8_t> data = Load(11);

    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС отказала: область защищена!"});
    EXPECT_EQ(ErrorAddress, int32_t(c.refusedAt));
    EXPECT_EQ(ErrorValue & (kSpiBusy | kSpiWriteEnabled), kSpiWriteEnabled);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + c.refusedAt, chip->memory.begin()));
    EXPECT_TRUE(
        std::all_of(chip->memory.begin() + c.refusedAt, chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));

    EXPECT_EQ(session.Run(c.clear), 0) << ResultLine();
    EXPECT_EQ(session.Run(kOpWrite), 0) << ResultLine();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->memory.begin()));
    session.sim.RemoveChip();
  }
}

// A chip that stays busy is given its bounded number of polls and the operation
// fails with the busy status. (A line without vcc=, whose dead supply would
// leave a chip that never answers, is refused at selection.)
TEST_F(Spi25Test, AChipThatNeverGetsReadyFailsTheOperation) {
  const struct {
    const Part& part;
    int32_t op;
  } cases[] = {
      {kMX25L512, kOpWrite},     {kMX25L512, kOpErase}, {kAT25DF041A, kOpErase},
      {kSST25VF512A, kOpErase},  {kAT25640, kOpWrite},  {kAT25640, kOpUnprotect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part.name) + " op " + std::to_string(c.op));
    auto chip = MakeChip(c.part);
    chip->faults.neverReady = true;
    session.sim.InsertChip(chip, kSpiSocketRow);
    ASSERT_TRUE(session.Select(c.part.name, TailFor(c.part)));
    session.sim.recording = false;
    Load(3);

    session.ui.log.clear();
    EXPECT_EQ(session.Run(c.op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"ИМС занята: время ожидания истекло!"});
    EXPECT_EQ(ErrorAddress, 0);
    EXPECT_EQ(ErrorValue & kSpiBusy, kSpiBusy);
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// A vcc= the family takes but below the chip's own window (1.8 V for a 3 V
// part): the supply check fails, as on a real programmer, before the first
// instruction. (A line without vcc= is refused at selection.)
TEST_F(Spi25Test, AVccBelowTheChipsWindowFailsTheSupplyCheck) {
  auto chip = MakeChip(kMX25L512);
  session.sim.InsertChip(chip, kSpiSocketRow);
  ASSERT_TRUE(session.Select(kMX25L512.name, "ACTRANS25 1 len=65536 pag=256 dly=5 era=4000 vcc=1800"));
  session.sim.ClearRecord();
  session.ui.log.clear();
  Load(3);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
  EXPECT_EQ(session.sim.TraceWith("spi out"), std::vector<std::string>{});
  EXPECT_TRUE(session.PowerIsOff());
}

TEST_F(Spi25Test, AWeakSupplyEndsEveryOperationBeforeItsFirstInstruction) {
  const struct {
    const Part& part;
    std::vector<int32_t> ops;
  } cases[] = {
      {kMX25L512, {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}},
      {kAT25DF041A, {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}},
      {kSST25VF040B, {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}},
      {kSST25VF512A, {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadId}},
      {kAT25640, {kOpUnprotect, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig}},
  };
  for (const auto& c : cases) {
    for (int32_t op : c.ops) {
      SCOPED_TRACE(std::string(c.part.name) + " op " + std::to_string(op));
      auto chip = Insert(c.part);
      session.sim.weakSupply = true;
      session.sim.ClearRecord();
      session.ui.log.clear();

      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_EQ(session.sim.TraceWith("spi out"), std::vector<std::string>{});
      EXPECT_TRUE(session.PowerIsOff());
      session.sim.weakSupply = false;
      session.sim.RemoveChip();
    }
  }
}

// The wrong chip is never erased or written: with a W25Q80 in the socket and
// the W25Q16 chosen, erase and write read the JEDEC identification first, name
// both and stop unless the operator goes on; continuous mode stops without
// asking. A line without identification bytes is not checked.
TEST_F(Spi25Test, EraseAndWriteCheckTheIdentificationFirst) {
  const Part w25q80{"W25Q80", "W25Q80", false, nullptr};
  auto chip = MakeChip(w25q80);
  std::fill(chip->memory.begin(), chip->memory.end(), 0x5A);
  session.sim.InsertChip(chip, kSpiSocketRow);
  std::string tail = ListedTail("W25Q16");
  tail.replace(tail.find("len=") + 4, 7, "1048576");  // the wrong chip's size: only the identification differs
  ASSERT_TRUE(session.Select("W25Q16", tail));
  const std::string said = "Не та микросхема: ожидается ID EF 40 15, прочитано EF 40 14";
  std::fill(CodeBuffer, CodeBuffer + 0x100000, 0x11);

  for (int32_t op : {kOpErase, kOpWrite}) {
    SCOPED_TRACE(op);
    session.sim.ClearRecord();
    session.ui.log.clear();
    session.ui.questions.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{said});
    EXPECT_EQ(session.ui.questions.size(), 1u);
    EXPECT_EQ(session.sim.TraceWith("spi out 0x06"), std::vector<std::string>{}) << "no write enable";
    EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(session.PowerIsOff());
  }

  AutoMode = 1;
  session.ui.questions.clear();
  session.ui.answers = {true};
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_TRUE(session.ui.questions.empty()) << "continuous mode asks nothing";
  AutoMode = 0;

  // Ignore goes on.
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{said});
  EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
  session.sim.RemoveChip();

  // No identification bytes on the line: nothing read, nothing asked.
  Insert(kM25P05);
  session.sim.ClearRecord();
  session.ui.questions.clear();
  EXPECT_EQ(session.Run(kOpErase), 0) << ResultLine();
  EXPECT_EQ(session.sim.TraceWith("spi out 0x9F"), std::vector<std::string>{});
  EXPECT_TRUE(session.ui.questions.empty());
}

// Identification reads what the chip answers and never fails, answer or none.
TEST_F(Spi25Test, ReadIdentificationLogsTheChipsAnswer) {
  const struct {
    const Part& part;
    const char* logged;
  } cases[] = {
      {kMX25L512, "ID=c2,05,c2,05"},     // 0x90 with three address bytes
      {kAT25F512, "ID=ff,ff,ff,ff"},     // answers 0x15 only
      {kAT25DF041A, "ID=1f,44,01,00"},   // JEDEC 0x9F
      {kSST25VF040B, "ID=bf,25,8d,bf"},  // JEDEC 0x9F, three bytes over and over
      {kSST25VF010A, "ID=bf,49"},        // 0x90, two bytes shown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part.name);
    Insert(c.part);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadId), 0);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.logged});
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// The EEPROM's status register through the configuration grid: BP0, BP1 and
// WPEN written from Options [0], read back into it, and cleared by unprotect.
TEST_F(Spi25Test, TheEepromStatusRegisterFollowsTheGrid) {
  auto chip = Insert<Eeprom25>(kAT25640);
  ASSERT_EQ(session.described.rows.size(), 3u);
  const std::vector<std::pair<std::string, int32_t>> bits = {{"BP0", 2}, {"BP1", 3}, {"WPEN", 7}};
  for (size_t k = 0; k < bits.size(); ++k) {
    EXPECT_EQ(session.described.rows[k].name, bits[k].first);
    EXPECT_EQ(session.described.rows[k].word, 0);
    EXPECT_EQ(session.described.rows[k].bit, bits[k].second);
  }

  Options[0] = 0x8C;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0) << ResultLine();
  EXPECT_EQ(chip->status, 0x8C);
  Options[0] = 0;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 0x8C);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Status=8c"});
  EXPECT_EQ(session.Run(kOpUnprotect), 0) << ResultLine();
  EXPECT_EQ(chip->status, 0);
  EXPECT_TRUE(session.PowerIsOff());
}

// In circuit the chip hangs on the 10-pin header: its wiring is shown, the
// in-circuit configuration loaded, and the shell gets no ground pin and no
// contact pins to check. In the socket, the chip's eight pins from row 17.
std::vector<std::string> IspLegendTexts() {
  std::vector<std::string> texts;
  for (const Shape& shape : Placement.ispLegend.shapes)
    if (shape.kind == Shape::Text) texts.push_back(shape.text);
  return texts;
}

TEST_F(Spi25Test, InCircuitModeHasNoContactCheck) {
  const std::vector<std::string> legend = {"1----SCK(6)", "3----SO(2)",  "5----CS(1)",
                                           "9----SI(5)",  "4----VCC(8)", "2----GND(4)"};
  for (const char* key : {"ACTRANS25", "AT26DF", "SST25B", "SST25VF010A"}) {
    SCOPED_TRACE(key);
    const std::string line = std::string(key) + " 1 len=65536 pag=256 dly=5 era=100 vcc=3300";
    ASSERT_TRUE(session.Select("isp", line + " isp=1"));
    EXPECT_EQ(ChipInfo[gndPin], 0);
    EXPECT_EQ(UnpackPinMask(ChipInfo), 0u);
    EXPECT_TRUE(Placement.ispVisible);
    EXPECT_EQ(IspLegendTexts(), legend);
    EXPECT_TRUE(LastBitstreamName.ends_with("at25isp.bit")) << LastBitstreamName;

    Placement = PlacementState();
    ASSERT_TRUE(session.Select("socket", line));
    EXPECT_EQ(ChipInfo[gndPin], 20);
    EXPECT_EQ(UnpackPinMask(ChipInfo), 0x00FF0000u);
    EXPECT_FALSE(Placement.ispVisible);
    EXPECT_TRUE(LastBitstreamName.ends_with("at25spi.bit")) << LastBitstreamName;
  }
}

// An 8-pin SPI chip on a target board, wired as the in-circuit picture shows:
// CS#, SO, SI and SCK on the cable, VCC from the cable's supply (socket pin 22),
// its ground the board's, WP# and HOLD# tied to VCC on the board.
CableWiring SpiBoard() {
  CableWiring w;
  w.lines = {{1, kSpiIspCsPin}, {2, kSpiIspSoPin}, {5, kSpiIspSiPin}, {6, kSpiIspSckPin}};
  w.vccSocketPin = kSpiIspVccPin;
  w.vccChipPins = {3, 7, 8};  // WP# and HOLD# tied to VCC on the board
  w.gndChipPins = {4};
  return w;
}

// Erase, blank check, write, verify and read through the chip in circuit, and
// in the socket row of the other DIP8 configuration, whose row names no erase.
TEST_F(Spi25Test, InCircuitAndOnTheOtherDip8ConfigurationTheChipRoundTrips) {
  const struct {
    const Part& part;
    const char* line;
    bool board;
    const char* configuration;
    bool erases;  // the row has a chip-erase instruction
  } cases[] = {
      {kMX25L512, "ACTRANS25 1 len=8192 pag=256 dly=5 era=4000 vcc=3300 isp=1", true, "at25isp", true},
      {kAT25DF041A, "AT26DF 1 len=8192 pag=256 dly=5 era=7000 vcc=3300 isp=1", true, "at25isp", true},
      {kSST25VF040B, "SST25B 1 len=8192 era=50 vcc=3300 isp=1", true, "at25isp", true},
      {kSST25VF512A, "SST25VF010A 1 len=8192 vcc=3300 isp=1", true, "at25isp", true},
      {kMX25L512, "ACTRANS25 8 len=8192 pag=256 dly=5 era=4000 vcc=3300", false, "ac25dip8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto chip = MakeChip(c.part);
    if (c.board) {
      session.sim.InsertChip(std::make_shared<CableBoard>(chip, SpiBoard()), 1);
    } else {
      session.sim.InsertChip(chip, kSpiSocketRow);
    }
    ASSERT_TRUE(session.Select(c.part.name, c.line));
    EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
    EXPECT_EQ(UnpackPinMask(ChipInfo), 0u);
    if (c.board) {
      for (int pin = 1; pin <= kSocketPins; ++pin) EXPECT_FALSE(session.sim.pins[pin].gnd) << pin;
    }
    session.sim.recording = false;
    std::fill(chip->memory.begin(), chip->memory.end(), c.erases ? 0x5A : 0xFF);
    const std::vector<uint8_t> data = Load(21);

    // A row without an erase instruction is refused, with nothing sent.
    session.ui.log.clear();
    session.sim.recording = !c.erases;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpErase), c.erases ? 0 : 1) << ResultLine();
    if (!c.erases) {
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Операция не поддерживается!"});
      EXPECT_TRUE(session.sim.writes.empty());
    }
    session.sim.recording = false;
    EXPECT_EQ(session.Run(kOpBlankCheck), 0) << ResultLine();
    EXPECT_EQ(session.Run(kOpWrite), 0) << ResultLine();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->memory.begin()));
    Options[128] = 1;
    EXPECT_EQ(session.Run(kOpVerify), 0) << ResultLine();
    std::memset(CodeBuffer, 0, Size());
    EXPECT_EQ(session.Run(kOpRead), 0) << ResultLine();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    chip->faults.misread.push_back({0x1234, 0x40});
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ResultLine(), ErrorLine(0x1234, data[0x1234] ^ 0x40));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
    session.sim.RemoveChip();
  }
}

// Lines the modules cannot serve are refused at selection, and every operation
// then fails with the refusal and sends nothing to the chip.
TEST_F(Spi25Test, LinesTheModulesCannotServeAreRefused) {
  const struct {
    const char* line;
    const char* refusal;  // after "Эта ИМС не поддерживается: "
  } cases[] = {
      {"ACTRANS25 1 pag=256 dly=3 era=100 vcc=3300", "нет len="},  // no size
      {"ACTRANS25 1 len=33554432 pag=256 dly=3 era=100 vcc=3300",
       "len=33554432 (1..16777216)"},                                                 // past three address bytes
      {"ACTRANS25 1 len=65536 dly=3 era=100 vcc=3300", "нет pag="},                    // no page
      {"ACTRANS25 1 len=65536 pag=512 dly=3 era=100 vcc=3300", "pag=512 (1..256)"},    // a page the chips have not
      {"ACTRANS25 1 len=65536 pag=256 dly=-1 era=100 vcc=3300", "dly=-1 (1..1000)"},   // no wait at all
      {"ACTRANS25 1 len=65536 pag=256 dly=0 era=100 vcc=3300", "dly=0 (1..1000)"},
      {"ACTRANS25 1 len=65536 pag=256 dly=3 era=-20 vcc=3300", "era=-20 (1..1000000)"},  // no erase poll at all
      {"ACTRANS25 1 len=65536 pag=256 dly=3 era=100", "нет vcc="},                       // a dead supply
      {"ACTRANS25 1 len=65536 pag=256 dly=3 era=100 vcc=-100", "vcc=-100 (1800..5500)"},
      {"ACTRANS25 1 len=65536 pag=256 dly=3 era=100 vcc=33000", "vcc=33000 (1800..5500)"},
      {"ACTRANS25 5 len=65536 pag=256 dly=3 era=100 vcc=3300", "вариант 5"},    // an empty row
      {"ACTRANS25 9 len=65536 pag=256 dly=3 era=100 vcc=3300", "вариант 9"},    // past the table
      {"AT25SPI 1 len=131072 pag=64 dly=5 vcc=5000", "len=131072 (1..65536)"},  // past two address bytes
      {"AT25SPI 1 len=1024 pag=64 dly=5 vcc=5000 cfg=1", "cfg=1 (0..0)"},        // no such grid set
      {"AT26DF 4 len=65536 pag=256 dly=5 era=100 vcc=3300", "вариант 4"},        // past the table
      {"SST25B 1 len=65535 era=50 vcc=3300", "len=65535 (нечётный)"},            // words: an even size
      {"SST25VF010A 0 len=65536 vcc=3300", "вариант 0"},                         // the exit row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string refusal = std::string("Эта ИМС не поддерживается: ") + c.refusal + "!";
    session.ui.messages.clear();
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("refused", c.line));
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{refusal});
    // Only the selection's own parameter (firmware 4: none) reached the programmer.
    EXPECT_EQ(session.sim.writes, (std::vector<std::vector<uint8_t>>{}));
    session.sim.ClearRecord();
    session.ui.log.clear();
    for (int32_t op : {kOpErase, kOpWrite, kOpVerify, kOpRead, kOpUnprotect}) {
      if (session.described.Disables(op)) continue;
      EXPECT_EQ(session.Run(op), 1) << "op " << op;
    }
    EXPECT_FALSE(session.ui.log.empty());
    EXPECT_EQ(session.ui.log.front().text, refusal);
    EXPECT_EQ(session.sim.writes, (std::vector<std::vector<uint8_t>>{}));
  }
}

// The byte engine's configuration answered at the byte level: a READ from the
// address its three bytes give, each byte shifted in derived from its address.
// It keeps a 16 MiB read quick where clocking every bit through a chip model
// would not.
class ByteLevelRead : public SimConfiguration {
 public:
  static uint8_t ByteAt(uint32_t a) { return uint8_t(a ^ (a >> 8) * 7 ^ (a >> 16) * 13); }

  std::string Name() const override { return "at25spi"; }
  size_t CommandLength(const uint8_t* b, size_t) const override { return b[0] == 0x38 ? 2 : b[0] == 0x39 ? 1 : 0; }
  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    if (!selected_) {
      p.Latch(0xFF);
      return;
    }
    if (b[0] == 0x38) {
      if (count_ == 0 && b[1] == kSpiRead) ++reads;
      if (count_ >= 1 && count_ <= 3) address_ = (address_ << 8) | b[1];
      ++count_;
      return;
    }
    ++shiftedIn;
    p.Latch(count_ == 4 ? ByteAt(address_++ & 0xFFFFFF) : 0xFF);
  }
  void RegisterWritten(SimProgrammer&, uint8_t reg, uint8_t value) override {
    if (reg != 0x12 || (value & 0x7F) != 4) return;
    selected_ = value == 4;
    count_ = 0;
    address_ = 0;
  }

  static inline uint64_t reads = 0;
  static inline uint64_t shiftedIn = 0;

 private:
  bool selected_ = false;
  int count_ = 0;
  uint32_t address_ = 0;
};

TEST_F(Spi25Test, AReadOfTheLargestChipFillsEveryByteOnce) {
  ConfigurationSwap swap([] { return std::make_unique<ByteLevelRead>(); });
  ByteLevelRead::reads = ByteLevelRead::shiftedIn = 0;
  ASSERT_TRUE(session.Select("W25Q128", ListedTail("W25Q128")));
  session.sim.recording = false;
  const uint32_t size = Size();
  ASSERT_EQ(size, 0x1000000u);
  std::memset(CodeBuffer, 0, size + 1);

  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(ByteLevelRead::reads, 1u);
  EXPECT_EQ(ByteLevelRead::shiftedIn, size);
  uint32_t wrong = 0;
  for (uint32_t a = 0; a < size; ++a) wrong += CodeBuffer[a] != ByteLevelRead::ByteAt(a);
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(CodeBuffer[size], 0) << "nothing past the chip";
}

}  // namespace
