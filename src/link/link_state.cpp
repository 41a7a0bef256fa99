/*
 * Holds the link's shared globals; an operation's error report is cleared first, then filled by a
 * failed compare.
 */
#include "link/link_state.h"

#include <cstring>

std::atomic<int32_t> ProgrammerModel{0};
char FirmwareVersion[8] = {};
uint8_t ErrorFlag = 0;
int32_t ErrorAddress = 0;
int32_t ErrorValue = 0;
int32_t ErrorKind = kFailureOther;
int32_t GndPin = 0;
uint64_t PinMask = 0;
int32_t SocketVccPin = 0;
int32_t SocketVppPin = 0;
uint8_t ContactCheckEnabled = 1;

int32_t Model() { return ProgrammerModel.load(); }

// Where char is signed, byte 0xB4 would compare as -76; the cast makes it 180.
uint8_t FirmwareMajor() { return static_cast<uint8_t>(FirmwareVersion[0]); }

void ResetLinkState() {
  ProgrammerModel = 0;
  std::memset(FirmwareVersion, 0, sizeof FirmwareVersion);
  ErrorFlag = 0;
  ErrorAddress = 0;
  ErrorValue = 0;
  ErrorKind = kFailureOther;
  GndPin = 0;
  PinMask = 0;
  SocketVccPin = 0;
  SocketVppPin = 0;
  ContactCheckEnabled = 1;
}

// Address 0 with value 0 is a valid report, so ErrorKind marks it, not the numbers.
void FailedCompareAt(int32_t address, int32_t value) {
  ErrorFlag = 1;
  ErrorAddress = address;
  ErrorValue = value;
  ErrorKind = kFailureAtAddress;
}

// kFailureOther is also the idle value, so ErrorKind counts only while ErrorFlag is set.
void ClearErrorReport() {
  ErrorFlag = 0;
  ErrorAddress = 0;
  ErrorValue = 0;
  ErrorKind = kFailureOther;
}
