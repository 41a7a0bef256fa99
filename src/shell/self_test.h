// The programmer self-test: with an empty socket it checks every socket pin,
// the programming-voltage levels, the ground, VCC and VPP switches of each pin
// and the pull-ups, and reports in the main window's log. Its state check also
// runs once at start-up.
#pragma once

#include <cstdint>

// Code of the failed step, 0 when all passed: 3 VPP switch, 4 VCC switch on,
// 5 VCC switch off or pull-ups, 6 ground pin without its pull-up level,
// 7 ground switch, 8 socket pin, 10 VPP level, 11 programmer state.
extern int32_t SelfTestError;
// Socket pin of the failure where the step records one.
extern int32_t SelfTestPin;
// Socket pins the steps walk: 48 or 40 by model.
extern int32_t SelfTestPinCount;

constexpr int32_t kSelfTestVppSwitch = 3;
constexpr int32_t kSelfTestVccOn = 4;
constexpr int32_t kSelfTestVccOffOrPullUp = 5;
constexpr int32_t kSelfTestGndLevel = 6;
constexpr int32_t kSelfTestGndSwitch = 7;
constexpr int32_t kSelfTestSocketPin = 8;
constexpr int32_t kSelfTestVppLevel = 10;
constexpr int32_t kSelfTestStateError = 11;

// The whole test; the outcome is in SelfTestError and the log.
void RunSelfTest();

// Asks the programmer for its state after reset: 0 good, 11 bad. Programmers
// that cannot tell pass.
int32_t CheckProgrammerState();

// The steps, in the order RunSelfTest runs them.
void TestSocketPins();
void TestVppLevels();
void TestGndDrivers();
void TestPullUps();
void TestVccDrivers();
void TestVppSwitch();

// Back to the start-up values (tests).
void ResetSelfTest();
