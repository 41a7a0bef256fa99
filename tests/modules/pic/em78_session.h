// An EM78 module driven as the shell drives it (the PIC session: firmware 4
// loads our stand-in configuration files, 5 and 6 our built-in pin maps).
#pragma once

#include <string>

#include "modules/pic/pic_session.h"
#include "shell/shell_state.h"

class Em78Session : public PicSession {
 public:
  explicit Em78Session(int32_t model = 3000, const std::string& firmware = "4.00") : PicSession(model, firmware) {}

  // The last byte address the module reported at selection.
  int32_t LastAddress() const { return ChipInfo[0]; }
};
