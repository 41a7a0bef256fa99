/*
 * Keeps one shared hook table, built on first use, and turns an unset path hook into an empty
 * path.
 */
#include "shell/shell_hooks.h"

ShellHooks& Hooks() {
  static ShellHooks hooks;
  return hooks;
}

std::string StartupProjectPathOrEmpty() {
  return Hooks().startupProjectPath ? Hooks().startupProjectPath() : std::string();
}
