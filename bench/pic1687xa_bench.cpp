// Writing, verifying and reading a PIC16F877A under PIC1687XA (8192 words, 16
// KiB of image, the identification check first), through the PIC ICSP
// configuration against the simulated programmer opened through the USB stack.
#include "pic_midrange_trip.h"
#include "modules/family_entries.h"

namespace {
const MidrangeBenchChip kPic16F877A{PIC1687XA_Entry, "PIC16F877A",
                                    "PIC1687XA 8 #0E 20 00 00 fla=8192 ee=256 dly=2 pkg=40 cfg=1", 8};
}  // namespace

static void BM_Pic1687xaWritePic16F877A(benchmark::State& state) { MidrangeBenchWrite(state, kPic16F877A); }
BENCHMARK(BM_Pic1687xaWritePic16F877A)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_Pic1687xaVerifyPic16F877A(benchmark::State& state) { MidrangeBenchVerify(state, kPic16F877A); }
BENCHMARK(BM_Pic1687xaVerifyPic16F877A)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Pic1687xaReadPic16F877A(benchmark::State& state) { MidrangeBenchRead(state, kPic16F877A); }
BENCHMARK(BM_Pic1687xaReadPic16F877A)->Unit(benchmark::kMillisecond)->Iterations(3);
