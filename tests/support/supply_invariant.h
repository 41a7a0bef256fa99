// Checks every test process makes after each module operation run through
// CurrentEntry, against the simulated programmer:
// - no socket pin carries VCC or VPP (a module that leaves a supply on fails the
//   test that ran it, whichever test that is);
// - the simulator noticed no protocol fault and met no command it does not model.
// The test mains install them; module tests get them without asking.
#pragma once

#include <string>

void InstallOperationChecks();

// An operation that leaves a supply on by design runs inside one of these, which
// says why (the operation whose description keeps the chip powered).
class SupplyLeftOnByDesign {
 public:
  explicit SupplyLeftOnByDesign(std::string why);
  ~SupplyLeftOnByDesign();
  SupplyLeftOnByDesign(const SupplyLeftOnByDesign&) = delete;
  SupplyLeftOnByDesign& operator=(const SupplyLeftOnByDesign&) = delete;
};

// A test that plants a protocol fault on purpose (a configuration that cannot
// decode what the module sends) runs its operations inside one of these, which
// names the fault; the test then checks the faults itself.
class SimulatorFaultsExpected {
 public:
  explicit SimulatorFaultsExpected(std::string why);
  ~SimulatorFaultsExpected();
  SimulatorFaultsExpected(const SimulatorFaultsExpected&) = delete;
  SimulatorFaultsExpected& operator=(const SimulatorFaultsExpected&) = delete;
};
