/*
 * Makes the desktop open a file type with the program by writing two files under the user's data
 * folder. RegisterFileType checks its texts, writes the MIME description, then the desktop entry
 * that refers to the same MIME name, and finally runs the desktop's cache tools. The two files
 * follow different syntax rules, so each has its own escaping helper.
 */
#include "shell/file_association.h"

#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "platform/whole_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCacheToolTimeoutMs = 10000;

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A line break in a description would start a new line in the desktop entry, so RegisterFileType
// refuses such texts. The bytes are read unsigned, as UTF-8 letters could otherwise turn negative
// and fall below 0x20.
bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Whole file or nothing: a half-written entry would confuse the desktop.
bool WriteEntry(const fs::path& path, const std::string& text) {
  std::error_code ec;
  // The error code is not looked at because a folder that could not be made shows up as a failed
  // write.
  fs::create_directories(path.parent_path(), ec);
  return WriteWholeFile(path.string(), text);
}

void RefreshCache(const std::string& tool, const fs::path& folder) {
  // A tool that is absent or fails does not change the result of RegisterFileType.
  if (ProgramExists(tool)) RunProcess({tool, folder.string()}, kCacheToolTimeoutMs);
}

}  // namespace

std::string DataHomeFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string folder;
  if (xdg && *xdg == '/') {
    folder = xdg;
  } else if (home && *home) {
    folder = std::string(home) + "/.local/share";
  } else {
    folder = fs::temp_directory_path().string();
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string MimeTypeName(const std::string& typeName) {
  std::string sub;
  for (char c : typeName) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    sub += c == '_' ? '-' : c;
  }
  return "application/x-" + sub;
}

std::string DesktopExecArgument(const std::string& exe) {
  // Quoted argument rules, then the string escapes of the entry file.
  std::string out = "\"";
  for (char c : exe) {
    // The entry is unescaped twice, first as a string, then as a quoted argument: $ is written
    // \\$, read as \$ and then as $. A backslash therefore needs four, and %% keeps a percent sign
    // from starting a field code.
    if (c == '"' || c == '`' || c == '$') {
      out += "\\\\";
      out += c;
    } else if (c == '\\') {
      out += "\\\\\\\\";
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int RegisterFileType(const std::string& extension, const std::string& typeName,
                     const std::string& exe, const std::string& description) {
  for (const std::string* text : {&extension, &typeName, &exe, &description}) {
    if (HasControlCharacter(*text)) return 0;
  }
  fs::path data = DataHomeFolder();
  std::string mime = MimeTypeName(typeName);
  std::string mimeFile = mime.substr(mime.find('/') + 1) + ".xml";

  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + XmlEscape(mime) + "\">\n"
      "    <comment>" + XmlEscape(description) + "</comment>\n"
      "    <glob pattern=\"*" + XmlEscape(extension) + "\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  if (!WriteEntry(data / "mime" / "packages" / mimeFile, xml)) return 0;

  // %f stays outside the quoted program name, so the desktop replaces it with the path of the
  // opened file.
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" + description + "\n"
      "Exec=" + DesktopExecArgument(exe) + " %f\n"
      "MimeType=" + mime + ";\n"
      "NoDisplay=true\n"
      "Terminal=false\n";
  if (!WriteEntry(data / "applications" / (description + ".desktop"), entry)) return 0;

  RefreshCache("update-mime-database", data / "mime");
  RefreshCache("update-desktop-database", data / "applications");
  return 1;
}
