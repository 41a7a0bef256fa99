// Motorola S-record reader: any text, any load offset and fill.
#include <sstream>

#include "fuzz_support.h"
#include "shell/buffer_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  ApplyLoadSettings(in);
  std::istringstream text(RemainingText(in));
  const LoadCheck check;
  check.Require(ReadSRecord(text));
  return 0;
}
