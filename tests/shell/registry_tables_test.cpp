// The dead-chip table still covers the registry: without running a chip
// operation, its cases and steps are held to the registry's keys with device
// lines, to both ends of each key's lines, and to every step that writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "shell/operations.h"
#include "shell/registry_tables.h"

namespace {

using namespace registry_tables;

// The cases are grouped by key and compared with the registry in both directions. Each key's group
// is then checked against the device list its own cases name, so a case for a line that has left
// the list does not count as covering an end.
TEST(RegistryTables, TheDeadChipCasesAreEveryKeyWithDeviceLinesAtBothEnds) {
  std::vector<std::string> unread;
  const std::set<std::string> keys = KeysWithDeviceLines(&unread);
  EXPECT_TRUE(unread.empty()) << "lists not read: " << testing::PrintToString(unread);
  ASSERT_FALSE(keys.empty());

  const std::vector<KeyLine> cases = RegistryLines();
  // Ties the vector examined below to the suite that gtest really registered; otherwise the checks
  // could pass on cases that are not run.
  EXPECT_EQ(RegisteredCases("Keys/RegistryDeadChip"), int(cases.size())) << "the table runs these cases";
  std::map<std::string, std::vector<KeyLine>> byKey;
  for (const KeyLine& c : cases) byKey[c.key].push_back(c);
  std::set<std::string> missing, extra;
  for (const std::string& k : keys)
    if (byKey.count(k) == 0) missing.insert(k);
  for (const auto& [k, lines] : byKey)
    if (keys.count(k) == 0) extra.insert(k);
  EXPECT_TRUE(missing.empty()) << "keys with device lines and no case: " << Joined(missing);
  EXPECT_TRUE(extra.empty()) << "cases of keys without device lines: " << Joined(extra);

  std::map<std::pair<int32_t, int32_t>, std::map<std::string, std::vector<ListedDevice>>> lists;
  // Reads each list once per model and variant. The reference return type is spelled out because a
  // copy would leave the iterators taken from it below dangling; references into a std::map stay
  // valid as more lists are added.
  auto linesOf = [&](int32_t model, int32_t variant) -> const std::map<std::string, std::vector<ListedDevice>>& {
    auto it = lists.find({model, variant});
    if (it == lists.end()) it = lists.emplace(std::make_pair(model, variant), LinesByKey(model, variant)).first;
    return it->second;
  };
  // The flags must match too: a case marked as the last line does not stand for the first, even
  // with the same name and tail.
  auto has = [](const std::vector<KeyLine>& lines, const std::string& firmware, const ListedDevice& d, bool last,
                bool withId) {
    for (const KeyLine& c : lines)
      if (c.firmware == firmware && c.name == d.name && c.tail == d.tail && c.last == last && c.withId == withId)
        return true;
    return false;
  };

  // Each key has a case that runs: one its listed refusals leave.
  std::set<std::string> neverRun;
  // A null from RefusedCase means the case runs. No group here is empty, since a key enters byKey
  // only with its first case.
  for (const auto& [key, lines] : byKey)
    if (std::all_of(lines.begin(), lines.end(), [](const KeyLine& c) { return RefusedCase(c) != nullptr; }))
      neverRun.insert(key);
  EXPECT_TRUE(neverRun.empty()) << "keys whose every case is refused at selection: " << Joined(neverRun);
  for (const SkippedOnPurpose& skipped : kSkippedOnPurpose) {
    EXPECT_NE(byKey.count(skipped.key), 0u) << skipped.key << " is listed with a skipped step and has no case";
    EXPECT_NE(std::string(skipped.why), "") << skipped.key << " has a step skipped without a reason";
  }
  for (const ConfigWidth& width : kConfigWidths)
    for (const char* key : width.keys) EXPECT_NE(keys.count(key), 0u) << key << " has a width and no device line";
  for (const RefusedOnPurpose& r : kRefusedOnPurpose) {
    EXPECT_NE(byKey.count(r.key), 0u) << r.key << " is listed as refused and has no case";
    EXPECT_NE(std::string(r.why), "") << r.key << " is listed as refused without a reason";
  }

  for (const auto& [key, lines] : byKey) {
    SCOPED_TRACE(key);
    const int32_t model = lines.front().model;
    const int32_t variant = lines.front().variant;
    std::set<std::string> firmwares;
    for (const KeyLine& c : lines) {
      EXPECT_EQ(c.model, model) << "one list per key";
      EXPECT_EQ(c.variant, variant) << "one list per key";
      firmwares.insert(c.firmware);
    }
    // A key found in either list of model 3000 must be tested on that model, with exactly these
    // two firmwares; a third would fail as well.
    if (linesOf(3000, 0).count(key) != 0 || linesOf(3000, 1).count(key) != 0) {
      EXPECT_EQ(model, 3000);
      EXPECT_EQ(firmwares, (std::set<std::string>{"4.00", "6.00"}));
    }
    const auto listed = linesOf(model, variant).find(key);
    // Fatal, because the iterator is dereferenced next. Comparing iterators from two calls works
    // only because both return the same cached map.
    ASSERT_NE(listed, linesOf(model, variant).end()) << "the list of " << model << " variant " << variant;
    const std::vector<ListedDevice>& devices = listed->second;
    for (const std::string& firmware : firmwares) {
      EXPECT_TRUE(has(lines, firmware, devices.front(), false, false)) << "first line on " << firmware;
      // A list of one line needs one case per firmware, a longer one two: five lines on 4.00 and
      // 6.00 need four cases.
      if (devices.size() > 1) {
        EXPECT_TRUE(has(lines, firmware, devices.back(), true, false)) << "last line on " << firmware;
      }
    }
    // Only when neither end names identification bytes is a further case needed, for the first
    // line in list order that does, and one firmware is enough. With tails plain, id, id, plain,
    // only the second line is looked for.
    if (!NamesId(devices.front().tail) && !NamesId(devices.back().tail)) {
      for (const ListedDevice& d : devices) {
        if (!NamesId(d.tail)) continue;
        bool found = false;
        for (const std::string& firmware : firmwares) found = found || has(lines, firmware, d, false, true);
        EXPECT_TRUE(found) << "its first line with identification bytes, " << d.name;
        break;
      }
    }
  }
}

// Every tool command that changes the chip, and Go, each by its own handler.
TEST(RegistryTables, TheDeadChipStepsAreEveryStepThatWrites) {
  const std::set<int32_t> readsOrChecks = {kOpBlankCheck, kOpVerify, kOpRead, kOpReadId, kOpReadConfig};
  const std::map<int32_t, void (*)()> handlers = {
      {kOpErase, ToolEraseExecute},     {kOpWrite, ToolWriteExecute}, {kOpWriteConfig, ToolWriteCfgExecute},
      {kOpProtect, ToolLockExecute},    {0, ButtonGoClick},
  };
  std::map<int32_t, void (*)()> run;
  for (const DeadChipStep& step : kDeadChipSteps) {
    // Checked before the assignment, which would overwrite an earlier step of the same operation
    // and hide the duplicate.
    EXPECT_EQ(run.count(step.op), 0u) << step.what << " twice";
    run[step.op] = step.run;
  }
  // Holds the two tables above to the whole range of tool commands: a new number fails here until
  // it is listed as a read or given a handler.
  for (int32_t op = kFirstToolOp; op <= kLastToolOp; ++op) {
    if (readsOrChecks.count(op) != 0) continue;
    ASSERT_EQ(handlers.count(op), 1u) << "a tool command that writes and that no step names: " << op;
  }
  // Compares operations and function pointers together, so a missing step, an extra one, or one
  // that runs another operation's handler fails.
  EXPECT_EQ(run, handlers);
}

}  // namespace
