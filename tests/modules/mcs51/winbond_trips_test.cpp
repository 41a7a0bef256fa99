// The Winbond modules against the simulator's Winbond model, one front end at a
// time: round trips of the code (blank check, write, verify, read back into a
// cleared buffer, erase, a planted stuck bit found by verify at its address)
// and of each module's other areas, the configuration bytes written and read
// back, the in-circuit identification check and weak supplies.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "sim/chips/w79e_core.h"
#include "sim/config_w79e.h"

namespace {

// kSocket: where the configuration of the byte bus takes the part on this
// model; kFoot: pin 1 on socket pin 11, where the in-circuit rows take it.
enum class Place { kSocket, kFoot, kAdapter, kCable };

class WinbondSession : public Mcs51Session {
 public:
  WinbondSession(const std::string& firmware, int32_t model) : Mcs51Session(firmware, model) {}

  std::shared_ptr<W79eChip> Put(const std::string& part, Place place) {
    std::shared_ptr<W79eChip> chip;
    if (place == Place::kAdapter) {
      chip = std::make_shared<W79eChip>(part == "W78E366-48" ? W78e366On48Pin() : W78e366On44Pin());
      InsertW79eOnAdapter(sim, chip);
    } else if (place == Place::kCable) {
      chip = MakeW79eChip(part);
      sim.InsertChip(W79eOnIspCable(chip), 1);
    } else {
      chip = MakeW79eChip(part);
      const W79ePart& p = chip->part();
      const bool foot = place == Place::kFoot || sim.model >= 3100 || p.rowBelow3100 == 0;
      sim.InsertChip(chip, foot ? p.row : p.rowBelow3100);
    }
    return chip;
  }
};

void Load(const std::vector<uint8_t>& bytes, size_t at = 0) { std::copy(bytes.begin(), bytes.end(), CodeBuffer + at); }
bool Holds(const std::vector<uint8_t>& bytes, size_t at) {
  return std::equal(bytes.begin(), bytes.end(), CodeBuffer + at);
}

struct Trip {
  const char* what;
  const char* tail;
  int32_t model;
  const char* firmware;
  const char* part;
  Place place;
  uint32_t size;
  uint32_t planted;
};

// The code of every front end: nibble bus (firmware 6 for the W78E366, whose
// configurations need it), byte commands, in circuit, in the socket, on the
// 44 and 48-pin adapters and on the cable.
const Trip kTrips[] = {
    {"W78E366 DIP40", "W78E366 1 len=65536 pkg=40", 3000, "6.00", "W78E366", Place::kSocket, 0x10000, 0xF123},
    {"W78E366 44", "W78E366 2 len=65536 pkg=44", 3000, "6.00", "W78E366-44", Place::kAdapter, 0x10000, 0x0800},
    {"W78E366 48", "W78E366 3 len=65536 pkg=48", 3000, "6.00", "W78E366-48", Place::kAdapter, 0x10000, 0x0801},
    {"W79E2051", "W79E2051 1 len=2048 vcc=5000", 3000, "4.00", "W79E2051", Place::kSocket, 0x800, 0x7FF},
    {"W79E2051 pin maps", "W79E2051 1 len=2048 vcc=5000", 3000, "6.00", "W79E2051", Place::kSocket, 0x800, 0x123},
    {"W79E9311", "W79E2051 4 len=4096 vcc=5000 cfg=1", 3000, "4.00", "W79E9311", Place::kSocket, 0x1000, 0x345},
    {"W79E225", "W79E225 1 len=16384 ee=256 vcc=5000", 3000, "4.00", "W79E225", Place::kSocket, 0x4000, 0x3FC1},
    {"W79E82X row 2", "W79E82X 2 len=8192 ee=128 vcc=5000", 3000, "4.00", "W79E825", Place::kSocket, 0x2000, 0x1001},
    {"W79E82X row 12", "W79E82X 2 len=8192 ee=128 vcc=5000", 3100, "6.00", "W79E825", Place::kSocket, 0x2000, 0x41},
    {"W79E82X DIP28", "W79E82X 1 len=8192 ee=128 vcc=5000 cfg=2", 3000, "4.00", "W79E8213", Place::kSocket, 0x2000,
     0x1FFF},
    {"W79E82ISP cable", "W79E82ISP 1 pkg=0 len=8192 ee=128", 3100, "6.00", "W79E825", Place::kCable, 0x2000, 0x1234},
    {"W79E82ISP socket", "W79E82ISP 2 len=8192 ee=128", 3000, "4.00", "W79E825", Place::kFoot, 0x2000, 0x0040},
    {"W79E82ISP socket pin maps", "W79E82ISP 2 len=8192 ee=128", 3000, "6.00", "W79E825", Place::kFoot, 0x2000,
     0x1000},
};

class WinbondCodeTrip : public testing::TestWithParam<Trip> {};

TEST_P(WinbondCodeTrip, RoundTrip) {
  {
    const Trip& t = GetParam();
    WinbondSession session(t.firmware, t.model);
    auto chip = session.Put(t.part, t.place);
    ASSERT_TRUE(session.Select(t.what, t.tail));
    ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
    auto& code = chip->Cells(W79eSpace::Code);
    ASSERT_EQ(code.size(), t.size);
    const std::vector<uint8_t> data = TestPattern(t.size, t.size + t.planted);
    Load(data);

    ErrorFlag = 1;  // an earlier failure is none of this operation's
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(code, data);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, t.size + 1);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(Holds(data, 0));
    if (t.size < 0x10000) {
      EXPECT_EQ(CodeBuffer[t.size], 0) << "nothing past the code";
    }

    auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - data.begin());
    EXPECT_EQ(ErrorValue, *first);
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(code, std::vector<uint8_t>(t.size, 0xFF));

