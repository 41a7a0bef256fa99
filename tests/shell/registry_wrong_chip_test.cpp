// Every family key that reads its chip's identification, with another chip in
// the socket that answers (a model of the same family with another
// identification, or of the nearest family's): each step that changes the chip
// (erase, write, configuration write, protect, protection off, the data-area
// write alone, and Go with every entry ticked) asks the operator. Answered No,
// nothing is written, erased, protected or configured: the chip read back
// through its own line before and after is the same, no result line says done,
// and the log names the identification that was found. Answered Yes, the step
// goes on as the operator chose: asked once, not stopped at the
// identification, and an erase or a write changes the chip. Through detection,
// the shipped list and the shell's own handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/chosen_device.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "shell/apply_chip.h"
#include "shell/operations.h"
#include "shell/registry_tables.h"
#include "shell/select_family.h"
#include "support/end_to_end.h"
#include "support/recording_ui.h"
#include "support/supply_invariant.h"

namespace {

struct WrongChipRow {
  const char* key;    // the family key of the line under test
  const char* maker;  // the line, as the model's list shows it
  const char* name;
  const char* chip;      // the simulator's name of the chip in the socket
  const char* ownMaker;  // the chip's own line in the same list, to read it back
  const char* ownName;
  // The identification the chip answers, as the log names it, where its own
  // line carries none; empty: its own line's first two bytes.
  const char* found = "";
  int32_t model = 3000;
  const char* firmware = "6.00";
  int32_t variant = 0;  // 1: the model's in-circuit list
  // The bytes each write covers (the address range from 0) where a whole
  // chip would take long; 0: the whole chip.
  int32_t range = 0;
  // Whether the chip takes the line's erase and write (a model of the same
  // family): answered yes, they change it. A chip of another family may not.
  bool takesTheLines = true;
  // Whether its own line reads the chip back (a read, with the data area and
  // the configuration). A family without a read shows a write that should
  // not have happened only in its result line.
  bool readsBack = true;
  // Whether the chip answers the line's identification read with its first
  // two bytes (it takes no such command): `found` is then what its own line
  // read there.
  bool foundInData = false;
  // Where the module refuses another chip outright, asking nothing: what its
  // log says of the chip it read (the whole text; `found` is then unused).
  const char* refusal = nullptr;
  // Steps the line refuses before anything reaches the chip (bit op), and why.
  uint64_t refused = 0;
  const char* why = "";

  WrongChipRow Found(const char* id) const { return With([&](WrongChipRow& r) { r.found = id; }); }
  WrongChipRow On(int32_t m, const char* f) const {
    return With([&](WrongChipRow& r) {
      r.model = m;
      r.firmware = f;
    });
  }
  WrongChipRow InCircuit() const { return With([](WrongChipRow& r) { r.variant = 1; }); }
  WrongChipRow Range(int32_t bytes) const { return With([&](WrongChipRow& r) { r.range = bytes; }); }
  WrongChipRow RefusesOutright(const char* said) const { return With([&](WrongChipRow& r) { r.refusal = said; }); }
  WrongChipRow NoReadBack() const { return With([](WrongChipRow& r) { r.readsBack = false; }); }
  WrongChipRow FoundInData() const { return With([](WrongChipRow& r) { r.foundInData = true; }); }
  WrongChipRow OtherFamily() const { return With([](WrongChipRow& r) { r.takesTheLines = false; }); }
  WrongChipRow Refuses(int32_t op, const char* reason) const {
    return With([&](WrongChipRow& r) {
      r.refused |= uint64_t{1} << op;
      r.why = reason;
    });
  }
  template <class F>
  WrongChipRow With(F f) const {
    WrongChipRow r = *this;
    f(r);
    return r;
  }
};

WrongChipRow Row(const char* key, const char* maker, const char* name, const char* chip, const char* ownMaker,
                 const char* ownName) {
  return {key, maker, name, chip, ownMaker, ownName};
}

void PrintTo(const WrongChipRow& r, std::ostream* os) {
  *os << r.key << " " << r.name << " with " << r.chip << " on " << r.model << " " << r.firmware
      << (r.variant ? " (ISP list)" : "");
}

std::string NameOf(const testing::TestParamInfo<WrongChipRow>& info) {
  const WrongChipRow& r = info.param;
  return CaseName(std::string(r.key) + "_" + r.chip + (r.variant ? "_isp" : ""), r.model, r.firmware);
}

constexpr const char* kDone = "Сделано.";
constexpr const char* kGoDone = "Завершено, обработка заняла";
constexpr const char* kCancelled = "Отменено.";

bool SaysDone(const std::vector<std::string>& log) {
  return std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.find(kDone) != std::string::npos || l.starts_with(kGoDone);
  });
}

