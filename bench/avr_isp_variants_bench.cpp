// Writing and verifying an ATmega16 by the fixed-row serial module (pages of
// 128 bytes, the flash read back after the write), on the in-circuit cable of
// model 3000 with firmware 4, against the simulated programmer opened through
// the USB stack: host time and bulk transfers per KiB of flash.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "write_verify.h"
#include "modules/family_entries.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/avr_serial.h"

namespace {

constexpr const char* kATmega16Line = "ATMEGAISP 1 #1E 94 03 00 len=16384 fps=128 ee=512 cfg=1 vcc=5000";

void BM_AtmegaIspWriteVerifyATmega16(benchmark::State& state) {
  OpenSimulatedProgrammer(3000, "4.00");
  SelectSimulatedChip(ATMEGAISP_Entry, "ATmega16(ISP2)", kATmega16Line, 1);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  TimeWriteAndVerify(state, ATMEGAISP_Entry, size, [size](SimProgrammer& sim) {
    auto chip = std::make_shared<AvrSerial>(*FindAvrPart("ATmega16"));
    sim.InsertChip(AvrOnIspCable(chip), 1);
    return [chip, size] { return std::memcmp(CodeBuffer, chip->core.flash.data(), size) == 0; };
  });
}

}  // namespace

BENCHMARK(BM_AtmegaIspWriteVerifyATmega16)->Unit(benchmark::kSecond)->Iterations(2);
