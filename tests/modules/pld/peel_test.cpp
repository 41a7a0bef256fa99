// PEEL22CV10, PEEL20GC10 and PEEL18CV8 against the PEEL models: round trips of
// a .JED file, planted cells found by fuse number (the row packing, the
// 20CG10's skipped rows), protect, erase and configuration read-backs, a weak
// supply, and what is refused with nothing sent. The models are our reading
// throughout (see peel.h): these round trips show that module and model agree,
// not that a real part is programmed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "modules/pld/gal_session.h"
#include "shell/jedec.h"
#include "shell/operations.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/peel.h"
#include "support/temp_folder.h"

namespace {

class PeelSession : public MemorySession {
 public:
  PeelSession(const char* firmware, int32_t model = 3000) : MemorySession(model) {
    scope.Assume(model, firmware);
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  }
  std::shared_ptr<Peel> Insert(const char* part) {
    const PeelDescription* found = FindPeelPart(part);
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<Peel>(*found);
    sim.InsertChip(chip, SimChipPlace(*chip, Model()).row);
    return chip;
  }
  static std::string Fuses(int n) { return std::string(reinterpret_cast<const char*>(CodeBuffer), size_t(n)); }
  static void Load(const std::string& fuses) { std::copy(fuses.begin(), fuses.end(), CodeBuffer); }
};

struct Case {
  const char* part;  // the model's name
  const char* tail;
  const char* firmware;
  int fuses;    // the JEDEC map
  int reached;  // the fuses the module programs and compares
};
constexpr Case kCases[] = {
    {"PEEL22CV10A", "PEEL22CV10 1", "4.00", 5828, 5828}, {"PEEL22CV10A", "PEEL22CV10 1", "6.00", 5828, 5828},
    {"PEEL20CG10A", "PEEL20GC10 1", "4.00", 4088, 4088}, {"PEEL20CG10A", "PEEL20GC10 1", "6.00", 4088, 4088},
    {"PEEL18CV8", "PEEL18CV8 1", "4.00", 2696, 2592},
};
constexpr const Case& k22cv10 = kCases[1];
constexpr const Case& k20cg10 = kCases[2];
constexpr const Case& k18cv8 = kCases[4];

std::string Trace(const Case& c) { return std::string(c.part) + " " + c.firmware; }

// Reached fuses in a pattern that tells rows, columns and configuration cells
// apart; the fuses no command reaches stay '1'.
std::string PeelPattern(const Case& c, uint32_t seed) {
  std::string fuses(size_t(c.fuses), '1');
  uint32_t x = seed;
  for (int f = 0; f < c.reached; ++f) {
    x = x * 1664525u + 1013904223u;
    fuses[size_t(f)] = (x >> 27) % 3 == 0 ? '0' : '1';
  }
  return fuses;
}

// The trace index of the first line starting with `prefix` whose value is not
// 0 (-1 when none).
int FirstNonZero(const std::vector<std::string>& trace, const std::string& prefix) {
  for (size_t i = 0; i < trace.size(); ++i)
    if (trace[i].rfind(prefix, 0) == 0 && std::stoul(trace[i].substr(prefix.size()), nullptr, 16) != 0) return int(i);
  return -1;
}
int FirstLine(const std::vector<std::string>& trace, const std::string& prefix) {
  for (size_t i = 0; i < trace.size(); ++i)
    if (trace[i].rfind(prefix, 0) == 0) return int(i);
  return -1;
}

TEST(PeelRoundTrip, ErasesWritesVerifiesAndReadsBackAJedecFile) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Trace(c));
    PeelSession session(c.firmware);
    auto chip = session.Insert(c.part);
    ASSERT_TRUE(chip);
    EXPECT_EQ(ListedTail(c.part), c.tail);  // the shipped device line
    ASSERT_TRUE(session.Select(c.part, c.tail));
    ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
    EXPECT_EQ(ChipInfo[lastCodeAddress], c.fuses);
    EXPECT_EQ(FuseMap.fuseCount, c.fuses);
    const int columns = chip->description().columns;
    EXPECT_EQ(FuseMap.fusesPerRow, columns);

    chip->fuses.Load(std::string(size_t(chip->fuses.FuseCount()), '0'));
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, 0);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошиб. на 0000"});
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_EQ(chip->fuses.Fuses(), std::string(size_t(chip->fuses.FuseCount()), '1'));
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    // The erased state is also what a secured chip shows: said, and passed.
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Возможно не снята защита ИМС!"});
    session.ui.log.clear();

    const std::string pattern = PeelPattern(c, uint32_t(c.fuses));
    TempFolder folder;
    ASSERT_EQ(ReadJedecFile(FuseMap, folder.Write("in.jed", JedecFile(pattern, columns))), LoadResult::kLoaded);
    ASSERT_EQ(PeelSession::Fuses(c.fuses), pattern);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->JedecFuses().substr(0, size_t(c.reached)), pattern.substr(0, size_t(c.reached)));
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, 8000);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_EQ(PeelSession::Fuses(c.fuses), pattern);
    EXPECT_EQ(CodeBuffer[c.fuses], 0);  // nothing past the map
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_TRUE(session.ui.log.empty());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