bool SaysCancelled(const std::vector<std::string>& log) {
  return std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.ends_with(kCancelled); });
}

bool Names(const std::vector<std::string>& log, const std::string& text) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// As the list dialog takes a line of the connected model's list.
bool SelectListed(int32_t variant, const std::string& maker, const std::string& name) {
  const auto lines = ReadDeviceListFile(DeviceListPath(ProgrammerModel, variant));
  if (!lines) return false;
  for (const std::string& line : *lines) {
    const std::optional<ListedDevice> device = ParseListedDevice(line);
    if (device && device->maker == maker && device->name == name)
      return ChooseDevice(name, device->tail, variant) == 1 && !ChipRefused();
  }
  return false;
}

// What the chip holds, read through its own line into a cleared buffer: code,
// data area and configuration words.
struct ChipContents {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> words;
  std::vector<std::string> log;
  bool operator==(const ChipContents& o) const { return bytes == o.bytes && words == o.words; }
};

// The first address where two readings differ, for a failure message.
std::string FirstDifference(const ChipContents& a, const ChipContents& b) {
  char text[96];
  for (size_t i = 0; i < std::min(a.bytes.size(), b.bytes.size()); ++i) {
    if (a.bytes[i] == b.bytes[i]) continue;
    std::snprintf(text, sizeof text, "byte %05zX: %02X, then %02X", i, a.bytes[i], b.bytes[i]);
    return text;
  }
  for (size_t i = 0; i < std::min(a.words.size(), b.words.size()); ++i) {
    if (a.words[i] == b.words[i]) continue;
    std::snprintf(text, sizeof text, "configuration word %zu: %X, then %X", i, unsigned(a.words[i]),
                  unsigned(b.words[i]));
    return text;
  }
  return "sizes " + std::to_string(a.bytes.size()) + " and " + std::to_string(b.bytes.size());
}

class WrongChipSession {
 public:
  explicit WrongChipSession(const WrongChipRow& row) : r(row), e(row.model, row.firmware) {}

  bool SelectOwn() { return Ranged(SelectListed(r.variant, r.ownMaker, r.ownName)); }
  bool SelectLine() { return Ranged(SelectListed(r.variant, r.maker, r.name)); }

  bool Ranged(bool chosen) const {
    if (chosen && r.range > 0) {
      Options[64] = 0;
      Options[65] = r.range - 1;
      Options[66] = 0;
    }
    return chosen;
  }

  // The chip read through its own line; the line under test chosen again after.
  ChipContents ReadOwn() {
    ChipContents c;
    if (!SelectOwn()) {
      ADD_FAILURE() << "the chip's own line " << r.ownName << " is not chosen";
      return c;
    }
    c.log = e.ReadBack(0x00);
    c.bytes.assign(CodeBuffer, CodeBuffer + registry_tables::ImageEnd());
    c.words.assign(Options, Options + 64);
    EXPECT_TRUE(SelectLine()) << "the line under test is chosen again";
    return c;
  }

  const WrongChipRow& r;
  EndToEnd e;
};

// A step that changes the chip, as the operator starts it.
struct Step {
  int32_t op;  // 0: Go with every entry ticked
  const char* what;
  bool viaGo;  // run as the Go list's only ticked entry
};

constexpr Step kSteps[] = {
    {kOpErase, "erase", false},          {kOpWrite, "write", false},      {kOpWriteConfig, "config", false},
    {kOpProtect, "protect", false},      {kOpUnprotect, "protection off", true},
    {kOpWriteData, "data write", true},  {0, "go", true},
};

