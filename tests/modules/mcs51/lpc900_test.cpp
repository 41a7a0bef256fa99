// LPC901 (the in-circuit two-wire interface) and P89LPC932 (the register
// bridge) against the LPC900 flash model, through the shipped device lines:
// round trips in every placement and on the cable, on configuration files and
// on pin maps; the configuration bytes; identification; a chip that never gets
// ready; a weak supply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "sim/cable_board.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/lpc900.h"
#include "support/supply_invariant.h"

namespace {

constexpr const char* kSocketList = "device3000.lst";
constexpr const char* kNewerList = "device77c.lst";  // models 3100 and up
constexpr const char* kCableList = "device3100isp.lst";

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Logged(const RecordingUi& ui, const std::string& start) {
  return std::any_of(ui.log.begin(), ui.log.end(), [&](const LoggedLine& l) { return l.text.starts_with(start); });
}

// An LPC900 part where the program places it on the session's model, in the
// socket or (a name ending in "-ISP") on a board at the cable.
class LpcSession : public Mcs51Session {
 public:
  LpcSession(const std::string& firmware, int32_t model) : Mcs51Session(firmware, model), model_(model) {}

  Lpc900Flash* Put(const std::string& chipName) {
    std::shared_ptr<SimChip> chip = MakeSimChipByName(chipName);
    if (!chip) return nullptr;
    const SimSocketPlace place = SimChipPlace(*chip, model_);
    sim.InsertChip(chip, place.row, 0, place.turned);
    if (auto* board = dynamic_cast<CableBoard*>(chip.get())) return dynamic_cast<Lpc900Flash*>(&board->chip());
    return dynamic_cast<Lpc900Flash*>(chip.get());
  }
  // The shown name's line in `list`, then the part.
  Lpc900Flash* Ready(const std::string& name, const std::string& list, const std::string& chipName) {
    if (!Select(name, ListedTail(name, list))) return nullptr;
    return Put(chipName);
  }

