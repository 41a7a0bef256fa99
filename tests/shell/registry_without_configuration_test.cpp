// The programmers that load no configuration before firmware 5 (models 81, 82,
// 159 and 853), on firmware 4.00 and 5.00: every line of their lists is chosen
// through one detection of the model, and is either refused with a message or
// taken; then, for each family key and each pin map its lines load, the
// smallest line taken runs every operation the window offers and Go with every
// entry ticked, with an empty socket. Nothing may end the program ("Ошибка чтения USB!") or send a command
// the programmer has not got (the session fails an operation that does: see
// support/supply_invariant.h). On firmware 4.00 a line whose module needs a
// configuration is refused; the same line runs on firmware 5.00, which takes
// built-in pin maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_frame.h"
#include "platform/end_process.h"
#include "shell/apply_chip.h"
#include "shell/operations.h"
#include "shell/registry_tables.h"
#include "shell/select_family.h"
#include "sim/chip_catalogue.h"
#include "support/end_to_end.h"
#include "support/recording_ui.h"
#include "support/supply_invariant.h"

namespace {

using registry_tables::LinesByKey;

struct OldProgrammer {
  int32_t model;
  const char* firmware;
};

void PrintTo(const OldProgrammer& p, std::ostream* os) { *os << p.model << " " << p.firmware; }

std::string OldProgrammerName(const testing::TestParamInfo<OldProgrammer>& info) {
  return CaseName("model", info.param.model, info.param.firmware);
}

constexpr OldProgrammer kOldProgrammers[] = {
    {853, "4.00"}, {853, "5.00"}, {159, "4.00"}, {159, "5.00"},
    {82, "4.00"},  {82, "5.00"},  {81, "4.00"},  {81, "5.00"},
};

struct Step {
  int32_t op;  // 0: Go
  const char* what;
  void (*run)();
};

constexpr Step kSteps[] = {
    {kOpReadId, "read id", ToolReadMIDExecute},  {kOpReadConfig, "read config", ToolReadCfgExecute},
    {kOpBlankCheck, "blank", ToolBlankExecute},  {kOpRead, "read", ToolReadExecute},
    {kOpVerify, "verify", ToolVerifyExecute},    {kOpErase, "erase", ToolEraseExecute},
    {kOpWrite, "write", ToolWriteExecute},       {kOpWriteConfig, "write config", ToolWriteCfgExecute},
    {kOpProtect, "protect", ToolLockExecute},    {0, "go", ButtonGoClick},
};

// The program as it stands after a detection of the model; made again after a
// step ended it.
class Session {
 public:
  explicit Session(const OldProgrammer& p) : p_(p) { Start(); }

  EndToEnd& operator*() { return *e_; }
  EndToEnd* operator->() { return e_.get(); }

  // Runs `what`; a run that ends the program fails the test and starts again.
  template <class F>
  bool Survives(const std::string& label, F what) {
    try {
      what();
      return true;
    } catch (const ProcessEnded&) {
      ADD_FAILURE() << label << ": the program ended: " << testing::PrintToString(e_->ui.messages) << " "
                    << testing::PrintToString(e_->LogSince(0));
      e_.reset();
      Start();
      return false;
    }
  }

