/*
 * Hooks a check behind module operations that turns supplies left on and new simulator errors into
 * test failures. Open scopes push a reason onto a list, and a list that isn't empty mutes its half
 * of the check. A listener clears the lists and the error count before each test.
 */
#include "support/supply_invariant.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalogue/registry.h"
#include "sim/sim_programmer.h"

namespace {

std::vector<std::string> Reasons;  // of the SupplyLeftOnByDesign scopes open
std::vector<std::string> PlantedFaults;  // of the SimulatorFaultsExpected scopes open
size_t ReportedErrors = 0;

void AfterOperation(int32_t op) {
  SimProgrammer& sim = TheSimProgrammer();
  if (Reasons.empty()) {
    const std::vector<int> pins = sim.PinsCarryingSupply();
    if (!pins.empty()) {
      std::string list;
      for (int pin : pins) list += (list.empty() ? "" : ", ") + std::to_string(pin);
      ADD_FAILURE() << "operation " << op << " left VCC or VPP on socket pin " << list;
    }
  }
  // Each fault once: tests may look at the list afterwards.
  if (sim.errors.size() < ReportedErrors) ReportedErrors = 0;
  // With two errors already reported and three in the list, only index 2 is reported.
  for (size_t i = ReportedErrors; PlantedFaults.empty() && i < sim.errors.size(); ++i) {
    ADD_FAILURE() << "operation " << op << ": simulator: " << sim.errors[i];
  }
  // Advances while faults are expected too, so planted ones are not reported after their scope
  // closes.
  ReportedErrors = sim.errors.size();
}

class FreshStart : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    ReportedErrors = 0;
    Reasons.clear();
    PlantedFaults.clear();
  }
};

}  // namespace

void InstallOperationChecks() {
  SetEntryObserverForTest(AfterOperation);
  // The listener list takes ownership of the new object.
  testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
}

SupplyLeftOnByDesign::SupplyLeftOnByDesign(std::string why) {
  EXPECT_FALSE(why.empty()) << "say which operation keeps the chip powered, and why";
  Reasons.push_back(std::move(why));
}

SupplyLeftOnByDesign::~SupplyLeftOnByDesign() {
  // The list may already be empty, as a test start clears it.
  if (!Reasons.empty()) Reasons.pop_back();
}

SimulatorFaultsExpected::SimulatorFaultsExpected(std::string why) {
  EXPECT_FALSE(why.empty()) << "name the fault the test plants";
  PlantedFaults.push_back(std::move(why));
}

SimulatorFaultsExpected::~SimulatorFaultsExpected() {
  if (!PlantedFaults.empty()) PlantedFaults.pop_back();
}
