/*
 * Converts text between UTF-8 and the CP1251 or GBK code page through iconv, and checks UTF-8 by
 * its own decoding. Both directions share one loop that puts a replacement where iconv rejects
 * input and carries on, so bad text does not stop a conversion; an unsupported code page or a
 * failed iconv_open throws. The check shares only the lead-byte length with that loop.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace {

const char* IconvName(int codePage) {
  switch (codePage) {
    case kCodePageRussian: return "CP1251";
    case kCodePageChinese: return "GBK";
    default: throw std::invalid_argument("unsupported code page");
  }
}

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// Converts with iconv. What cannot be converted becomes `replacement`; from UTF-8
// the whole character is skipped, from an 8-bit code page one byte.
std::string Convert(std::string_view input, const char* from, const char* to,
                    std::string_view replacement, bool fromUtf8) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string out;
  out.reserve(input.size() * 2);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, size_t(outPtr - buffer));
    // E2BIG means only that the output buffer filled: iconv has already advanced in and inLeft, so
    // the next pass continues from there.
    if (rc != size_t(-1) || errno == E2BIG) continue;
    // EILSEQ, or EINVAL for a sequence cut off at the end.
    size_t skip = fromUtf8 ? Utf8Length(static_cast<unsigned char>(*in)) : 1;
    // A three-byte lead with two bytes left skips two; without the cap the unsigned inLeft would
    // wrap.
    if (skip > inLeft) skip = inLeft;
    out.append(replacement);
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string FromCodePage(std::string_view bytes, int codePage) {
  return Convert(bytes, IconvName(codePage), "UTF-8", "\xEF\xBF\xBD", false);
}

std::string ToCodePage(std::string_view utf8, int codePage) {
  return Convert(utf8, "UTF-8", IconvName(codePage), "?", true);
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t length = Utf8Length(lead);
    if (length == 1 || lead == 0xC0 || lead == 0xC1 || lead > 0xF4 || i + length > bytes.size()) return false;
    // Keeps the payload bits of the lead: mask 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    uint32_t value = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, surrogates and values past Unicode: E0 80 80 decodes to 0, below
    // 0x800, and ED A0 80 to 0xD800.
    if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}
