/*
 * Walks a chip in 64-byte replies: each block is fetched into ReplyBuffer, then copied to the
 * buffer or compared, up to the first difference.
 */
#include "modules/mcs51/stc_parallel.h"

#include <algorithm>
#include <cstring>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"

const char* const kStcOptionsNotTaken = "Ошибка записи конфигурации!*配置写入错误!";

namespace {
constexpr uint32_t kBlock = 64;
}  // namespace

bool StcReadBlocks(FrameState& s, StcPass pass, const StcBlocks& how) {
  const uint32_t stride = std::max(how.stride, kBlock);
  for (uint64_t a = 0; a <= how.last; a += stride) {
    const uint32_t at = static_cast<uint32_t>(a);
    ShowProgress(static_cast<int32_t>(at));
    how.fetch(s, at);
    // The last block is cut at the range's end: with last 0x1001, the block at 0x1000 counts 2
    // bytes, so nothing beyond is copied or compared.
    const uint32_t count = std::min<uint32_t>(kBlock, how.last - at + 1);
    if (pass == StcPass::kRead) {
      std::memcpy(s.buffer + at, ReplyBuffer, count);
      continue;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t expected = pass == StcPass::kBlankCheck ? 0xFF : s.buffer[at + i];
      if (ReplyBuffer[i] == expected) continue;
      ShowProgress(static_cast<int32_t>(at + i));
      FailAt(at + i, ReplyBuffer[i]);
      return false;
    }
  }
  ShowProgress(-1);
  return true;
}
