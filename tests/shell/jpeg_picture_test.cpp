/*
 * Decodes the shipped splash picture to check its size, then feeds the decoder broken and absent
 * files, which must return false and, for the broken ones, leave the picture empty.
 */
#include "shell/jpeg_picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(SplashPicture, OurPictureDecodes) {
  RgbPicture picture;
  ASSERT_TRUE(DecodeJpegFile(std::string(QUOLVENDER_DATA) + "/" + kSplashPictureFile, picture));
  EXPECT_EQ(picture.width, 320);
  EXPECT_EQ(picture.height, 200);
  EXPECT_EQ(picture.rgb.size(), size_t(320 * 200 * 3));
}

TEST(SplashPicture, DamagedOrMissingFilesFailWithoutEndingTheProgram) {
  std::string source = std::string(QUOLVENDER_DATA) + "/" + kSplashPictureFile;
  std::ifstream in(source, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::string path = (std::filesystem::temp_directory_path() / "quolvender-damaged.jpg").string();

  // The zero-filled case has the real file's length, so size alone cannot reveal the damage.
  const std::string damaged[] = {
      bytes.substr(0, 2),              // only the start marker
      "not a picture at all",
      std::string(bytes.size(), '\0'),
  };
  for (const auto& content : damaged) {
    // The unnamed stream closes at the end of this statement, so the content is on disk before
    // DecodeJpegFile opens the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    RgbPicture picture;
    EXPECT_FALSE(DecodeJpegFile(path, picture));
    EXPECT_EQ(picture.width, 0);
    EXPECT_TRUE(picture.rgb.empty());
  }
  std::filesystem::remove(path);
  RgbPicture none;
  EXPECT_FALSE(DecodeJpegFile("/nonexistent/splash.jpg", none));
}

}  // namespace
