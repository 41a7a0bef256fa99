/*
 * One private search decides where an extension begins, and reading it, changing its case and
 * replacing it all rest on that answer.
 */
#include "shell/file_names.h"

namespace {

// Where the extension starts; npos when there is none.
size_t ExtensionStart(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const size_t name = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  // In "a.d/file" the dot is at 1 and the name starts at 4, so the result is npos.
  return dot == std::string_view::npos || dot < name ? std::string_view::npos : dot;
}

std::string WithCase(std::string text, char from, char to) {
  for (char& c : text) {
    if (c >= from && c <= from + 25) c = char(c - from + to);
  }
  return text;
}

}  // namespace

std::string FileExtension(std::string_view path) {
  const size_t dot = ExtensionStart(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string UpperExtension(std::string_view path) { return WithCase(FileExtension(path), 'a', 'A'); }

std::string LowerExtension(std::string_view path) { return WithCase(FileExtension(path), 'A', 'a'); }

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  // As a length, npos makes substr take the whole path, so appending needs no branch of its own.
  return std::string(path.substr(0, ExtensionStart(path))) + std::string(ext);
}
