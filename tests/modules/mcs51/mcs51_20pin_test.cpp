// The 20-pin parts at the socket's foot (P2051, SM894051, P97C2051) against the
// simulator's models of the 89C1051/2051/4051, the SyncMOS parts and the
// 97C1051/2051: round trips with a planted stuck bit, the byte streams the
// modules promise (64 samples to a reply, one flush per byte or per 256
// bytes, the speed box's waits), locks and protection read back from the
// models, the identification check, weak supplies and the describe.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/at89c2051.h"
#include "sim/chips/p97c2051.h"
#include "sim/chips/sm894051.h"

namespace {

enum class Kind { kAtmel, kSyncMos, k97C };

// Every position the progress bar is given (0 opens the bar and is not one).
class ProgressLog : public RecordingUi {
 public:
  ProgressLog() { InstallUiServices(this); }
  ~ProgressLog() override { InstallUiServices(nullptr); }
  void ProgressPosition(int32_t position) override {
    RecordingUi::ProgressPosition(position);
    positions.push_back(position);
  }
  std::vector<int32_t> positions;
};

// A 20-pin part at the socket's foot, whichever model it is.
struct Socketed {
  std::shared_ptr<SimChip> chip;
  std::vector<uint8_t>* code = nullptr;
  ChipFaults* faults = nullptr;
  std::array<uint8_t, 2>* signature = nullptr;
};

template <class Chip>
Socketed Wrap(std::shared_ptr<Chip> chip) {
  return {chip, &chip->code, &chip->faults, &chip->signature};
}

class Foot20Session : public Mcs51Session {
 public:
  explicit Foot20Session(const std::string& firmware = "4.00", int32_t model = 3000)
      : Mcs51Session(firmware, model) {}

  Socketed Put(Kind kind, const std::string& part) {
    Socketed s;
    if (kind == Kind::kAtmel) {
      atmel = std::make_shared<At89cX051>(*FindAt89cX051Part(part));
      s = Wrap(atmel);
    } else if (kind == Kind::kSyncMos) {
      syncmos = std::make_shared<Sm89x051>(*FindSm89x051Part(part));
      s = Wrap(syncmos);
    } else {
      otp = std::make_shared<P97cX051>(*FindP97cX051Part(part));
      s = Wrap(otp);
    }
    sim.InsertChip(s.chip, StandardSocketRow(20));
    return s;
  }

