// Finding the programmer on USB and learning its model and firmware.
#pragma once

#include <cstddef>
#include <cstdint>

// First 16 characters of the identification reply, NUL-filled.
extern char ProgrammerId[32];
// The programmer's information block; all zero unless its answer starts with 'i'.
extern uint8_t ProgrammerInfo[64];

struct ModelId {
  const char* identifier;
  int32_t model;
};
// Identifiers compared in order; a reply matches when it starts with one.
extern const ModelId ModelIdTable[16];

// Model number of an identification reply, 0 when no identifier matches.
int32_t ModelFromReply(const char* reply, size_t length);

// Firmware major digit below '6': message and 1; else 0.
int HardwareTooOld();

// Opens the link, identifies the programmer and switches its outputs off.
// 1 when a programmer was found and identified, else 0.
int DetectProgrammer();

// Back to the start-up values (tests).
void ResetDetection();
