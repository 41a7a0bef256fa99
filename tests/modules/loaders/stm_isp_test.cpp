// STM32ISP, T103SECU and STM8ISP against the simulator's STM32 and STM8 boot
// loader models (the one pass, blank check, verify, read, the option block,
// readout protection, the connection's probe and its tries), and STM8SWIM's
// entry and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "modules/loaders/stm32_isp.h"
#include "modules/memory/memory_session.h"
#include "shell/buffer_files.h"
#include "sim/chips/stm32_loader.h"
#include "sim/chips/stm8_loader.h"

namespace {

using Bytes = std::vector<uint8_t>;

class StmSession : public MemorySession {
 public:
  explicit StmSession(int32_t model = 3000, const std::string& firmware = "6.00") : MemorySession(model) {
    scope.Assume(model, firmware);
    savedFolder_ = ProgramFolder;
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~StmSession() { ProgramFolder = savedFolder_; }

  std::shared_ptr<Stm32Loader> Insert32(const std::string& part, const StmLoaderPlace& place = kStmCablePlace) {
    auto chip = std::make_shared<Stm32Loader>(*FindStm32LoaderPart(part));
    sim.InsertChip(StmLoaderOn(chip, place), 1);
    return chip;
  }
  std::shared_ptr<Stm8Loader> Insert8(const std::string& part, const StmLoaderPlace& place) {
    auto chip = std::make_shared<Stm8Loader>(*FindStm8LoaderPart(part));
    sim.InsertChip(StmLoaderOn(chip, place), 1);
    return chip;
  }

  bool Logged(const std::string& text) const {
    const std::string half = text.substr(0, text.find('*'));
    return std::any_of(ui.log.begin(), ui.log.end(), [&](const LoggedLine& l) { return l.text == half; });
  }
  std::string LastLog() const { return ui.log.empty() ? "" : ui.log.back().text; }
  std::string Errors() const { return sim.errors.empty() ? "" : sim.errors.front(); }

 private:
  std::string savedFolder_;
};

// How often a byte sequence went out (UART bytes are 0x68 b).
size_t Sent(const std::vector<Bytes>& writes, const Bytes& uartBytes) {
  Bytes pattern;
  for (uint8_t b : uartBytes) pattern.insert(pattern.end(), {0x68, b});
  size_t n = 0;
  for (const Bytes& w : writes) {
    for (auto it = std::search(w.begin(), w.end(), pattern.begin(), pattern.end()); it != w.end();
         it = std::search(it + 1, w.end(), pattern.begin(), pattern.end()))
      ++n;
  }
  return n;
}

// How often a loader command went out: its byte and complement, then the
// capture of its acknowledgement.
size_t Commands(const std::vector<Bytes>& writes, uint8_t command) {
  const Bytes pattern{0x68, command, 0x68, uint8_t(~command), 0x69};
  size_t n = 0;
  for (const Bytes& w : writes) {
    for (auto it = std::search(w.begin(), w.end(), pattern.begin(), pattern.end()); it != w.end();
         it = std::search(it + 1, w.end(), pattern.begin(), pattern.end()))
      ++n;
  }
  return n;
}

bool Contains(const std::vector<Bytes>& writes, const Bytes& bytes) {
  return std::any_of(writes.begin(), writes.end(), [&](const Bytes& w) {
    return std::search(w.begin(), w.end(), bytes.begin(), bytes.end()) != w.end();
  });
}

// A pattern in which every third 256-byte block is left blank.
Bytes PatternWithBlankBlocks(size_t size, uint32_t seed, uint8_t blank, size_t block = 256) {
  Bytes data = TestPattern(size, seed);
  for (size_t a = 0; a < size; a += 3 * block) std::fill_n(data.begin() + long(a), block, blank);
  return data;
}

void Load(const Bytes& data, uint8_t fill = 0xFF) {
  std::memset(CodeBuffer, fill, 0x80000);
  std::copy(data.begin(), data.end(), CodeBuffer);
}

size_t BlocksWithData(const Bytes& data, uint8_t blank, size_t block) {
  size_t n = 0;
  for (size_t a = 0; a < data.size(); a += block)
    n += !std::all_of(data.begin() + long(a), data.begin() + long(a + block), [&](uint8_t b) { return b == blank; });
  return n;
}

// --- STM32: the one pass -----------------------------------------------------

struct Trip {
  const char* what;
  const char* part;
  const char* tail;
  int32_t model;
  const char* firmware;
  bool adapter;
};

const Trip kTrips[] = {
    {"STM32ISP_cable_fw6", "STM32F103C8", "STM32ISP 0 len=65536 isp=1", 3000, "6.00", false},
    {"STM32ISP_LQFP48_fw5", "STM32F103CB", "STM32ISP 0 len=131072 pkg=48 vcc=3300", 3000, "5.00", true},
    {"T103SECU_cable", "STM32F103C8", "T103SECU 0 len=65536 isp=1", 82, "5.00", false},
    {"T103SECU_LQFP48", "STM32F103C6", "T103SECU 0 len=32768 pkg=48 vcc=3300", 82, "5.00", true},
};

class Stm32Trip : public testing::TestWithParam<Trip> {};

// A read-protected chip: unprotected (everything erased), erased, the blocks
// with data written and no others, read back, protected.
TEST_P(Stm32Trip, OnePassUnprotectsWritesAndProtects) {
  const Trip& t = GetParam();
  StmSession session(t.model, t.firmware);
  auto chip = session.Insert32(t.part, t.adapter ? kStmLqfp48Place : kStmCablePlace);
  ASSERT_TRUE(session.Select(t.part, t.tail));
  ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  EXPECT_EQ(AddressBase, int32_t(0x08000000));
  const size_t size = chip->Flash().size();
  ASSERT_EQ(size_t(ChipInfo[lastCodeAddress]) + 1, size);
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
  chip->options[0] = 0x00;
  chip->options[1] = 0xFF;
  ASSERT_TRUE(chip->ReadProtected());
  const Bytes data = PatternWithBlankBlocks(size, 0x5EED + uint32_t(size), 0xFF);
  Load(data);
  session.sim.ClearRecord();

  ASSERT_EQ(session.Run(40), 0) << session.LastLog();
  EXPECT_TRUE(chip->ReadProtected());
  EXPECT_EQ(chip->Flash(), data);
  EXPECT_EQ(Commands(session.sim.writes, 0x31), BlocksWithData(data, 0xFF, 256));
  for (const char* text : {"Очистка ОК!*擦除完成", "Запись ОК!*程序完成", "DisRead OK!*禁止读(安全加密)成功！"})
    EXPECT_TRUE(session.Logged(text)) << text;
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.Errors();
}

INSTANTIATE_TEST_SUITE_P(Placements, Stm32Trip, testing::ValuesIn(kTrips),
                         [](const testing::TestParamInfo<Trip>& info) { return std::string(info.param.what); });

// The single operations on an unprotected chip: erase (no unprotect needed),
// blank check over every byte, write, verify, read into a cleared buffer.
TEST(STM32ISP, SingleOperationsRoundTrip) {
  StmSession session;
  auto chip = session.Insert32("STM32F103C8");
  ASSERT_TRUE(session.Select("STM32F103C8", "STM32ISP 0 len=65536 isp=1"));
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
  EXPECT_EQ(session.Run(21), 0) << session.LastLog();
  EXPECT_TRUE(session.Logged("ИМС готова к программированию..*芯片可以接受编程..."));
  EXPECT_EQ(session.Run(22), 0) << session.LastLog();

  // Blank check compares every byte, not only the head of each 4 KiB.
  chip->Flash()[0x1234] = 0x7E;
  EXPECT_EQ(session.Run(22), 1);
  EXPECT_EQ(ErrorAddress, 0x1234);
  EXPECT_EQ(ErrorValue, 0x7E);
  chip->Flash()[0x1234] = 0xFF;

  const Bytes data = PatternWithBlankBlocks(65536, 42, 0xFF);
  Load(data);
  EXPECT_EQ(session.Run(23), 0) << session.LastLog();
  EXPECT_EQ(session.Run(24), 0) << session.LastLog();
  EXPECT_EQ(chip->Flash(), data);
  // A difference is reported at its buffer offset with the chip's byte.
  CodeBuffer[0xBEEF] ^= 0x10;
  EXPECT_EQ(session.Run(24), 1);
  EXPECT_EQ(ErrorAddress, 0xBEEF);
  EXPECT_EQ(ErrorValue, data[0xBEEF]);
  EXPECT_TRUE(session.PowerIsOff());

  std::memset(CodeBuffer, 0x00, 65536);
  EXPECT_EQ(session.Run(27), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  EXPECT_TRUE(session.sim.errors.empty()) << session.Errors();
}

// Intel HEX at the chip's addresses loads at offset 0; what is read and saved
// as Intel HEX loads back the same.
TEST(STM32ISP, IntelHexAtTheFlashAddressLoadsAtOffsetZero) {
  StmSession session;
  auto chip = session.Insert32("STM32F103C6");
  ASSERT_TRUE(session.Select("STM32F103C6", "STM32ISP 0 len=32768 isp=1"));
  const Bytes image = TestPattern(1024, 9);
  std::ostringstream hex;
  ASSERT_TRUE(WriteIntelHex(hex, image.data(), int32_t(image.size()) - 1, 0x08000000));
  std::memset(CodeBuffer, 0xFF, 32768);
  std::istringstream in(hex.str());
  ASSERT_EQ(ReadIntelHex(in), LoadResult::kLoaded);
  ASSERT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer));
  EXPECT_EQ(session.Run(40), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip->Flash().begin()));

