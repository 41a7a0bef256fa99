// Entries of the 8051 modules driven by command bytes (IS89C52), JEDEC
// commands (MSU2958, MSU2964) or a control port (TP2804, TP2808).
#pragma once

#include <cstdint>

#include "catalogue/registry.h"

int32_t IS89C52_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts IS89C52_Facts;
int32_t MSU2958_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MSU2958_Facts;
int32_t MSU2964_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts MSU2964_Facts;
int32_t TP2804_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts TP2804_Facts;
int32_t TP2808_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives);
extern const FamilyFacts TP2808_Facts;