bool InGoList(int32_t op) { return std::find(GoList, GoList + GoCount, op) != GoList + GoCount; }

bool Offered(const Step& s) {
  if (s.op == 0) return GoCount > 0;
  return s.viaGo ? InGoList(s.op) : ChipWindow.OpEnabled(s.op);
}

void RunStep(EndToEnd& e, const Step& s) {
  if (!s.viaGo) {
    switch (s.op) {
      case kOpErase: ToolEraseExecute(); return;
      case kOpWrite: ToolWriteExecute(); return;
      case kOpWriteConfig: ToolWriteCfgExecute(); return;
      case kOpProtect: ToolLockExecute(); return;
    }
  }
  for (int32_t i = 0; i < GoCount; ++i) e.Tick(GoList[i], s.op == 0 || GoList[i] == s.op);
  ButtonGoClick();
}

bool Refused(const WrongChipRow& r, const Step& s) { return s.op != 0 && ((r.refused >> s.op) & 1) != 0; }

// A step the module does not serve for this chip says so before anything
// reaches it.
bool NotServed(const std::vector<std::string>& log) { return Names(log, "Операция не поддерживается!"); }

// The questions a step may ask of one chip: erase is followed by its blank
// check, which some families start with the identification too.
size_t MostQuestions(const Step& s) { return s.op == kOpErase ? 2 : 1; }

std::string HexPair(uint8_t a, uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X %02X", a, b);
  return text;
}

class RegistryWrongChip : public testing::TestWithParam<WrongChipRow> {};