 private:
  int32_t model_;
};

struct Trip {
  const char* name;  // shown name in its list
  const char* list;
  int32_t model;
  const char* chip;
  int32_t row;
  const char* configuration;
};

// --- LPC901 ---------------------------------------------------------------------

const Trip kLpc901Trips[] = {
    {"P89LPC901", kSocketList, 3000, "P89LPC901", 1, "lpc901"},
    {"P89LPC912", kSocketList, 3000, "P89LPC912", 2, "lpc910"},
    {"P89LPC916", kSocketList, 3000, "P89LPC916", 3, "lpc910"},
    {"P89LPC901", kNewerList, 3100, "P89LPC901", 11, "lpc901"},
    {"P89LPC912", kNewerList, 3100, "P89LPC912", 12, "lpc910p14"},
    {"P89LPC916", kNewerList, 3100, "P89LPC916", 13, "lpc910p16"},
    {"P89LPC901", kCableList, 3100, "P89LPC901-ISP", 10, "lpc910pIsp"},
    {"P89LPC916", kCableList, 3100, "P89LPC916-ISP", 10, "lpc910pIsp"},
};

// Erase of a written part, blank check, write in 16-byte pages: the part then
// holds the buffer; blank check of a written part fails.
void Lpc901RoundTrips(const std::string& firmware) {
  for (const Trip& t : kLpc901Trips) {
    SCOPED_TRACE(std::string(t.chip) + " from " + t.list + " on model " + std::to_string(t.model) + ", firmware " +
                 firmware);
    LpcSession session(firmware, t.model);
    Lpc900Flash* chip = session.Ready(t.name, t.list, t.chip);
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_EQ(ChipIndex, t.row);
    EXPECT_EQ(Lower(session.sim.ConfigurationName()), Lower(t.configuration));
    const size_t size = chip->Code().size();
    ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(size) - 1);

    std::fill(chip->Code().begin(), chip->Code().end(), 0x5A);
    ErrorFlag = 1;  // an earlier failure is none of this operation's
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_TRUE(std::all_of(chip->Code().begin(), chip->Code().end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);

    const std::vector<uint8_t> data = TestPattern(size, uint32_t(size + t.row));
    Load(data);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->Code(), data);
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

TEST(LPC901, RoundTripsOnConfigurationFiles) { Lpc901RoundTrips("4.00"); }

TEST(LPC901, RoundTripsOnPinMaps) { Lpc901RoundTrips("6.00"); }

// Models 3100 and up: variant 1 is row 11 with the 8-pin configuration,
// variant 0 the cable row with its legend.
TEST(LPC901, NewerModelsTakeTheSecondRows) {
  struct Case {
    const char* tail;
    int32_t row;
    const char* configuration;
    bool legend;
  };
  const Case cases[] = {
      {"LPC901 1 len=1024 pkg=8", 11, "lpc901", false},
      {"LPC901 0 len=1024 pkg=8", 10, "lpc910pisp", true},
      {"LPC901 3 len=2048 pkg=16", 13, "lpc910p16", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    LpcSession session("4.00", 3100);
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_EQ(ChipIndex, c.row);
    EXPECT_EQ(Lower(session.sim.ConfigurationName()), c.configuration);
    EXPECT_EQ(Placement.ispVisible, c.legend);
  }
}

// The cable serves these parts from model 3100: model 3000 refuses each
// in-circuit line at selection, naming the model the cable needs, sends nothing,
// and every operation then fails with the same words.
TEST(LPC901, ModelsBefore3100RefuseTheCableNamingTheModelItNeeds) {
  const std::string refusal = "Эта ИМС не поддерживается: кабель ISP работает с программатором модели 3100 и новее!";
  for (const char* name : {"P89LPC901", "P89LPC912", "P89LPC916", "P87LP760", "P87LP761", "P87LP762"}) {
    SCOPED_TRACE(name);
    LpcSession session("4.00", 3000);
    session.sim.ClearRecord();
    session.Select(name, ListedTail(name, kCableList));
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{refusal});
    EXPECT_TRUE(session.sim.writes.empty());
    EXPECT_EQ(session.Run(kOpRead), 1);
    EXPECT_TRUE(Logged(session.ui, refusal));
  }
}

// The blank query covers the whole part: one programmed byte anywhere fails the
// check at the step that asked, with the query's result byte.
TEST(LPC901, BlankCheckFindsAPlantedByte) {
  LpcSession session("4.00", 3000);
  Lpc900Flash* chip = session.Ready("P89LPC916", kSocketList, "P89LPC916");
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  chip->Code()[0x6A5] = 0x40;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_NE(ErrorValue, 0);
}

// Each page reports done when taken, not that every bit took: the write ends
// on the chip's global CRC, which must be the buffer's.
TEST(LPC901, TheWriteEndsOnTheChipsCrcOfWhatItHolds) {
  LpcSession session("4.00", 3000);
  Lpc900Flash* chip = session.Ready("P89LPC916", kSocketList, "P89LPC916");
  ASSERT_NE(chip, nullptr);
  const std::vector<uint8_t> data = TestPattern(chip->Code().size(), 5);
  Load(data);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->Code(), data);
  uint32_t at = 0x3A7;
  while ((data[at] & 0x01) == 0) ++at;
  chip->faults.stuck.push_back({at, 0x01, 0x00});
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_TRUE(Logged(session.ui, "Ошибка записи!"));
  EXPECT_TRUE(Logged(session.ui, "CRC ИМС "));
  EXPECT_TRUE(session.PowerIsOff());
}

// A part that stays busy: the erase ends on its status, bounded, with the
// erase failure; nothing is left on.
TEST(LPC901, EraseStatusOtherThanDoneFails) {
  LpcSession session("4.00", 3000);
  Lpc900Flash* chip = session.Ready("P89LPC901", kSocketList, "P89LPC901");
  ASSERT_NE(chip, nullptr);
  chip->faults.neverReady = true;
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_TRUE(Logged(session.ui, "Ошибка очистки!"));
  EXPECT_TRUE(session.PowerIsOff());
}

// Operation 25 writes bytes 0, 2, 3 and 8-11 and leaves the rest; operation 29
// reads all 19 into the grid and the log.
TEST(LPC901, ConfigurationRoundTrip) {
  LpcSession session("4.00", 3000);
  Lpc900Flash* chip = session.Ready("P89LPC901", kSocketList, "P89LPC901");
  ASSERT_NE(chip, nullptr);
  for (int i : {1, 4, 5, 6, 7, 12, 13, 14, 15}) chip->Config()[size_t(i)] = 0x33;
  Options[0] = 0x63;
  Options[64] = 0x1E;
  Options[65] = 0x01;
  const int32_t security[8] = {0x01, 0x04, 0x00, 0x05, 0x11, 0x11, 0x11, 0x11};
  std::copy(security, security + 8, Options + 66);
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  const auto& config = chip->Config();
  EXPECT_EQ(config[0], 0x63);
  EXPECT_EQ(config[2], 0x1E);
  EXPECT_EQ(config[3], 0x01);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(config[size_t(8 + k)], security[k]) << k;
  for (int i : {1, 4, 12, 13, 14, 15}) EXPECT_EQ(config[size_t(i)], 0x33) << i;

  std::fill(Options, Options + 74, 0);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 0x63);
  EXPECT_EQ(Options[64], 0x1E);
  EXPECT_EQ(Options[65], 0x01);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(Options[66 + k], config[size_t(8 + k)]) << k;
  EXPECT_TRUE(Logged(session.ui, "63,33,1e,01,33,33,33,33,01,04,00,05,33,33,33,33,15,dd,20,"));
}