    Load(data);
    CodeBuffer[t.planted] = 0x58;
    chip->faults[size_t(W79eSpace::Code)].stuck.push_back({t.planted, 0x02, 0x02});
    // The write's own read-back finds the bit, and so does verify.
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, int32_t(t.planted));
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, int32_t(t.planted));
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, WinbondCodeTrip, testing::ValuesIn(kTrips), [](const auto& info) {
  std::string name = info.param.what;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// The W78E366's blank check and verify cover the whole main flash: a byte at
// 0xF000, far past the first sixteenth, is found; a chip that never takes its
// key answers nothing the module takes for its flash. A blank chip reads as a
// locked one does: its blank check ends on the configuration bytes.
TEST(WinbondTrips, W78E366ChecksTheWholeFlash) {
  WinbondSession session("6.00", 3000);
  auto chip = session.Put("W78E366", Place::kSocket);
  ASSERT_TRUE(session.Select("W78E366", "W78E366 1 len=65536 pkg=40"));
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_EQ(Count(session.sim.trace, "reply 64"), 0x10000u / 32 + 1 + 2)
      << "blocks of 32 and the supply check, then the configuration read and its supply check";
  chip->Cells(W79eSpace::Code)[0xF000] = 0x7E;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, 0xF000);
  EXPECT_EQ(ErrorValue, 0x7E);
  std::fill(CodeBuffer, CodeBuffer + 0x10000, 0xFF);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0xF000);

  chip->Cells(W79eSpace::Code)[0xF000] = 0xFF;
  CodeBuffer[0x10] = 0x00;
  chip->Cells(W79eSpace::Code)[0x10] = 0x00;
  chip->keyIgnored = true;
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_FALSE(chip->InWriterMode());
  EXPECT_TRUE(session.PowerIsOff());
}