TEST_P(RegistryWrongChip, AnotherChipIsAskedAbout) {
  const WrongChipRow& r = GetParam();
  WrongChipSession t(r);
  EndToEnd& e = t.e;
  ASSERT_TRUE(e.detected);
  ASSERT_TRUE(t.SelectLine()) << "the line under test";
  const bool erases = ChipWindow.OpEnabled(kOpErase) || InGoList(kOpErase);
  ASSERT_TRUE(t.SelectOwn()) << "the chip's own line " << r.ownName;
  std::string found = *r.found != '\0' ? r.found : HexPair(ExpectedId[0], ExpectedId[1]);
  ASSERT_NE(e.Place(r.chip), nullptr) << r.chip;
  size_t from = e.ui.log.size();
  if (erases) {
    // Something an erase would clear on the fresh (blank) chip; a line that
    // cannot erase finds the chip blank.
    registry_tables::FillImage(0x1234567u);
    ToolWriteExecute();
    ASSERT_TRUE(SaysDone(e.LogSince(from))) << "written through its own line: "
                                            << testing::PrintToString(e.LogSince(from));
  }
  ChipContents before;
  if (r.readsBack) {
    before = t.ReadOwn();
    ASSERT_TRUE(ReadSucceeded(before.log)) << testing::PrintToString(before.log);
    if (r.foundInData) found = HexPair(before.bytes.at(0), before.bytes.at(1));
  }
  ASSERT_TRUE(t.SelectLine()) << "the line under test";
  const std::string wanted = r.refusal != nullptr ? std::string(r.refusal) : "прочитано " + found;
  const size_t askedEach = r.refusal != nullptr ? 0 : 1;

  // Answered no: nothing reaches the chip but the identification read, which
  // a chip of another family may not know.
  std::optional<SimulatorFaultsExpected> idReadOfAnother;
  if (!r.takesTheLines) idReadOfAnother.emplace("the identification read of the line's family");
  std::string ranNo;
  for (const Step& s : kSteps) {
    if (!Offered(s)) continue;
    SCOPED_TRACE(s.what);
    ranNo += std::string(ranNo.empty() ? "" : ", ") + s.what;
    registry_tables::FillImage(0x7654321u);
    const size_t asked = e.ui.questions.size();
    from = e.ui.log.size();
    RunStep(e, s);
    const std::vector<std::string> log = e.LogSince(from);
    EXPECT_FALSE(SaysDone(log)) << testing::PrintToString(log);
    if (Refused(r, s) || NotServed(log)) {
      EXPECT_EQ(e.ui.questions.size(), asked) << "refused before the chip " << r.why << ": "
                                              << testing::PrintToString(log);
      continue;
    }
    EXPECT_TRUE(Names(log, wanted)) << "names " << wanted << ": " << testing::PrintToString(log);
    EXPECT_LE(e.ui.questions.size(), asked + askedEach * MostQuestions(s)) << testing::PrintToString(log);
  }
  ASSERT_FALSE(ranNo.empty()) << "no step offered";
  if (r.takesTheLines) {
    EXPECT_TRUE(e.sim.errors.empty()) << testing::PrintToString(e.sim.errors);
  }
  idReadOfAnother.reset();
  if (r.readsBack) {
    const ChipContents after = t.ReadOwn();
    EXPECT_TRUE(after == before) << "the chip changed after " << ranNo << " answered no: "
                                 << FirstDifference(before, after);
  }

  // Answered yes: each step goes on with the chip the operator chose. The
  // line's commands reach a chip that may not have them all, and what one
  // step leaves (a clock fuse of the line's chip, say) may keep the next from
  // reaching it: each step but the erase and the write that follows it has a
  // fresh chip.
  SimulatorFaultsExpected othersCommands("the operator went on with another chip");
  for (const Step& s : kSteps) {
    if (!Offered(s) || Refused(r, s)) continue;
    SCOPED_TRACE(std::string(s.what) + " answered yes");
    if (s.op != kOpErase && s.op != kOpWrite) {
      e.sim.RemoveChip();
      ASSERT_NE(e.Place(r.chip), nullptr);
    }
    registry_tables::FillImage(0x2468ACEu);
    const size_t asked = e.ui.questions.size();
    e.ui.answers.assign(16, true);
    from = e.ui.log.size();
    RunStep(e, s);
    e.ui.answers.clear();
    const std::vector<std::string> log = e.LogSince(from);
    if (r.refusal != nullptr || NotServed(log)) {
      EXPECT_FALSE(SaysDone(log)) << testing::PrintToString(log);
      EXPECT_EQ(e.ui.questions.size(), asked) << "refused without a question: " << testing::PrintToString(log);
      continue;
    }
    EXPECT_FALSE(SaysCancelled(log)) << "stopped at the identification: " << testing::PrintToString(log);
    EXPECT_GT(e.ui.questions.size(), asked) << testing::PrintToString(log);
    if (s.op != 0) {
      EXPECT_LE(e.ui.questions.size(), asked + MostQuestions(s)) << "asked once: " << testing::PrintToString(log);
    }
    if (r.takesTheLines && r.readsBack && (s.op == kOpErase || s.op == kOpWrite)) {
      const ChipContents changed = t.ReadOwn();
      EXPECT_FALSE(changed == before) << "the chip did not change: " << testing::PrintToString(log);
      before = changed;
    }
  }
}

// A write of the first 256 bytes: the whole of a flash would take long.
constexpr int32_t kSmallRange = 0x100;
// The firmware of models 3000 and 3100 that routes a second high voltage.
constexpr const char* kSecondVpp = "2.00";