std::vector<std::string> DirectiveList() {
  std::vector<std::string> list;
  for (size_t i = 0; Directives[i] != nullptr; ++i) {
    list.emplace_back(Directives[i]);
    if (list.back() == "$end") break;
  }
  return list;
}

// What the shell is told: the fuse count itself, a fuse map, ground on pin 20,
// the 24-pin parts' contacts (none checked on the 18CV8), its grid set.
TEST(PeelRoundTrip, DescribesTheChipToTheShell) {
  const std::vector<std::string> fixed = {"$Fonc:",    "21 Стир.",        "22 Пров.", "23 Зпс. ", "24 Сверка",
                                          "26 Защита  ", "$DisTool:", "25,28,29,30,31,"};
  for (const Case* c : {&k22cv10, &k20cg10, &k18cv8}) {
    SCOPED_TRACE(Trace(*c));
    PeelSession session(c->firmware);
    ASSERT_TRUE(session.Select(c->part, c->tail));
    EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 6), (std::vector<int32_t>{c->fuses, 0, 0, 1, 0, 20}));
    const bool dip24 = c != &k18cv8;
    EXPECT_EQ(UnpackPinMask(ChipInfo), dip24 ? 0xFFFFFF00ull : 0ull);
    std::vector<std::string> list = fixed;
    if (dip24) list.insert(list.end(), {"$Grid1:"});
    list.push_back("$end");
    EXPECT_EQ(DirectiveList(), list);
    EXPECT_EQ(FuseMap.rowCount, c->fuses == 5828 ? 134 : c->fuses == 4088 ? 93 : 75);
  }
}

// Each operation checks the supply with VCC on before the programming level
// reaches a pin. The chip stays erased: protect cannot show its effect there
// and read cannot tell it from a secured one, so both end failed.
TEST(PeelRoundTrip, NoVppBeforeTheSupplyIsChecked) {
  for (const Case* c : {&k22cv10, &k20cg10, &k18cv8}) {
    SCOPED_TRACE(Trace(*c));
    PeelSession session(c->firmware);
    session.Insert(c->part);
    ASSERT_TRUE(session.Select(c->part, c->tail));
    PeelSession::Load(std::string(size_t(c->fuses), '1'));
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
      SCOPED_TRACE(op);
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(op), op == kOpProtect || op == kOpRead ? 1 : 0);
      const auto& trace = session.sim.trace;
      const int vpp = FirstNonZero(trace, "param 0x14 = ");
      ASSERT_GE(vpp, 0);
      EXPECT_LT(FirstNonZero(trace, "param 0x15 = "), vpp);  // VCC routed
      EXPECT_LT(FirstLine(trace, "param 0x1F"), vpp);      // and checked
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
    }
  }
}

// A chip written with the pattern, `fuse` stuck at `level` and the pattern
// giving it the other, which the write's own read-back finds there.
struct Written {
  PeelSession session;
  std::shared_ptr<Peel> chip;
  std::string pattern;
  Written(const Case& c, int fuse = -1, int level = 0) : session(c.firmware) {
    chip = session.Insert(c.part);
    EXPECT_TRUE(session.Select(c.part, c.tail));
    pattern = PeelPattern(c, 7);
    if (fuse >= 0) {
      pattern[size_t(fuse)] = level ? '0' : '1';
      chip->fuses.StickCell(fuse, level);
    }
    PeelSession::Load(pattern);
    EXPECT_EQ(session.Run(kOpWrite), fuse >= 0 ? 1 : 0);
    if (fuse >= 0) {
      EXPECT_EQ(ErrorAddress, fuse);
    }
    session.ui.log.clear();
  }
};

