/*
 * Registers a file type for a Linux desktop in an XDG data folder supplied by XdgScope, then reads
 * back the MIME package and the desktop entry that RegisterFileType wrote there.
 * DesktopExecArgument, which quotes the program path for the entry, is tested alone. Failed
 * registrations must return 0.
 */
#include "shell/file_association.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/xdg_scope.h"

namespace {

TEST(FileAssociation, WritesTheTypeAndTheEntryThatOpensIt) {
  XdgScope xdg;
  EXPECT_EQ(DataHomeFolder(), xdg.dataHome + "/");
  // Zelmor_Project turns into x-zelmor-project, in lower case with a hyphen, while zelmor7 is both
  // the comment and the entry's file name.
  ASSERT_EQ(RegisterFileType(".zpj", "Zelmor_Project", "/opt/q/quolvender", "zelmor7"), 1);

  std::string xml = ReadWholeFile(xdg.dataHome + "/mime/packages/x-zelmor-project.xml");
  EXPECT_NE(xml.find("<mime-type type=\"application/x-zelmor-project\">"), std::string::npos);
  EXPECT_NE(xml.find("<glob pattern=\"*.zpj\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<comment>zelmor7</comment>"), std::string::npos);

  std::string entry = ReadWholeFile(xdg.dataHome + "/applications/zelmor7.desktop");
  EXPECT_NE(entry.find("\nExec=\"/opt/q/quolvender\" %f\n"), std::string::npos);
  EXPECT_NE(entry.find("\nMimeType=application/x-zelmor-project;\n"), std::string::npos);
}

// Two escapes stack up: quoting puts a backslash before a quote, dollar, backtick or backslash,
// then the entry's string rule doubles each backslash, so one in the path ends as four. A percent
// sign is doubled because alone it starts a field code.
TEST(FileAssociation, ProgramPathIsOneArgumentWhateverItHolds) {
  const struct {
    const char* exe;
    const char* argument;
  } cases[] = {
      {"/opt/q/quolvender", R"("/opt/q/quolvender")"},
      {"/opt/my q/quolvender", R"("/opt/my q/quolvender")"},     // one blank needs quoting too
      {"/opt/my  q/quolvender", R"("/opt/my  q/quolvender")"},
      {"/opt/a\"b$c`d", R"("/opt/a\\"b\\$c\\`d")"},
      {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
      {"/opt/100%/q", R"("/opt/100%%/q")"},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecArgument(c.exe), c.argument) << c.exe;
}

TEST(FileAssociation, FailureWritesNothingFurther) {
  XdgScope xdg;
  // The data folder cannot exist: a file stands in its place.
  std::ofstream(xdg.root + "/blocked") << "x";
  setenv("XDG_DATA_HOME", (xdg.root + "/blocked").c_str(), 1);
  EXPECT_EQ(RegisterFileType(".zpj", "Zelmor_Project", "/opt/q/quolvender", "zelmor7"), 0);

  // A line break in the program's path would break the entry's lines.
  setenv("XDG_DATA_HOME", xdg.dataHome.c_str(), 1);
  EXPECT_EQ(RegisterFileType(".zpj", "Zelmor_Project", "/opt/q\nExec=evil", "zelmor7"), 0);
  EXPECT_FALSE(std::filesystem::exists(xdg.dataHome + "/applications/zelmor7.desktop"));
}

}  // namespace
