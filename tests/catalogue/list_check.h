// The check every device line of the shipped lists must pass.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/registry.h"

using FamilyLookup = std::function<const FamilyRecord*(std::string_view key)>;

// What is wrong with a device line proper (the text after the first ','); empty
// when nothing is. Grammar always; for a key whose module is built, also that the
// variant has a row in its chip table and that it reads every parameter given.
std::vector<std::string> CheckDeviceTail(std::string_view tail, const FamilyLookup& find);

// Every parameter key modules read, "bot" written without its '='.
extern const std::vector<std::string> kParameterKeys;
