// The entries and facts of the built device-family modules, for the registry's
// table. Each module adds its two lines here, e.g.
//   int32_t P27_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
//   extern const FamilyFacts P27_Facts;
#pragma once

#include <cstdint>

#include "catalogue/registry.h"

// Memories
int32_t P27_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P27_Facts;
int32_t P57C71_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P57C71_Facts;
int32_t ACTRANS25_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ACTRANS25_Facts;
int32_t AT25SPI_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT25SPI_Facts;
int32_t AT26DF_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT26DF_Facts;
int32_t SST25B_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SST25B_Facts;
int32_t SST25VF010A_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SST25VF010A_Facts;