  // Unprotect it to read it (the unprotect erases, so write again, unprotected).
  chip->options[0] = 0xA5;
  chip->options[1] = 0x5A;
  std::copy(image.begin(), image.end(), chip->Flash().begin());
  std::memset(CodeBuffer, 0x00, 32768);
  ASSERT_EQ(session.Run(27), 0) << session.LastLog();
  std::ostringstream saved;
  ASSERT_TRUE(WriteIntelHex(saved, CodeBuffer, 32767, uint32_t(AddressBase)));
  std::memset(CodeBuffer, 0x00, 32768);
  std::istringstream again(saved.str());
  ASSERT_EQ(ReadIntelHex(again), LoadResult::kLoaded);
  EXPECT_TRUE(std::equal(chip->Flash().begin(), chip->Flash().end(), CodeBuffer));
  EXPECT_TRUE(session.sim.errors.empty()) << session.Errors();
}

// --- STM32: the option block and the connection ---------------------------------

TEST(STM32ISP, OptionBlockWrittenAndReadBack) {
  StmSession session;
  auto chip = session.Insert32("STM32F103CB");
  ASSERT_TRUE(session.Select("STM32F103CB", "STM32ISP 0 len=131072 isp=1"));
  Options[0] = 0;     // read allowed
  Options[1] = 0xFA;  // the user byte
  Options[64] = 0xFE;
  Options[65] = 0x7F;
  Options[66] = 0xFF;
  Options[67] = 0x00;
  uint8_t block[16];
  StmOptionBlock(Options, block);
  EXPECT_EQ(Bytes(block, block + 16), (Bytes{0xA5, 0x5A, 0xFA, 0x05, 0xFF, 0x00, 0xFF, 0x00, 0xFE, 0x01, 0x7F, 0x80,
                                              0xFF, 0x00, 0x00, 0xFF}));
  ASSERT_EQ(session.Run(25), 0) << session.LastLog();
  EXPECT_EQ(Bytes(chip->options.begin(), chip->options.end()), Bytes(block, block + 16));

  for (int k : {1, 64, 65, 66, 67}) Options[k] = 0x33;
  Options[0] = 1;
  ASSERT_EQ(session.Run(29), 0) << session.LastLog();
  EXPECT_EQ(Options[0], 0);
  EXPECT_EQ(Options[1], 0xFA);
  EXPECT_EQ((std::vector<int32_t>(Options + 64, Options + 68)), (std::vector<int32_t>{0xFE, 0x7F, 0xFF, 0x00}));

  // The erase reads the option block first; a refused erase after it is
  // reported, not judged by the read's leftover acknowledgements.
  chip->refuseErase = true;
  EXPECT_EQ(session.Run(21), 1);
  EXPECT_TRUE(session.Logged("Ошибка очистки!*擦除失败！"));
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.Errors();
}

