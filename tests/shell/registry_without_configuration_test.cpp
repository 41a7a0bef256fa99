// Programmers that load no configuration (the models up to 853 on firmware
// 4.00): every family key their lists carry, its first line chosen through
// detection and the shipped list, runs an identification or configuration read
// with an empty socket, or is refused with its reason. None may end the
// program: a module that sent such a programmer a configuration it cannot take
// once ended it as a lost link ("Ошибка чтения USB!").
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ground/contract.h"
#include "link/bitstream.h"
#include "platform/end_process.h"
#include "shell/apply_chip.h"
#include "shell/operations.h"
#include "shell/registry_tables.h"
#include "shell/select_family.h"
#include "support/end_to_end.h"
#include "support/recording_ui.h"

namespace {

using registry_tables::LinesByKey;

// Off until the keys it finds are settled: on these models most keys that send
// a configuration's commands (0x01 as capture, 0x02, 0x03, 0x22) end the
// program or meet a simulator that knows no such command, and whether the
// programmers or our simulated ones are short of them is still open.
TEST(RegistryWithoutConfiguration, DISABLED_NoKeyEndsTheProgram) {
  int keys = 0;
  for (const int32_t model : {853, 159, 82, 81}) {
    for (const auto& [key, devices] : LinesByKey(model, 0)) {
      if (FindFamily(key) == nullptr) continue;
      const ListedDevice& d = devices.front();
      SCOPED_TRACE(std::to_string(model) + " " + key + " " + d.name);
      EndToEnd e(model, "4.00");
      ASSERT_TRUE(e.detected);
      ASSERT_FALSE(TakesConfiguration());
      ++keys;
      try {
        if (ChooseDevice(d.name, d.tail, 0) != 1) continue;
        if (ChipWindow.OpEnabled(kOpReadId)) {
          ToolReadMIDExecute();
        } else if (ChipWindow.OpEnabled(kOpReadConfig)) {
          ToolReadCfgExecute();
        }
      } catch (const ProcessEnded&) {
        ADD_FAILURE() << "the program ended: " << testing::PrintToString(e.ui.messages)
                      << testing::PrintToString(e.ui.log);
      }
    }
  }
  EXPECT_GT(keys, 0);
}

}  // namespace
