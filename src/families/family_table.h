// Every family key in one ordered table, with the entry and the facts of the
// module that serves it. It sits above the modules it names, so that the
// registry imports none of them: the program's main and the tests' mains hand
// it to the registry at start (InstallFamilyTable).
#pragma once

#include <cstddef>

#include "catalogue/registry.h"

constexpr size_t kFamilyCount = 209;
extern const FamilyRecord FamilyTable[kFamilyCount];