// Verify names a cell that did not take by its JEDEC fuse and shows the
// character read: rows 0 and 7 of a group and its last column; on the 20CG10
// the first map row after a skip of 2 (chip row 18 is map row 16) and the
// first after the group with skip 8 (chip row 64 is map row 44). The write
// reads its configuration cells back, so those are pinned by a map that
// differs from the chip after the write.
TEST(PeelRoundTrip, VerifyNamesAPlantedCellByItsFuseNumber) {
  const struct {
    const Case& chip;
    int fuse;
    bool config;
  } cases[] = {
      {k22cv10, 24 * 44 + 5, false},  {k22cv10, 31 * 44 + 43, false}, {k22cv10, 131 * 44 + 0, false},
      {k22cv10, 5827, true},          {k22cv10, 5808, true},          {k20cg10, 16 * 44 + 3, false},
      {k20cg10, 44 * 44 + 43, false}, {k20cg10, 91 * 44 + 1, false},  {k20cg10, 4048 + 37, true},
      {k20cg10, 4048 + 2, true},      {k18cv8, 0, false},             {k18cv8, 7 * 36 + 35, false},
      {k18cv8, 71 * 36 + 20, false},
  };
  int level = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(Trace(c.chip) + " fuse " + std::to_string(c.fuse));
    level ^= 1;
    Written t(c.chip, c.config ? -1 : c.fuse, level);
    std::string shown = t.pattern;
    if (c.config) {
      level = t.pattern[size_t(c.fuse)] - '0';
      CodeBuffer[c.fuse] = uint8_t(t.pattern[size_t(c.fuse)] ^ 1);
    }
    shown[size_t(c.fuse)] = char('0' + level);
    EXPECT_EQ(t.session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, c.fuse);
    EXPECT_EQ(ErrorValue, '0' + level);
    char log[32];
    std::snprintf(log, sizeof log, "Ошиб. на %04d", c.fuse);
    EXPECT_EQ(t.session.ui.LogTexts(), std::vector<std::string>{log});
    EXPECT_TRUE(t.session.PowerIsOff());
    // Read shows the chip's level there and the pattern elsewhere.
    EXPECT_EQ(t.session.Run(kOpRead), 0);
    EXPECT_EQ(PeelSession::Fuses(c.chip.fuses), shown);
    EXPECT_TRUE(t.session.sim.errors.empty()) << t.session.sim.errors.front();
  }
}

// A secured chip reads erased: verify fails at the first programmed fuse until
// an erase clears the security, and one against what the read took passes
// saying the chip may be secured.
TEST(PeelRoundTrip, AProtectedChipFailsVerifyUntilErased) {
  for (const Case* c : {&k22cv10, &k20cg10, &k18cv8}) {
    SCOPED_TRACE(Trace(*c));
    Written t(*c);
    EXPECT_EQ(t.session.Run(kOpProtect), 0);
    EXPECT_TRUE(t.chip->fuses.Secured());
    EXPECT_EQ(t.session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, int32_t(t.pattern.find('0')));
    EXPECT_EQ(ErrorValue, '1');
    // Read, it shows every fuse erased; verified against that, it passes
    // saying what it may be.
    std::memset(CodeBuffer, 0, size_t(c->fuses));
    EXPECT_EQ(t.session.Run(kOpRead), 1);
    t.session.ui.log.clear();
    EXPECT_EQ(t.session.Run(kOpVerify), 0);
    ReportResult(ErrorFlag);
    EXPECT_EQ(t.session.ui.LogTexts(),
              (std::vector<std::string>{"Возможно не снята защита ИМС!", "Сделано. Возможно не снята защита ИМС!"}));
    EXPECT_EQ(t.session.Run(kOpErase), 0);
    EXPECT_FALSE(t.chip->fuses.Secured());
    EXPECT_EQ(t.session.Run(kOpBlankCheck), 0);
    EXPECT_TRUE(t.session.PowerIsOff());
    EXPECT_TRUE(t.session.sim.errors.empty()) << t.session.sim.errors.front();
  }
}