  std::shared_ptr<At89cX051> atmel;
  std::shared_ptr<Sm89x051> syncmos;
  std::shared_ptr<P97cX051> otp;
};

bool Holds(const std::vector<uint8_t>& bytes) { return std::equal(bytes.begin(), bytes.end(), CodeBuffer); }

bool Logged(const RecordingUi& ui, const std::string& line) {
  return std::any_of(ui.log.begin(), ui.log.end(), [&](const LoggedLine& l) { return l.text == line; });
}

// Occurrences of `what` in each bulk write that has any.
std::vector<size_t> PerWrite(const std::vector<std::vector<uint8_t>>& writes, const std::vector<uint8_t>& what) {
  std::vector<size_t> counts;
  for (const auto& w : writes) {
    size_t n = 0;
    for (auto it = w.begin(); (it = std::search(it, w.end(), what.begin(), what.end())) != w.end(); ++it) ++n;
    if (n > 0) counts.push_back(n);
  }
  return counts;
}

struct Trip {
  const char* what;
  const char* tail;
  Kind kind;
  const char* part;
  const char* firmware;
  uint32_t size;
  uint32_t planted;
};

// The 97C lines of the test carry the model's identification bytes: the
// device list has none to give.
const Trip kTrips[] = {
    {"89C1051", "P2051 1", Kind::kAtmel, "AT89C1051", "4.00", 0x400, 0x3FF},
    {"89C2051", "P2051 2", Kind::kAtmel, "AT89C2051", "4.00", 0x800, 0x123},
    {"89C4051", "P2051 3", Kind::kAtmel, "AT89C4051", "4.00", 0x1000, 0x0},
    {"89C2051 pin maps", "P2051 2", Kind::kAtmel, "AT89C2051", "6.00", 0x800, 0x7C1},
    {"SM892051", "SM894051 2", Kind::kSyncMos, "SM892051", "4.00", 0x800, 0x41},
    {"SM894051 pin maps", "SM894051 3", Kind::kSyncMos, "SM894051", "6.00", 0x1000, 0xFFF},
    {"97C2051", "P97C2051 2 #9C 21 00 00", Kind::k97C, "97C2051", "4.00", 0x800, 0x100},
    {"97C1051 pin maps", "P97C2051 1 #9C 11 00 00", Kind::k97C, "97C1051", "6.00", 0x400, 0x2FF},
};

class Foot20Trip : public testing::TestWithParam<Trip> {};

// Blank check, write, verify, read back into a cleared buffer; a blank check of
// the written chip fails at its first written byte; then on a fresh chip a
// stuck bit is found at its address with the chip's byte.
TEST_P(Foot20Trip, RoundTrip) {
  const Trip& t = GetParam();
  const std::vector<uint8_t> data = TestPattern(t.size, t.size + t.planted);
  {
    Foot20Session session(t.firmware);
    Socketed chip = session.Put(t.kind, t.part);
    ASSERT_TRUE(session.Select(t.what, t.tail));
    ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
    ASSERT_EQ(chip.code->size(), t.size);
    Load(data);

    ErrorFlag = 1;  // an earlier failure is none of this operation's
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(*chip.code, data);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, t.size + 1);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(Holds(data));
    EXPECT_EQ(CodeBuffer[t.size], 0) << "nothing past the chip";

    auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - data.begin());
    EXPECT_EQ(ErrorValue, *first);
  }
  {
    Foot20Session session(t.firmware);
    Socketed chip = session.Put(t.kind, t.part);
    ASSERT_TRUE(session.Select(t.what, t.tail));
    Load(data);
    CodeBuffer[t.planted] = 0x58;
    chip.faults->stuck.push_back({t.planted, 0x02, 0x02});
    // The write reads its bytes back and finds the cell that did not take.
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, int32_t(t.planted));
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, int32_t(t.planted));
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, Foot20Trip, testing::ValuesIn(kTrips), [](const auto& info) {
  std::string name = info.param.what;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// The lines of the built list reach their modules and rows.
TEST(Foot20Lines, ListedPartsRoundTrip) {
  const struct {
    const char* name;
    Kind kind;
    const char* part;
  } parts[] = {{"AT89C1051", Kind::kAtmel, "AT89C1051"},
               {"AT89C2051", Kind::kAtmel, "AT89C2051"},
               {"AT89C4051", Kind::kAtmel, "AT89C4051"},
               {"SM894051", Kind::kSyncMos, "SM894051"},
               {"97C1051", Kind::k97C, "97C1051"},
               {"97C2051", Kind::k97C, "97C2051"}};
  for (const auto& p : parts) {
    SCOPED_TRACE(p.name);
    Foot20Session session;
    Socketed chip = session.Put(p.kind, p.part);
    ASSERT_TRUE(session.SelectListed(p.name));
    ASSERT_TRUE(session.ui.messages.empty());
    const std::vector<uint8_t> data = TestPattern(chip.code->size(), 7);
    Load(data);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(*chip.code, data);
    EXPECT_EQ(session.Run(kOpVerify), 0);
  }
}

// An 89C2051 is read as 32 replies of 64 samples and written with one bulk
// write per byte, each byte's strobe followed by the speed box's waits: "2 мс"
// two short waits, "6 мс " six.
TEST(P2051, RepliesFlushesAndSpeed) {
  Foot20Session session;
  Socketed chip = session.Put(Kind::kAtmel, "AT89C2051");
  ASSERT_TRUE(session.Select("89C2051", "P2051 2"));
  EXPECT_EQ(session.described.boxes.at(1).defaultItem, 0);
  const std::vector<uint8_t> data = TestPattern(0x800, 3);
  Load(data);

  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(session.sim.TraceWith("reply 64").size(), 33u) << "the supply check and 32 blocks";
  EXPECT_EQ(PerWrite(session.sim.writes, {0x25}), std::vector<size_t>(32, 64));

  const std::vector<uint8_t> strobe = {0x09, 16, 0x19, 0x08, 16};
  std::vector<uint8_t> twoMs = strobe;
  twoMs.insert(twoMs.end(), {0x1A, 0x1A, 0x08, 15, 0x09, 15});
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(PerWrite(session.sim.writes, strobe), std::vector<size_t>(0x800, 1));
  EXPECT_EQ(PerWrite(session.sim.writes, twoMs), std::vector<size_t>(0x800, 1));

  session.Put(Kind::kAtmel, "AT89C1051");
  ASSERT_TRUE(session.Select("89C1051", "P2051 1"));
  Options[129] = 2;  // "6 мс "
  std::vector<uint8_t> sixMs = strobe;
  sixMs.insert(sixMs.end(), 6, 0x1A);
  sixMs.insert(sixMs.end(), {0x08, 15, 0x09, 15});
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(PerWrite(session.sim.writes, sixMs), std::vector<size_t>(0x400, 1));

  Options[129] = 3;  // no such item: nothing sent
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_TRUE(session.sim.writes.empty());
}

// Lock choice 0 leaves lock bit 1, choices 1 and 2 bits 1 and 2; the
// identification read logs the model's two signature bytes.
TEST(P2051, LockChoicesAndSignature) {
  for (int32_t choice : {0, 1, 2}) {
    SCOPED_TRACE(choice);
    Foot20Session session;
    session.Put(Kind::kAtmel, "AT89C4051");
    ASSERT_TRUE(session.Select("89C4051", "P2051 3"));
    Options[128] = choice;
    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_TRUE(session.atmel->LockBit(1));
    EXPECT_EQ(session.atmel->LockBit(2), choice != 0);
  }
  Foot20Session session;
  session.Put(Kind::kAtmel, "AT89C2051");
  ASSERT_TRUE(session.Select("89C2051", "P2051 2"));
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_TRUE(Logged(session.ui, "1e,21"));
  EXPECT_EQ(LastReadId[0], 0x1E);
  EXPECT_EQ(LastReadId[1], 0x21);
}

// The chip's erase clears every cell; the erase reads it back.
TEST(P2051, EraseClearsTheChip) {
  Foot20Session session;
  Socketed chip = session.Put(Kind::kAtmel, "AT89C2051");
  ASSERT_TRUE(session.Select("89C2051", "P2051 2"));
  Load(TestPattern(0x800, 5));
  ASSERT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(*chip.code, std::vector<uint8_t>(0x800, 0xFF));
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
}

// Five erase passes with progress at each fifth, then the chip read back blank.
TEST(SM894051, EraseInFivePasses) {
  Foot20Session session;
  ProgressLog progress;
  Socketed chip = session.Put(Kind::kSyncMos, "SM894051");
  ASSERT_TRUE(session.Select("SM894051", "SM894051 3"));
  Load(TestPattern(0x1000, 9));
  ASSERT_EQ(session.Run(kOpWrite), 0);
  progress.positions.clear();
  EXPECT_EQ(session.Run(kOpErase), 0);
  ASSERT_GE(progress.positions.size(), 5u);
  EXPECT_EQ(std::vector<int32_t>(progress.positions.begin(), progress.positions.begin() + 5),
            (std::vector<int32_t>{819, 1638, 2457, 3276, -1}));
  EXPECT_EQ(*chip.code, std::vector<uint8_t>(0x1000, 0xFF));
}

// Protection is read back: "Read protect OK" when the bit took, "Read protect
// error!" and ErrorFlag 1 when it did not; op 29 logs the byte.
TEST(SM894051, ProtectReadBack) {
  {
    Foot20Session session;
    session.Put(Kind::kSyncMos, "SM894051");
    ASSERT_TRUE(session.Select("SM894051", "SM894051 3"));
    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_TRUE(session.syncmos->protect);
    EXPECT_TRUE(Logged(session.ui, "Read protect OK"));
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadConfig), 0);
    ASSERT_FALSE(session.ui.log.empty());
    EXPECT_TRUE(session.ui.LastLog().starts_with("Read Protect Bit: "));
    EXPECT_EQ(std::stoul(session.ui.LastLog().substr(18), nullptr, 16) & 1, 1u);
  }
  Foot20Session session;
  session.Put(Kind::kSyncMos, "SM894051");
  session.syncmos->protectWritesLost = 1;
  ASSERT_TRUE(session.Select("SM894051", "SM894051 3"));
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_FALSE(session.syncmos->protect);
  EXPECT_TRUE(Logged(session.ui, "Read protect error!"));
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  ASSERT_TRUE(session.ui.LastLog().starts_with("Read Protect Bit: "));
  EXPECT_EQ(std::stoul(session.ui.LastLog().substr(18), nullptr, 16) & 1, 0u);
}

