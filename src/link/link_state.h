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
// What the last failure was. Only a compare that failed names an address and
// the value read there in the result line; a step refused or cancelled before
// it ran, or one that stopped on a message of its own, does not.
enum FailureKind : int32_t {
  kFailureOther = 0,      // refused, or stopped with its own message
  kFailureAtAddress = 1,  // a compare failed at ErrorAddress, ErrorValue read there
  kFailureCancelled = 2,  // the operator said no
};
extern int32_t ErrorKind;

// A compare failed at `address` (a chip address, or 0 for a configuration or
// lock word) reading `value`: ErrorFlag, ErrorAddress, ErrorValue and ErrorKind.
void FailedCompareAt(int32_t address, int32_t value);
// No failure, no address: before each operation.
void ClearErrorReport();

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
