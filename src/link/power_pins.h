// Supplies, socket pins and power: what the rest of the program says to the
// programmer's pin drivers. Levels in millivolts, socket pins from 1 (0 = none).
#pragma once

#include <cstdint>
#include <string>

// VPP level last set, in millivolts.
extern int32_t LastVpp;

// Ground codes standing for pin pairs.
constexpr int kGndPins11And30 = 100;
constexpr int kGndPin13 = 101;

// The programmer takes a level as tenths of a volt in one byte: 0 to 25.5 V.
constexpr int32_t kLevelTopMv = 25500;
// Set the VCC or VPP level. A level the byte cannot carry (below 0, above
// kLevelTopMv) is refused, never wrapped: nothing is sent, the refusal is
// logged, ErrorFlag is set and the result is false.
bool SetVccLevel(int32_t mv);
bool SetVppLevel(int32_t mv);
int SetVccPin(int pin);
void QueueVccPin(int pin);
int SetVppPin(int pin);
// Whether the connected programmer takes bit 7 of a VPP pin code (a second pin
// beside the one routed): models 3000 and 3100 with firmware 2 only. Elsewhere
// SetVppPin drops the bit and the second pin never gets the voltage.
bool KeepsSecondVppPin();
void QueueVppPin(int pin);
int SetVppPinAlt(int pin);
void SetGndPin(int pin);
int SetAuxVppPin(int pin);
void SetClockPin(int pin);
void SetPinHigh(int pin);
void SetPinLow(int pin);
void SetPin(int level, int pin);
uint8_t ReadPin(int pin);
void SetAllPins(int level);
void PowerOffAll();
// The process is about to end on a failed link: one write that switches VPP,
// then VCC, off, dropping whatever was queued. Nothing is read back.
void SuppliesOffBeforeEnd();
void SetPortMode(uint8_t mode);
void SetPinOption(int pin, int flag);
void SetControlLine(uint8_t line);
void ClearControlLine(uint8_t line);
void SetAuxSwitch(uint8_t n);
void ClearAuxSwitch(uint8_t n);
void SetPullUps(int on);
void SetPinTestMode(int on);
void LeavePinTestMode();
int ReadPowerGood();
int CheckPower();
void ResetProgrammerPins();

// Operation timer of the Go sequence.
extern uint32_t OpStartClock;
extern uint32_t OpEndClock;
void StartOpTimer();
// Seconds since StartOpTimer as "%3.1f", or "?" when the clock went backwards.
std::string FormatOpTime();
// The same text for a given pair of clock readings (milliseconds).
std::string FormatElapsed(uint32_t startMs, uint32_t endMs);

// Socket pins that can carry VCC, VPP and ground on the connected model: the
// element at index (0 past the end of the list).
int VccPinAt(int index);
int VppPinAt(int index);
int GndPinAt(int index);

// Calls modules make that do nothing.
void HookStub0();
void HookStub1(int);
void HookStub2(int);
void DelayStub(int);
int SetOscPinsStub();

// Back to the start-up values (tests).
void ResetPowerPins();