// Every configuration byte is tried; the first the part does not finish is
// named and the operation fails. (A part that never ends its cycle is sent the
// later bytes while still busy.)
TEST(LPC901, ARefusedConfigurationByteFailsTheOperation) {
  LpcSession session("4.00", 3000);
  Lpc900Flash* chip = session.Ready("P89LPC901", kSocketList, "P89LPC901");
  ASSERT_NE(chip, nullptr);
  chip->faults.neverReady = true;
  {
    SimulatorFaultsExpected faults("bytes sent to a part whose cycle never ends");
    EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  }
  EXPECT_TRUE(Logged(session.ui, "Ошибка записи конфигурации: байт 0!"));
  EXPECT_EQ(ErrorAddress, 0);
}

// The check compares the first two identification bytes only; a part whose
// second byte differs is refused after the R=/S= line and keeps its code.
TEST(LPC901, IdentificationPassesOnTwoOfThreeBytes) {
  struct Case {
    const char* tail;
    int32_t result;
  };
  const Case cases[] = {
      {"LPC901 1 #15 DD 99 00 len=1024 pkg=8", 0},
      {"LPC901 1 len=1024 pkg=8", 0},
      {"LPC901 1 #15 DE 20 00 len=1024 pkg=8", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    LpcSession session("4.00", 3000);
    ASSERT_TRUE(session.Select("X", c.tail));
    Lpc900Flash* chip = session.Put("P89LPC901");
    ASSERT_NE(chip, nullptr);
    std::memset(CodeBuffer, 0x11, 1024);
    EXPECT_EQ(session.Run(kOpWrite), c.result);
    EXPECT_TRUE(Logged(session.ui, "ID: 15,dd,20"));
    EXPECT_TRUE(Logged(session.ui, "R=(15,dd,20)"));
    EXPECT_EQ(Logged(session.ui, "Ошибка модели прогр-я!"), c.result == 1);
    EXPECT_EQ(chip->Code()[5], c.result == 0 ? 0x11 : 0x00);
  }
}

TEST(LPC901, ReadIdLogsTheThreeBytes) {
  LpcSession session("4.00", 3000);
  ASSERT_NE(session.Ready("P89LPC912", kSocketList, "P89LPC912"), nullptr);
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_TRUE(Logged(session.ui, "ID: 15,dd,30"));
  EXPECT_EQ(LastReadId[2], 0x30);
}

// Operation 24 lets the target run: its supply stays on, and the part has
// left its programming interface.
TEST(LPC901, ReleaseLeavesTheTargetRunning) {
  LpcSession session("4.00", 3100);
  Lpc900Flash* chip = session.Ready("P89LPC901", kCableList, "P89LPC901-ISP");
  ASSERT_NE(chip, nullptr);
  {
    SupplyLeftOnByDesign running("operation 24 releases the target powered");
    EXPECT_EQ(session.Run(kOpVerify), 0);
  }
  EXPECT_TRUE(session.sim.pins[21].vcc);
  EXPECT_FALSE(chip->InIcp());
  session.sim.pins[21].vcc = false;
}

// --- P89LPC932 ------------------------------------------------------------------

const Trip kLpc932Trips[] = {
    {"P89LPC932", kSocketList, 3000, "P89LPC932", 1, "p89lpc932"},
    {"P89LPC922", kSocketList, 3000, "P89LPC922", 2, "p89lpc932"},
    {"P89LPC932", kNewerList, 3100, "P89LPC932", 11, "p89lpc932p28"},
    {"P89LPC922", kNewerList, 3100, "P89LPC922", 12, "p89lpc932p20"},
};

// Erase, write in pages of sec= bytes, verify and read back into a cleared
// buffer; a planted difference is found by verify at its address.
void Lpc932RoundTrips(const std::string& firmware) {
  for (const Trip& t : kLpc932Trips) {
    SCOPED_TRACE(std::string(t.chip) + " on model " + std::to_string(t.model) + ", firmware " + firmware);
    LpcSession session(firmware, t.model);
    Lpc900Flash* chip = session.Ready(t.name, t.list, t.chip);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(ChipIndex, t.row);
    EXPECT_EQ(Lower(session.sim.ConfigurationName()), t.configuration);
    const size_t size = chip->Code().size();
    ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(size) - 1);
    session.sim.recording = false;

    std::fill(chip->Code().begin(), chip->Code().end(), 0x5A);
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_TRUE(std::all_of(chip->Code().begin(), chip->Code().end(), [](uint8_t b) { return b == 0; }));
    const std::vector<uint8_t> data = TestPattern(size, uint32_t(size + t.row));
    Load(data);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->Code(), data);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, size + 64);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    EXPECT_EQ(CodeBuffer[size], 0) << "nothing past the part";

    chip->faults.misread.push_back({0x1234, 0x0F});
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, 0x1234);
    EXPECT_EQ(ErrorValue, data[0x1234] ^ 0x0F);
    EXPECT_TRUE(session.PowerIsOff());
    // The write reads its pages back: it finds the same byte.
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, 0x1234);
    EXPECT_EQ(ErrorValue, data[0x1234] ^ 0x0F);
  }
}

