// Project text part: any first bytes of a file, in either language (an old file's
// lines are decoded by its code page). A part that reads whole filled the space
// before the image and gave every line without its line end.
#include <string>

#include "fuzz_support.h"
#include "ground/texts.h"
#include "shell/project_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  LanguageFlag = in.ConsumeBool() ? 1 : 0;
  const std::string head = RemainingText(in);
  ProjectText text;
  const ProjectTextFault fault = ReadProjectText(head, text);
  if (fault == ProjectTextFault::kNotAProject) return 0;
  auto whole = [](const std::string& line) { return line.find('\n') == std::string::npos; };
  if (fault == ProjectTextFault::kNone) {
    FUZZ_REQUIRE(head.size() >= size_t(kProjectImageOffset));
    FUZZ_REQUIRE(whole(text.header) && whole(text.deviceLine) && whole(text.deviceName));
    for (const std::string& option : text.options) FUZZ_REQUIRE(whole(option));
    for (const std::string& word : text.words) FUZZ_REQUIRE(whole(word));
    for (const std::string& field : text.settings) FUZZ_REQUIRE(whole(field));
  }
  return 0;
}
