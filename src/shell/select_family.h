// Choosing a device: its family key's module becomes current and the chip is
// applied to the main window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Makes the module of tail's family key current and applies the chip; 1 when it
// did, 0 when the line names no built module. The chip index, identification
// bytes, address base and data-area caption change only when it does.
int32_t SelectFamily(std::string_view tail);

// The operator chose a device in a selection dialog: its name, line and list
// variant become the chosen device and its family is selected. A line the
// registry refuses changes nothing: name, line, variant and the project's
// change flags are put back, and the previous chip stays chosen. Returns
// SelectFamily's result.
int32_t ChooseDevice(const std::string& name, const std::string& tail, int32_t variant);
