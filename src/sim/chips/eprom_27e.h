// Electrically erasable EPROMs modelled at their pins: the EPROM model (read,
// program by pulses under VPP, program verify, signature with A9 at 12 V) with
// the electrical chip erase their data sheets add.
//
// Erase: VCC up, the VPP pin and A9 both inside the part's erase window, and the
// program strobe applied as for programming (CE low with OE high; CE and /PGM
// low with OE high on parts with /PGM; on parts where OE is the VPP pin OE
// carries the erase voltage). The chip is erased (every byte FF) when those
// conditions end, provided they held for the part's erase pulse; a shorter
// pulse erases nothing and is reported as a broken rule. Either pin alone at the
// erase voltage is no erase.
//
// Parts: W27E256 to W27E040 and the W27C512 to W27C040 (14 V erase, 12 V
// programming), SST27SF256 to SST27SF040 and SST37VF512 to SST37VF040 (12 V
// erase and programming, 20 us program pulse; the SST37VF at 3 V), and the
// 28C010A and 28C020 of the PTC28C rows, which follow no published programming
// rules we can name: they run here as an EE-EPROM at 12.5 V, so their tests
// show only that module and model agree.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/chips/eprom_27.h"

struct EeEpromDescription {
  EpromDescription eprom;
  int eraseMv = 14000;  // on the VPP pin and on A9 at once
  int eraseToleranceMv = 500;
  uint64_t erasePulseNs = 95'000'000;  // shortest strobe that erases
};

// The parts modelled, by name ("W27E512", "SST27SF010", "28C010A", ...).
const std::vector<EeEpromDescription>& EeEpromParts();
const EeEpromDescription* FindEeEpromPart(std::string_view name);

class EeEprom27 : public Eprom27 {
 public:
  // Throws std::invalid_argument for a description the pin-out cannot carry.
  explicit EeEprom27(const EeEpromDescription& description);

  void Inputs(const SimChipPins& pins) override;

  int eraseMv() const { return erase_.eraseMv; }
  uint64_t erasePulseNs() const { return erase_.erasePulseNs; }

  // Planted fault: an erase pulse that meets every condition leaves the cells as they are.
  bool neverErases = false;
  // Erases done since the chip was made (a test's check that one took place).
  int erases = 0;

 private:
  bool EraseConditions(const SimChipPins& pins) const;
  void EndErase();

  EeEpromDescription erase_;
  const ByteWidePinout* pins_;
  bool erasing_ = false;
  uint64_t eraseSince_ = 0;
  uint64_t eraseNs_ = 0;
};
