// Protection on and off of the page-write chips on device lines that carry
// identification bytes. A chip that answers nothing reads its first block back
// as it read it before the command, so only its identification tells it from
// one that took the command: protect and protection off must fail on it,
// whatever the operator answers, and never say done; the right chip in the
// socket still takes both.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "shell/apply_chip.h"
#include "shell/operations.h"
#include "sim/chips/flash_29c.h"
#include "support/end_to_end.h"
#include "support/recording_ui.h"

namespace {

struct IdLine {
  const char* maker;
  const char* name;
  const char* model;  // the chip model the line names
  bool unprotect;     // the Go list carries protection off
};

const IdLine kLines[] = {
    {"SST", "SST29EE020", "29EE020", true},
    {"ATMEL", "AT29C010A", "29C010A", false},
};

bool SaysDone(const std::vector<std::string>& log) {
  for (const std::string& line : log)
    if (line.find("Сделано.") != std::string::npos || line.starts_with("Завершено")) return true;
  return false;
}

// Protection off as the operator runs it: Go with that entry alone ticked.
std::vector<std::string> UnprotectByGo(EndToEnd& e) {
  for (int32_t i = 0; i < GoCount; ++i) e.Tick(GoList[i], GoList[i] == kOpUnprotect);
  return e.Go();
}

TEST(PageEepromSilentChip, ProtectionFailsWhereTheLinesChipDoesNotAnswer) {
  for (const IdLine& l : kLines) {
    SCOPED_TRACE(l.name);
    EndToEnd e(3000, "6.00");
    ASSERT_TRUE(e.detected);
    ASSERT_TRUE(e.Select(l.maker, l.name));
    ASSERT_NE(ExpectedId[0], 0) << "a line with identification bytes";
    ASSERT_TRUE(ChipWindow.OpEnabled(kOpProtect));
    e.sim.InsertChip((uint64_t(1) << 40) - 1);  // on every pin, answering nothing

    size_t from = e.ui.log.size();
    ToolLockExecute();
    EXPECT_NE(ErrorFlag, 0);
    EXPECT_FALSE(SaysDone(e.LogSince(from))) << testing::PrintToString(e.LogSince(from));
    if (l.unprotect) {
      const std::vector<std::string> log = UnprotectByGo(e);
      EXPECT_FALSE(SaysDone(log)) << testing::PrintToString(log);
    }

    // Past the question nothing can tell the chip is absent; the note still
    // says nothing was checked, never that anything was written.
    e.ui.answers.assign(16, true);
    from = e.ui.log.size();
    ToolLockExecute();
    e.ui.answers.clear();
    for (const std::string& line : e.LogSince(from)) EXPECT_EQ(line.find("записан"), std::string::npos) << line;
  }
}

TEST(PageEepromSilentChip, TheLinesChipIsStillProtectedAndUnprotected) {
  for (const IdLine& l : kLines) {
    SCOPED_TRACE(l.name);
    EndToEnd e(3000, "6.00");
    ASSERT_TRUE(e.detected);
    ASSERT_TRUE(e.Select(l.maker, l.name));
    auto chip = std::dynamic_pointer_cast<Flash29C>(e.Place(l.model));
    ASSERT_NE(chip, nullptr);
    chip->SetDataProtected(false);
    const std::vector<uint8_t> before = chip->memory;

    const size_t from = e.ui.log.size();
    ToolLockExecute();
    EXPECT_EQ(ErrorFlag, 0) << testing::PrintToString(e.LogSince(from));
    EXPECT_TRUE(chip->DataProtected());
    EXPECT_EQ(chip->memory, before);
    ASSERT_FALSE(e.ui.log.empty());
    EXPECT_TRUE(e.ui.log.back().text.ends_with("Сделано. Защита не проверена: прочитать её нельзя"))
        << e.ui.log.back().text;

    if (!l.unprotect) continue;
    const std::vector<std::string> log = UnprotectByGo(e);
    EXPECT_TRUE(GoSucceeded(log)) << testing::PrintToString(log);
    EXPECT_FALSE(chip->DataProtected());
    EXPECT_EQ(chip->memory, before);
  }
}

}  // namespace
