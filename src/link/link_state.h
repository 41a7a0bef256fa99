// State the programmer link owns and the rest of the program reads.
#pragma once

#include <atomic>
#include <cstdint>

// 0 = no programmer, -1 = link lost, otherwise the model number. Atomic: the
// detach notification writes it on the USB event thread.
extern std::atomic<int32_t> ProgrammerModel;
// Four characters after "ver" in the identification, NUL-filled; [0] is the major digit.
extern char FirmwareVersion[8];

// The connected model (ProgrammerModel now). Every caller asks through this.
int32_t Model();
// The firmware's major digit as its byte stands, unsigned: '4' for "4.00", 0
// with no programmer. Every caller compares it with a digit the same way,
// FirmwareMajor() >= '5', so a byte above 0x7F counts as a high version
// everywhere.
uint8_t FirmwareMajor();

// Report of the last device operation: 0 = success.
extern uint8_t ErrorFlag;
extern int32_t ErrorAddress;
extern int32_t ErrorValue;

// Socket ground pin and pin-contact mask (bit k-1 = socket pin k) of the chosen
// chip, passed to the pin-contact check; 0 switches the check off.
extern int32_t GndPin;
extern uint64_t PinMask;
// Socket pins that carry VCC and VPP for the chosen 8051-type chip: 40 and 31
// in DIP40, 42 and 33 on the 44-pin adapter. Set at selection; 0 for none.
extern int32_t SocketVccPin;
extern int32_t SocketVppPin;

// The operator's option to check pin contact before single operations (1 = on).
extern uint8_t ContactCheckEnabled;

// Back to the start-up values (tests).
void ResetLinkState();
