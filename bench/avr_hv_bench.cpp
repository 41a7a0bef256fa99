// Writing and verifying an ATmega168 (16 KiB) by high-voltage parallel
// programming in the socket, verify in slow mode (every byte), against the
// simulated programmer opened through the USB stack: host time and bulk
// transfers per KiB of flash; the older and the classic parallel modules below.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "write_verify.h"
#include "modules/family_entries.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/avr_parallel.h"
#include "sim/config_avr_parallel.h"

namespace {

constexpr const char* kATmega168Line =
    "ATMEGA48 3 #1E 94 06 00 len=16384 fps=128 ee=512 eps=4 fus=3 cal=1 cfg=1 osc=1 pkg=28";
constexpr int32_t kSlowVerify = 1;

}  // namespace

static void BM_AvrHvWriteVerifyATmega168(benchmark::State& state) {
  SelectOnSimulator(ATMEGA_ALL_Entry, "ATmega168-HV", kATmega168Line, 3);
  Options[129] = kSlowVerify;
  Options[64] = 0xFFFFF;  // no calibration byte copied into the image
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  TimeWriteAndVerify(state, ATMEGA_ALL_Entry, size, [size](SimProgrammer& sim) {
    auto chip = std::make_shared<AvrParallel>(*FindAvrPart("ATmega168"));
    sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    return [chip, size] { return std::equal(CodeBuffer, CodeBuffer + size, chip->core.flash.begin()); };
  });
}
BENCHMARK(BM_AvrHvWriteVerifyATmega168)->Unit(benchmark::kMillisecond)->Iterations(3);

// ATmega128 (128 KiB) on the older parallel module (ATMEGAX) in its TQFP64
// adapter (for the turned DIP40 wiring of model 2009): written, each page read
// back, and verified.
static void BM_AtmegaXWriteVerifyATmega128(benchmark::State& state) {
  SelectOnSimulator(ATMEGAX_Entry, "ATmega128-HVX*TQFP",
                    "ATMEGAX 5 #1E 97 02 00 len=131072 fps=256 ee=4096 eps=8 cfg=1 pkg=41 vcc=5000", 5);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  TimeWriteAndVerify(state, ATMEGAX_Entry, size, [size](SimProgrammer& sim) {
    auto chip = std::make_shared<AvrParallel>(*FindAvrPart("ATmega128"));
    sim.InsertChip(AvrTqfp64Adapter(chip, "at90s8535dip40"), 1);
    return [chip, size] { return std::equal(CodeBuffer, CodeBuffer + size, chip->core.flash.begin()); };
  });
}
BENCHMARK(BM_AtmegaXWriteVerifyATmega128)->Unit(benchmark::kMillisecond)->Iterations(3);

// AT90S8515 (8 KiB) on the classic parallel module in DIP40 (model 2009):
// written byte by byte, read back whole, and verified.
static void BM_ClassicHvWriteVerifyAT90S8515(benchmark::State& state) {
  SelectOnSimulator(AT90S8515_Entry, "AT90S8515-HV", "AT90S8515 2 #1E 93 01 00 cfg=0", 2);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  for (uint32_t a = 0; a < size; ++a) CodeBuffer[a] = uint8_t(a * 131 + (a >> 9));
  TimeWriteAndVerify(state, AT90S8515_Entry, size, [size](SimProgrammer& sim) {
    auto chip = std::make_shared<AvrParallel>(*FindAvrClassicPart("AT90S8515"));
    sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    return [chip, size] { return std::equal(CodeBuffer, CodeBuffer + size, chip->core.flash.begin()); };
  });
}
BENCHMARK(BM_ClassicHvWriteVerifyAT90S8515)->Unit(benchmark::kMillisecond)->Iterations(3);