// Readout protection by its own operation and through the option block; a
// chip already protected refuses it.
TEST(STM32ISP, ReadoutProtectionTakesEffect) {
  StmSession session;
  auto chip = session.Insert32("STM32F103C8");
  ASSERT_TRUE(session.Select("STM32F103C8", "STM32ISP 0 len=65536 isp=1"));
  ASSERT_EQ(session.Run(26), 0) << session.LastLog();
  EXPECT_TRUE(chip->ReadProtected());
  EXPECT_EQ(session.Run(26), 1);
  EXPECT_TRUE(session.Logged("DisRead error!*禁止读失败！"));
  // Reads and verify are refused now, which is all the protection shows.
  for (int32_t op : {27, 24}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_TRUE(session.Logged("Ошибка чтения!*读取出错！")) << op;
    EXPECT_TRUE(session.Logged("Возможно не снята защита ИМС!*器件可能加了密!")) << op;
    EXPECT_NE(ErrorKind, kFailureAtAddress) << op;
  }

  // The erase unprotects first, and the option block written with bit 0 of
  // word 0 set protects again (read back as refused reads).
  ASSERT_EQ(session.Run(21), 0) << session.LastLog();
  EXPECT_FALSE(chip->ReadProtected());
  EXPECT_TRUE(session.Logged("Чтение разблокир. OK!*解除读保护OK！"));
  Options[0] = 1;
  ASSERT_EQ(session.Run(25), 0) << session.LastLog();
  EXPECT_TRUE(chip->ReadProtected());
  EXPECT_EQ(chip->options[0], 0xFF);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.Errors();
}