// The LDROM: written by op 32 from buffer 0x10000, read back by op 27 with the
// main flash; the erase clears both.
TEST(WinbondTrips, W78E366Ldrom) {
  WinbondSession session("6.00", 3000);
  auto chip = session.Put("W78E366", Place::kSocket);
  ASSERT_TRUE(session.Select("W78E366", "W78E366 1 len=65536 pkg=40"));
  const std::vector<uint8_t> code = TestPattern(0x10000, 1);
  const std::vector<uint8_t> ldrom = TestPattern(0xA00, 2);
  Load(code);
  Load(ldrom, 0x10000);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpWriteData), 0);
  EXPECT_EQ(chip->Cells(W79eSpace::Boot), ldrom);
  std::memset(CodeBuffer, 0, 0x10A01);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(Holds(code, 0));
  EXPECT_TRUE(Holds(ldrom, 0x10000));
  EXPECT_EQ(CodeBuffer[0x10A00], 0);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(chip->Cells(W79eSpace::Boot), std::vector<uint8_t>(0xA00, 0xFF));
}

// The W79E225's boot ROM follows option box 1: "No LD" never touches it, "En
// LD" reads, checks and writes it right after the code; the data area by ops
// 31 and 32 after the boot ROM.
TEST(WinbondTrips, W79E225BootRomAndDataArea) {
  WinbondSession session("4.00", 3000);
  auto chip = session.Put("W79E225", Place::kSocket);
  ASSERT_TRUE(session.Select("W79E225*P44", "W79E225 1 len=16384 ee=256 vcc=5000"));
  EXPECT_EQ(Options[128], 0) << "No LD";
  const std::vector<uint8_t> code = TestPattern(0x4000, 3);
  const std::vector<uint8_t> boot = TestPattern(0x1000, 4);
  const std::vector<uint8_t> data = TestPattern(0x100, 5);
  Load(code);
  Load(boot, 0x4000);
  Load(data, 0x5000);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->Cells(W79eSpace::Boot), std::vector<uint8_t>(0x1000, 0xFF));
  std::memset(CodeBuffer + 0x4000, 0x11, 0x1000);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_EQ(CodeBuffer[0x4000], 0x11) << "the boot ROM's place stays as it was";

  Options[128] = 1;  // En LD
  Load(boot, 0x4000);
  EXPECT_EQ(session.Run(kOpBlankCheck), 1) << "the code is written";
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->Cells(W79eSpace::Code), code);
  EXPECT_EQ(chip->Cells(W79eSpace::Boot), boot);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  chip->faults[size_t(W79eSpace::Boot)].misread.push_back({0x20, 0x01});
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0x4020);
  chip->faults[size_t(W79eSpace::Boot)].misread.clear();
  std::memset(CodeBuffer, 0, 0x5000);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(Holds(code, 0));
  EXPECT_TRUE(Holds(boot, 0x4000));

  EXPECT_EQ(session.Run(kOpWriteData), 0);
  EXPECT_EQ(chip->Cells(W79eSpace::Data), data);
  std::memset(CodeBuffer + 0x5000, 0, 0x100);
  EXPECT_EQ(session.Run(kOpReadData), 0);
  EXPECT_TRUE(Holds(data, 0x5000));
  EXPECT_TRUE(session.PowerIsOff());
}

// The W79E82X's data area at 0xFC00 goes with the code: written, verified
// (a difference there is found at its address) and read.
TEST(WinbondTrips, W79E82XDataAreaGoesWithTheCode) {
  WinbondSession session("4.00", 3000);
  auto chip = session.Put("W79E825", Place::kSocket);
  ASSERT_TRUE(session.Select("W79E825", "W79E82X 2 len=8192 ee=128 vcc=5000"));
  const std::vector<uint8_t> code = TestPattern(0x2000, 6);
  const std::vector<uint8_t> data = TestPattern(0x80, 7);
  Load(code);
  Load(data, 0xFC00);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->Cells(W79eSpace::Data), data);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  CodeBuffer[0xFC05] ^= 0x10;
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, 0xFC05);
  EXPECT_EQ(ErrorValue, data[5]);
  std::memset(CodeBuffer, 0, 0x10000);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(Holds(code, 0));
  EXPECT_TRUE(Holds(data, 0xFC00));
}