TEST(P89LPC932, RoundTripsOnConfigurationFiles) { Lpc932RoundTrips("4.00"); }

TEST(P89LPC932, RoundTripsOnPinMaps) { Lpc932RoundTrips("6.00"); }

// A line without vcc= feeds the part its 3.3 V and programs it; no '#' lets
// any part be written.
TEST(P89LPC932, LineWithoutVccRunsAt3300) {
  LpcSession session("4.00", 3000);
  ASSERT_TRUE(session.Select("X", "P89LPC932 1 len=8192 sec=64"));
  EXPECT_EQ(session.sim.vccMv, 3300);
  Lpc900Flash* chip = session.Put("P89LPC932");
  ASSERT_NE(chip, nullptr);
  session.sim.recording = false;
  Load(TestPattern(8192, 7));
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(std::equal(chip->Code().begin(), chip->Code().end(), CodeBuffer));
}

// The address goes to the part once per verify or read, and once per page of
// the write, whose every page is one bulk write, and once for its read-back.
TEST(P89LPC932, AddressSetOncePerPassAndPagesOfSec) {
  LpcSession session("4.00", 3000);
  Lpc900Flash* chip = session.Ready("P89LPC932", kSocketList, "P89LPC932");
  ASSERT_NE(chip, nullptr);
  Load(TestPattern(8192, 3));
  const auto addressHighSets = [&] {
    // Port 0 := 1 selects the address high register; nothing else does.
    const std::vector<std::string> sets = session.sim.TraceWith("port 0 = 0x01");
    return sets.size();
  };
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(addressHighSets(), 8192u / 64 + 1);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpVerify), 0);
  EXPECT_EQ(addressHighSets(), 1u);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(addressHighSets(), 1u);
  EXPECT_EQ(chip->Code()[100], CodeBuffer[100]);
}

