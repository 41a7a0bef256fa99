// SH88FISP: its text records, what it sends on the bridge's line (heard by a
// probe that answers as told), and round trips through the simulator's SH88F
// loader model in the socket, on the LQFP48 adapter and on the cable: the Go
// list, a record not taken, a loader that never follows the speed change,
// the device name, weak supply and the selections that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "modules/loaders/sh88f_isp.h"
#include "modules/memory/memory_session.h"
#include "shell/operations.h"
#include "sim/chips/sh88f_loader.h"
#include "support/uart_probe.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Sh88fSession : public MemorySession {
 public:
  // The program folder beside the tests' build, where the adapter picture is.
  explicit Sh88fSession(int32_t model = 2009, const std::string& firmware = "6.00") : MemorySession(model) {
    scope.Assume(model, firmware);
    savedFolder_ = ProgramFolder;
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~Sh88fSession() { ProgramFolder = savedFolder_; }

  // A fresh chip where its line puts it: DIP40 (and the LQFP48 adapter, on the
  // same places) from socket row 1, DIP20 from row 11, or a board on the cable.
  std::shared_ptr<Sh88fLoader> Insert(const std::string& part, int row, bool cable = false) {
    auto chip = std::make_shared<Sh88fLoader>(*FindSh88fPart(part));
    if (cable) {
      sim.InsertChip(Sh88fLoaderOnIspCable(chip), 1);
    } else {
      sim.InsertChip(chip, row);
    }
    return chip;
  }

  // Whether a line with this text was logged (the log keeps the Russian half).
  bool Logged(const std::string& text) const {
    const std::string half = text.substr(0, text.find('*'));
    return std::any_of(ui.log.begin(), ui.log.end(), [&](const LoggedLine& l) { return l.text == half; });
  }
  std::string LastLog() const { return ui.log.empty() ? "" : ui.log.back().text; }

  // The shell's Go list: erase, then the one pass.
  int32_t Go() {
    const int32_t erased = Run(21);
    return erased != 0 ? erased : Run(40);
  }

 private:
  std::string savedFolder_;
};

void Load(const Bytes& data) {
  std::memset(CodeBuffer, 0xFF, 0x10000);
  std::copy(data.begin(), data.end(), CodeBuffer);
}

// The grid word and the two option boxes (oscillator, warm-up).
void SetConfiguration(uint32_t word, int32_t oscillator, int32_t warmUp) {
  Options[0] = static_cast<int32_t>(word);
  Options[128] = oscillator;
  Options[129] = warmUp;
}

// --- Records ---------------------------------------------------------------------

TEST(Sh88fRecords, DataAndConfigurationRecordsCarryTheirIntelHexChecksum) {
  const std::array<uint8_t, 64> blank = [] {
    std::array<uint8_t, 64> b{};
    b.fill(0xFF);
    return b;
  }();
  EXPECT_EQ(Sh88fDataRecord(0x0100, blank), ":40010000" + std::string(128, 'F') + "FF.");
  std::array<uint8_t, 64> counting{};
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<uint8_t>(i);
  const std::string record = Sh88fDataRecord(0xFFC0, counting);
  EXPECT_TRUE(record.starts_with(":40FFC000000102")) << record;
  // 0x40 + 0xFF + 0xC0 + (0 + 1 + ... + 63) = 0x9DF: two's complement of 0xDF.
  EXPECT_TRUE(record.ends_with("3E3F21.")) << record;

  // Least significant byte first: 78 56 34 12.
  EXPECT_EQ(Sh88fConfigRecord(0x12345678), ":0408061078563412CA");

  // The fixed records of the loader sum to zero as Intel HEX records do.
  const uint8_t protection[] = {0x11, 0x08, 0x0A, 0x10, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33,
                                0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x03};
  EXPECT_EQ(Sh88fChecksum(protection), 0x9A);
}

