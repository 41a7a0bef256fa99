// Our logic-tester libraries are written as text, one block per type with its
// vectors in chip-pin order, and compiled into the library files' bytes.
//
//   # comment (also after any line)
//   type 00 pins 14          the type number as the list shows it after the
//                            series prefix ("00" in TTL74 is 7400), pin count
//   test  00H 00H G H00 H00 V      apply and compare
//   apply 0001 LHG HL1 000 V       apply only
//   repeat 14                      replay the two vectors before, 14 times
//
// A vector has one symbol per chip pin, pin 1 first (blanks only group them):
//   0 1   input driven low / high (reads back as driven)
//   L H   output expected low / high (the tester leaves the pin high)
//   X     output, any level (apply-only vectors)
//   N     pin not connected inside the chip (driven low)
//   V G   the supply pin (the last pin) and the ground pin (the last pin of the left row)
//
// The chip sits with its ground pin on socket pin 20, so a chip of N pins
// covers socket pins 21-N/2 .. 20+N/2 and gets VCC on socket pin 20+N/2 (27, 28,
// 30 or 32: 14, 16, 20 or 24 pins). Library bit k of the 24-bit drive and
// expect words (b3:b4:b5 and b6:b7:b8, b3 and b6 high) is socket pin 9+k; the
// tester drops bit 11 (the ground pin) when it re-packs the bits for its ports.
// Socket pins in the window that the chip leaves empty are driven low.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

struct IcLibraryBuild {
  std::vector<uint8_t> bytes;  // the library file, 'E' last
  std::string error;           // "" when the text compiled, else "line N: what is wrong"
  int types = 0;
};

IcLibraryBuild CompileIcLibrary(std::istream& text);

// Socket pin of library bit k (0..23).
constexpr int IcLibraryBitSocketPin(int k) { return 9 + k; }