// The in-circuit data area: op 32 writes it, ops 27 and 31 both read it.
TEST(WinbondTrips, W79E82ISPDataArea) {
  WinbondSession session("4.00", 3000);
  auto chip = session.Put("W79E825", Place::kFoot);
  ASSERT_TRUE(session.Select("W79E825(ICP)", "W79E82ISP 2 len=8192 ee=128"));
  const std::vector<uint8_t> data = TestPattern(0x80, 8);
  Load(data, 0xFC00);
  EXPECT_EQ(session.Run(kOpWriteData), 0);
  EXPECT_EQ(chip->Cells(W79eSpace::Data), data);
  for (int32_t op : {kOpRead, kOpReadData}) {
    std::memset(CodeBuffer + 0xFC00, 0, 0x80);
    EXPECT_EQ(session.Run(op), 0);
    EXPECT_TRUE(Holds(data, 0xFC00)) << op;
  }
  EXPECT_TRUE(session.sim.Grounded(15));
  EXPECT_TRUE(session.sim.Grounded(20)) << "the second ground of row 2";
}

struct ConfigTrip {
  const char* what;
  const char* tail;
  int32_t model;
  const char* firmware;
  const char* part;
  Place place;
  std::vector<int32_t> words;   // Options words written
  std::vector<uint8_t> wanted;  // the model's configuration bytes after
};