TEST(Sh88fRecords, ConfigurationValueKeepsTheBitsOfItsGridSet) {
  // Oscillator 3 and warm-up 2 make the low bits 0x13.
  EXPECT_EQ(Sh88fConfigValue(0, 0, 3, 2), 0x13u);
  // Bit 5 (RST/P4.0) only with set 1; bits no row names never.
  EXPECT_EQ(Sh88fConfigValue(0xFFFFFFFF, 0, 0, 0), 0xC000C9C0u);
  EXPECT_EQ(Sh88fConfigValue(0xFFFFFFFF, 1, 0, 0), 0xC000C9E0u);
  EXPECT_EQ(Sh88fConfigValue(0x40000100, 1, 6, 3), 0x4000011Eu);
}

// The name from byte 8: its padding of '0' characters left out, but not a
// '0' of the name itself, and nothing past the bytes received.
TEST(Sh88fRecords, NameTextStopsAtItsPaddingAndAtTheBytesReceived) {
  const auto reply = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
  const struct {
    std::string reply;
    size_t count;
    std::string name;
  } cases[] = {
      {"\rLOADER1SH88F51600000", 21, "SH88F516"},
      {"\rLOADER1SH88F40510000", 21, "SH88F4051"},
      {"\rLOADER1SH88F2051", 17, "SH88F2051"},
      {"\rLOADER1SH88F51600000", 11, "SH8"},  // only 11 bytes came
      {"\rLOADER1SH88F51600000", 8, ""},
      {std::string("\rLOADER1SH\0XYZ000000", 21), 21, "SH"},
  };
  for (const auto& c : cases) {
    const Bytes bytes = reply(c.reply);
    EXPECT_EQ(Sh88fNameText({bytes.data(), c.count}), c.name) << c.count;
  }
}

// --- On the line, heard by a probe --------------------------------------------------

// A probe in the DIP40 places answering as a loader's records are known to be
// answered: 11 bytes to the first connect record (at the slow line), 21 to the
// second, ".\r\n" to each other record; what it hears is kept.
class LoaderProbe : public UartProbe {
 public:
  LoaderProbe() {
    onByte = [this](uint8_t b, const UartLine& line, uint64_t now) { Heard(b, line, now); };
  }
  std::string text;           // every character heard, in order
  std::vector<UartLine> lines;
  bool answerConfig = true;
  bool answerProtection = true;

 private:
  void Heard(uint8_t b, const UartLine& line, uint64_t now) {
    text += static_cast<char>(b);
    lines.push_back(line);
    if (b == ':') record_.clear();
    record_ += static_cast<char>(b);
    Bytes answer;
    if (record_ == ":0400001504080000DB.") {
      answer = Bytes(11, 0x0D);
    } else if (record_ == ":050000140A800A8400CF") {
      const std::string reply = "\rLOADER1SH88F51600000";
      answer = Bytes(reply.begin(), reply.end());
    } else if (record_.starts_with(":04080610") && record_.size() == 19) {
      if (answerConfig) answer = {'.', '\r', '\n'};
    } else if (record_.starts_with(":11080A10") && b == '.') {
      if (answerProtection) answer = {'.', '\r', '\n'};
    } else if (record_.starts_with(":40") && b == '.') {
      answer = {'.', '\r', '\n'};
    }
    if (!answer.empty()) answers.Queue(answer, line, now);
  }
  std::string record_;
};

