#pragma once
// The stick's whole disk for the QEMU test. QEMU always runs as the person who asked for
// the test: it gets the disk as an open descriptor (QEMU's -add-fd and /dev/fdset/N),
// never its path to open itself. The descriptor comes from this process when it may open
// the disk (root, or a user with rights on the node), else from velmo-helper (op=qemu),
// which checks the disk as for every device write, opens it and hands the descriptor
// back over a UNIX socket pair (SCM_RIGHTS).

#include <filesystem>
#include <string>
#include <utility>

#include "app/context.h"
#include "devices/device_system.h"
#include "devices/helper_request.h"
#include "platform/descriptor.h"

namespace velmo {

// An open descriptor, closed with the object.
class QemuDisk {
 public:
  QemuDisk() = default;
  explicit QemuDisk(int fd) : disk_(fd) {}
  explicit QemuDisk(Descriptor disk) : disk_(std::move(disk)) {}

  bool ok() const { return disk_.ok(); }
  int fd() const { return disk_.get(); }

  std::string detail;  // why it could not be opened ("authorisation refused", open's error ...)

 private:
  Descriptor disk_;
};

// Opens `disk` for QEMU, read-write when `write`: in this process when it may, else
// through system.helper. A refusal or a missing authorisation is shown (ReportHelperCall);
// an open that fails too.
QemuDisk OpenDiskForQemu(AppContext& ctx, const DeviceSystem& system, const std::string& disk, bool write);

// The helper's side of op=qemu: `disk` (already checked against discovery) opened as
// asked; the answer carries the descriptor in `fd`.
HelperAnswer OpenDiskAnswer(const std::string& disk, bool write);

// op=qemu through pkexec: the request on one end of a socket pair that is the helper's
// standard input, the answer on its standard output, the descriptor back on the pair.
HelperCall CallHelperForDescriptor(const std::filesystem::path& pkexec, const std::filesystem::path& helper,
                                   const HelperRequest& request);

}  // namespace velmo
