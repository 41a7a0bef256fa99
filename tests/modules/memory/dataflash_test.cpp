// The DataFlash modules (AT45DB, AT45DB_P512, AT45DBXXXB) against DataFlash
// models in the simulated programmer, chosen by their lines in the built device
// list: round trips in every page size, the security register, the sector
// protection grid, the placements by model, firmware and package, and the
// failures the chip or the supply causes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/link_state.h"
#include "modules/memory/spi25_session.h"
#include "modules/memory/wrong_chip.h"
#include "shell/operations.h"
#include "sim/cable_board.h"
#include "sim/chips/dataflash.h"
#include "sim/config_at25spi.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A line's value of key (0 when it has none).
int32_t LineValue(const std::string& tail, const std::string& key) {
  const size_t at = tail.find(" " + key);
  return at == std::string::npos ? 0 : ReadDecimal(std::string_view(tail).substr(at + 1 + key.size()));
}

// The listed line of a chip with len= cut to `pages` pages, to keep a test short.
std::string ShortLine(const std::string& name, uint32_t pages) {
  std::string tail = ListedTail(name);
  const size_t at = tail.find("len=") + 4;
  const uint32_t size = pages * uint32_t(LineValue(tail, "pag="));
  tail.replace(at, tail.find(' ', at) - at, std::to_string(size));
  return tail;
}

// The model's part of a listed name: "AT45DB161D(512)" is an AT45DB161D.
std::string PartOf(const std::string& name) { return name.substr(0, name.find('(')); }

std::shared_ptr<DataFlash> MakeChip(const std::string& name) {
  return std::make_shared<DataFlash>(*FindDataFlashPart(PartOf(name)));
}

enum class Where { kFoot, kTurned, kVtm2011, kInCircuit };

class DataFlashSession : public SpiSession {
 public:
  explicit DataFlashSession(int32_t model = 3000, const std::string& firmware = "4.00") : SpiSession(model) {
    scope.Assume(model, firmware);
  }

  std::shared_ptr<DataFlash> Insert(const std::string& name, Where where = Where::kFoot) {
    auto chip = MakeChip(name);
    switch (where) {
      case Where::kFoot: sim.InsertChip(chip, kAt45Dip8Row); break;
      case Where::kTurned: sim.InsertChip(chip, kAt45Dip8Row, 0, true); break;
      case Where::kVtm2011: sim.InsertChip(chip, kAt45Vtm2011Row); break;
      case Where::kInCircuit: sim.InsertChip(std::make_shared<CableBoard>(chip, DataFlashOnCable()), 1); break;
    }
    return chip;
  }

  static uint32_t Size() { return uint32_t(ChipInfo[lastCodeAddress]) + 1; }

  // A pattern in the chip's part of the buffer, an erased data area after it.
  Bytes Load(uint32_t seed) {
    Bytes data = TestPattern(Size(), seed);
    std::copy(data.begin(), data.end(), CodeBuffer);
    std::fill(CodeBuffer + Size(), CodeBuffer + Size() + 128, 0xFF);
    return data;
  }

