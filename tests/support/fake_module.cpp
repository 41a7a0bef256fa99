/*
 * Plays a scripted device family through one global record: a test fills in the script, FakeEntry
 * obeys it and logs each call there. The scope object clears that record and registers the entry
 * on construction, so the script must be set after the scope exists and before Choose.
 */
#include "support/fake_module.h"

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "shell/apply_chip.h"
#include "shell/operations.h"
#include "shell/pictures.h"
#include "shell/select_family.h"
#include "shell/stamping.h"
#include "support/shell_reset.h"

namespace {
FakeModule TheFake;
}

FakeModule& Fake() { return TheFake; }

std::vector<int32_t> FakeModule::Ops() const {
  std::vector<int32_t> ops;
  for (const auto& c : calls) ops.push_back(c.op);
  return ops;
}

int32_t FakeEntry(int32_t op, uint8_t*, int32_t* arg, const char** directives) {
  FakeModule& m = TheFake;
  // Logged before anything below touches ErrorFlag, so the record shows the flag as the caller
  // left it.
  m.calls.push_back({op, arg, directives, ErrorFlag, ProgressTitle()});
  if (op == kOpSelect && !m.configuration.empty()) LoadFpgaBitstream(m.configuration);
  if (op == kOpDescribe) {
    for (size_t i = 0; i < kDeviceInfoWords; ++i) arg[i] = m.info[i];
    size_t n = 0;
    for (const char* entry : m.list) directives[n++] = entry;
    if (m.endList) directives[n] = "$end";
  }
  // An operation missing from handled leaves ErrorFlag as it was; naming it in failing then has no
  // effect.
  if (op >= kOpUnprotect && m.handled.count(op)) {
    ErrorFlag = 0;
    if (op == m.failing) {
      FailedCompareAt(m.failAddress, m.failValue);
    }
  }
  // Runs last, so a hook that changes ErrorFlag decides the returned value.
  if (m.onOp) m.onOp(op, arg);
  return ErrorFlag;
}

FakeModuleScope::FakeModuleScope() : module(TheFake) {
  TheFake = FakeModule{};
  ResetOperatorShell();
  ResetStamping();
  SetFamilyEntryForTest(kFakeKey, FakeEntry);
}

FakeModuleScope::~FakeModuleScope() {
  ResetRegistryState();
  ResetDeviceListState();
  ResetContractState();
  ResetChipWindow();
  ResetOperations();
  ResetStamping();
  ResetContactCheck();
  TheFake = FakeModule{};
}

int32_t FakeModuleScope::Choose(const std::string& name, const std::string& tail) {
  DeviceName = name;
  DeviceLine = tail;
  return SelectFamily(DeviceLine);
}
