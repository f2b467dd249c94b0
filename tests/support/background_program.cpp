/*
 * Runs argv on a thread of its own with merged output, until the destructor sets the cancel flag
 * and joins the thread.
 */
#include "support/background_program.h"

namespace velmo {

BackgroundProgram::BackgroundProgram(std::vector<std::string> argv) {
  thread_ = std::thread([this, argv = std::move(argv)] {
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    options.cancel = &stop_;
    result_ = RunProcess(argv, options);
    ended_ = true;
  });
}

BackgroundProgram::~BackgroundProgram() {
  stop_ = true;
  thread_.join();
}

}  // namespace velmo
