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
int32_t P24_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P24_Facts;
int32_t YMC54XX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts YMC54XX_Facts;
int32_t AT24RF_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT24RF_Facts;
int32_t AMD29f040_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AMD29f040_Facts;
int32_t P29F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P29F_Facts;
int32_t MX29F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MX29F_Facts;
int32_t V29C51004_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts V29C51004_Facts;
int32_t AT49F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT49F_Facts;
int32_t SST29XF_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts SST29XF_Facts;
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

// 8051 microcontrollers, parallel mode
int32_t AT89X8252_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT89X8252_Facts;