// All 19 bytes: op 25 writes the user byte, boot vector and status and all
// eight security bytes (a boot status above 1 is written with a warning), op
// 29 reads them back into the grid.
TEST(P89LPC932, ConfigurationRoundTripWarnsOfBootStatus2) {
  LpcSession session("4.00", 3000);
  Lpc900Flash* chip = session.Ready("P89LPC932", kSocketList, "P89LPC932");
  ASSERT_NE(chip, nullptr);
  Options[0] = 0x43;
  Options[64] = 0x1F;
  Options[65] = 0x02;
  for (int k = 0; k < 8; ++k) Options[66 + k] = k == 7 ? 0x01 : 0x00;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_TRUE(Logged(session.ui, "Внимание! Состояние должно быть 0 или 1!"));
  EXPECT_EQ(chip->Config()[0], 0x43);
  EXPECT_EQ(chip->Config()[2], 0x1F);
  EXPECT_EQ(chip->Config()[3], 0x02);
  EXPECT_EQ(chip->Config()[15], 0x01);

  std::fill(Options, Options + 74, 0xEE);
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 0x43);
  EXPECT_EQ(Options[65], 0x02);
  EXPECT_EQ(Options[73], 0x01);
  EXPECT_TRUE(Logged(session.ui, "43,"));
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_TRUE(Logged(session.ui, "ID: 15,dd,48"));
}

// All three bytes must match: another part of the family is refused without an
// R=/S= line, and keeps its code.
TEST(P89LPC932, ThreeByteIdentificationRefusesAnotherPart) {
  LpcSession session("4.00", 3000);
  // The P89LPC922's identification on the P89LPC932's row.
  ASSERT_TRUE(session.Select("X", "P89LPC932 1 #15 DD 44 00 len=8192 sec=64 vcc=3300"));
  Lpc900Flash* chip = session.Put("P89LPC932");
  ASSERT_NE(chip, nullptr);
  std::fill(chip->Code().begin(), chip->Code().end(), 0x5A);
  Load(TestPattern(8192, 1));
  for (int32_t op : {kOpErase, kOpWrite, kOpWriteConfig}) {
    EXPECT_EQ(session.Run(op), 1) << op;
  }
  EXPECT_TRUE(Logged(session.ui, "Ошибка модели!"));
  EXPECT_FALSE(Logged(session.ui, "R="));
  EXPECT_TRUE(std::all_of(chip->Code().begin(), chip->Code().end(), [](uint8_t b) { return b == 0x5A; }));
}

// The blank check the part cannot do is refused, not reported done.
TEST(P89LPC932, BlankCheckIsNotSupported) {
  LpcSession session("4.00", 3000);
  ASSERT_NE(session.Ready("P89LPC932", kSocketList, "P89LPC932"), nullptr);
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_TRUE(Logged(session.ui, "Операция не поддерживается!"));
}

// A part that never gets ready fails the erase within the bound.
TEST(P89LPC932, NeverReadyFails) {
  LpcSession session("4.00", 3000);
  Lpc900Flash* chip = session.Ready("P89LPC932", kSocketList, "P89LPC932");
  ASSERT_NE(chip, nullptr);
  ASSERT_EQ(session.Run(kOpReadId), 0);
  chip->faults.neverReady = true;
  session.sim.recording = false;
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_TRUE(Logged(session.ui, "ИМС занята: время ожидания истекло!"));
}

// --- Both ------------------------------------------------------------------------

// A weak supply stops every operation that powers the part, with nothing left on.
TEST(Lpc900Modules, WeakSupplyStopsEveryOperation) {
  struct Case {
    const char* tail;
    std::vector<int32_t> ops;
  };
  const Case cases[] = {
      {"LPC901 1 len=1024 pkg=8",
       {kOpErase, kOpBlankCheck, kOpWrite, kOpWriteConfig, kOpReadId, kOpReadConfig}},
      {"P89LPC932 1 len=8192 sec=64 vcc=3300",
       {kOpErase, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadId, kOpReadConfig}},
  };
  for (const Case& c : cases) {
    LpcSession session("4.00", 3000);
    ASSERT_TRUE(session.Select("X", c.tail));
    Lpc900Flash* chip = session.Put(c.tail[0] == 'L' ? "P89LPC901" : "P89LPC932");
    ASSERT_NE(chip, nullptr);
    session.sim.weakSupply = true;
    for (int32_t op : c.ops) {
      SCOPED_TRACE(std::string(c.tail) + ", op " + std::to_string(op));
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(Logged(session.ui, "Питание слабое!"));
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

}  // namespace
