// The Go lists of the memory modules: whatever protects the chip (protect, and
// the configuration writes, which set block or sector protection here) runs
// after verify, so that a verify that fails leaves a chip that can be written
// again.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "families/family_table.h"
#include "modules/memory/memory_session.h"

namespace {

// The memory keys: the registry's first block, up to its last memory key.
std::set<std::string> MemoryKeys() {
  std::set<std::string> keys;
  for (const FamilyRecord& record : FamilyTable) {
    keys.insert(record.key);
    if (std::string(record.key) == "AT45DBXXXB") break;
  }
  return keys;
}

TEST(MemoryGoLists, NothingProtectsBeforeVerify) {
  const std::set<std::string> keys = MemoryKeys();
  ASSERT_TRUE(keys.count("P27") && keys.count("X5045"));
  std::set<std::string> seen;
  for (const char* list : {"device3000.lst", "device853.lst"}) {
    const auto lines = ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + list);
    ASSERT_TRUE(lines);
    for (const std::string& line : *lines) {
      const std::optional<ListedDevice> device = ParseListedDevice(line);
      if (!device) continue;
      const std::string key = device->tail.substr(0, device->tail.find(' '));
      if (!keys.count(key) || !seen.insert(key).second) continue;
      SCOPED_TRACE(key + " " + device->name);
      MemorySession session(std::string(list) == "device853.lst" ? 853 : 3000);
      if (!session.Select(device->name, device->tail)) continue;
      std::vector<int32_t> go;
      for (const GoItem& item : session.described.go) go.push_back(item.op);
      const auto verify = std::find(go.begin(), go.end(), kOpVerify);
      for (int32_t op : {kOpWriteConfig, kOpProtect}) {
        const auto at = std::find(go.begin(), go.end(), op);
        if (at != go.end() && verify != go.end()) {
          EXPECT_GT(at, verify) << op;
        }
      }
    }
  }
  EXPECT_GE(seen.size(), 40u);
}

}  // namespace
