// Character reader of the text-file readers: one character at a time from a
// stream's buffer, counting lines for messages. Reads as it goes, so input that
// arrives in pieces of any size reads the same.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "ground/scratch_image.h"

class LineReader {
 public:
  explicit LineReader(std::istream& in) : buffer_(in.rdbuf()) {}

  // The next character (0..255) or EOF.
  int Get() {
    if (buffer_ == nullptr) return EOF;
    int c = buffer_->sbumpc();
    if (c == '\n') ++line_;
    return c == std::char_traits<char>::eof() ? EOF : c;
  }
  // Line the reader stands on, from 1 (a line feed read moves it on).
  int Line() const { return line_; }

 private:
  std::streambuf* buffer_;
  int line_ = 1;
};

// Value of a hexadecimal digit, either case; -1 for anything else (EOF too).
inline int HexDigitValue(int c) {
  static constexpr auto kTable = [] {
    std::array<int8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
      table[i] = i >= '0' && i <= '9' ? int8_t(i - '0')
                 : i >= 'A' && i <= 'F' ? int8_t(i - 'A' + 10)
                 : i >= 'a' && i <= 'f' ? int8_t(i - 'a' + 10)
                                        : int8_t(-1);
    }
    return table;
  }();
  return c >= 0 && c < 256 ? kTable[size_t(c)] : -1;
}

// A bilingual text with two "%d" for a line number, one in each half.
inline std::string AtLine(const char* format, int line) {
  char text[256];
  std::snprintf(text, sizeof text, format, line, line);
  return text;
}

// The file ReadFileWith is reading, which the readers' messages name; empty
// while a reader reads a stream of no file.
const std::string& FileBeingRead();

// A reader's message box and log line: `text` in the current language and,
// under it, the file being read (when there is one).
void ShowReadMsg(const std::string& text);
void LogReadLine(const std::string& text);

// A failed load's message box: `text` in the current language and, under it,
// the line of the file where the load failed and the file.
void ShowMsgAtLine(const std::string& text, int line);

// Opens `path` and reads it with `read`, whose messages name the file. A file
// that cannot be opened gets the loader's own `cannotOpen` message with its
// name and the system's reason; what is no file (a folder, a pipe, a link that
// leads nowhere: never opened), or a file whose reading fails part-way, a
// message that names it and says what happened. The reader has stored nothing then, and the result is kFailed.
LoadResult ReadFileWith(const std::string& path, const char* cannotOpen,
                        const std::function<LoadResult(std::istream&)>& read);

// Record files (Intel HEX, S-records): one record to a line. Blanks before a
// record, blank lines and a UTF-8 byte-order mark at the start of the file are
// skipped; any other text outside a record is an error with its line number.
class RecordLines {
 public:
  explicit RecordLines(std::istream& in) : in_(in) {}
  LineReader& Reader() { return in_; }
  int Line() const { return in_.Line(); }
  // The marker of the next record (one of `markers`), EOF at the end of the
  // file, or 0 after a message when other text comes first.
  int Next(std::string_view markers);
  // The rest of a record's line: blanks only; other text: false after a message.
  bool EndOfRecord();

 private:
  LineReader in_;
  bool fileStart_ = true;
};
