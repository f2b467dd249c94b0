#pragma once
// The conversation with velmo-helper, the small program that writes to a device for a
// user who may not: one request on its standard input, one answer on its standard
// output, both plain lines in a fixed, versioned form.
//
//   VELMO-HELPER 1            VELMO-HELPER 1
//   op=format                 result=done | failed | refused
//   device=/dev/sdb1          reason=<one line>
//   label=VELMO               log=<a log line>   (any number)
//   retry=1                   (format only: the second attempt)
//   write=1                   (qemu only: read-write rather than read-only)
//
// For op=qemu the device is a whole disk, and the helper's standard input is one end of
// a UNIX socket pair: the helper opens the disk and hands the open descriptor back over
// it (SCM_RIGHTS) with its answer, so that QEMU runs as the user and never as root.
//
// A request names each key at most once, knows no other keys, holds no control
// characters and stays within kMaxRequestBytes; anything else is malformed.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

inline constexpr const char* kHelperHeader = "VELMO-HELPER 1";
inline constexpr std::size_t kMaxRequestBytes = 4096;

enum class HelperOp {
  Format,    // mkfs.fat -F 32 on the volume (unmounted by the caller)
  Bootable,  // label, syslinux's boot code, the MBR and the active flag
  Repair,    // "Fix bootsect corrupted": the same writes as Bootable
  Qemu,      // the whole disk opened for QEMU, its descriptor handed to the caller
};

struct HelperRequest {
  HelperOp op = HelperOp::Format;
  std::string device;           // the volume's device node, "/dev/sdb1"
  std::string label = "VELMO";  // format: the new volume label
  bool retry = false;           // format: the second attempt (-I)
  bool write = false;           // qemu: opened read-write (read-only otherwise)
};

std::string OpName(HelperOp op);
std::string RequestText(const HelperRequest& request);
// The request in `text`; nothing with `error` set when it is malformed.
std::optional<HelperRequest> ParseHelperRequest(const std::string& text, std::string& error);

enum class HelperResult { Done, Failed, Refused };

struct HelperAnswer {
  HelperResult result = HelperResult::Failed;
  std::string reason;
  std::vector<std::string> log;
  int fd = -1;  // qemu: the helper's open disk, sent beside the answer (never in its text)
};

// The exit code that goes with an answer: 0 done, 1 failed, 2 refused, 3 malformed.
inline constexpr int kHelperDone = 0, kHelperFailed = 1, kHelperRefused = 2, kHelperMalformed = 3;
int ExitCode(HelperResult result);

std::string AnswerText(const HelperAnswer& answer);
// The answer in the helper's output; nothing when it is not an answer.
std::optional<HelperAnswer> ParseHelperAnswer(const std::string& text);

// How a call of the helper through pkexec went.
enum class HelperCallKind {
  Answered,              // the helper ran: see `answer`
  AuthorisationNeeded,   // it could not be asked for (no pkexec, no polkit, no agent, no helper)
  AuthorisationRefused,  // the person dismissed the dialog, or polkit said no
};

struct HelperCall {
  HelperCallKind kind = HelperCallKind::AuthorisationNeeded;
  HelperAnswer answer;
  std::string detail;  // why no answer came, for the message
  int fd = -1;         // qemu: the descriptor received with a "done" answer (the caller closes it)
};

}  // namespace velmo
