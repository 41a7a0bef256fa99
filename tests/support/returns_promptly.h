// A read that must not wait on a pipe. Opening a FIFO for reading waits for a
// writer, so a reader that opens one would hang the test: the read runs on a
// thread of its own, and when it has not returned in time the pipes are opened
// for writing and closed again until it has (it then reads an empty file).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

// True when `read` returned within `wait`; it has returned either way, and
// what it threw is thrown here.
inline bool ReturnsPromptly(const std::function<void()>& read, const std::vector<std::string>& pipes,
                            std::chrono::milliseconds wait = std::chrono::seconds(2)) {
  std::packaged_task<void()> task(read);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  const bool prompt = done.wait_for(wait) == std::future_status::ready;
  while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    for (const std::string& pipe : pipes) {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
  runner.join();
  done.get();
  return prompt;
}
