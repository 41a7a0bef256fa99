// Decoding of the splash picture with libjpeg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes, rows from the top
};

extern const char kSplashPictureFile[];  // below the program folder

// false (and `out` empty) when the file is missing, no regular file (never
// opened) or not a JPEG it can decode.
bool DecodeJpegFile(const std::string& path, RgbPicture& out);