// Operation 28 leaves the loader running: the next operation finds it with Get
// ID and does not power cycle.
TEST(STM32ISP, ARunningLoaderIsFoundWithoutAReboot) {
  StmSession session;
  auto chip = session.Insert32("STM32F103C8");
  ASSERT_TRUE(session.Select("STM32F103C8", "STM32ISP 0 len=65536 isp=1"));
  {
    SupplyLeftOnByDesign running("operation 28 keeps the loader running for the next operation");
    ASSERT_EQ(session.Run(28), 0) << session.LastLog();
  }
  ASSERT_FALSE(session.ui.log.empty());
  EXPECT_TRUE(session.LastLog().starts_with("79 01 04 10 79")) << session.LastLog();
  EXPECT_FALSE(session.PowerIsOff());
  const int starts = chip->starts;
  session.ui.log.clear();
  ASSERT_EQ(session.Run(29), 0) << session.LastLog();
  EXPECT_FALSE(session.Logged("Reboot..."));
  EXPECT_EQ(chip->starts, starts);
  EXPECT_TRUE(session.PowerIsOff());

  // Powered off, the next one reboots it.
  session.ui.log.clear();
  ASSERT_EQ(session.Run(29), 0) << session.LastLog();
  EXPECT_TRUE(session.Logged("Reboot..."));
  EXPECT_TRUE(session.sim.errors.empty()) << session.Errors();
}

// Four unanswered synchronisations: the text, ErrorFlag 1, everything off. The
// bit time comes from option box 1.
TEST(STM32ISP, SilentLoaderAndTheBitTime) {
  StmSession session;
  auto chip = session.Insert32("STM32F103C8");
  ASSERT_TRUE(session.Select("STM32F103C8", "STM32ISP 0 len=65536 isp=1"));
  Options[128] = 2;
  session.sim.ClearRecord();
  ASSERT_EQ(session.Run(29), 0) << session.LastLog();
  EXPECT_TRUE(Contains(session.sim.writes, {0x4F, 0x1E, 0x01, 0x2C}));

  chip->silentLoader = true;
  session.sim.ClearRecord();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(22), 1);
  EXPECT_TRUE(session.Logged("Устр-во онсутствует!*未发现芯片!")) << session.LastLog();
  EXPECT_EQ(Sent(session.sim.writes, {0x7F}), 4u);
  EXPECT_TRUE(session.PowerIsOff());

  chip->silentLoader = false;
  session.sim.weakSupply = true;
  session.ui.log.clear();
  for (int32_t op : {21, 40}) {
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_TRUE(session.Logged("Питание слабое!")) << op;
    EXPECT_TRUE(session.PowerIsOff()) << op;
  }
  EXPECT_TRUE(session.sim.errors.empty()) << session.Errors();
}