  bool Logged(const std::string& text) const {
    const auto lines = ui.LogTexts();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  std::string ResultLine() {
    ui.log.clear();
    ReportResult(ErrorFlag);
    return ui.log.empty() ? "" : ui.log.back().text;
  }

  // Bytes sent to the chip, in order.
  Bytes SentBytes() const {
    Bytes sent;
    for (const std::string& line : sim.TraceWith("spi out "))
      sent.push_back(uint8_t(std::stoul(line.substr(8), nullptr, 16)));
    return sent;
  }
};

bool Holds(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

struct RoundTripCase {
  const char* name;  // shown name in the device list
  uint32_t pageSize;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class DataFlashRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Erase, blank check, write, verify and read through the chip at the longest
// busy times of its data sheet; then a cell of page 5 that reads wrong at
// offset 100 is found at page x size + 100 by verify and by the write's own
// read-back.
TEST_P(DataFlashRoundTrip, WritesVerifiesAndReadsEveryPage) {
  const RoundTripCase& c = GetParam();
  DataFlashSession session;
  auto chip = session.Insert(c.name);
  chip->timing = BusyTime::Worst;
  ASSERT_TRUE(session.Select(c.name, ShortLine(c.name, 24)));
  session.sim.recording = false;
  const uint32_t size = DataFlashSession::Size();
  ASSERT_EQ(size, 24 * c.pageSize);
  std::fill(chip->memory.begin(), chip->memory.end(), 0x5A);
  const Bytes data = session.Load(size);

  ErrorFlag = 1;  // a failure of before is no failure of this operation
  EXPECT_EQ(session.Run(kOpErase), 0) << session.ResultLine();
  EXPECT_EQ(chip->PageSize(), c.pageSize);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0) << session.ResultLine();
  EXPECT_EQ(session.Run(kOpWrite), 0) << session.ResultLine();
  const Bytes image = chip->Image();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0) << session.ResultLine();
  std::memset(CodeBuffer, 0, size);
  EXPECT_EQ(session.Run(kOpRead), 0) << session.ResultLine();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));

  const uint32_t planted = 5 * c.pageSize + 100;
  chip->faults.misread.push_back({chip->Cell(5, 100), 0x10});
  session.Load(size);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(planted));
  EXPECT_EQ(ErrorValue, data[planted] ^ 0x10);
  EXPECT_EQ(session.Run(kOpWrite), 1) << "the pages programmed, one of them reads back wrong";
  EXPECT_EQ(ErrorAddress, int32_t(planted));
  EXPECT_EQ(ErrorValue, data[planted] ^ 0x10);
  const auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, first - data.begin());
  EXPECT_EQ(ErrorValue, *first);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(PageSizes, DataFlashRoundTrip,
                         testing::Values(RoundTripCase{"AT45DB041D", 264}, RoundTripCase{"AT45DB161D", 528},
                                         RoundTripCase{"AT45DB642D", 1056}, RoundTripCase{"AT45DB161D(512)", 512},
                                         RoundTripCase{"AT45DB041B", 264}),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                           std::string name = info.param.name;
                           std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                           return name;
                         });

// With 528-byte pages, page n is addressed as n x 1024: the page written from
// buffer offset 3 x 528 lands in the model's page 3.
TEST(DataFlashModules, PagesOf528BytesAreAddressedByTheirNumberTimes1024) {
  DataFlashSession session;
  auto chip = session.Insert("AT45DB161D");
  ASSERT_TRUE(session.Select("AT45DB161D", ShortLine("AT45DB161D", 8)));
  const Bytes data = session.Load(7);
  ASSERT_EQ(session.Run(kOpWrite), 0) << session.ResultLine();
  EXPECT_TRUE(std::equal(data.begin() + 3 * 528, data.begin() + 4 * 528, chip->memory.begin() + chip->Cell(3, 0)));
  EXPECT_TRUE(Holds(session.SentBytes(), Bytes{0x88, 0x00, 0x0C, 0x00}));  // 3 << 10
}

// The security register: read puts its 128 bytes after the chip; a write with
// an erased data area leaves it alone; a write with data programs it once, and
// verify then covers it; a second programming changes nothing on the chip, and
// the write's read-back and verify say so.
TEST(DataFlashModules, SecurityRegisterIsTheDataAreaAfterTheChip) {
  DataFlashSession session;
  auto chip = session.Insert("AT45DB041D");
  ASSERT_TRUE(session.Select("AT45DB041D", ShortLine("AT45DB041D", 8)));
  const uint32_t len = DataFlashSession::Size();
  EXPECT_EQ(ChipInfo[dataStart], int32_t(len));
  EXPECT_EQ(ChipInfo[dataSize], 64);
  for (size_t i = 0; i < 128; ++i) chip->security[i] = uint8_t(i < 64 ? 0xFF : 0xA0 + i);

  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(chip->security.begin(), chip->security.end(), CodeBuffer + len));

  session.Load(1);
  ASSERT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0) << session.ResultLine();
  EXPECT_FALSE(chip->securityProgrammed);

  const Bytes user = TestPattern(64, 99);
  std::copy(user.begin(), user.end(), CodeBuffer + len);
  EXPECT_EQ(session.Run(kOpWrite), 0) << session.ResultLine();
  EXPECT_TRUE(chip->securityProgrammed);
  EXPECT_TRUE(std::equal(user.begin(), user.end(), chip->security.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0) << session.ResultLine();

  const auto before = chip->security;
  CodeBuffer[len + 10] ^= 0x0F;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_TRUE(Holds(session.SentBytes(), Bytes{0x9B, 0x00, 0x00, 0x00}));
  EXPECT_EQ(chip->security, before);
  EXPECT_EQ(ErrorAddress, int32_t(len + 10));
  EXPECT_EQ(ErrorValue, user[10]);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(len + 10));
  EXPECT_EQ(ErrorValue, user[10]);
  EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
}

