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

// PIC-type microcontrollers
int32_t PIC12F6XX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts PIC12F6XX_Facts;
// DataFlash
int32_t AT45DB_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT45DB_Facts;
int32_t AT45DB_P512_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT45DB_P512_Facts;
int32_t AT45DBXXXB_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT45DBXXXB_Facts;
// Page-write EEPROMs, NVRAMs and the static-RAM test
int32_t AT28CX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT28CX_Facts;
int32_t AT28C256_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT28C256_Facts;
int32_t HN58C256A_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts HN58C256A_Facts;
int32_t DSRAM_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts DSRAM_Facts;
// AVR
int32_t ATMEGA_ALL_ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATMEGA_ALL_ISP_Facts;
// Serial EEPROMs clocked pin by pin (Microwire, bit-driven I2C)
int32_t P93_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P93_Facts;
int32_t P93X16_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P93X16_Facts;
int32_t P93C853_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P93C853_Facts;
int32_t P93C853X16_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P93C853X16_Facts;
int32_t ST93S_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ST93S_Facts;
int32_t P24C853_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts P24C853_Facts;
int32_t X24C00_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts X24C00_Facts;
// 3-wire serial EEPROMs and the X5045
int32_t X5045_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts X5045_Facts;
int32_t AK64SCI_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AK64SCI_Facts;
int32_t BR90_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts BR90_Facts;
int32_t M6M80021_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts M6M80021_Facts;
// 8051 microcontrollers, parallel mode
int32_t AT89X8252_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts AT89X8252_Facts;
// Fuse-map PLDs
int32_t GAL3M_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts GAL3M_Facts;
int32_t ATF16V8CX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts ATF16V8CX_Facts;