// A planted fault found before anything is protected: the one pass reads back
// every block, and a stuck cell stops it at its offset.
TEST(STM32ISP, OnePassStopsAtAStuckCellBeforeProtecting) {
  StmSession session;
  auto chip = session.Insert32("STM32F103C6");
  ASSERT_TRUE(session.Select("STM32F103C6", "STM32ISP 0 len=32768 isp=1"));
  Load(TestPattern(32768, 5));
  CodeBuffer[0x2345] = 0x00;
  chip->faults.stuck.push_back({0x2345, 0x01, 0x01});
  EXPECT_EQ(session.Run(40), 1);
  EXPECT_EQ(ErrorAddress, 0x2345);
  EXPECT_EQ(ErrorValue, 0x01);
  EXPECT_FALSE(chip->ReadProtected());
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.Errors();
}

// The single write reads its blocks back too: a stuck cell fails it at its
// offset with the chip's byte.
TEST(STM32ISP, TheSingleWriteReadsItsBlocksBack) {
  StmSession session;
  auto chip = session.Insert32("STM32F103C6");
  ASSERT_TRUE(session.Select("STM32F103C6", "STM32ISP 0 len=32768 isp=1"));
  ASSERT_EQ(session.Run(21), 0) << session.LastLog();
  Load(TestPattern(32768, 6));
  CodeBuffer[0x1357] = 0x00;
  chip->faults.stuck.push_back({0x1357, 0x02, 0x02});
  EXPECT_EQ(session.Run(23), 1);
  EXPECT_EQ(ErrorAddress, 0x1357);
  EXPECT_EQ(ErrorValue, 0x02);
  EXPECT_FALSE(session.Logged("Запись ОК!*程序完成"));
  EXPECT_TRUE(session.PowerIsOff());
}

// --- STM8ISP -------------------------------------------------------------------

// At the STM8's own addresses from 0x8000, 128-byte blocks, erased bytes 0x00.
TEST(STM8ISP, RoundTripAtItsFlashAddresses) {
  StmSession session;
  auto chip = session.Insert8("STM8S207C8", kStm8Lqfp48Place);
  ASSERT_TRUE(session.Select("STM8S207C8", "STM8ISP 0 len=65536 pkg=48 vcc=5000"));
  ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  EXPECT_EQ(AddressBase, 0x8000);
  const size_t size = chip->Flash().size();
  ASSERT_EQ(size, 65536u);
  Bytes data = PatternWithBlankBlocks(size, 77, 0x00, 128);
  data[0] = 0x82;  // a reset vector: the loader then starts only by its option
  Load(data, 0x00);
  chip->bootOptionSet = true;
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x5A);
  chip->Flash()[0] = 0x00;
  session.sim.ClearRecord();
  ASSERT_EQ(session.Run(40), 0) << session.LastLog();
  EXPECT_EQ(chip->Flash(), data);
  EXPECT_EQ(Commands(session.sim.writes, 0x31), BlocksWithData(data, 0x00, 128));
  EXPECT_EQ(Commands(session.sim.writes, 0x82), 0u);  // no readout protection
  EXPECT_TRUE(session.PowerIsOff());

  EXPECT_EQ(session.Run(24), 0) << session.LastLog();
  chip->Flash()[0x4321] ^= 0x40;
  EXPECT_EQ(session.Run(24), 1);
  EXPECT_EQ(ErrorAddress, 0x4321);
  std::memset(CodeBuffer, 0xEE, size);
  EXPECT_EQ(session.Run(27), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(chip->Flash().begin(), chip->Flash().end(), CodeBuffer));
  EXPECT_EQ(session.Run(21), 0) << session.LastLog();
  EXPECT_EQ(chip->Flash(), Bytes(size, 0x00));
  EXPECT_EQ(session.Run(22), 0) << session.LastLog();
  ASSERT_EQ(session.Run(28), 0) << session.LastLog();
  EXPECT_TRUE(session.PowerIsOff());

  // No option-block or readout form on this loader.
  for (int32_t op : {25, 26, 29}) EXPECT_EQ(session.Run(op), 1) << op;
  EXPECT_EQ(session.described.disTool, "25,26,29,30,31,");

  // A programmed chip without its boot option: one try, then off.
  chip->bootOptionSet = false;
  session.ui.log.clear();
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x82);
  EXPECT_EQ(session.Run(28), 1);
  EXPECT_TRUE(session.Logged("Не найдено устр-во!*未发现芯片!"));
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.Errors();
}

