// Writing and verifying a 28C040 (512 KiB) through the page-write EEPROM module
// against the simulated programmer opened through the USB stack: host time, and
// bulk transfers per KiB.
#include <memory>

#include "write_verify.h"
#include "modules/family_entries.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/eeprom_28c.h"

static void BM_AT28CXWriteAndVerify28C040(benchmark::State& state) {
  SelectOnSimulator(AT28CX_Entry, "28C040", "AT28CX 6", 6);  // at "Стандартная"
  auto make = [] { return std::make_shared<Eeprom28C>(*FindEeprom28Part("28C040")); };
  WriteAndVerifyWholeChip(state, AT28CX_Entry, make, StandardSocketRow(32));
}
BENCHMARK(BM_AT28CXWriteAndVerify28C040)->Unit(benchmark::kMillisecond)->Iterations(3);
