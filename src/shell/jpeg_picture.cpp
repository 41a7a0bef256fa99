/*
 * Turns a JPEG on disk into packed RGB rows with libjpeg. DecodeJpegFile checks the path and owns
 * the FILE, while Decode runs the library in a single setjmp frame, where a fatal library error
 * lands and becomes a plain false. The caller's picture is emptied first and filled only after a
 * complete decode, so rows of a broken file stay in the local picture.
 */
#include "shell/jpeg_picture.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/whole_file.h"

const char kSplashPictureFile[] = "splash.jpg";

namespace {

constexpr int kLargestSide = 16384;

struct ErrorManager {
  // Stays the first member: ErrorExit casts the library's err pointer back to the whole
  // ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// The library's default ends the process on a damaged file.
void ErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void Silent(j_common_ptr) {}

// Plain C frame: nothing with a destructor lives across the jump.
bool Decode(std::FILE* file, RgbPicture* out) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = ErrorExit;
  errors.base.output_message = Silent;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // Set after the header read, which picks a default colour space, and before the output
  // dimensions are worked out from it.
  info.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  if (info.output_width == 0 || info.output_height == 0 || info.output_width > kLargestSide ||
      info.output_height > kLargestSide || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  out->width = int(info.output_width);
  out->height = int(info.output_height);
  // The side limit keeps this at or below 16384 * 16384 * 3 = 805306368 bytes.
  out->rgb.assign(size_t(out->width) * size_t(out->height) * 3, 0);
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->rgb.data() + size_t(info.output_scanline) * size_t(out->width) * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool DecodeJpegFile(const std::string& path, RgbPicture& out) {
  out = RgbPicture{};
  if (KindOfFile(path) != FileKind::kFile) return false;  // a pipe would hold the splash
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  RgbPicture picture;
  bool ok = Decode(file, &picture);
  std::fclose(file);
  if (ok) out = std::move(picture);
  return ok;
}
