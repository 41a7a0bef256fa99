// JEDEC text of a JTAG device to its image, with the lane counts the program
// passes (80) and those around them; an image made from good text is written
// back as text and read again to the same row count.
#include <sstream>
#include <vector>

#include "fuzz_support.h"
#include "shell/jedec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int32_t w = in.ConsumeIntegralInRange(0, 128);  // 0: refused
  std::istringstream text(RemainingText(in));
  const TextLines lines = ReadTextLines(text);
  std::vector<uint8_t> image(0x10000, 0xA5);
  const int32_t rows = ParseCpldJedec(LargePldFile, lines, image, w);
  FUZZ_REQUIRE(rows >= 0);
  if (rows == 0) return 0;

  TextLines written;
  FormatCpldJedec(LargePldFile, written, image, rows, w);
  std::vector<uint8_t> again(0x10000);
  FUZZ_REQUIRE(ParseCpldJedec(LargePldFile, written, again, w) == rows);
  return 0;
}
