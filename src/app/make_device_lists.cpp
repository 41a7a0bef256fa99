// Build step: writes every model's device list from the authored source.
//   make_device_lists SOURCE OUTPUT_FOLDER STAMP
// With --chips-doc it writes the list of supported chips instead (scripts/chips-doc):
//   make_device_lists --chips-doc SOURCE NOTES OUTPUT
#include <fstream>
#include <iostream>
#include <string>

#include "catalogue/chips_doc.h"
#include "catalogue/list_source.h"

namespace {

// Replaces the whole file at `path`; its folder must already exist, since ofstream creates none.
bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The flush pushes buffered text out while the result can still be tested; the destructor would
  // drop a late failure such as a full disk.
  if (!(out << text) || !out.flush()) {
    std::cerr << path << ": cannot be written\n";
    return false;
  }
  return true;
}

int WriteChipsDoc(const char* sourcePath, const char* notesPath, const char* outPath) {
  std::ifstream source(sourcePath, std::ios::binary);
  std::ifstream notes(notesPath, std::ios::binary);
  // Streams cannot be copied, so the pairs hold pointers to them.
  for (auto [stream, path] : {std::pair{&source, sourcePath}, std::pair{&notes, notesPath}})
    if (!*stream) {
      std::cerr << path << ": cannot be read\n";
      return 1;
    }
  ChipsDoc doc = MakeChipsDoc(source, notes);
  // Every error is printed before giving up, and the output is not opened until there are none.
  for (const auto& error : doc.errors) std::cerr << sourcePath << ": " << error << "\n";
  if (!doc.errors.empty()) return 1;
  return Write(outPath, doc.text) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Five arguments here against four below, so the two forms cannot be confused.
  if (argc == 5 && std::string(argv[1]) == "--chips-doc") return WriteChipsDoc(argv[2], argv[3], argv[4]);
  if (argc != 4) {
    std::cerr << "usage: make_device_lists SOURCE OUTPUT_FOLDER STAMP\n"
                 "       make_device_lists --chips-doc SOURCE NOTES OUTPUT\n";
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
  // The first failure ends the run; lists already written stay in the folder.
  for (const auto& [name, text] : lists.files)
    if (!Write(std::string(argv[2]) + "/" + name, text)) return 1;
  // Written last: a run that fails earlier leaves the previous stamp untouched.
  std::ofstream(argv[3], std::ios::trunc) << lists.files.size() << " lists\n";
  return 0;
}
