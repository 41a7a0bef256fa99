// Device lists and their authored source: any text. Every stored list line is
// printable 7-bit ASCII and no comment, and the checked reader takes the same
// lines; a device line splits into its parts and its parameters read as
// numbers; the source builds lists or names its errors.
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/list_source.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool source = in.ConsumeBool();
  const std::string bytes = RemainingText(in);
  std::istringstream text(bytes);
  if (source) {
    BuildDeviceLists(text);
    return 0;
  }
  const std::vector<std::string> lines = ReadDeviceList(text);
  // The checked reader takes the same lines and tells a list with a NUL byte.
  std::istringstream again(bytes);
  const DeviceListFile checked = ReadCheckedDeviceList(again);
  FUZZ_REQUIRE(checked.lines == lines);
  FUZZ_REQUIRE((checked.status == DeviceListFile::kBinary) == (bytes.find('\0') != std::string::npos));
  for (const std::string& line : lines) {
    FUZZ_REQUIRE(!line.empty());
    for (unsigned char c : line) FUZZ_REQUIRE(c >= 0x20 && c <= 0x7F);
    KindOfLine(line);
    if (auto device = ParseListedDevice(line)) {
      DeviceLine = device->tail;
      DeviceName = device->name;
      DeviceParam("len");
      DeviceParam("0x");
      DeviceHasOption("*P44");
      ReadHex(device->tail);
    }
  }
  return 0;
}