// Another chip than the line's: "Ош. модели!", nothing written and no block
// read; a line without identification takes any chip.
TEST(P97C2051, WrongChipIsRefused) {
  Foot20Session session;
  Socketed chip = session.Put(Kind::k97C, "97C2051");
  *chip.signature = {0x9C, 0x11};
  ASSERT_TRUE(session.Select("97C2051", "P97C2051 2 #9C 21 00 00"));
  Load(TestPattern(0x800, 4));
  for (int32_t op : {kOpWrite, kOpBlankCheck}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(Logged(session.ui, "R=(9c,11)  S=(9c,21)"));
    EXPECT_TRUE(Logged(session.ui, "Ош. модели!"));
    EXPECT_EQ(session.sim.TraceWith("reply 64").size(), 2u) << "the supply check and the identification";
    EXPECT_TRUE(PerWrite(session.sim.writes, {0x1D}).empty());
  }
  EXPECT_EQ(*chip.code, std::vector<uint8_t>(0x800, 0xFF));

  ASSERT_TRUE(session.Select("97C2051", "P97C2051 2"));
  EXPECT_EQ(session.Run(kOpWrite), 0);
}

// 25 pulses a byte, one bulk write for each 256 bytes (after addresses 0xFF,
// 0x1FF, ... 0x7FF); a second write of other data cannot take and fails, and
// so does verify, at the first byte that would need a bit back to 1.
TEST(P97C2051, WriteFlushesAndOneTimeCells) {
  Foot20Session session;
  Socketed chip = session.Put(Kind::k97C, "97C2051");
  ASSERT_TRUE(session.Select("97C2051", "P97C2051 2"));
  std::vector<uint8_t> data = TestPattern(0x800, 11);
  std::replace(data.begin(), data.end(), uint8_t{0x1D}, uint8_t{0x1C});
  data[0x345] = 0x00;
  Load(data);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(PerWrite(session.sim.writes, {0x1D}), std::vector<size_t>(8, 256 * 25));
  EXPECT_EQ(*chip.code, data);

  CodeBuffer[0x345] = 0x80;
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 0x345);
  EXPECT_EQ(ErrorValue, 0x00);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0x345);
  EXPECT_EQ(ErrorValue, 0x00);
}

