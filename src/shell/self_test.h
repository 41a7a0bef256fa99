// The programmer self-test. For now its state check, which start-up runs once.
#pragma once

#include <cstdint>

// Code of the failed step, 0 when all passed (11 = programmer state).
extern int32_t SelfTestError;
// Socket pin of the failure where the step records one.
extern int32_t SelfTestPin;

constexpr int32_t kSelfTestStateError = 11;

// Asks the programmer for its state after reset: 0 good, 11 bad. Programmers
// that cannot tell pass.
int32_t CheckProgrammerState();

// Back to the start-up values (tests).
void ResetSelfTest();
