// Where the program finds its own files and keeps the user's settings.
#pragma once

#include <string>

// The directory of the running executable, ending with '/'. The build puts the
// program's own files (device lists, bitstreams, pictures) there.
std::string ExecutableFolder();

// $XDG_CONFIG_HOME/quolvender/ (else ~/.config/quolvender/), ending with '/';
// created when missing. Holds the settings file, the marker file and the start-up project.
std::string ConfigFolder();

// Language identifier of the system: 2052 for a Chinese (PRC) locale, 1049 for
// Russian, 1033 otherwise. Read from LC_ALL, LC_MESSAGES, LANG in that order.
int SystemDefaultLangId();