// Lock bits 1 and 2 in the model; the blank check ends with nothing powered;
// the module loads its own configuration after another family's.
TEST(P97C2051, LockBlankCheckAndConfiguration) {
  Foot20Session session;
  Socketed chip = session.Put(Kind::k97C, "97C2051");
  ASSERT_TRUE(session.Select("AT89S8252*P44", "AT89X8252 1 #1E 72 00 00"));
  EXPECT_EQ(session.sim.ConfigurationName(), "vtm2003at51plcc44");
  ASSERT_TRUE(session.Select("97C2051", "P97C2051 2"));
  EXPECT_EQ(session.sim.ConfigurationName(), "vtm2003");

  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_TRUE(session.otp->LockBit(1));
  EXPECT_TRUE(session.otp->LockBit(2));
  EXPECT_EQ(session.Run(kOpErase), 1) << "nothing erases a one-time part";
}

// A weak supply stops every operation of every module before a cell changes,
// with nothing left on.
TEST(Foot20Modules, WeakSupplyLeavesNothingOn) {
  const struct {
    const char* tail;
    Kind kind;
    const char* part;
  } lines[] = {{"P2051 2", Kind::kAtmel, "AT89C2051"},
               {"SM894051 2", Kind::kSyncMos, "SM892051"},
               {"P97C2051 2", Kind::k97C, "97C2051"}};
  for (const auto& l : lines) {
    Foot20Session session;
    Socketed chip = session.Put(l.kind, l.part);
    ASSERT_TRUE(session.Select("X", l.tail));
    Load(TestPattern(chip.code->size(), 2));
    session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead, kOpReadId, kOpReadConfig}) {
      SCOPED_TRACE(std::string(l.tail) + " op " + std::to_string(op));
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.PowerIsOff());
    }
    EXPECT_EQ(*chip.code, std::vector<uint8_t>(chip.code->size(), 0xFF));
  }
}

// The describe: the socket's foot for the contact check (none for P97C2051),
// the lists and the P2051 option boxes.
TEST(Foot20Modules, Describe) {
  Foot20Session session;
  ASSERT_TRUE(session.Select("89C4051", "P2051 3"));
  EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 8),
            (std::vector<int32_t>{0xFFF, 0, 0, 8, 0, 20, 0x3FFFFC00, 0}));
  EXPECT_EQ(session.Socket(), (ShownSocket{11, 20, 0, session.Socket().caption}));
  ASSERT_EQ(session.described.boxes.size(), 2u);
  EXPECT_EQ(session.described.boxes[0].defaultItem, 1);

  ASSERT_TRUE(session.Select("SM894051", "SM894051 3"));
  EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 8),
            (std::vector<int32_t>{0xFFF, 0, 0, 8, 0, 20, 0x3FFFFC00, 0}));
  ASSERT_TRUE(session.Select("97C1051", "P97C2051 1"));
  EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 8), (std::vector<int32_t>{0x3FF, 0, 0, 8, 0, 0, 0, 0}));
}

}  // namespace
