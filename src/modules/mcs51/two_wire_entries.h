// Entries of the two-wire in-circuit modules.
#pragma once

#include <cstdint>

#include "catalogue/registry.h"

int32_t STK6000_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
// A namespace-scope const is internal to its source by default; extern lets other sources share
// the one definition.
extern const FamilyFacts STK6000_Facts;
int32_t MEGAWIN_ICP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MEGAWIN_ICP_Facts;
