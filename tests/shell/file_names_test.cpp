#include "shell/file_names.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNames, TheExtensionIsTheLastDotOfTheName) {
  struct Case {
    const char* path;
    const char* extension;
    const char* changed;  // the extension replaced by ".BIN"
  } cases[] = {
      {"/work/prog.hex", ".hex", "/work/prog.BIN"},
      {"prog.tar.Gz", ".Gz", "prog.tar.BIN"},
      {"/work/dir.x/prog", "", "/work/dir.x/prog.BIN"},  // a dot in a folder is no extension
      {"noext", "", "noext.BIN"},
      {"/work/.hidden", ".hidden", "/work/.BIN"},
      {"trailing.", ".", "trailing.BIN"},
      {"", "", ".BIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileExtension(c.path), c.extension);
    EXPECT_EQ(ChangeFileExt(c.path, ".BIN"), c.changed);
  }
  EXPECT_EQ(UpperExtension("/a/b.s19"), ".S19");
  EXPECT_EQ(LowerExtension("/A/B.ZPJ"), ".zpj");
  EXPECT_EQ(UpperExtension("/a/b.\xD1\x84"), ".\xD1\x84");  // only ASCII letters change case
}

}  // namespace
