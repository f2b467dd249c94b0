// velmo-helper: writes to a device for a desktop user who may not. pkexec starts it as
// root after polkit's authorisation; it reads one request on its standard input,
// checks it on its own (discovery must offer the device: a removable unit, never the
// running system's disk), does that one thing with the core's code and answers on its
// standard output. It takes no arguments and trusts nothing of its caller but the request.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>

#include "devices/helper_request.h"
#include "devices/privileged.h"
#include "platform/descriptor_passing.h"
#include "platform/scratch_folder.h"

namespace {

// The request, at most one byte more than a request may hold (so that a longer one is
// seen as such).
std::string ReadRequest() {
  std::string text;
  char buffer[1024];
  while (text.size() <= velmo::kMaxRequestBytes) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

int Answer(const velmo::HelperAnswer& answer, int code) {
  std::cout << velmo::AnswerText(answer) << std::flush;
  return code;
}

}  // namespace

int main(int argc, char**) {
  using namespace velmo;
  if (argc != 1) return Answer({HelperResult::Refused, "velmo-helper takes no arguments", {}}, kHelperMalformed);
  std::string error;
  auto request = ParseHelperRequest(ReadRequest(), error);
  if (!request) return Answer({HelperResult::Refused, "malformed request: " + error, {}}, kHelperMalformed);

  // Volumes on fixed disks only for root in person: pkexec sets PKEXEC_UID and clears
  // the caller's environment, so no user reaches this switch through it.
  const char* fixed = std::getenv("VELMO_HELPER_FIXED_DISKS");
  const bool in_person = ::getuid() == 0 && std::getenv("PKEXEC_UID") == nullptr;
  const bool fixed_disks = in_person && fixed && std::string(fixed) == "1";

  ScratchFolder scratch("helper");
  if (!scratch.ok()) return Answer({HelperResult::Failed, "no scratch folder could be made", {}}, kHelperFailed);
  HelperAnswer answer = ServeHelperRequest(*request, DeviceSystem::Real(), fixed_disks, scratch.path());
  if (answer.fd >= 0) {
    // QEMU's disk goes back to the caller, who runs QEMU as itself: over the socket pair
    // that is this program's standard input.
    const bool sent = SendDescriptor(STDIN_FILENO, answer.fd);
    ::close(answer.fd);
    if (!sent)
      answer = {HelperResult::Failed, "the disk's descriptor could not be handed back: standard input is not a socket",
                answer.log};
  }
  return Answer(answer, ExitCode(answer.result));
}