 private:
  void Start() {
    e_ = std::make_unique<EndToEnd>(p_.model, p_.firmware);
    ASSERT_TRUE(e_->detected);
  }
  OldProgrammer p_;
  std::unique_ptr<EndToEnd> e_;
};

// The line is the chosen chip (not refused, by the frame or the registry).
bool Chosen(const ListedDevice& d) { return ChooseDevice(d.name, d.tail, 0) == 1 && !ChipRefused() && DeviceLine == d.tail; }

// What the chip asks of a whole-chip operation: its code and data areas.
int64_t Size() { return int64_t(ChipInfo[lastCodeAddress]) + std::max(ChipInfo[dataSize], 0); }

class RegistryWithoutConfiguration : public testing::TestWithParam<OldProgrammer> {};

TEST_P(RegistryWithoutConfiguration, NoLineEndsTheProgramOrMeetsACommandTheProgrammerLacks) {
  const OldProgrammer p = GetParam();
  Session session(p);
  ASSERT_EQ(TakesConfiguration(), p.firmware[0] >= '5');
  int keysRun = 0;
  for (const auto& [key, devices] : LinesByKey(p.model, 0)) {
    if (FindFamily(key) == nullptr) continue;  // the catalogue's own test names such a key
    SCOPED_TRACE(key);
    // Every line: taken, or refused with its reason. Of those taken, the
    // smallest for each configuration they load (one on firmware 4.00, which
    // loads none) runs the operations.
    std::map<std::string, std::pair<const ListedDevice*, int64_t>> smallest;
    for (const ListedDevice& d : devices) {
      const size_t messages = session->ui.messages.size();
      bool chosen = false;
      if (!session.Survives(d.name + " chosen", [&] { chosen = Chosen(d); })) continue;
      if (!chosen) {
        EXPECT_GT(session->ui.messages.size(), messages) << d.name << ": refused without a word";
        continue;
      }
      auto [at, fresh] = smallest.try_emplace(LastBitstreamName, &d, Size());
      if (!fresh && Size() < at->second.second) at->second = {&d, Size()};
    }
    if (smallest.empty()) continue;
    ++keysRun;
    for (const auto& [configuration, line] : smallest) {
      // Each operation the window offers.
      const ListedDevice& d = *line.first;
      std::optional<SupplyLeftOnByDesign> kept;
      if (key == "DSRAM" || key == "TESTRAM") kept.emplace("a static RAM read or verified is left at 2.5 V to keep its data");
      for (const Step& step : kSteps) {
        const std::string label = d.name + " " + step.what;
        if (!session.Survives(label + " (chosen)", [&] { ASSERT_TRUE(Chosen(d)); })) continue;
        if (step.op != 0 && !ChipWindow.OpEnabled(step.op)) continue;
        if (step.op == 0) {
          for (auto& item : ChipWindow.goItems) item.ticked = true;
        }
        session->ui.answers.assign(16, true);
        session.Survives(label, step.run);
        session->ui.answers.clear();
      }
      if (kept) {
        PowerOffAll();
        FlushCommands();
      }
    }
  }
  EXPECT_GT(keysRun, 0);
}

INSTANTIATE_TEST_SUITE_P(Models, RegistryWithoutConfiguration, testing::ValuesIn(kOldProgrammers), OldProgrammerName);

// Refused on model 853 before firmware 5 with the reason, sending nothing; the
// same line on firmware 5.00 runs as on any programmer: a 2764 in the socket is
// blank, takes an image, verifies and reads back.
TEST(RegistryWithoutConfiguration, ALineRefusedOnFirmware4RunsOnFirmware5) {
  const auto lines = LinesByKey(853, 0).at("P27");
  const auto d = std::find_if(lines.begin(), lines.end(), [](const ListedDevice& l) { return l.name == "2764_12.5V"; });
  ASSERT_NE(d, lines.end());
  {
    EndToEnd e(853, "4.00");
    ASSERT_TRUE(e.detected);
    e.Place("2764");
    e.sim.recording = true;
    e.sim.ClearRecord();
    EXPECT_FALSE(Chosen(*d));
    EXPECT_EQ(e.ui.messages, std::vector<std::string>{LangText(kNoConfiguration)});
    // Nothing is chosen, and no operation reports done.
    const size_t from = e.ui.log.size();
    ToolBlankExecute();
    for (const std::string& line : e.LogSince(from)) EXPECT_EQ(line.find("Сделано."), std::string::npos) << line;
    // Only the link's own check that the programmer still answers.
    for (const std::vector<uint8_t>& w : e.sim.writes)
      EXPECT_EQ(w, std::vector<uint8_t>{0x07}) << "nothing reaches the socket for a refused line";
  }
  EndToEnd e(853, "5.00");
  ASSERT_TRUE(e.detected);
  ASSERT_TRUE(Chosen(*d));
  EXPECT_TRUE(e.ui.messages.empty()) << testing::PrintToString(e.ui.messages);
  std::shared_ptr<SimChip> chip = e.Place("2764");
  ASSERT_NE(chip, nullptr);
  size_t from = e.ui.log.size();
  ToolBlankExecute();
  EXPECT_TRUE(LastLine(e.LogSince(from)).ends_with("Сделано.")) << testing::PrintToString(e.LogSince(from));
  for (int32_t a = 0; a <= ChipInfo[lastCodeAddress]; ++a) CodeBuffer[a] = uint8_t(a * 7 + 3);
  from = e.ui.log.size();
  ToolWriteExecute();
  ToolVerifyExecute();
  const std::vector<std::string> log = e.LogSince(from);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.ends_with("Сделано."); }), 2)
      << testing::PrintToString(log);
  EXPECT_TRUE(ReadSucceeded(e.ReadBack(0x00)));
  for (int32_t a = 0; a <= ChipInfo[lastCodeAddress]; ++a) ASSERT_EQ(CodeBuffer[a], uint8_t(a * 7 + 3)) << a;
}

}  // namespace