TEST(STM8ISP, SecondBitTimeChoice) {
  StmSession session;
  session.Insert8("STM8S103K3", kStm8Lqfp48Place);
  ASSERT_TRUE(session.Select("STM8S103K3", "STM8ISP 0 len=8192 pkg=48 vcc=3300"));
  Options[128] = 1;
  session.sim.ClearRecord();
  session.Run(28);
  EXPECT_TRUE(Contains(session.sim.writes, {0x4F, 0x1E, 0x06, 0x40}));
  session.sim.errors.clear();
}

// --- Selections ------------------------------------------------------------------

// Refused at selection, nothing of the set-up sent; later operations say why.
TEST(StmLoaders, RefusedSelectionsSendNothing) {
  const struct {
    int32_t model;
    const char* firmware;
    const char* tail;
    const char* refusal;
  } cases[] = {
      {3000, "4.00", "STM32ISP 0 len=65536 isp=1", "Эта ИМС не поддерживается!(версия прошивки < 5)"},
      {3000, "6.00", "STM32ISP 0 len=65536 pkg=40", "Корпус не поддерживается!"},
      {3000, "6.00", "T103SECU 0 len=65536 isp=1", "Устр-во не поддерживается!"},
      {82, "6.00", "T103SECU 0 len=65536 isp=1", "Устр-во не поддерживается!"},
      {3000, "4.00", "STM8ISP 0 len=8192 pkg=32", "Не поддерж-ся режим прогр."},
      {3000, "6.00", "STM8ISP 0 len=8192 pkg=36", "Корпус не поддерживается!"},
      // adapters that route no supply to the chip
      {3000, "6.00", "STM32ISP 0 len=131072 pkg=64", "Корпус не поддерживается!"},
      {3000, "6.00", "STM32ISP 0 len=65536 pkg=36", "Корпус не поддерживается!"},
      {3000, "6.00", "STM8ISP 0 len=65536 pkg=64", "Корпус не поддерживается!"},
      {3000, "6.00", "STM8SWIM 0 len=65536 pkg=64", "Корпус не поддерживается!"},
      {3000, "4.00", "STM8SWIM 0 len=8192 pkg=32", "Устр-во не поддерживается!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail + std::string(" ") + c.firmware);
    StmSession session(c.model, c.firmware);
    AddressBase = 0;
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{c.refusal});
    EXPECT_EQ(AddressBase, 0);
    const size_t afterSelection = session.sim.writes.size();
    for (int32_t op : {21, 28, 40}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.refusal}) << op;
    }
    EXPECT_EQ(session.sim.writes.size(), afterSelection);
  }

  // The production module has no write or protect of its own: only the one pass.
  StmSession session(82, "5.00");
  ASSERT_TRUE(session.Select("X", "T103SECU 0 len=65536 isp=1"));
  session.sim.ClearRecord();
  for (int32_t op : {23, 26}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Операция не поддерживается!"}) << op;
  }
  EXPECT_TRUE(session.sim.writes.empty());
}

