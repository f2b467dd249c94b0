#pragma once
// The GRUB 2 menus of a stick built for Secure Boot ("Enable Signed for Secure Boot").
// Debian's signed GRUB accepts only kernels that shim accepts (Debian's, or ones signed
// by a key the machine trusts); which image brings such a kernel cannot be known before
// boot. When GRUB refuses one, its "linux" command fails and the entry would go on to
// GRUB's own error and "Press any key to continue...". Each kernel load of the menus
// therefore gets a guard: with Secure Boot on (GRUB's variable "lockdown" is "y"), a
// refused kernel shows kSecureBootRefusedText and opens the same menu again.

#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

struct AppContext;

inline constexpr const char* kSecureBootRefusedText =
    "this image cannot boot with Secure Boot on: turn Secure Boot off or choose another entry";

// The menu file `lines` with a guard after every kernel load inside a menuentry ("linux",
// "linuxefi", "chainloader" of a file); `menu` is the GRUB path of that file, opened
// again after the message ("/boot/grub/linux.cfg"). Lines already guarded stay as
// they are, so that a second pass changes nothing.
std::vector<std::string> GuardKernelLoads(const std::vector<std::string>& lines, const std::string& menu);

// Every menu file directly in `output`/boot/grub (grub.cfg, the category menus and the
// menus derived there by the rules) rewritten with the guards. Returns the files changed;
// a file that cannot be rewritten is logged.
std::vector<std::filesystem::path> GuardSecureBootMenus(AppContext& ctx, const std::filesystem::path& output);

}  // namespace velmo
