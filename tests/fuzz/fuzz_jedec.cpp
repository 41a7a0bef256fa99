// JEDEC fuse-map reader under any geometry, then the fuse view of what was read:
// shown, a caret placed and a fuse typed.
#include <sstream>

#include "fuzz_support.h"
#include "shell/jedec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static constexpr int32_t kLarge[] = {-1, 0, 0xFFFF, 0x2000001, INT32_MAX, INT32_MIN};
  const bool large = in.ConsumeIntegralInRange(0, 15) == 0;  // now and then: the whole buffer
  FuseMap.fuseCount = large ? in.PickValueInArray(kLarge) : in.ConsumeIntegralInRange(-1, 0x4000);
  FuseMap.fusesPerRow = large ? in.PickValueInArray(kLarge) : in.ConsumeIntegralInRange(-1, 300);
  FuseMap.rowCount = large ? in.PickValueInArray(kLarge) : in.ConsumeIntegralInRange(-1, 300);
  const int32_t caret = in.ConsumeIntegral<int32_t>();
  std::istringstream text(RemainingText(in));
  const LoadCheck check;
  const LoadResult result = ReadJedec(FuseMap, text);
  if (result != LoadResult::kLoaded) check.Require(result);
  if (large) return 0;  // a view as wide as the buffer is slow and shows nothing new
  ShowFuseMap(FuseMap, FuseViewLines);
  FuseAtCaret(FuseMap, FuseViewLines, caret);
  char16_t key = u'1';
  EditFuseKey(FuseMap, FuseViewLines, key);
  return 0;
}
