#pragma once
// Text helpers the configuration decoders share: configuration names match
// without regard to case, bytes show as 0xNN in traces and errors.

#include <cctype>
#include <cstdio>
#include <string>

inline std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

inline std::string Hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v & 0xFF);
  return text;
}
