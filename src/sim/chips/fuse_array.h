// The erasable fuse array that every electrically erasable PLD model shares
// (GAL, PALCE, PEEL, ATF): one cell per JEDEC fuse, numbered as the chip's
// published fuse map numbers them.
//
// - A cell holds 1 when erased (the fuse "intact", JEDEC '1') and 0 when
//   programmed. Programming only clears cells; only a bulk erase sets them.
// - The security cell: once set, the chip shows every cell as erased, except
//   those named readable when secured (the user signature). Only a bulk erase
//   clears it.
// - Programming and erasing need VCC inside the chip's window and VPP inside
//   the chip's programming window. VPP that rises before VCC, VCC that falls
//   while VPP is still high, and VPP above the window break the chip's rules:
//   each goes to the Violation() of the chip that holds the array.
// - Planted faults: stuck cells (keep one level whatever is programmed or
//   erased), an erase that never ends and a security cell that never sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_chip.h"

// Supply windows of a part, in millivolts.
struct FuseSupplyRules {
  int vccMinMv = 4750;
  int vccMaxMv = 5250;
  int vppMinMv = 0;
  int vppMaxMv = 0;
};

class FuseArray {
 public:
  // Fuses [readableFirst, readableFirst + readableCount) stay readable on a
  // secured chip. Broken supply rules go to `breach`.
  FuseArray(int fuseCount, FuseSupplyRules rules, SimBreach breach, int readableFirst = 0, int readableCount = 0);

  int FuseCount() const { return int(cells_.size()); }
  const FuseSupplyRules& Rules() const { return rules_; }

  // The supplies on the chip's VCC and VPP pins, after every socket change.
  void Supplies(int vccMv, int vppMv);
  bool Powered() const { return powered_; }
  // VCC in its window and VPP in the programming window: cells may change.
  bool AtVpp() const { return atVpp_; }

  // What the cell holds (0 or 1; 1 for a number off the map).
  int Cell(int fuse) const;
  // What the chip shows of the cell: erased while secured, unless readable.
  int Read(int fuse) const;
  // Clears the cell; false (nothing changes) without VPP. Stuck cells keep their level.
  bool Program(int fuse);
  // Every cell erased and the security cell cleared; false without VPP. With
  // the never-ending erase planted, it starts and stays running instead.
  bool BulkErase();
  // Sets the security cell; false without VPP.
  bool Secure();
  bool Secured() const { return secured_; }
  // A bulk erase is running and never ends (the planted fault): the cells
  // are neither what they were nor erased, and read as programmed.
  bool Erasing() const { return erasing_; }

  // The whole map as the cells hold it, '0' and '1' by fuse number.
  std::string Fuses() const;
  // Sets the cells from a map of '0' and '1' (a chip programmed elsewhere);
  // fuses past the text stay as they are.
  void Load(const std::string& fuses);

  // Planted faults.
  void StickCell(int fuse, int level);
  bool eraseNeverEnds = false;
  bool securityNeverSets = false;

  // Bulk erases started, finished or not.
  int eraseCount = 0;

 private:
  bool Readable(int fuse) const;
  void Restick();

  FuseSupplyRules rules_;
  SimBreach breach_;
  std::vector<uint8_t> cells_;
  std::vector<int8_t> stuck_;  // -1 free, else the level the cell keeps
  int readableFirst_;
  int readableCount_;
  bool secured_ = false;
  bool erasing_ = false;
  bool powered_ = false;
  bool atVpp_ = false;
  bool vppHigh_ = false;
  bool vppOver_ = false;
};

// How long a condition (a strobe held in program mode, say) has held without a
// break, in simulated time; fires once when it reaches the length asked for.
class PulseTimer {
 public:
  // Call with the condition at every socket change and after every advance of time.
  // True once, when the condition has held for `ns` without a break.
  bool Held(bool holding, uint64_t now, uint64_t ns);

 private:
  bool holding_ = false;
  bool fired_ = false;
  uint64_t since_ = 0;
};
