#pragma once
// "Check elementary actions" (the menu command `MenuFileCheckFunctClick`): the file
// self-tests, then one probe per external tool. Each probe logs "Result test <tool>:
// OK" or ": KO" and says "Test operation on <Tool> went well" / "went wrong" on status
// panel 1 and in the report. A tool missing from this machine is "went wrong"; a tool
// with no counterpart on this system (bcdedit) is reported as not available and left
// out of the overall result. The target probes run only when a target is given.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

struct AppContext;

enum class ProbeState { Passed, Failed, NotAvailable };

struct ProbeResult {
  std::string name;  // "files", "usb", "7z", "wget", "syslinux", "mkisofs", "bcdedit", "gsar"
  ProbeState state = ProbeState::Failed;
};

struct ElementaryCheck {
  bool ok = true;  // every probe that counts passed
  std::vector<ProbeResult> probes;
};

// `target`: the chosen volume's root (a mounted folder), or nothing.
ElementaryCheck CheckElementaryActions(AppContext& ctx, const std::optional<std::filesystem::path>& target);

}  // namespace velmo
