// PHI87LP against the P87LP76x one-time-programmable model, through the
// shipped device lines: round trips on a blank part in every placement and on
// the cable, on configuration files and on pin maps; a second write the cells
// cannot take; the configuration word; the user area; the identification.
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
#include "sim/chips/p87lp76x.h"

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

class Lp76Session : public Mcs51Session {
 public:
  Lp76Session(const std::string& firmware, int32_t model) : Mcs51Session(firmware, model), model_(model) {}

  P87lp76x* Put(const std::string& chipName) {
    std::shared_ptr<SimChip> chip = MakeSimChipByName(chipName);
    if (!chip) return nullptr;
    const SimSocketPlace place = SimChipPlace(*chip, model_);
    sim.InsertChip(chip, place.row, 0, place.turned);
    if (auto* board = dynamic_cast<CableBoard*>(chip.get())) return dynamic_cast<P87lp76x*>(&board->chip());
    return dynamic_cast<P87lp76x*>(chip.get());
  }
  P87lp76x* Ready(const std::string& name, const std::string& list, const std::string& chipName) {
    if (!Select(name, ListedTail(name, list))) return nullptr;
    return Put(chipName);
  }

 private:
  int32_t model_;
};

struct Trip {
  const char* name;
  const char* list;
  int32_t model;
  const char* chip;
  int32_t row;
  const char* configuration;
};

const Trip kTrips[] = {
    {"P87LP760", kSocketList, 3000, "P87LP760", 1, "lp76x"},
    {"P87LP761", kSocketList, 3000, "P87LP761", 2, "lp76x"},
    {"P87LP762", kSocketList, 3000, "P87LP762", 3, "lp76x"},
    {"P87LP761", kNewerList, 3100, "P87LP761", 12, "lp76xp16"},
    {"P87LP762", kNewerList, 3100, "P87LP762", 13, "lp76xp20"},
    {"P87LP762", kCableList, 3100, "P87LP762-ISP", 10, "lp76xpIsp"},
};

// A blank part: blank check, write, verify, read back into a cleared buffer;
// blank check of the written part fails at its first programmed byte.
void RoundTrips(const std::string& firmware) {
  for (const Trip& t : kTrips) {
    SCOPED_TRACE(std::string(t.chip) + " from " + t.list + " on model " + std::to_string(t.model) + ", firmware " +
                 firmware);
    Lp76Session session(firmware, t.model);
    P87lp76x* chip = session.Ready(t.name, t.list, t.chip);
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_EQ(ChipIndex, t.row);
    EXPECT_EQ(Lower(session.sim.ConfigurationName()), Lower(t.configuration));
    const size_t size = chip->Code().size();
    ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(size) - 1);
    EXPECT_EQ(ChipInfo[dataStart], 0xFCE0);
    EXPECT_EQ(ChipInfo[dataSize], 32);
    session.sim.recording = false;

    ErrorFlag = 1;
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    const std::vector<uint8_t> data = TestPattern(size, uint32_t(size + t.row));
    Load(data);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->Code(), data);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, size + 64);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    EXPECT_EQ(CodeBuffer[size], 0) << "nothing past the part";

    auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - data.begin());
    EXPECT_EQ(ErrorValue, *first);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

TEST(PHI87LP, RoundTripsOnConfigurationFiles) { RoundTrips("4.00"); }

TEST(PHI87LP, RoundTripsOnPinMaps) { RoundTrips("6.00"); }

// The cells only lose bits: a second write asking a programmed 0 back to 1 is
// sent, and its read-back, as verify, stops at the first such byte with what
// the part holds.
TEST(PHI87LP, SecondWriteFailsVerifyWhereACellCannotTake) {
  Lp76Session session("4.00", 3000);
  P87lp76x* chip = session.Ready("P87LP760", kSocketList, "P87LP760");
  ASSERT_NE(chip, nullptr);
  session.sim.recording = false;
  std::vector<uint8_t> data = TestPattern(1024, 5);
  Load(data);
  ASSERT_EQ(session.Run(kOpWrite), 0);
  // Bits cleared everywhere take; one bit asked back to 1 at `bad` cannot.
  std::vector<uint8_t> other = data;
  for (uint8_t& b : other) b = uint8_t(b & 0xF7);
  size_t bad = 0x150;
  while (data[bad] == 0xFF) ++bad;
  const int zeroBit = __builtin_ctz(unsigned(uint8_t(~data[bad])));
  other[bad] = uint8_t(other[bad] | (1u << zeroBit));
  const size_t firstBad = bad;
  Load(other);
  // The second write's own read-back stops there, and so does verify.
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, int32_t(firstBad));
  EXPECT_EQ(ErrorValue, chip->Code()[firstBad]);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(firstBad));
  EXPECT_EQ(ErrorValue, chip->Code()[firstBad]);
}