// Configuration bytes written, read back by the module, and read into the
// grid's words; the W78E366 writes byte 1 as 0xFF.
TEST(WinbondTrips, ConfigurationRoundTrips) {
  const ConfigTrip trips[] = {
      {"W78E366", "W78E366 1 len=65536 pkg=40", 3000, "6.00", "W78E366", Place::kSocket, {0x7F, 0x12, 0xBF, 0xFE},
       {0x7F, 0xFF, 0xBF, 0xFE}},
      {"W79E2051", "W79E2051 1 len=2048 vcc=5000", 3000, "4.00", "W79E2051", Place::kSocket, {0xFC, 0xDF},
       {0xFC, 0xDF}},
      {"W79E82X", "W79E82X 2 len=8192 ee=128 vcc=5000", 3000, "4.00", "W79E825", Place::kSocket, {0xEE, 0xBF},
       {0xEE, 0xBF}},
      {"W79E225", "W79E225 1 len=16384 ee=256 vcc=5000", 3000, "4.00", "W79E225", Place::kSocket, {0xFE, 0x7F},
       {0xFE, 0x7F}},
      {"W79E82ISP", "W79E82ISP 2 len=8192 ee=128", 3000, "4.00", "W79E825", Place::kFoot, {0xEE, 0xBF},
       {0xEE, 0xBF}},
      {"W79E82ISP cable", "W79E82ISP 1 pkg=0 len=8192 ee=128", 3100, "6.00", "W79E825", Place::kCable, {0x3E, 0xFF},
       {0x3E, 0xFF}},
  };
  for (const auto& t : trips) {
    SCOPED_TRACE(t.what);
    WinbondSession session(t.firmware, t.model);
    auto chip = session.Put(t.part, t.place);
    ASSERT_TRUE(session.Select(t.what, t.tail));
    for (size_t k = 0; k < t.words.size(); ++k) Options[k] = t.words[k];
    EXPECT_EQ(session.Run(kOpWriteConfig), 0);
    EXPECT_EQ(chip->Cells(W79eSpace::Config), t.wanted);
    for (size_t k = 0; k < t.words.size(); ++k) Options[k] = 0;
    EXPECT_EQ(session.Run(kOpReadConfig), 0);
    for (size_t k = 0; k < t.words.size(); ++k) {
      if (t.wanted.size() == 2 || k != 1) {
        EXPECT_EQ(Options[k], t.wanted[k]) << k;
      }
    }
    // A bit the chip cannot set back without an erase: the read-back says so.
    Options[0] = 0xFF;
    EXPECT_EQ(session.Run(kOpWriteConfig), 1);
    EXPECT_EQ(session.ui.LastLog(), "Ошибка записи конфигурации!");
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// The configuration bytes sit where cfa= says (0xFD00 without it, as above).
TEST(WinbondTrips, ConfigurationAddressFromTheLine) {
  for (const char* tail : {"W79E82X 2 len=8192 ee=128 cfa=0xFE00", "W79E82ISP 2 len=8192 ee=128 cfa=0xFE00"}) {
    SCOPED_TRACE(tail);
    WinbondSession session("4.00", 3000);
    W79ePart part = *FindW79ePart("W79E825");
    part.base[size_t(W79eSpace::Config)] = 0xFE00;
    auto chip = std::make_shared<W79eChip>(part);
    session.sim.InsertChip(chip, std::string(tail).starts_with("W79E82ISP") ? part.row : part.rowBelow3100);
    ASSERT_TRUE(session.Select("X", tail));
    Options[0] = 0x5F;
    Options[1] = 0x7F;
    EXPECT_EQ(session.Run(kOpWriteConfig), 0);
    EXPECT_EQ(chip->Cells(W79eSpace::Config), (std::vector<uint8_t>{0x5F, 0x7F}));
  }
}

// The identification check: 0xDA first passes whatever ExpectedId holds;
// another company code fails with "Неконтакт ножки!" and nothing is written.
TEST(WinbondTrips, W79E82ISPIdentificationCheck) {
  WinbondSession session("4.00", 3000);
  auto chip = session.Put("W79E825", Place::kFoot);
  ASSERT_TRUE(session.Select("W79E825(ICP)", "W79E82ISP 2 len=8192 ee=128"));
  ExpectedId[0] = 0x1E;
  ExpectedId[1] = 0x52;
  Load(TestPattern(0x2000, 9));
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(session.Run(kOpReadId), 0);
  EXPECT_EQ(session.ui.LastLog(), "MFA=da,08,25");

  // Another maker's chip is not erased either.
  chip->companyId = 0x1E;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LogTexts().front(), "Неконтакт ножки!");
  EXPECT_EQ(chip->Cells(W79eSpace::Code), TestPattern(0x2000, 9));
  chip->companyId = 0xDA;

  EXPECT_EQ(session.Run(kOpErase), 0);
  chip->companyId = 0x1E;
  session.ui.log.clear();
  for (int32_t op : {kOpWrite, kOpWriteData, kOpVerify, kOpRead}) {
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(session.ui.LogTexts().front(), "Неконтакт ножки!");
    session.ui.log.clear();
  }
  EXPECT_EQ(chip->Cells(W79eSpace::Code), std::vector<uint8_t>(0x2000, 0xFF));
  EXPECT_EQ(chip->Cells(W79eSpace::Data), std::vector<uint8_t>(0x80, 0xFF));
  EXPECT_EQ(session.Run(kOpReadId), 1);
  EXPECT_EQ(session.ui.LogTexts(), (std::vector<std::string>{"Неконтакт ножки!", "MFA=1e,08,25"}));
  EXPECT_TRUE(session.PowerIsOff());
}

// A weak supply stops every operation of every module with "Питание слабое!",
// ErrorFlag 1, nothing on, the chip untouched.
TEST(WinbondTrips, AWeakSupplyStopsEveryOperation) {
  const Trip* lines[] = {&kTrips[0], &kTrips[3], &kTrips[6], &kTrips[7], &kTrips[10], &kTrips[11]};
  for (const Trip* t : lines) {
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadId,
                       kOpReadConfig, kOpReadData, kOpWriteData}) {
      SCOPED_TRACE(std::string(t->what) + " op " + std::to_string(op));
      WinbondSession session(t->firmware, t->model);
      auto chip = session.Put(t->part, t->place);
      ASSERT_TRUE(session.Select(t->what, t->tail));
      Load(std::vector<uint8_t>(0x10A00, 0));
      session.sim.weakSupply = true;
      session.ui.log.clear();
      const int32_t result = session.Run(op);
      const auto log = session.ui.LogTexts();
      if (log != std::vector<std::string>{"Операция не поддерживается!"}) {
        EXPECT_EQ(result, 1);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "Питание слабое!");
      }
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_EQ(chip->Cells(W79eSpace::Code), std::vector<uint8_t>(chip->Cells(W79eSpace::Code).size(), 0xFF));
    }
  }
}

}  // namespace
