/*
 * Redirects configuration, data and locale through the process environment, saving the old values
 * first and restoring them on destruction.
 */
#include "support/xdg_scope.h"

#include <stdlib.h>

XdgScope::XdgScope() {
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "LANG", "LC_ALL", "LC_MESSAGES"}) {
    const char* value = getenv(name);
    // Copied, since a later setenv may invalidate getenv's pointer.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  root = folder_.Path().string();
  configHome = root + "/config";
  dataHome = root + "/data";
  setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  setenv("LANG", "C", 1);
  // Either of these would override LANG.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
}

XdgScope::~XdgScope() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      // Was unset at construction, which differs from being empty.
      unsetenv(name.c_str());
    }
  }
}