// A weak supply: the supply check fails and nothing is left on.
TEST(StmLoaders, WeakSupplyEndsWithEverythingOff) {
  for (const char* tail : {"STM8ISP 0 len=65536 pkg=48 vcc=5000", "STM8ISP 0 len=8192 isp=1"}) {
    SCOPED_TRACE(tail);
    StmSession session;
    ASSERT_TRUE(session.Select("X", tail));
    session.sim.weakSupply = true;
    for (int32_t op : {21, 24, 40}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_TRUE(session.Logged("Питание слабое!")) << op;
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
  }
}

TEST(StmLoaders, DescribeReportsWiringAndLists) {
  const struct {
    int32_t model;
    const char* firmware;
    const char* tail;
    int32_t gnd;
    uint64_t mask;
    const char* disTool;
    size_t go;
  } cases[] = {
      {3000, "6.00", "STM32ISP 0 len=65536 isp=1 pkg=48", 0, 0, "30,31,", 1},
      {3000, "6.00", "STM32ISP 0 len=65536 pkg=48", 25, 0x2183200600ull, "30,31,", 1},
      {82, "5.00", "T103SECU 0 len=65536 pkg=48", 25, 0, "23,24,25,27,30,31,", 1},
      {3000, "6.00", "STM8ISP 0 len=8192 pkg=32", 12, 0, "25,26,29,30,31,", 1},
      {3000, "6.00", "STM8ISP 0 len=8192 pkg=48", 25, 0x2183200600ull, "25,26,29,30,31,", 1},
      {3000, "6.00", "STM8SWIM 0 len=8192 pkg=32", 12, 0, "21,22,23,24,25,26,27,28,29,30,31,", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    StmSession session(c.model, c.firmware);
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
    EXPECT_EQ(ChipInfo[gndPin], c.gnd);
    EXPECT_EQ(UnpackPinMask(ChipInfo), c.mask);
    EXPECT_EQ(session.described.disTool, c.disTool);
    EXPECT_EQ(session.described.go.size(), c.go);
    EXPECT_EQ(session.described.rows.size(), 4u);
    EXPECT_EQ(session.described.words.size(), 4u);
  }
}

// --- STM8SWIM --------------------------------------------------------------------

// The entry and the two streams as the module sends them.
TEST(STM8SWIM, EntryAndStreamBytes) {
  StmSession session;
  ASSERT_TRUE(session.Select("STM8S105K4", "STM8SWIM 0 len=16384 pkg=32 vcc=5000"));
  const Bytes entry{0x1B, 0x64, 0x1A, 0x65, 0x1A, 0x64, 0x1A, 0x4F, 0x20, 0x03, 0x20, 0x4F, 0x20, 0x01, 0x90,
                    0x65, 0x1B, 0x4A, 0x06, 0x5C, 0x00, 0x1B, 0x5C, 0x02, 0x4A, 0x0B, 0x5C, 0x01, 0x5C, 0x00,
                    0x5C, 0x7F, 0x5C, 0x80, 0x5C, 0xA0, 0x1B};
  auto all = [&] {
    Bytes b;
    for (const Bytes& w : session.sim.writes) b.insert(b.end(), w.begin(), w.end());
    return b;
  };
  session.sim.ClearRecord();
  STM8SWIM_Enter();
  const Bytes sent = all();
  EXPECT_NE(std::search(sent.begin(), sent.end(), entry.begin(), entry.end()), sent.end()) ;

  session.sim.ClearRecord();
  STM8SWIM_WriteCfgStream();
  const Bytes cfg{0x4A, 0x06, 0x5C, 0x02, 0x4A, 0x0B, 0x5C, 0x01, 0x5C, 0x00, 0x5C, 0x80, 0x5C, 0x00, 0x5C, 0x55, 0x1C};
  Bytes w = all();
  EXPECT_NE(std::search(w.begin(), w.end(), cfg.begin(), cfg.end()), w.end());
  EXPECT_TRUE(session.PowerIsOff());

  session.sim.ClearRecord();
  STM8SWIM_ReadIdStream();
  const Bytes id{0x4A, 0x06, 0x5C, 0x01, 0x4A, 0x0B, 0x5C, 0x20, 0x5C, 0x00, 0x5C, 0x7F, 0x5C, 0x80};
  w = all();
  EXPECT_NE(std::search(w.begin(), w.end(), id.begin(), id.end()), w.end());
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.Errors();
}

// Every operation is refused and sends nothing: none could show its effect.
TEST(STM8SWIM, OperationsAreRefusedWithNothingSent) {
  StmSession session;
  ASSERT_TRUE(session.Select("STM8S207C8", "STM8SWIM 0 len=65536 pkg=48 vcc=5000"));
  Load(TestPattern(65536, 1));
  session.sim.ClearRecord();
  for (int32_t op : {21, 22, 23, 24, 25, 26, 27, 28, 29, 40}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Эта ИМС не поддерживается!"}) << op;
  }
  EXPECT_TRUE(session.sim.writes.empty());
}

}  // namespace
