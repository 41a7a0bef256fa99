/*
 * Declares, for five Winbond chip families, the two symbols each exports: an entry function that
 * receives an operation number, the data buffer, an argument array and a directive list pointer,
 * and a constant facts record defined elsewhere.
 */
#pragma once
#include <cstdint>
#include "catalogue/registry.h"

// TEMPORARY (moved to family_entries.h before the end)
int32_t W78E366_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W78E366_Facts;
int32_t W79E2051_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W79E2051_Facts;
int32_t W79E225_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W79E225_Facts;
int32_t W79E82X_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W79E82X_Facts;
int32_t W79E82ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts W79E82ISP_Facts;
