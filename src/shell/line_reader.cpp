#include "shell/line_reader.h"

#include "shell/texts.h"
#include "shell/ui_services.h"

namespace {

const char kAtLineText[] = "Строка %d.*第%d行.";
const char kNotRecordText[] = "Строка %d: текст вне записи!*第%d行: 记录以外的文本!";

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

void ShowMsgAtLine(const std::string& text, int line) {
  Ui().MessageBox(LangText(text) + "\n" + LangText(AtLine(kAtLineText, line)));
}

int RecordLines::Next(std::string_view markers) {
  for (;;) {
    int c = in_.Get();
    if (fileStart_) {
      fileStart_ = false;
      if (c == 0xEF) {  // a byte-order mark; nothing else starts with this byte
        if (in_.Get() != 0xBB || in_.Get() != 0xBF) break;
        continue;
      }
    }
    if (c == EOF) return EOF;
    if (IsBlank(c) || c == '\n') continue;
    if (markers.find(char(c)) != std::string_view::npos) return c;
    break;
  }
  ShowMsg(AtLine(kNotRecordText, in_.Line()));
  return 0;
}

bool RecordLines::EndOfRecord() {
  for (;;) {
    int c = in_.Get();
    if (c == EOF || c == '\n') return true;
    if (IsBlank(c)) continue;
    ShowMsg(AtLine(kNotRecordText, in_.Line()));
    return false;
  }
}
