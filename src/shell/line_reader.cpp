/*
 * Runs the text-file readers and ties their messages to the file being read. ReadFileWith opens
 * the path, sets the shared fileBeingRead through a Reading guard while the callback works, and
 * turns a failed stream into kFailed; the message functions add that name while it is set.
 * RecordLines is used in turns: Next finds a record's marker, the caller reads the record through
 * Reader(), and EndOfRecord checks what is left of the line.
 */
#include "shell/line_reader.h"

#include <cerrno>
#include <fstream>
#include <utility>

#include "ground/file_check.h"
#include "ground/texts.h"
#include "ground/ui_services.h"

namespace {

const char kAtLineText[] = "Строка %d.*第%d行.";
const char kNotRecordText[] = "Строка %d: текст вне записи!*第%d行: 记录以外的文本!";
const char kReadErrorText[] = "Ошибка чтения файла:*读文件错误:";

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string fileBeingRead;

// Names the file for the messages of one read.
class Reading {
 public:
  // Keeps the name that was set before, so a read nested in another gives the outer file's name
  // back.
  explicit Reading(const std::string& path) : before_(std::exchange(fileBeingRead, path)) {}
  ~Reading() { fileBeingRead = std::move(before_); }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

 private:
  std::string before_;
};

}  // namespace

const std::string& FileBeingRead() { return fileBeingRead; }

void ShowReadMsg(const std::string& text) {
  if (fileBeingRead.empty()) return ShowMsg(text);
  ShowMsgAbout(text, fileBeingRead);
}

void LogReadLine(const std::string& text) {
  if (fileBeingRead.empty()) return LogLine(text);
  LogLineAbout(text, fileBeingRead);
}

void ShowMsgAtLine(const std::string& text, int line) {
  std::string shown = LangText(text) + "\n" + LangText(AtLine(kAtLineText, line));
  if (!fileBeingRead.empty()) shown += "\n" + fileBeingRead;
  Ui().MessageBox(shown);
}

LoadResult ReadFileWith(const std::string& path, const char* cannotOpen,
                        const std::function<LoadResult(std::istream&)>& read) {
  auto fail = [&path](const char* what, int error) {
    ShowMsgAbout(what, path, error);
    return LoadResult::kFailed;
  };
  if (RefuseNotAFile(path)) return LoadResult::kFailed;
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(cannotOpen, errno);
  errno = 0;
  const Reading reading(path);
  try {
    const LoadResult result = read(in);
    // The reader's result counts only while the stream is not bad; otherwise even a success
    // becomes kFailed.
    if (!in.bad()) return result;
  } catch (const std::ios_base::failure&) {
    // The stream's buffer throws when the system refuses a read.
  }
  return fail(kReadErrorText, errno);
}

int RecordLines::Next(std::string_view markers) {
  for (;;) {
    int c = in_.Get();
    if (fileStart_) {
      // Cleared at the first character whatever it is, so a byte-order mark is skipped only once.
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
  ShowReadMsg(AtLine(kNotRecordText, in_.Line()));
  return 0;
}

bool RecordLines::EndOfRecord() {
  for (;;) {
    int c = in_.Get();
    if (c == EOF || c == '\n') return true;
    if (IsBlank(c)) continue;
    // The line feed is still unread here, so Line() gives the line the stray text stands on.
    ShowReadMsg(AtLine(kNotRecordText, in_.Line()));
    return false;
  }
}
