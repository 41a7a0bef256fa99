// Calls that start-up, shutdown and the recent-file list make into the project
// files, which land later. Each stays empty until that unit fills it; an empty
// hook does nothing.
#pragma once

#include <functional>
#include <string>

struct ShellHooks {
  std::function<std::string()> startupProjectPath;                // StartupProjectPath
  std::function<void(const std::string& path)> loadProject;       // LoadProject
  std::function<void(const std::string& path)> saveProject;       // SaveProject
};

ShellHooks& Hooks();

// The start-up project's path, or "" while projects are not built.
std::string StartupProjectPathOrEmpty();