// Protect on a chip that reads erased could not show the security take:
// refused, the chip left as it was.
TEST(PeelRoundTrip, ProtectOnAnErasedChipIsRefused) {
  for (const Case* c : {&k22cv10, &k18cv8}) {
    SCOPED_TRACE(Trace(*c));
    PeelSession session(c->firmware);
    auto chip = session.Insert(c->part);
    ASSERT_TRUE(session.Select(c->part, c->tail));
    EXPECT_EQ(session.Run(kOpProtect), 1);
    EXPECT_EQ(session.ui.LogTexts().back(),
              "Защиту не проверить: ИМС чистая, уже защищена или её нет в панели!");
    EXPECT_FALSE(chip->fuses.Secured());
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// Erase and write read back what no status reports: a cell that stays
// programmed fails the erase, a configuration cell that did not take fails
// the write, each at its fuse.
TEST(PeelRoundTrip, EraseAndConfigurationAreReadBack) {
  {
    Written t(k20cg10, 16 * 44 + 3, 0);
    EXPECT_EQ(t.session.Run(kOpErase), 1);
    EXPECT_EQ(ErrorAddress, 16 * 44 + 3);
    EXPECT_EQ(t.session.ui.LogTexts(), std::vector<std::string>{"Ошибка очистки!"});
    EXPECT_TRUE(t.session.PowerIsOff());
  }
  {
    PeelSession session(k22cv10.firmware);
    auto chip = session.Insert(k22cv10.part);
    ASSERT_TRUE(session.Select(k22cv10.part, k22cv10.tail));
    chip->fuses.StickCell(5809, 1);
    std::string pattern(5828, '1');
    pattern[5809] = '0';
    PeelSession::Load(pattern);
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, 5809);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошиб. конфиг!"});
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// A weak supply ends blank check and verify with its message and no fuse
// compared, VPP never routed; the other operations end the same way.
TEST(PeelRoundTrip, AWeakSupplyEndsEveryOperationBeforeVpp) {
  for (const Case* c : {&k22cv10, &k20cg10, &k18cv8}) {
    SCOPED_TRACE(Trace(*c));
    Written t(*c);
    t.session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
      SCOPED_TRACE(op);
      t.session.sim.ClearRecord();
      t.session.ui.log.clear();
      std::memset(ReplyBuffer, 0, 4096);  // what a compare of a failed read would find
      PeelSession::Load(t.pattern);
      EXPECT_EQ(t.session.Run(op), 1);
      EXPECT_EQ(t.session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_EQ(ErrorAddress, 0);
      EXPECT_EQ(FirstNonZero(t.session.sim.trace, "param 0x14 = "), -1);
      EXPECT_TRUE(t.session.PowerIsOff());
      EXPECT_EQ(PeelSession::Fuses(c->fuses), t.pattern);
    }
    EXPECT_EQ(t.chip->JedecFuses().substr(0, size_t(c->reached)), t.pattern.substr(0, size_t(c->reached)));
    EXPECT_FALSE(t.chip->fuses.Secured());
  }
}

// The 18CV8's fuses after its array are reached by no command: a map that
// clears one is refused before anything is sent.
TEST(PeelRoundTrip, An18cv8MapClearingAnUnreachedFuseIsRefused) {
  PeelSession session("4.00");
  auto chip = session.Insert("PEEL18CV8");
  ASSERT_TRUE(session.Select("PEEL18CV8", "PEEL18CV8 1"));
  std::string map(2696, '1');
  map[2600] = '0';
  PeelSession::Load(map);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, 2600);
  EXPECT_TRUE(session.sim.writes.empty());
  ASSERT_EQ(session.ui.LogTexts().size(), 1u);
  const std::string text = session.ui.LogTexts().front();
  EXPECT_NE(text.find("2600"), std::string::npos) << text;
  EXPECT_EQ(chip->JedecFuses(), std::string(2696, '1'));
}

// The 18CV8's wiring has no pin map: from firmware 5 on it is refused at
// selection with nothing sent, and every operation says why.
TEST(PeelRoundTrip, The18cv8IsRefusedWherePinMapsAreLoaded) {
  PeelSession session("6.00");
  session.Insert("PEEL18CV8");
  session.sim.ClearRecord();
  EXPECT_TRUE(session.Select("PEEL18CV8", "PEEL18CV8 1"));
  ASSERT_EQ(session.ui.messages.size(), 1u);
  const std::string refusal = session.ui.messages.front();
  EXPECT_NE(refusal.find("Peel_18cv8"), std::string::npos) << refusal;
  EXPECT_EQ(ChipInfo[lastCodeAddress], 0);
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpRead), 1);
  EXPECT_TRUE(session.sim.writes.empty());
  EXPECT_NE(session.ui.LastLog().find("Peel_18cv8"), std::string::npos);
}

}  // namespace
