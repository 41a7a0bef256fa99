// A stand-in device-family module for shell tests: it describes a chip from a
// script, records every call it gets, handles the operations it is told to and
// fails the one it is told to, as a real module reports through ErrorFlag.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ground/contract.h"

struct FakeCall {
  int32_t op;
  int32_t* arg;
  const char** directives;
  uint8_t errorFlagAtEntry;
  std::string title;  // progress caption when called
  bool operator==(const FakeCall&) const = default;
};

struct FakeModule {
  // What describe returns: the list is copied as it stands, then "$end"
  // unless endList is false (a list ended by a null entry instead).
  std::vector<const char*> list;
  bool endList = true;
  int32_t info[kDeviceInfoWords] = {0x1FFF, 0, 0, 8, 0, 20, 0, 0};
  // Loaded at selection as a module loads its configuration ("": none).
  std::string configuration;

  // Operations it acts on (20 and up); it clears ErrorFlag as it starts them.
  std::set<int32_t> handled = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 40};
  int32_t failing = 0;  // that operation fails at failAddress with failValue
  int32_t failAddress = 0x123;
  int32_t failValue = 0xAB;
  // Anything else it does at an operation (after the above).
  std::function<void(int32_t op, int32_t* arg)> onOp;

  std::vector<FakeCall> calls;
  std::vector<int32_t> Ops() const;
};

// The fake the entry below serves; fresh for each test through FakeModuleScope.
FakeModule& Fake();
int32_t FakeEntry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);

// Registers FakeEntry for kFakeKey with fresh shell, catalogue and contract
// state; removes it at the end.
constexpr const char* kFakeKey = "AT89X8252";
class FakeModuleScope {
 public:
  FakeModuleScope();
  ~FakeModuleScope();
  // Chooses a device as the dialogs do (DeviceName, DeviceLine) and selects it.
  int32_t Choose(const std::string& name = "AT89S8252", const std::string& tail = "AT89X8252 0");
  FakeModule& module;
};
