// Extensions of file names, the one place the shell takes them apart. An
// extension is the last dot of the name after the last '/' and what follows it;
// a dot in a folder's name is no extension.
#pragma once

#include <string>
#include <string_view>

// With its dot, as it stands ("" when the name has none).
std::string FileExtension(std::string_view path);
// The same upper-cased or lower-cased (ASCII letters only), for comparisons that
// ignore case.
std::string UpperExtension(std::string_view path);
std::string LowerExtension(std::string_view path);
// path with its extension replaced by ext (appended when it has none).
std::string ChangeFileExt(std::string_view path, std::string_view ext);