const std::vector<WrongChipRow> kMemoryRows = {
    Row("ACTRANS25", "ST", "M25P05-A", "MX25L512", "MACRONIX", "MX25L512").Range(kSmallRange),
    Row("AMD29f040", "AMD", "AM29F010", "29F001T", "AMD", "AM29F001T")
        .Range(kSmallRange)
        .Refuses(kOpProtect, "no shipped line names its protect method (upr=)"),
    Row("AT26DF", "ATMEL", "AT25DF041A", "M25P05-A", "ST", "M25P05-A").Range(kSmallRange).OtherFamily(),
    // A 27C256 answers the 12 V identification read with its own bytes.
    Row("AT29C256", "ATMEL", "AT29C256", "27C256", "ST", "M27C256B").Range(kSmallRange).OtherFamily(),
    Row("AT29CX", "ATMEL", "AT29C257", "29C512", "ATMEL", "AT29C512").Range(kSmallRange),
    Row("AT45DB", "ATMEL", "AT45DB011D", "AT45DB021D", "ATMEL", "AT45DB021D").Range(kSmallRange),
    Row("AT45DB_P512", "ATMEL", "AT45DB011D(256)", "AT45DB021D", "ATMEL", "AT45DB021D(256)").Range(kSmallRange),
    Row("AT49F", "ATMEL", "AT49F001", "29F010", "AMD", "AM29F010").Range(kSmallRange),
    Row("I82802", "ATMEL", "AT49LL040", "AT49LL020", "ATMEL", "AT49LL020").Range(kSmallRange),
    Row("MX29F", "MACRONIX", "MX29F001T", "29F010", "AMD", "AM29F010").Range(kSmallRange),
    Row("P27", "AMD", "AM27C256", "27C256", "ST", "M27C256B"),
    Row("P29F", "ST", "M29F010B", "29F010", "AMD", "AM29F010").Range(kSmallRange),
    Row("P29F322X", "AMD", "AM29F040B-X", "29F010", "AMD", "AM29F010")
        .Range(kSmallRange)
        .RefusesOutright("MFG ID =  01,20,00,00"),
    Row("P29F640", "AMD", "AM29F040B", "29F010", "AMD", "AM29F010").Range(kSmallRange).RefusesOutright("MFG ID =  01,20,00,00"),
    Row("PI28F", "INTEL", "28F256A", "28F512", "INTEL", "28F512").Range(kSmallRange),
    // The bottom-boot part keeps its boot block where the top-boot line erases
    // and writes first.
    Row("PI28F001", "INTEL", "28F001BX-T", "28F001BX-B", "INTEL", "28F001BX-B")
        .On(3000, kSecondVpp)
        .Range(kSmallRange)
        .OtherFamily(),
    Row("SST25B", "SST", "SST25VF040B", "M25P05-A", "ST", "M25P05-A").Range(kSmallRange).OtherFamily(),
    Row("SST25VF010A", "SST", "SST25VF512A", "SST25VF010A", "SST", "SST25VF010A").Range(kSmallRange),
    // The 27SF256 takes its programming voltage on pin 1, where the 27SF512 has A15.
    Row("SST27SF", "SST", "SST27SF256", "SST27SF512", "SST", "SST27SF512")
        .On(3000, kSecondVpp)
        .Range(kSmallRange)
        .OtherFamily(),
    // A 29F010 takes no single-cycle identification command: it answers with
    // its first two bytes, those its own line wrote.
    Row("SST28VF040", "SST", "SST28SF040A", "29F010", "AMD", "AM29F010").Range(kSmallRange).OtherFamily().FoundInData(),
    Row("SST29EE", "SST", "SST29EE010", "29C010A", "ATMEL", "AT29C010A").Range(kSmallRange),
    Row("SST29XF", "SST", "SST39SF010A", "29F010", "AMD", "AM29F010").Range(kSmallRange),
    // Of the same size: a firmware hub part sits at the top of the address space.
    Row("SST49LF008", "SST", "SST49LF002A", "AT49LL020", "ATMEL", "AT49LL020").Range(kSmallRange).OtherFamily(),
    // The smallest line with lock-down; the part's other boot end.
    Row("F640", "INTEL", "28F800C3T*48TSOP", "28F800C3B", "INTEL", "28F800C3B*48TSOP").Range(kSmallRange),
    Row("MX29X161X", "MACRONIX", "MX29F1610*44PS", "MX29F1610A", "MACRONIX", "MX29F1610A*44PS").Range(kSmallRange),
};

const std::vector<WrongChipRow> kMcs51Rows = {
    Row("AT89S8253", "ATMEL", "AT89S8253", "SST89V564RD", "SST", "SST89V564RD").Found("BF 92").OtherFamily(),
    Row("AT89X8252", "ATMEL", "AT89S8252", "AT89LS53", "ATMEL", "AT89LS53"),
    Row("P89C51", "ATMEL", "AT89C51", "AT89C52", "ATMEL", "AT89C52"),
    Row("PHI8758", "PHILIPS", "87C51", "87C54", "PHILIPS", "87C54"),
    Row("V87C58", "PHILIPS", "87C54(strobe)", "87C58", "PHILIPS", "87C58(strobe)"),
};

