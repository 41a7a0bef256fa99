// A fresh temporary folder for the user's configuration and data, so that tests
// never touch the real user's files, and a plain locale; the environment comes
// back afterwards.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "support/temp_folder.h"

class XdgScope {
 public:
  XdgScope();
  ~XdgScope();
  XdgScope(const XdgScope&) = delete;
  XdgScope& operator=(const XdgScope&) = delete;

  std::string root;        // ends without '/'
  std::string configHome;  // $XDG_CONFIG_HOME
  std::string dataHome;    // $XDG_DATA_HOME

  // The settings file's folder.
  std::string ConfigFolderPath() const { return configHome + "/quolvender/"; }

 private:
  TempFolder folder_;
  std::map<std::string, std::optional<std::string>> saved_;
};
