// Writing, verifying and reading the largest chip of PIC12F6XX, a PIC16F688
// (4096 words, 8 KiB of image), through the PIC ICSP configuration against the
// simulated programmer opened through the USB stack.
#include "pic_midrange_trip.h"
#include "modules/family_entries.h"

namespace {
const MidrangeBenchChip kPic16F688{PIC12F6XX_Entry, "PIC16F688",
                                   "PIC12F6XX 1 #11 80 00 00 fla=4095 ee=256 dly=3 pkg=14 cfg=2", 1};
}  // namespace

static void BM_Pic12f6xxWritePic16F688(benchmark::State& state) { MidrangeBenchWrite(state, kPic16F688); }
BENCHMARK(BM_Pic12f6xxWritePic16F688)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_Pic12f6xxVerifyPic16F688(benchmark::State& state) { MidrangeBenchVerify(state, kPic16F688); }
BENCHMARK(BM_Pic12f6xxVerifyPic16F688)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Pic12f6xxReadPic16F688(benchmark::State& state) { MidrangeBenchRead(state, kPic16F688); }
BENCHMARK(BM_Pic12f6xxReadPic16F688)->Unit(benchmark::kMillisecond)->Iterations(3);