TEST(SH88FISP, OnePassSendsTheRecordsAtTheLoadersLineSettings) {
  const struct {
    int cfg;
    const char* configRecord;
  } cases[] = {
      // 0xFFFFFFFF kept to the set's bits, oscillator 3, warm-up 2:
      {0, ":04080610D3C900C0"},  // 0xC000C9D3
      {1, ":04080610F3C900C0"},  // 0xC000C9F3: bit 5 passes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cfg);
    Sh88fSession session(2009);
    auto probe = std::make_shared<LoaderProbe>();
    session.sim.InsertChip(probe, 1);
    ASSERT_TRUE(session.Select("X", "SH88FISP 0 len=512 pkg=40 cfg=" + std::to_string(c.cfg) + " vcc=5000"));
    Load(TestPattern(512, 9));
    std::fill_n(CodeBuffer + 0x100, 64, 0xFF);  // a blank record still goes
    SetConfiguration(0xFFFFFFFF, 3, 2);
    ASSERT_EQ(session.Run(40), 0) << session.LastLog();
    // Every record only acknowledged: the result line says nothing was read back.
    ReportResult(ErrorFlag);
    EXPECT_EQ(session.ui.LastLog(), "Сделано. Запись, конфигурация и защита не проверены чтением");

    const std::string& heard = probe->text;
    const size_t first = heard.find(":0400001504080000DB.");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(heard.substr(0, first), std::string(100, 'U'));  // 100 x 0x55
    for (size_t i = 0; i <= first; ++i) ASSERT_EQ(probe->lines[i], (UartLine{0, 2480, 10})) << i;
    const size_t second = heard.find(":050000140A800A8400CF");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(heard.substr(first + 20, second - first - 20), std::string(50, 'U'));
    for (size_t i = first + 20; i < heard.size(); ++i) ASSERT_EQ(probe->lines[i], (UartLine{0, 154, 10})) << i;

    // Eight data records in address order, the blank one among them.
    size_t at = second;
    for (uint32_t offset = 0; offset < 512; offset += 64) {
      const std::string record = Sh88fDataRecord(static_cast<uint16_t>(offset),
                                                  std::span<const uint8_t, 64>(CodeBuffer + offset, 64));
      at = heard.find(record, at);
      ASSERT_NE(at, std::string::npos) << offset;
    }
    EXPECT_NE(heard.find(":40010000" + std::string(128, 'F') + "FF."), std::string::npos);
    EXPECT_NE(heard.find(c.configRecord, at), std::string::npos) << heard.substr(at);
    EXPECT_TRUE(heard.ends_with(":11080A1033333333333333333333333333333333039A."));
    EXPECT_TRUE(session.Logged("Записано!*写完成"));
    EXPECT_TRUE(session.Logged("Конф-ция и защита OK*写配置OK,加密保护OK"));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// A configuration record not taken: no protection after it (it would lock
// the wrong configuration in). A protection record not taken: a failure, not
// silence.
TEST(SH88FISP, ConfigurationOrProtectionNotTakenFails) {
  {
    Sh88fSession session;
    auto probe = std::make_shared<LoaderProbe>();
    probe->answerConfig = false;
    session.sim.InsertChip(probe, 1);
    ASSERT_TRUE(session.Select("X", "SH88FISP 0 len=128 pkg=40 cfg=0 vcc=5000"));
    Load({});
    SetConfiguration(0x40000100, 0, 0);
    EXPECT_EQ(session.Run(40), 1);
    EXPECT_TRUE(session.Logged("Записано!*写完成"));
    EXPECT_EQ(session.LastLog(), "Ошибка записи конф!");
    EXPECT_EQ(probe->text.find(":11080A10"), std::string::npos);
    EXPECT_TRUE(session.PowerIsOff());
  }
  {
    Sh88fSession session;
    auto probe = std::make_shared<LoaderProbe>();
    probe->answerProtection = false;
    session.sim.InsertChip(probe, 1);
    ASSERT_TRUE(session.Select("X", "SH88FISP 0 len=128 pkg=40 cfg=0 vcc=5000"));
    Load({});
    SetConfiguration(0x40000100, 0, 0);
    EXPECT_EQ(session.Run(40), 1);
    EXPECT_FALSE(session.Logged("Конф-ция и защита OK*写配置OK,加密保护OK"));
    EXPECT_TRUE(session.Logged("Ошибка защиты!*失败!"));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// --- Round trips through the loader model -------------------------------------------

struct Trip {
  const char* what;
  const char* part;
  const char* tail;
  int32_t model;
  int row;
  bool cable;
};

const Trip kTrips[] = {
    {"SH88F516_DIP40", "SH88F516", "SH88FISP 0 len=65536 pkg=40 cfg=0 vcc=5000", 2009, 1, false},
    {"SH88F516_LQFP48", "SH88F516", "SH88FISP 0 len=65536 pkg=48 cfg=0 vcc=5000", 3000, 1, false},
    {"SH88F4051_DIP20", "SH88F4051", "SH88FISP 0 len=8192 pkg=20 cfg=1 vcc=5000", 2009, 11, false},
    {"SH88F2051_cable", "SH88F2051", "SH88FISP 0 len=4096 cfg=1 vcc=5000", 81, 1, true},
};

class Sh88fTrip : public testing::TestWithParam<Trip> {};

// The Go list on a programmed, protected chip: erased, every record written,
// the configuration value and the protection set; then its name read.
TEST_P(Sh88fTrip, GoListWritesTheBufferConfigurationAndProtection) {
  const Trip& t = GetParam();
  Sh88fSession session(t.model);
  auto chip = session.Insert(t.part, t.row, t.cable);
  ASSERT_TRUE(session.Select(t.part, t.tail));
  ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  const size_t size = chip->Flash().size();
  ASSERT_EQ(size_t(ChipInfo[lastCodeAddress]) + 1, size);

  // A first pass leaves the chip written and protected: the Go list must erase it.
  Load(TestPattern(size, 1));
  SetConfiguration(0x40000100, 0, 0);
  ASSERT_EQ(session.Go(), 0) << session.LastLog();
  ASSERT_TRUE(chip->Protected());

  const Bytes data = TestPattern(size, 0x5EED + uint32_t(size));
  Load(data);
  const bool setOne = std::string(t.tail).find("cfg=1") != std::string::npos;
  SetConfiguration(0x4000C8A0, 5, 1);  // LVR, SCM, WDT; bit 5 only for set 1
  session.ui.log.clear();
  ASSERT_EQ(session.Go(), 0) << session.LastLog();
  EXPECT_EQ(chip->Flash(), data);
  EXPECT_EQ(chip->configuration, setOne ? 0x4000C8ADu : 0x4000C88Du);
  EXPECT_TRUE(chip->Protected());
  EXPECT_TRUE(session.Logged("Записано!*写完成"));
  EXPECT_TRUE(session.Logged("Конф-ция и защита OK*写配置OK,加密保护OK"));
  EXPECT_TRUE(session.PowerIsOff());

  ASSERT_EQ(session.Run(28), 0) << session.LastLog();
  EXPECT_EQ(session.LastLog(), t.part);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Placements, Sh88fTrip, testing::ValuesIn(kTrips),
                         [](const testing::TestParamInfo<Trip>& info) { return std::string(info.param.what); });

// Erase alone: flash and protection cleared, the configuration kept; it waits
// for the loader's answer, also at its slowest.
TEST(SH88FISP, EraseClearsTheChipAndWaitsForItsAnswer) {
  for (BusyTime busy : {BusyTime::Typical, BusyTime::Worst}) {
    Sh88fSession session;
    auto chip = session.Insert("SH88F516", 1);
    chip->busy = busy;
    ASSERT_TRUE(session.Select("SH88F516", "SH88FISP 0 len=65536 pkg=40 cfg=0 vcc=5000"));
    Load(TestPattern(4096, 5));
    SetConfiguration(0x40000180, 2, 3);
    ASSERT_EQ(session.Go(), 0) << session.LastLog();
    ASSERT_TRUE(chip->Protected());
    ASSERT_EQ(session.Run(21), 0) << session.LastLog();
    EXPECT_EQ(chip->Flash(), Bytes(65536, 0xFF));
    EXPECT_FALSE(chip->Protected());
    EXPECT_EQ(chip->configuration, 0x4000019Au);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// Operation 25 alone: the value logged, the record sent after a connect; a
// protected chip does not take it.
TEST(SH88FISP, ConfigurationAloneIsSentAfterAConnect) {
  Sh88fSession session;
  auto chip = session.Insert("SH88F4051", 11);
  ASSERT_TRUE(session.Select("SH88F4051", "SH88FISP 0 len=8192 pkg=20 cfg=1 vcc=5000"));
  SetConfiguration(0x7FFFFFFF, 3, 2);
  ASSERT_EQ(session.Run(25), 0) << session.LastLog();
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"4000C9F3"});
  EXPECT_EQ(chip->configuration, 0x4000C9F3u);
  EXPECT_TRUE(session.PowerIsOff());

  Load({});
  ASSERT_EQ(session.Go(), 0) << session.LastLog();
  ASSERT_TRUE(chip->Protected());
  session.ui.log.clear();
  SetConfiguration(0x40000100, 0, 0);
  EXPECT_EQ(session.Run(25), 1);
  EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"40000100", "Ошибка записи конф!"}));
  EXPECT_EQ(chip->configuration, 0x4000C9F3u);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// A record the loader answers without '.': its offset reported, nothing after
// it sent, everything off.
TEST(SH88FISP, ARecordNotTakenIsReportedAtItsOffset) {
  Sh88fSession session;
  auto chip = session.Insert("SH88F4051", 11);
  ASSERT_TRUE(session.Select("SH88F4051", "SH88FISP 0 len=8192 pkg=20 cfg=1 vcc=5000"));
  ASSERT_EQ(session.Run(21), 0) << session.LastLog();
  chip->faults.stuck.push_back({0x0412, 0x01, 0x01});
  Load(TestPattern(4096, 11));
  CodeBuffer[0x0412] = 0x00;
  SetConfiguration(0x4000C880, 0, 0);
  EXPECT_EQ(session.Run(40), 1);
  EXPECT_EQ(ErrorAddress, 0x0400);
  EXPECT_EQ(session.LastLog(), "Ошибка записи!");
  EXPECT_TRUE(std::equal(CodeBuffer, CodeBuffer + 0x0400, chip->Flash().begin()));
  EXPECT_TRUE(std::all_of(chip->Flash().begin() + 0x0440, chip->Flash().end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(chip->configuration, kSh88fFactoryConfiguration);
  EXPECT_FALSE(chip->Protected());
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// A loader that never follows the speed change, one that never answers, an
// empty socket: not found, ErrorFlag 1, everything off, nothing written.
TEST(SH88FISP, ALoaderThatIsNotCaughtIsNotFound) {
  const struct {
    const char* what;
    void (*plant)(Sh88fLoader&);
  } cases[] = {
      {"never switches speed", [](Sh88fLoader& c) { c.neverSwitchSpeed = true; }},
      {"silent", [](Sh88fLoader& c) { c.silentLoader = true; }},
      {"loader disabled", [](Sh88fLoader& c) { c.configuration |= kSh88fIspDisabled; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sh88fSession session;
    auto chip = session.Insert("SH88F516", 1);
    ASSERT_TRUE(session.Select("SH88F516", "SH88FISP 0 len=65536 pkg=40 cfg=0 vcc=5000"));
    c.plant(*chip);
    Load(TestPattern(1024, 3));
    for (int32_t op : {21, 28, 40}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.LastLog(), "Устр-во не найдено!") << op;
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
    EXPECT_EQ(chip->Flash(), Bytes(65536, 0xFF));
    EXPECT_FALSE(chip->Protected());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
  Sh88fSession session;
  ASSERT_TRUE(session.Select("X", "SH88FISP 0 len=4096 pkg=20 cfg=1 vcc=5000"));
  EXPECT_EQ(session.Run(40), 1);
  EXPECT_EQ(session.LastLog(), "Устр-во не найдено!");
  EXPECT_TRUE(session.PowerIsOff());
}

// The name text as the loader gives it, and no more.
TEST(SH88FISP, ReadIdLogsTheLoadersNameText) {
  for (const char* name : {"SH88F4051", "SH88F2051", "LOADER_X"}) {
    Sh88fSession session;
    auto chip = session.Insert("SH88F4051", 11);
    chip->nameText = name;
    ASSERT_TRUE(session.Select("X", "SH88FISP 0 len=4096 pkg=20 cfg=1 vcc=5000"));
    ASSERT_EQ(session.Run(28), 0) << session.LastLog();
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{name});
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

TEST(SH88FISP, WeakSupplyEndsWithEverythingOff) {
  Sh88fSession session;
  auto chip = session.Insert("SH88F516", 1);
  ASSERT_TRUE(session.Select("SH88F516", "SH88FISP 0 len=65536 pkg=40 cfg=0 vcc=5000"));
  session.sim.weakSupply = true;
  Load(TestPattern(1024, 4));
  for (int32_t op : {21, 28, 40}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.LastLog(), "Питание слабое!") << op;
    EXPECT_TRUE(session.PowerIsOff()) << op;
  }
  EXPECT_EQ(chip->Flash(), Bytes(65536, 0xFF));
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// Refused at selection, nothing of the chip's set-up sent, the process left
// running, and every operation then fails with the refusal: firmware below 6,
// a package the module has no wiring for, an option box past its items.
// Operations the loader cannot do fail as not served.
TEST(SH88FISP, RefusedSelectionsSendNothingAndOperationsSayWhy) {
  const char* const kTooOld = "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры.";
  const struct {
    const char* firmware;
    const char* tail;
    const char* refusal;
  } cases[] = {
      {"5.00", "SH88FISP 0 len=4096 pkg=20 cfg=1 vcc=5000", kTooOld},
      {"4.00", "SH88FISP 0 len=4096 pkg=20 cfg=1 vcc=5000", kTooOld},
      {"6.00", "SH88FISP 0 len=4096 pkg=32 cfg=1 vcc=5000", "Корпус не поддерживается!"},
      {"6.00", "SH88FISP 0 len=4096 cfg=1 vcc=5000", "Корпус не поддерживается!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Sh88fSession session(2009, c.firmware);
    session.Insert("SH88F4051", 11);
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{c.refusal});
    const size_t afterSelection = session.sim.writes.size();
    for (int32_t op : {21, 25, 28, 40}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.refusal}) << op;
    }
    EXPECT_EQ(session.sim.writes.size(), afterSelection);
  }

  Sh88fSession session;
  auto chip = session.Insert("SH88F4051", 11);
  ASSERT_TRUE(session.Select("X", "SH88FISP 0 len=4096 pkg=20 cfg=1 vcc=5000"));
  for (int32_t op : {23, 24, 26, 27, 29}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Эта ИМС не поддерживается!"}) << op;
  }
  // An oscillator item the box has not got would set configuration bits by
  // accident: nothing is sent.
  session.sim.ClearRecord();
  SetConfiguration(0x40000100, 9, 0);
  EXPECT_EQ(session.Run(40), 1);
  EXPECT_TRUE(session.sim.writes.empty());
  EXPECT_EQ(chip->configuration, kSh88fFactoryConfiguration);
}

// The selection's report: last address, ground, contact pins, the lists.
TEST(SH88FISP, DescribeReportsTheWiringAndTheLists) {
  const struct {
    const char* tail;
    int32_t model;
    int32_t gnd;
    uint64_t mask;
  } cases[] = {
      {"SH88FISP 0 len=65536 pkg=40 cfg=0 vcc=5000", 2009, 20, 0x80'000C'0703ull},
      {"SH88FISP 0 len=4096 pkg=20 cfg=1 vcc=5000", 2009, 20, 0x2068'5C00ull},
      {"SH88FISP 0 len=65536 pkg=48 cfg=0 vcc=5000", 2009, 20, 0},
      {"SH88FISP 0 len=2048 pkg=32 cfg=1 vcc=5000", 81, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Sh88fSession session(c.model);
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_EQ(ChipInfo[gndPin], c.gnd);
    EXPECT_EQ(UnpackPinMask(ChipInfo), c.mask);
  }
  for (int cfg : {0, 1}) {
    Sh88fSession session;
    ASSERT_TRUE(session.Select("X", "SH88FISP 0 len=65536 pkg=40 cfg=" + std::to_string(cfg) + " vcc=5000"));
    EXPECT_EQ(ChipInfo[lastCodeAddress], 65535);
    ASSERT_EQ(session.described.go.size(), 2u);
    EXPECT_EQ(session.described.go[0].op, 21);
    EXPECT_EQ(session.described.go[1].op, 40);
    EXPECT_EQ(session.described.disTool, "22,23,24,25,26,27,29,30,31,");
    ASSERT_EQ(session.described.boxes.size(), 2u);
    EXPECT_EQ(session.described.boxes[0].items.size(), 7u);
    EXPECT_EQ(session.described.boxes[1].items.size(), 4u);
    EXPECT_EQ(session.described.rows.size(), cfg == 0 ? 8u : 9u);
  }
}

}  // namespace
