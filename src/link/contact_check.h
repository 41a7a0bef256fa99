// The pin-contact check: the chip's ground pin is driven high with the pull-ups
// off, and every socket pin of the chip must follow it through the chip. Run
// before each device operation, and without dialogs by continuous mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Socket pins (1..48) of the chip without contact in the last check, ascending,
// ended by 0.
constexpr size_t kBadPinListSize = 64;
extern int32_t BadPinList[kBadPinListSize];
extern int32_t BadPinCount;
// 1 when nothing but the chip's own ground pin answered: the socket is empty.
extern int32_t NoChipFlag;
// 1 while continuous mode runs: no dialogs, bad contact only fails.
extern uint8_t AutoMode;
// VPP level kept across the contact test.
extern int32_t SavedVpp;

// Results of CheckPinContact.
constexpr int kContactStop = 0;
constexpr int kContactGood = 1;     // or not checked
constexpr int kContactIgnored = 2;  // bad pins, the operator chose to go on

// gnd: the chip's ground pin, or 100 (pins 11 and 30) or 101 (pin 13); mask: bit
// k-1 = socket pin k belongs to the chip (0: no check); reserved: callers pass 0.
int CheckPinContact(int32_t gnd, uint64_t reserved, uint64_t mask);

// Senses with the chip's ground pin driven high; the six bank latches land in
// ReplyBuffer 0..5. SenseContacts is the way of models 3100 and later.
void SenseContactsOld(int32_t gnd);
void SenseContacts(int32_t gnd);
void EnterContactTest();
void LeaveContactTest();

// Bit of a ground pin in a contact mask; the pin-pair codes exclude no pin.
uint64_t GroundPinBit(int32_t gnd);
// The 48 sensed pins from ReplyBuffer 0..5 (byte 0 least significant).
uint64_t SensedPins();

// 48 pins on models 2048, 2049 and from 3000, else 40.
int BadPinSocketPins(int32_t model);

// Shows the bad-pin dialog with the pins of `list` up to its first 0 (at most
// `size` entries and the socket's pin count) and returns the operator's answer.
int ShowBadPins(const int32_t* list, size_t size);

// Continuous mode's wait for the next chip: 0 at once outside continuous mode,
// else what the auto-programming window answers (1 next chip in, 0 stopped).
int RunAutoProgramWait(int32_t gnd, uint64_t reserved, uint64_t mask);

// Back to the start-up values (tests).
void ResetContactCheck();