// Model 3100 where older models seat the chip elsewhere than the simulator's
// standard place.
const std::vector<WrongChipRow> kAvrRows = {
    Row("AT90ISP", "ATMEL", "AT90S2333", "AT90S4433", "ATMEL", "AT90S4433"),
    Row("AT90S", "ATMEL", "AT90S1200-HVN", "AT90S2313-HV", "ATMEL", "AT90S2313-HVN"),
    Row("AT90S2323HI", "ATMEL", "AT90S2323-HV", "AT90S2343-HVSP", "ATMEL", "AT90S2343-HV").On(3100, "6.00"),
    Row("AT90S2333", "ATMEL", "AT90S2333-HV", "AT90S4433-HV", "ATMEL", "AT90S4433-HV"),
    Row("AT90S8515", "ATMEL", "AT90S4414-HV", "AT90S8515-HV", "ATMEL", "AT90S8515-HV"),
    Row("AT90S8515S", "ATMEL", "AT90S4414-HVP", "AT90S8515-HV", "ATMEL", "AT90S8515-HVP"),
    Row("AT90S8535", "ATMEL", "AT90S4434-HV", "AT90S8535-HV", "ATMEL", "AT90S8535-HV").On(3100, "6.00"),
    Row("ATMEGA161", "ATMEL", "ATmega161-HV", "AT90S8515-HV", "ATMEL", "AT90S8515-HV").OtherFamily(),
    Row("ATMEGA162", "ATMEL", "ATmega162-HV", "ATMEGA161-HV", "ATMEL", "ATmega161-HV"),
    Row("ATMEGA163", "ATMEL", "ATmega163-HV", "AT90S8535-HV", "ATMEL", "AT90S8535-HV").On(3100, "6.00").OtherFamily(),
    Row("ATMEGA163ISP", "ATMEL", "ATmega163", "ATMEGA16", "ATMEL", "ATmega16"),
    Row("ATMEGA48", "ATMEL", "ATmega48-HV", "ATMEGA88-HV", "ATMEL", "ATmega88-HV"),
    Row("ATMEGA48ISP", "ATMEL", "ATmega48", "ATMEGA88", "ATMEL", "ATmega88"),
    Row("ATMEGAISP", "ATMEL", "ATmega16(ISP2)", "ATMEGA8535", "ATMEL", "ATmega8535"),
    Row("ATMEGAX", "ATMEL", "ATmega8535-HVX", "ATMEGA16-HV", "ATMEL", "ATmega16-HVX").On(3100, "6.00"),
    Row("ATMEGA_ALL", "ATMEL", "ATmega8535-HV", "ATMEGA16-HV", "ATMEL", "ATmega16-HV").On(3100, "6.00"),
    Row("ATMEGA_ALL_ISP", "ATMEL", "ATtiny13", "ATTINY25", "ATMEL", "ATtiny25"),
    Row("ATTINY1", "ATMEL", "ATtiny11-HV", "ATTINY12-HVSP", "ATMEL", "ATtiny12-HV").On(3100, "6.00"),
    Row("ATTINY2313", "ATMEL", "ATtiny2313-HV", "AT90S2313-HV", "ATMEL", "AT90S2313-HVN").OtherFamily(),
    Row("ATTINY25", "ATMEL", "ATtiny25-HV", "ATTINY12-HVSP", "ATMEL", "ATtiny12-HV").On(3100, "6.00"),
    Row("ATTINY28", "ATMEL", "ATtiny28L", "AT90S2333-HV", "ATMEL", "AT90S2333-HV"),
};

