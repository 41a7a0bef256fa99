/*
 * Maps the kind of thing found under a path to a refusal text, or to nullptr when the path may go
 * on to be opened; the two path functions ask KindOfFile afresh and either return that text or
 * show it.
 */
#include "ground/file_check.h"

#include "ground/texts.h"
#include "ground/ui_services.h"

const char* NotAFileText(FileKind kind) {
  switch (kind) {
    case FileKind::kFile:
    case FileKind::kNone:
      return nullptr;
    case FileKind::kFolder:
      return "Это папка, а не файл.*这是文件夹, 不是文件.";
    case FileKind::kPipe:
      return "Это канал (FIFO), а не файл.*这是管道 (FIFO), 不是文件.";
    case FileKind::kDevice:
      return "Это устройство, а не файл.*这是设备, 不是文件.";
    case FileKind::kSocket:
      return "Это сокет, а не файл.*这是套接字, 不是文件.";
    case FileKind::kDanglingLink:
      return "Это ссылка, которая никуда не ведёт.*这是不指向任何文件的链接.";
    case FileKind::kLinkLoop:
      return "Это ссылка, которая ведёт по кругу.*这是循环指向自身的链接.";
  }
  return nullptr;
}

std::string WhyNotAFile(const std::string& path) {
  const char* why = NotAFileText(KindOfFile(path));
  // A nullptr must not reach LangText, whose string_view parameter would be built from it.
  return why ? LangText(why) : std::string();
}

bool RefuseNotAFile(const std::string& path) {
  const char* why = NotAFileText(KindOfFile(path));
  if (why == nullptr) return false;
  ShowMsgAbout(why, path);
  return true;
}
