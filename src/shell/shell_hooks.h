// Calls that start-up, shutdown and the recent-file list make into units that
// land with later work (projects, buffer files, buffer view). Each stays empty
// until its unit fills it; an empty hook does nothing.
#pragma once

#include <functional>
#include <string>

struct ShellHooks {
  std::function<std::string()> startupProjectPath;                // StartupProjectPath
  std::function<void(const std::string& path)> loadProject;       // LoadProject
  std::function<void(const std::string& path)> saveProject;       // SaveProject
  std::function<void(const std::string& path)> loadHexFile;       // LoadHexFile
  std::function<void()> showHexView;                              // SelectBufferEditor 0
  std::function<void()> refreshViews;                             // RefreshViews
};

ShellHooks& Hooks();

// The start-up project's path, or "" while projects are not built.
std::string StartupProjectPathOrEmpty();
