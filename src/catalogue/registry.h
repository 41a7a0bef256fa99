// The family registry: which module serves which family key, and the selection
// that makes a chosen device line's module current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/device_keys.h"
#include "ground/contract.h"

// What a module serves, for the check of the device lists: the variant numbers
// its chip table has rows for and its key table (the key= parameters it reads,
// each with its range), the very table the module checks its line with.
struct FamilyFacts {
  int32_t firstVariant;
  int32_t lastVariant;
  std::span<const DeviceKey> keys;
};

struct FamilyRecord {
  const char* key;
  FamilyEntry entry;         // the module's entry
  const FamilyFacts* facts;  // what the device-list check holds its lines to
};

// The table of every family (families/family_table.h) sits above the modules it
// names; the program's main and the tests' mains hand it over at start. Until
// then no key has a module.
void InstallFamilyTable(std::span<const FamilyRecord> table);

// The key the registry knows without a module: refused without a message.
constexpr std::string_view kIcTestKey = "ICTEST";

// Entry of the selected device; nullptr until a selection succeeds.
extern FamilyEntry CurrentEntry;

// The record of a key (whole-text, case-sensitive), nullptr when the table has none.
const FamilyRecord* FindFamily(std::string_view key);
// The entry that serves a key: a test's stand-in when one is installed, else the table's.
FamilyEntry EntryOf(std::string_view key);

// Makes `entry` the selected module's and CurrentEntry (behind the tests'
// observer when one is set); every operation counts as served until the
// module's frame says otherwise.
void MakeCurrent(FamilyEntry entry);

// What the Package label shows for a device: the 15 characters after "adp=" in
// the tail, else the caption of the last adapter marker found in the name;
// nothing when neither applies (the label keeps its text).
std::optional<std::string> AdapterCaption(std::string_view tail, std::string_view name);

// Tests: serve `key` (a key of the table) by `entry` in place of the table's
// entry; nullptr removes the stand-in. False for a key that is not in the table.
bool SetFamilyEntryForTest(std::string_view key, FamilyEntry entry);

// Tests: a check run after every operation made through CurrentEntry (nullptr:
// none), with the operation's code. While one is set, a selection makes
// CurrentEntry a stand-in that calls the module's entry and then the check.
using EntryObserver = void (*)(int32_t op);
void SetEntryObserverForTest(EntryObserver observer);
// The module entry the last selection made current, behind any such stand-in.
FamilyEntry SelectedEntry();

// Whether the selected module has a handler for operation `op`, as its frame
// noted at selection; a module outside the frame is taken to serve every one.
// The shell runs only what is served where it chains operations on its own.
bool CurrentServes(int32_t op);
// The frame's note at selection: bit op of `ops` set for each operation served.
void NoteServedOperations(uint64_t ops);

// No chip is chosen any more: a project whose chip was chosen turned out
// damaged, and there was none before it.
void ForgetSelection();

// The selection as it stands (the current entry, the module behind a test's
// stand-in, what it serves), taken before a chip is chosen and put back when
// the choice is undone.
struct RegistrySelection {
  FamilyEntry current = nullptr;
  FamilyEntry selected = nullptr;
  uint64_t served = ~uint64_t{0};
};
RegistrySelection CurrentSelection();
void PutBackSelection(const RegistrySelection& selection);

// Back to the start-up values (tests): no current entry, no stand-ins; the
// installed table stays.
void ResetRegistryState();