TEST(DataFlashModules, IdentificationLogsTheChipsBytes) {
  for (const char* name : {"AT45DB041D", "AT45DB321D", "AT45DB642D(1024)"}) {
    SCOPED_TRACE(name);
    DataFlashSession session;
    auto chip = session.Insert(name);
    ASSERT_TRUE(session.SelectListed(name));
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadId), 0);
    char id[32];
    std::snprintf(id, sizeof id, "ID=1f,%02x,%02x,00", chip->part().deviceId[0], chip->part().deviceId[1]);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{id});
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// The wrong chip is never erased, written or set to power-of-two pages: with
// an AT45DB021D in the socket and the AT45DB041D chosen, erase and write read
// the identification first and name maker and both device bytes. The right
// chip passes without a question.
// Erase, write and the protection register's write ask the chip first.
TEST(DataFlashModules, EraseAndWriteRefuseAnotherChip) {
  for (const char* name : {"AT45DB041D", "AT45DB041D(256)"}) {
    SCOPED_TRACE(name);
    DataFlashSession session;
    auto wrong = MakeChip("AT45DB021D");
    session.sim.InsertChip(wrong, kAt45Dip8Row);
    std::fill(wrong->memory.begin(), wrong->memory.end(), 0x5A);
    ASSERT_TRUE(session.Select(name, ShortLine(name, 8)));
    session.Load(3);
    Options[0] = 2;  // sector 0b protected: a register the wrong chip would take
    const std::vector<uint8_t> register0 = wrong->protection;
    ExpectAnotherChipRefused(
        session, "Не та микросхема: ожидается ID 1F 24 00, прочитано 1F 23 00",
        [&] {
          return !wrong->powerOfTwoSet && wrong->protection == register0 &&
                 std::all_of(wrong->memory.begin(), wrong->memory.end(), [](uint8_t b) { return b == 0x5A; });
        },
        {kOpErase, kOpWrite, kOpWriteConfig});
    Options[0] = 0;
    session.sim.RemoveChip();

    session.Insert(name);
    session.ui.questions.clear();
    EXPECT_EQ(session.Run(kOpWrite), 0) << session.ResultLine();
    EXPECT_TRUE(session.ui.questions.empty());
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// cfg=1: Sector0_A, Sector0_B and Sector1 to Sector7. Sector0_B alone programs
// 0x30 and 0x00 for every other sector, and reads back; the erase then refuses
// before any page, with the register's bytes in hex. A locked-down sector does
// the same, and refuses the write, whose pages it would leave as they were.
TEST(DataFlashModules, ProtectionGridRoundTripsAndGuardsTheErase) {
  DataFlashSession session;
  auto chip = session.Insert("AT45DB041D");
  ASSERT_TRUE(session.Select("AT45DB041D", ShortLine("AT45DB041D", 8)));
  std::vector<std::string> rows;
  for (const auto& row : session.described.rows) rows.push_back(row.name);
  EXPECT_EQ(rows, (std::vector<std::string>{"Sector0_A", "Sector0_B", "Sector1", "Sector2", "Sector3", "Sector4",
                                            "Sector5", "Sector6", "Sector7"}));
  std::vector<int32_t> go;
  for (const auto& item : session.described.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24, 25}));

  std::fill(Options, Options + 64, 0);
  Options[0] = 2;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWriteConfig), 0) << session.ResultLine();
  EXPECT_TRUE(Holds(session.SentBytes(), Bytes{0x3D, 0x2A, 0x7F, 0xFC, 0x30, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(chip->protection, (Bytes{0x30, 0, 0, 0, 0, 0, 0, 0}));
  std::fill(Options, Options + 64, 0x55);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 2);
  EXPECT_TRUE(std::all_of(Options + 1, Options + 8, [](int32_t v) { return v == 0; }));
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"264/Page"});

  std::fill(chip->memory.begin(), chip->memory.end(), 0x00);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"Сектор защищен, не могу очистить!",
                                                              "30 00 00 00 00 00 00 00 "}));
  EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0; }));

  // Every sector, then none: the erase goes through.
  Options[0] = 3;
  std::fill(Options + 1, Options + 8, 1);
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->protection, (Bytes{0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  std::fill(Options, Options + 8, 0);
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 3);
  EXPECT_EQ(Options[7], 0xFF);
  std::fill(Options, Options + 8, 0);
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(session.Run(kOpErase), 0) << session.ResultLine();

  chip->lockdown[2] = 0xFF;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"Сектор защищен, не могу очистить!",
                                                              "00 00 ff 00 00 00 00 00 "}));
  EXPECT_TRUE(session.PowerIsOff());
  std::fill(chip->memory.begin(), chip->memory.end(), 0xFF);
  session.Load(4);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"Сектор защищен, не могу записать!",
                                                              "00 00 ff 00 00 00 00 00 "}));
  EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
}