const std::vector<WrongChipRow> kPicRows = {
    Row("P16F628A", "MICROCHIP", "PIC16F627A", "PIC16F628A", "MICROCHIP", "PIC16F628A"),
    Row("P18FXX2", "MICROCHIP", "PIC18F242", "PIC18F248", "MICROCHIP", "PIC18F248"),
    Row("PIC12F", "MICROCHIP", "PIC12F629", "PIC12F675", "MICROCHIP", "PIC12F675"),
    Row("PIC12F6XX", "MICROCHIP", "PIC16F684", "PIC16F688", "MICROCHIP", "PIC16F688"),
    Row("PIC1687XA", "MICROCHIP", "PIC16F873A", "PIC16F876A", "MICROCHIP", "PIC16F876A"),
    Row("PIC16F630", "MICROCHIP", "PIC16F630", "PIC16F676", "MICROCHIP", "PIC16F676"),
    Row("PIC16FEE", "MICROCHIP", "PIC16F870", "PIC16F872", "MICROCHIP", "PIC16F872"),
    Row("PIC16F_NEW", "MICROCHIP", "PIC16F882", "PIC16F883", "MICROCHIP", "PIC16F883"),
    Row("PIC16F_NEW2", "MICROCHIP", "PIC12F1822", "PIC12F1840", "MICROCHIP", "PIC12F1840"),
    Row("PIC30F", "MICROCHIP", "dsPIC30F2010", "dsPIC30F2012", "MICROCHIP", "dsPIC30F2012"),
};

// The SST bank-method lines carry no identification; the module knows SST's
// maker code, and another maker's 8051 answers its signature step with its own.
const std::vector<WrongChipRow> kSst89Rows = {
    Row("P89V51RD2", "SST", "SST89C54(bank)", "AT89C52", "ATMEL", "AT89C52").Found("1E").OtherFamily(),
    Row("SST89E564", "SST", "SST89E564RD", "AT89C52", "ATMEL", "AT89C52").Found("1E").OtherFamily(),
};

std::vector<WrongChipRow> Rows() {
  std::vector<WrongChipRow> rows;
  for (const std::vector<WrongChipRow>* group : {&kMemoryRows, &kMcs51Rows, &kAvrRows, &kPicRows, &kSst89Rows})
    rows.insert(rows.end(), group->begin(), group->end());
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Keys, RegistryWrongChip, testing::ValuesIn(Rows()), NameOf);

// The keys with an identification read that have no row, by why.
struct NoRow {
  const char* why;
  std::vector<const char*> keys;
};

const NoRow kNoRows[] = {
    {"no line carries identification bytes and the module compares only the line's: its identification read "
     "shows the chip's, or sees that a chip answers before a lock or configuration write",
     {"AT89C51RD2", "AT89S52ISP", "AT89S5X", "C8051C2", "DS87C520", "DS89C4X0", "HTOTP", "LATTICEJTAG",
      "MSP430JTAG", "P18F4XXX", "P2051", "P89C51RX2XX", "P89C5WD", "P89LPC932", "P97C2051", "PHI87591", "PHI89C51",
      "PHI89NEW", "PHI89RX2", "SH88FISP", "SN8P2602", "SST89C5X", "SST89E554", "STC10ISP", "STC11F02ISP",
      "STC11F32ISP", "STC12C2052ISP", "STC12C52XXISP", "STC12C54XXISP", "STC12C56XXISP", "STC12C5AISP",
      "STC15F100ISP", "STC516X2", "STC89C52ISP", "STM32ISP", "T103SECU", "T89C51RC2", "T89C51RD2", "W7851",
      "W78E516", "W78E54D", "XC95X"}},
    {"no simulator model of another chip that answers the line's identification read: the ATtiny26 is the only "
     "model of its DIP20 serial and parallel pin-outs (its L grade answers the same signature), the HN29V25611 the "
     "only one of its family, and the MX29F1615 sits on its DIP42 adapter only (an MX29F1610 on the SO44 line's "
     "adapter answers FF FF FF FF)",
     {"ATTINY2", "ATTINY26HI", "HN29AND", "MX29F1615"}},
    {"no line carries identification bytes and the module compares only its maker's byte, which every simulator "
     "chip of its programming mode answers (P87LP76x: 15; Winbond: DA; the AT89S52 and AT89S8253 serial mode: 1E); "
     "module tests change that byte",
     {"AT89S8253ISP", "PHI87LP", "W78E366", "W79E2051", "W79E82ISP"}},
    {"compares the maker and family bytes only (15 DD): the lines' derivative bytes are not yet checked against "
     "the data sheets, and a wrong one would refuse the real chip; every simulator chip of its interface is an "
     "LPC900",
     {"LPC901"}},
    {"nothing to compare: the STK6000 has no identification (its read only fails), the SM59 and STM8 loaders' "
     "read only starts the chip's own loader, the C8051F JTAG module serves nothing that changes the chip and the "
     "STM8 single-wire module serves no operation",
     {"C8051JTAG", "SM59ISP", "STK6000", "STM8ISP", "STM8SWIM"}},
};