// The grid's word with the oscillator choice in its low bits: [128]=5 and
// [0]=0xFFFF program 0xFD and 0xFF; reading it back fills both again.
TEST(PHI87LP, ConfigurationWord) {
  Lp76Session session("4.00", 3000);
  P87lp76x* chip = session.Ready("P87LP761", kSocketList, "P87LP761");
  ASSERT_NE(chip, nullptr);
  Options[128] = 5;
  Options[0] = 0xFFFF;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(*chip->Cell(0xFD00), 0xFD);
  EXPECT_EQ(*chip->Cell(0xFD01), 0xFF);

  Options[0] = 0;
  Options[128] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 0xFFFD);
  EXPECT_EQ(Options[128], 5);
  EXPECT_TRUE(Logged(session.ui, "Config =fffd"));

  // A bit once programmed stays: asking for it back fails the read-back.
  Options[128] = 7;
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_TRUE(Logged(session.ui, "Ошибка записи конфигурации!"));
  EXPECT_EQ(ErrorAddress, 0xFD00);
  EXPECT_EQ(ErrorValue, 0xFD);
}

// SB2 makes the part read 0xFF for its code: read, verify and blank check
// read the configuration word and fail as protected instead of taking 0xFF
// for the code; SB1 alone leaves the code readable.
TEST(PHI87LP, SecurityBit2FailsPassesAsProtected) {
  for (const uint16_t word : {uint16_t(0xBFFF), uint16_t(0x7FFF)}) {
    SCOPED_TRACE(word);
    Lp76Session session("6.00", 3000);
    P87lp76x* chip = session.Ready("P87LP761", kSocketList, "P87LP761");
    ASSERT_NE(chip, nullptr);
    const std::vector<uint8_t> data = TestPattern(chip->Code().size(), 11);
    Load(data);
    ASSERT_EQ(session.Run(kOpWrite), 0);
    Options[0] = word;
    Options[128] = 7;
    ASSERT_EQ(session.Run(kOpWriteConfig), 0);
    std::memset(CodeBuffer, 0, data.size());
    const bool hidden = (word & 0x8000) == 0;
    EXPECT_EQ(session.Run(kOpRead), hidden ? 1 : 0);
    EXPECT_EQ(Logged(session.ui, "ИМС защищена!"), hidden);
    if (!hidden) {
      EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
      continue;
    }
    Load(data);
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// The user area: written from and read into buffer offsets 0xFCE0..0xFCFF; a
// read after the code read leaves the bytes from 0xFD00 as they were.
TEST(PHI87LP, UserAreaStaysInItsThirtyTwoBytes) {
  Lp76Session session("4.00", 3000);
  P87lp76x* chip = session.Ready("P87LP762", kSocketList, "P87LP762");
  ASSERT_NE(chip, nullptr);
  session.sim.recording = false;
  EXPECT_EQ(DataAreaLabel, "User: ");
  const std::vector<uint8_t> user = TestPattern(32, 9);
  std::copy(user.begin(), user.end(), CodeBuffer + 0xFCE0);
  EXPECT_EQ(session.Run(kOpWriteData), 0);
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(*chip->Cell(0xFCE0 + i), user[i]) << i;

  std::memset(CodeBuffer + 0xFCE0, 0, 32);
  std::memset(CodeBuffer + 0xFD00, 0xA5, 32);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(session.Run(kOpReadData), 0);
  EXPECT_TRUE(std::equal(user.begin(), user.end(), CodeBuffer + 0xFCE0));
  EXPECT_TRUE(std::all_of(CodeBuffer + 0xFD00, CodeBuffer + 0xFD20, [](uint8_t b) { return b == 0xA5; }));

  // A user byte that will not take fails the write at its address.
  chip->faults.stuck.push_back({0xFCE3, 0x01, 0x01});
  CodeBuffer[0xFCE3] = uint8_t(user[3] & 0xFE);
  if (CodeBuffer[0xFCE3] != user[3]) {
    EXPECT_EQ(session.Run(kOpWriteData), 1);
    EXPECT_EQ(ErrorAddress, 0xFCE3);
  }
}

// The check reads 0xFC30: an empty socket is the wrong chip in the socket and
// no chip on the cable; identification logs both bytes.
TEST(PHI87LP, IdentificationTextByRow) {
  struct Case {
    const char* name;
    const char* list;
    int32_t model;
    const char* text;
  };
  const Case cases[] = {
      {"P87LP760", kSocketList, 3000, "Ошибка модели!"},
      {"P87LP762", kNewerList, 3100, "Ошибка модели!"},
      {"P87LP760", kCableList, 3100, "ИМС не нейдена!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + c.list);
    Lp76Session session("4.00", c.model);
    ASSERT_TRUE(session.Select(c.name, ListedTail(c.name, c.list)));
    for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpReadConfig, kOpWriteConfig, kOpWriteData}) {
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1) << op;
      EXPECT_TRUE(Logged(session.ui, c.text)) << op;
    }
  }
  Lp76Session session("4.00", 3000);
  ASSERT_NE(session.Ready("P87LP761", kSocketList, "P87LP761"), nullptr);
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_TRUE(Logged(session.ui, "15,61"));
  EXPECT_EQ(LastReadId[0], 0x15);
}

TEST(PHI87LP, WeakSupplyStopsEveryOperation) {
  Lp76Session session("4.00", 3000);
  ASSERT_NE(session.Ready("P87LP761", kSocketList, "P87LP761"), nullptr);
  session.sim.weakSupply = true;
  for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadId, kOpReadConfig,
                     kOpReadData, kOpWriteData}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(Logged(session.ui, "Питание слабое!"));
    EXPECT_TRUE(session.PowerIsOff());
  }
}

}  // namespace