// Under AT45DB a chip set to power-of-two pages ends every operation but
// identification at the power-up; under AT45DB_P512 a chip not yet set ends
// those that would not set it.
TEST(DataFlashModules, APageSizeTheModuleDoesNotServeEndsAtThePowerUp) {
  const struct {
    const char* name;
    bool powerOfTwo;
    std::vector<int32_t> refused;
  } cases[] = {
      {"AT45DB041D", true,
       {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig}},
      {"AT45DB041D(256)", false, {kOpBlankCheck, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataFlashSession session;
    auto chip = session.Insert(c.name);
    chip->powerOfTwoSet = c.powerOfTwo;
    ASSERT_TRUE(session.Select(c.name, ShortLine(c.name, 8)));
    std::fill(chip->memory.begin(), chip->memory.end(), 0x00);
    session.Load(3);
    for (int32_t op : c.refused) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Не могу записать страницу этого размера!"}) << op;
      EXPECT_TRUE(session.PowerIsOff()) << op;
    }
    EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(session.Run(kOpReadId), 0);
    EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
  }
}

// A chip that never gets ready: the write ends after seven polls (sixteen on
// the B-series), the erase after 35, each with its message, at the first page.
TEST(DataFlashModules, AChipThatNeverGetsReadyEndsTheWaitWithItsMessage) {
  const struct {
    const char* name;
    int32_t op;
    int polls;
    const char* text;
  } cases[] = {
      {"AT45DB041D", kOpWrite, 7, "Ошибка записи!"},
      {"AT45DB041D", kOpErase, 35, "Ошибка очистки!"},
      {"AT45DB041B", kOpWrite, 16, "Ошибка записи!"},
      {"AT45DB041D", kOpWriteConfig, 35, "Ошибка снятия защиты!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.op));
    DataFlashSession session;
    auto chip = session.Insert(c.name);
    ASSERT_TRUE(session.Select(c.name, ShortLine(c.name, 4)));
    session.Load(5);
    chip->faults.neverReady = true;
    session.ui.log.clear();
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(c.op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.text});
    EXPECT_EQ(session.sim.TraceWith("wait short").size(), size_t(c.polls));
    EXPECT_EQ(ErrorAddress, 0);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

TEST(DataFlashModules, AWeakSupplyEndsEveryOperationWithNoPinPowered) {
  DataFlashSession session;
  auto chip = session.Insert("AT45DB041D");
  ASSERT_TRUE(session.Select("AT45DB041D", ShortLine("AT45DB041D", 4)));
  session.Load(9);
  session.sim.weakSupply = true;
  for (int32_t op :
       {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig, kOpReadId}) {
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"}) << op;
    EXPECT_TRUE(session.PowerIsOff()) << op;
  }
  EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
}

// Every placement, on firmware 4 (configuration files) and 6 (pin maps): the
// configuration the simulator runs, the chip's pins, and a round trip.
TEST(DataFlashModules, EveryPlacementRoundTripsOnFilesAndOnPinMaps) {
  const struct {
    int32_t model;
    const char* firmware;
    Where where;
    const char* configuration;
    int32_t gnd;
    uint64_t mask;
    ShownSocket shown;
  } cases[] = {
      {3000, "4.00", Where::kFoot, "at45dip8", 23, 0x00FF0000, {17, 8, 0, ""}},
      {3000, "6.00", Where::kFoot, "at45dip8", 23, 0x00FF0000, {17, 8, 0, ""}},
      {3000, "4.01", Where::kTurned, "at45dip8rote", 19, 0x00FF0000, {17, 8, -1, ""}},
      {3000, "6.01", Where::kTurned, "at45dip8rote", 19, 0x00FF0000, {17, 8, -1, ""}},
      {2011, "4.00", Where::kVtm2011, "at45Vtm2011", 25, 0x03C3C000, {15, 8, 0, ""}},
      {2011, "6.00", Where::kVtm2011, "at45Vtm2011", 25, 0x03C3C000, {15, 8, 0, ""}},
      {159, "4.00", Where::kInCircuit, "at25isp", 0, 0, {}},
      {159, "6.00", Where::kInCircuit, "at25isp", 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + c.firmware);
    DataFlashSession session(c.model, c.firmware);
    auto chip = session.Insert("AT45DB041D", c.where);
    ASSERT_TRUE(session.Select("AT45DB041D", ShortLine("AT45DB041D", 4)));
    EXPECT_EQ(session.sim.ConfigurationName(), c.configuration);
    EXPECT_TRUE(ConfigurationLoaded());
    EXPECT_EQ(ChipInfo[gndPin], c.gnd);
    EXPECT_EQ(UnpackPinMask(ChipInfo), c.mask);
    if (c.where != Where::kInCircuit) {
      EXPECT_EQ(session.Socket().firstRow, c.shown.firstRow);
      EXPECT_EQ(session.Socket().pin1, c.shown.pin1);
    }
    const bool old = c.firmware[0] < '6';
    EXPECT_EQ(session.ui.messages,
              old ? std::vector<std::string>{"Устр-во не поддерживается!"} : std::vector<std::string>{});
    EXPECT_EQ(session.Logged("Пин2(SCK) с конденсатором 1000Пф."), c.where == Where::kVtm2011);

    const Bytes data = session.Load(c.model);
    EXPECT_EQ(session.Run(kOpErase), 0) << session.ResultLine();
    EXPECT_EQ(session.Run(kOpWrite), 0) << session.ResultLine();
    EXPECT_EQ(session.Run(kOpVerify), 0) << session.ResultLine();
    std::memset(CodeBuffer, 0, data.size());
    EXPECT_EQ(session.Run(kOpRead), 0) << session.ResultLine();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    chip->faults.misread.push_back({chip->Cell(2, 7), 0x01});
    session.Load(c.model);
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, 2 * 264 + 7);
    EXPECT_EQ(session.sim.errors, std::vector<std::string>{});
  }
}

TEST(DataFlashModules, SelectionSaysWhatTheOperatorMustKnow) {
  DataFlashSession session(3000, "6.00");
  session.Insert("AT45DB041D");
  ASSERT_TRUE(session.SelectListed("AT45DB041D(256)"));
  EXPECT_TRUE(session.Logged("Важно! Очистка изменит размер страницы!"));
  EXPECT_EQ(ChipInfo[dataSize], 64);

  ASSERT_TRUE(session.SelectListed("AT45DB041B"));
  EXPECT_EQ(ChipInfo[dataStart], 0);
  EXPECT_EQ(ChipInfo[dataSize], 0);
  EXPECT_FALSE(session.described.hasGrid && !session.described.rows.empty());
  std::vector<int32_t> go;
  for (const auto& item : session.described.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24}));
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 1);  // the B-series has nothing to read
}

