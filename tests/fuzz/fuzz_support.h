// What the fuzz targets share: the settings a load runs under, taken from the end
// of the input, so that the start of a seed file stays the file's own text.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ground/scratch_image.h"
#include "ground/shell_state.h"
#include "shell/file_format.h"

// A finding: libFuzzer keeps the input that led here.
#define FUZZ_REQUIRE(condition) \
  do {                          \
    if (!(condition)) std::abort(); \
  } while (0)

inline void ApplyLoadSettings(FuzzedDataProvider& in) {
  static constexpr int32_t kOffsets[] = {0, 1, 0x4200, 0x1FFFFF0, 0x2000000, 0x2000001, -1, -0x100,
                                         INT32_MIN, INT32_MAX};
  static constexpr int32_t kBases[] = {0, 0x10, 0x08000000, 0x0800FFF0, -1, INT32_MIN, INT32_MAX};
  static constexpr int32_t kDataStarts[] = {0, 0x100, 0x4200, 0x1FFFFF0, 0x2000000, -1, INT32_MAX};
  static constexpr int32_t kDataSizes[] = {0, 1, 0x10, 0x100, -1, INT32_MAX};
  LoadOffset = in.ConsumeBool() ? in.PickValueInArray(kOffsets) : in.ConsumeIntegral<int32_t>();
  AddressBase = in.ConsumeBool() ? in.PickValueInArray(kBases) : in.ConsumeIntegral<int32_t>();
  FileFormat.fillMode = in.ConsumeIntegralInRange(-1, 3);  // the three modes and two that are none
  ChipInfo[lastCodeAddress] = in.ConsumeIntegralInRange<int32_t>(-2, 0x1000);
  ChipInfo[dataStart] = in.PickValueInArray(kDataStarts);
  ChipInfo[dataSize] = in.PickValueInArray(kDataSizes);
}

inline std::string RemainingText(FuzzedDataProvider& in) { return in.ConsumeRemainingBytesAsString(); }

// A read changes the buffer only when it loads: marks at a few offsets (and where
// the load starts) must survive any other outcome, and a load's end lies in the buffer.
class LoadCheck {
 public:
  LoadCheck() {
    offsets_[kFixed] = int64_t{LoadOffset};
    for (int64_t offset : offsets_)
      if (offset >= 0 && offset < int64_t(kCodeBufferSize)) CodeBuffer[offset] = kMark;
    LoadedEnd = kUnset;
  }
  void Require(LoadResult result) const {
    if (result == LoadResult::kLoaded) {
      FUZZ_REQUIRE(LoadedEnd >= 0 && int64_t{LoadedEnd} < int64_t(kCodeBufferSize));
      return;
    }
    FUZZ_REQUIRE(LoadedEnd == kUnset);
    for (int64_t offset : offsets_)
      if (offset >= 0 && offset < int64_t(kCodeBufferSize)) FUZZ_REQUIRE(CodeBuffer[offset] == kMark);
  }

 private:
  static constexpr uint8_t kMark = 0xA5;
  static constexpr int32_t kUnset = -12345;
  static constexpr size_t kFixed = 5;
  int64_t offsets_[kFixed + 1] = {0, 1, 0x4200, 0x1FFFFF0, 0x2000000, 0};
};
