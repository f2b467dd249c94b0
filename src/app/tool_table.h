#pragma once
// The tool table: every external tool the program asks for by its name in the tools
// archive ("wget.exe", "syslinux.exe", "Tools\Mke2fs.exe", the "qemu" folder ...) maps
// to the Linux program that does its work here, found on PATH; the programs this system
// runs for its own work (lsblk, mount, the mtools ...) are asked for by their own names.
// Nothing runs an external program without looking it up here. One small descriptor per
// tool knows which program it needs and which Debian package provides it, so a missing
// tool is a log line that says what to install.
//
// A tool is one of:
//   Program     - a program of the system (wget, extlinux, xorriso -as mkisofs ...)
//   BuiltIn     - done by our own code (gsar: SearchAndReplace; dd: a zero-filled file)
//   Unavailable - no counterpart on Linux (BOOTSECT, bcdedit, wincontig, quillon ...);
//                 it stays missing and each caller reacts as for a tool it could not get.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

struct AppContext;

enum class ToolKind { Program, BuiltIn, Unavailable };

struct ToolProgram {
  std::string program;              // looked up on PATH (and the sbin folders)
  std::vector<std::string> prefix;  // arguments that always come first ("-as", "mkisofs")
};

struct ToolDescriptor {
  std::vector<std::string> names;  // lower-case names it answers to; the first is the archive entry
  std::string display;             // for logs: "Wget", "Mkisofs"
  ToolKind kind = ToolKind::Program;
  std::vector<ToolProgram> programs;  // tried in order; the first found wins
  std::string package;                // Debian package(s) that provide it
  std::string note;                   // what it is here, or why it is missing
};

// A tool that is there: the program and its fixed first arguments (empty for BuiltIn).
struct Tool {
  const ToolDescriptor* descriptor = nullptr;
  std::filesystem::path program;
  std::vector<std::string> prefix;

  bool builtin() const { return descriptor && descriptor->kind == ToolKind::BuiltIn; }
  // The argument vector to run: program, prefix, then `args`.
  std::vector<std::string> Command(const std::vector<std::string>& args = {}) const;
};

const std::vector<ToolDescriptor>& ToolTable();

// The descriptor for a name as the program writes it: case does not matter, "\" and "/"
// both separate, a leading "tools\" is dropped, and a path is known by its last part
// ("Tools\Mke2fs.exe", "tools\qemu\qemu.exe", "CdRecord\cdrecord.exe"). Null when unknown.
const ToolDescriptor* FindToolDescriptor(std::string_view name);

// The tool if it is on this machine (no logging).
std::optional<Tool> ResolveTool(std::string_view name);

// `EnsureTool(entry)`: the tool if it is there; otherwise a log line that names the
// Debian package to install (or says that the tool has no counterpart here) and nothing.
std::optional<Tool> EnsureTool(AppContext& ctx, std::string_view entry);

// The log line for a tool that is missing ("Tool wget.exe not found: install the Debian
// package wget").
std::string MissingToolLine(std::string_view entry, const ToolDescriptor* descriptor);

// `EnsureWget`: EnsureTool("wget.exe"); when missing shows "%s is not present. Update
// VELMO_1!" with "Wget" and returns false.
bool EnsureWget(AppContext& ctx);

// `EnsureQemu`: the emulator chosen by the setting Qemu/64bit: qemu-system-x86_64 when on;
// when off qemu-system-x86_64 as well, or qemu-system-i386 when only that one is
// installed. Deletes a left-over tools/qemu/stderr.txt. Nothing when missing.
std::optional<Tool> EnsureQemu(AppContext& ctx);

}  // namespace velmo