// The device lines agree with the chips as the data sheets give them: size,
// page size, sectors and identification.
TEST(DataFlashModules, DeviceLinesAgreeWithTheChips) {
  const auto lines = ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + "device3000.lst");
  ASSERT_TRUE(lines);
  int count = 0;
  for (const std::string& line : *lines) {
    const auto device = ParseListedDevice(line);
    if (!device || !device->tail.starts_with("AT45DB")) continue;
    SCOPED_TRACE(line);
    ++count;
    EXPECT_LT(line.size(), 100u);
    const DataFlashPart* part = FindDataFlashPart(PartOf(device->name));
    ASSERT_NE(part, nullptr);
    const bool powerOfTwo = device->tail.starts_with("AT45DB_P512");
    const uint32_t page = powerOfTwo ? PowerOfTwoAtLeast(part->pageSize) / 2 : part->pageSize;
    EXPECT_EQ(LineValue(device->tail, "pag="), int32_t(page));
    EXPECT_EQ(LineValue(device->tail, "len="), int32_t(page * part->pages));
    EXPECT_EQ(LineValue(device->tail, "pkg="), 8);
    if (part->series == DataFlashSeries::D) {
      DataFlash chip(*part);
      EXPECT_EQ(LineValue(device->tail, "sec="), int32_t(chip.SectorCount()));
      char id[16];
      std::snprintf(id, sizeof id, "#1F %02X %02X 00", part->deviceId[0], part->deviceId[1]);
      EXPECT_NE(device->tail.find(id), std::string::npos);
    }
  }
  EXPECT_EQ(count, 20);
}

}  // namespace
