// Binary reader: any bytes, any lane mask and lane, header length and load offset.
#include <sstream>

#include "fuzz_support.h"
#include "shell/buffer_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  ApplyLoadSettings(in);
  const int32_t mask = in.ConsumeIntegral<int32_t>();
  const int32_t lane = in.ConsumeIntegral<int32_t>();
  const int32_t skip = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 2) : in.ConsumeIntegral<int32_t>();
  std::istringstream bytes(RemainingText(in));
  const LoadCheck check;
  check.Require(ReadBinary(bytes, mask, lane, skip));
  return 0;
}
