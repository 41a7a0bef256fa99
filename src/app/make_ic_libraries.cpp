// Writes the logic tester's libraries from their text sources:
//   make_ic_libraries SOURCE_FOLDER OUTPUT_FOLDER
// reads TTL74.src, CMOS40.src and CMOS45.src and writes TTL74.LIB, CMOS40.LIB
// and CMOS45.LIB. scripts/ic-libraries runs it over data/.
#include <fstream>
#include <iostream>
#include <string>

#include "shell/ic_library_source.h"
#include "shell/ic_tester.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_ic_libraries SOURCE_FOLDER OUTPUT_FOLDER\n";
    return 2;
  }
  for (const char* library : kIcLibraryFiles) {
    std::string stem = std::string(library).substr(0, std::string(library).find('.'));
    std::string sourcePath = std::string(argv[1]) + "/" + stem + ".src";
    std::ifstream source(sourcePath, std::ios::binary);
    if (!source) {
      std::cerr << sourcePath << ": cannot be read\n";
      return 1;
    }
    IcLibraryBuild build = CompileIcLibrary(source);
    if (!build.error.empty()) {
      std::cerr << sourcePath << ": " << build.error << "\n";
      return 1;
    }
    std::string outPath = std::string(argv[2]) + "/" + library;
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(build.bytes.data()), std::streamsize(build.bytes.size()));
    if (!out.flush()) {
      std::cerr << outPath << ": cannot be written\n";
      return 1;
    }
    std::cout << outPath << ": " << build.types << " types, " << build.bytes.size() << " bytes\n";
  }
  return 0;
}
