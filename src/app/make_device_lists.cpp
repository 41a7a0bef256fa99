// Build step: writes every model's device list from the authored source.
//   make_device_lists SOURCE OUTPUT_FOLDER STAMP
#include <fstream>
#include <iostream>

#include "catalogue/list_source.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_device_lists SOURCE OUTPUT_FOLDER STAMP\n";
    return 2;
  }
  std::ifstream source(argv[1], std::ios::binary);
  if (!source) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  DeviceLists lists = BuildDeviceLists(source);
  for (const auto& error : lists.errors) std::cerr << argv[1] << ": " << error << "\n";
  if (!lists.errors.empty()) return 1;
  for (const auto& [name, text] : lists.files) {
    std::string path = std::string(argv[2]) + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!(out << text) || !out.flush()) {
      std::cerr << path << ": cannot be written\n";
      return 1;
    }
  }
  std::ofstream(argv[3], std::ios::trunc) << lists.files.size() << " lists\n";
  return 0;
}