using registry_tables::Joined;
using registry_tables::KeyLine;

// The keys that read their chip's identification: a line of the key's list
// names identification bytes, or its module serves the identification read
// once a line of it is chosen (a module may compare bytes its lines do not
// carry, a maker's byte say).
std::set<std::string> KeysWithAnIdentificationRead(std::set<std::string>* notChosen) {
  std::set<std::string> keys, seen;
  std::vector<KeyLine> toChoose;
  std::map<std::pair<int32_t, int32_t>, std::map<std::string, std::vector<ListedDevice>>> lists;
  for (const KeyLine& c : registry_tables::RegistryLines()) {
    if (registry_tables::RefusedCase(c) != nullptr || !seen.insert(c.key).second) continue;
    auto list = lists.find({c.model, c.variant});
    if (list == lists.end())
      list = lists.emplace(std::make_pair(c.model, c.variant), registry_tables::LinesByKey(c.model, c.variant)).first;
    const std::vector<ListedDevice>& lines = list->second.at(c.key);
    if (std::any_of(lines.begin(), lines.end(),
                    [](const ListedDevice& d) { return registry_tables::NamesId(d.tail); }))
      keys.insert(c.key);
    else
      toChoose.push_back(c);
  }
  // One detection per model and firmware: choosing a line reaches no chip.
  std::stable_sort(toChoose.begin(), toChoose.end(), [](const KeyLine& a, const KeyLine& b) {
    return std::tie(a.model, a.firmware) < std::tie(b.model, b.firmware);
  });
  std::unique_ptr<EndToEnd> e;
  std::pair<int32_t, std::string> detected;
  for (const KeyLine& c : toChoose) {
    if (!e || detected != std::make_pair(c.model, c.firmware)) {
      e.reset();
      e = std::make_unique<EndToEnd>(c.model, c.firmware);
      detected = {c.model, c.firmware};
    }
    if (!registry_tables::ChosenAsListed(c.name, c.tail, c.variant))
      notChosen->insert(c.key);
    else if (CurrentServes(kOpReadId))
      keys.insert(c.key);
  }
  return keys;
}

// Without running a chip operation: every key with an identification read has
// a row or a reason, never both, and the table runs every row.
TEST(RegistryWrongChipKeys, EveryKeyWithAnIdentificationReadHasARowOrAReason) {
  const std::vector<WrongChipRow> rows = Rows();
  EXPECT_EQ(registry_tables::RegisteredCases("Keys/RegistryWrongChip"), int(rows.size())) << "the table runs these";
  std::set<std::string> rowKeys;
  for (const WrongChipRow& r : rows) rowKeys.insert(r.key);
  std::set<std::string> reasoned, twice;
  for (const NoRow& group : kNoRows) {
    for (const char* key : group.keys) {
      if (!reasoned.insert(key).second) twice.insert(key);
      EXPECT_EQ(rowKeys.count(key), 0u) << key << " has a row and a reason for none: " << group.why;
    }
  }
  EXPECT_TRUE(twice.empty()) << "keys given two reasons: " << Joined(twice);

  std::set<std::string> notChosen;
  const std::set<std::string> keys = KeysWithAnIdentificationRead(&notChosen);
  EXPECT_TRUE(notChosen.empty()) << "first lines not chosen: " << Joined(notChosen);
  std::set<std::string> missing, extra;
  for (const std::string& k : keys)
    if (rowKeys.count(k) == 0 && reasoned.count(k) == 0) missing.insert(k);
  for (const std::set<std::string>* set : {&rowKeys, &reasoned})
    for (const std::string& k : *set)
      if (keys.count(k) == 0) extra.insert(k);
  EXPECT_TRUE(missing.empty()) << "keys with an identification read and neither a row nor a reason: "
                               << Joined(missing);
  EXPECT_TRUE(extra.empty()) << "keys without an identification read: " << Joined(extra);
}

}  // namespace
