// Conversion between UTF-8, which the program holds, and the 8-bit code pages in
// which bytes leave or enter it (1251 for Russian, 936 for Chinese).
#pragma once

#include <string>
#include <string_view>

constexpr int kCodePageRussian = 1251;
constexpr int kCodePageChinese = 936;

// Bytes in `codePage` to UTF-8. A byte sequence the code page does not define
// becomes U+FFFD; nothing is dropped silently.
std::string FromCodePage(std::string_view bytes, int codePage);

// UTF-8 to bytes in `codePage`. A character the code page cannot hold becomes '?';
// invalid UTF-8 input bytes also become '?'.
std::string ToCodePage(std::string_view utf8, int codePage);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF). Plain ASCII is.
bool IsValidUtf8(std::string_view bytes);
