#pragma once
// A program run in the background while a test goes on (an X server, a window), until
// the object goes: then its process group is killed and its thread joined.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace velmo {

class BackgroundProgram {
 public:
  explicit BackgroundProgram(std::vector<std::string> argv);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;
  bool ended() const { return ended_; }
  // What it printed (output and errors) and how it ended; read it once ended() is true.
  const ProcessResult& result() const { return result_; }

 private:
  std::atomic<bool> stop_{false}, ended_{false};
  ProcessResult result_;
  std::thread thread_;
};

}  // namespace velmo
