// Needs installed programs: xorriso genisoimage mkfs.fat extlinux mke2fs wodim wget qemu-system-x86_64 qemu-system-i386

#include <gtest/gtest.h>

#include <map>

#include "app/context.h"
#include "app/tool_table.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "support/tools_fixture.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// names.front() is the descriptor's canonical name. The cases expect lookup to ignore letter case,
// to drop a leading folder, and to send a folder name or a bundled file (cygwin1.dll) to the tool
// it belongs to. An unknown or empty name gives nullptr.
TEST(ToolTableTest, WindowsNamesFindTheirDescriptor) {
  struct Case {
    const char* name;
    const char* first_name;  // nullptr: unknown
  } cases[] = {
      {"wget.exe", "wget.exe"},
      {"WGET.EXE", "wget.exe"},
      {"Tools\\Mke2fs.exe", "mke2fs.exe"},
      {"tools\\qemu\\qemu.exe", "qemu.exe"},
      {"qemu", "qemu"},
      {"qemu\\qemu-system-x86_64.exe", "qemu"},
      {"CdRecord", "cdrecord.exe"},
      {"CdRecord\\cdrecord.exe", "cdrecord.exe"},
      {"cygwin1.dll", "mkisofs.exe"},
      {"BOOTSECT.EXE", "bootsect.exe"},
      {"gsar.exe", "gsar.exe"},
      {"Tools\\dd.exe", "dd.exe"},
      {"notepad.exe", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const ToolDescriptor* d = FindToolDescriptor(c.name);
    // The loop continues here so that a null descriptor is never dereferenced below.
    if (!c.first_name) {
      EXPECT_EQ(d, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->names.front(), c.first_name) << c.name;
  }
}

// Every Program descriptor needs at least one candidate and a package, since the missing-tool hint
// quotes the package by name.
TEST(ToolTableTest, EveryProgramNamesItsPackage) {
  for (const auto& d : ToolTable()) {
    if (d.kind != ToolKind::Program) continue;
    EXPECT_FALSE(d.programs.empty()) << d.names.front();
    EXPECT_FALSE(d.package.empty()) << d.names.front();
  }
}

// These tools run under their own Linux name with no prefix arguments. The package text can name
// more than one package, as in "syslinux mtools", and MissingToolLine copies it unchanged into the
// install hint.
TEST(ToolTableTest, ProgramsRunByTheirOwnNamesNameTheirPackage) {
  struct Case {
    const char* name;
    const char* program;
    const char* package;
  } cases[] = {
      {"lsblk", "lsblk", "util-linux"},
      {"mount", "mount", "mount"},
      {"umount", "umount", "mount"},
      {"udisksctl", "udisksctl", "udisks2"},
      {"udevadm", "udevadm", "udev"},
      {"sfdisk", "sfdisk", "fdisk"},
      {"mkfs.fat", "mkfs.fat", "dosfstools"},
      {"fatlabel", "fatlabel", "dosfstools"},
      {"ntfslabel", "ntfslabel", "ntfs-3g"},
      {"extlinux", "extlinux", "extlinux"},
      {"syslinux", "syslinux", "syslinux mtools"},
      {"mcopy", "mcopy", "mtools"},
      {"mmd", "mmd", "mtools"},
      {"mdir", "mdir", "mtools"},
      {"minfo", "minfo", "mtools"},
      {"mdel", "mdel", "mtools"},
      {"mdeltree", "mdeltree", "mtools"},
      {"mlabel", "mlabel", "mtools"},
  };
  for (const auto& c : cases) {
    const ToolDescriptor* d = FindToolDescriptor(c.name);
    ASSERT_NE(d, nullptr) << c.name;
    ASSERT_EQ(d->kind, ToolKind::Program) << c.name;
    EXPECT_EQ(d->programs.front().program, c.program) << c.name;
    EXPECT_TRUE(d->programs.front().prefix.empty()) << c.name;
    EXPECT_EQ(d->package, c.package) << c.name;
    EXPECT_EQ(MissingToolLine(c.name, d), std::string("Tool ") + c.name + " not found (" + c.program +
                                              "): install the Debian package " + c.package);
  }
}

// The map links each name to the canonical name of its first owner. emplace returns fresh false
// for a repeated name, and its iterator then points at that earlier owner, so the message can name
// both descriptors.
TEST(ToolTableTest, EachNameBelongsToOneTool) {
  std::map<std::string, std::string> owner;
  for (const auto& d : ToolTable())
    for (const auto& name : d.names) {
      auto [it, fresh] = owner.emplace(name, d.names.front());
      EXPECT_TRUE(fresh) << name << " answers for " << it->second << " and " << d.names.front();
    }
}

// ctx is built from home and ui, so it is declared after them.
struct ToolTableContext : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
};

// Works on the machine's real programs. Command puts the program path and its prefix ("-as
// mkisofs" for xorriso) in front of the given arguments, and fat32format.exe becomes mkfs.fat with
// "-F 32". gsar is built in, and the log stays empty when every tool is found.
TEST_F(ToolTableContext, ResolvesToTheLinuxProgram) {
  // install-deps puts all of these on the machine.
  auto mkisofs = EnsureTool(ctx, "mkisofs.exe");
  ASSERT_TRUE(mkisofs);
  EXPECT_EQ(mkisofs->program.filename(), "xorriso");
  EXPECT_EQ(mkisofs->Command({"-o", "x.iso"}),
            (std::vector<std::string>{mkisofs->program.string(), "-as", "mkisofs", "-o", "x.iso"}));
  auto format = EnsureTool(ctx, "fat32format.exe");
  ASSERT_TRUE(format);
  EXPECT_EQ(format->program.filename(), "mkfs.fat");
  EXPECT_EQ(format->prefix, (std::vector<std::string>{"-F", "32"}));
  EXPECT_EQ(EnsureTool(ctx, "syslinux.exe")->program.filename(), "extlinux");
  EXPECT_EQ(EnsureTool(ctx, "Tools\\Mke2fs.exe")->program.filename(), "mke2fs");
  EXPECT_EQ(EnsureTool(ctx, "cdrecord.exe")->program.filename(), "wodim");
  auto gsar = EnsureTool(ctx, "gsar.exe");
  ASSERT_TRUE(gsar);
  EXPECT_TRUE(gsar->builtin());
  EXPECT_TRUE(DailyLogText(ctx.log).empty());
}

// Under a ScopedPath on a folder holding nothing, no tool is found. A Program tool logs an install
// hint listing its candidates ("xorriso or genisoimage"); bcdedit.exe instead logs that it has no
// counterpart.
TEST_F(ToolTableContext, MissingAndUnavailableToolsStayMissingWithAHint) {
  ScopedPath none((home.path() / "empty").string());
  EXPECT_FALSE(EnsureTool(ctx, "wget.exe"));
  EXPECT_FALSE(EnsureTool(ctx, "mkisofs.exe"));
  EXPECT_FALSE(EnsureTool(ctx, "bcdedit.exe"));
  EXPECT_FALSE(EnsureTool(ctx, "quillon.exe"));
  auto log = DailyLogText(ctx.log);
  EXPECT_NE(log.find("Tool wget.exe not found (wget): install the Debian package wget"), std::string::npos) << log;
  EXPECT_NE(log.find("(xorriso or genisoimage): install the Debian package xorriso"), std::string::npos) << log;
  EXPECT_NE(log.find("Tool bcdedit.exe (Windows boot configuration store) has no counterpart on this system"),
            std::string::npos)
      << log;
  // A second candidate is taken when the first is missing.
  fs::create_directories(home.path() / "bin");
  // With only genisoimage reachable, the second candidate is chosen, and its prefix is empty
  // because, unlike xorriso, it needs no "-as mkisofs".
  fs::create_symlink("/usr/bin/genisoimage", home.path() / "bin" / "genisoimage");
  ScopedPath only_genisoimage((home.path() / "bin").string());
  auto mkisofs = EnsureTool(ctx, "mkisofs.exe");
  ASSERT_TRUE(mkisofs);
  EXPECT_EQ(mkisofs->program.filename(), "genisoimage");
  EXPECT_TRUE(mkisofs->prefix.empty());
}

// When wget is present no message is shown; when it is missing exactly one message is shown.
TEST_F(ToolTableContext, EnsureWgetTellsThePerson) {
  EXPECT_TRUE(EnsureWget(ctx));
  EXPECT_TRUE(ui.messages.empty());
  ScopedPath none((home.path() / "empty").string());
  EXPECT_FALSE(EnsureWget(ctx));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Wget is not present. Update VELMO_1!");
}

// Any stderr.txt left in the qemu tools folder by an earlier run is removed by EnsureQemu,
// whichever emulator it returns.
TEST_F(ToolTableContext, EnsureQemuFollowsTheSettingAndDropsOldOutput) {
  WriteText(ctx.tools() / "qemu" / "stderr.txt", "old run");
  // 64bit off (the default): the 64-bit emulator all the same, which starts 32-bit and
  // 64-bit systems alike.
  auto qemu = EnsureQemu(ctx);
  ASSERT_TRUE(qemu);
  EXPECT_EQ(qemu->program.filename(), "qemu-system-x86_64");
  EXPECT_FALSE(fs::exists(ctx.tools() / "qemu" / "stderr.txt"));
  ctx.settings.WriteBool("Qemu", "64bit", true);
  EXPECT_EQ(EnsureQemu(ctx)->program.filename(), "qemu-system-x86_64");
}

// With only the i386 emulator reachable, it is used while 64bit is off, but once 64bit is set no
// emulator is returned.
TEST_F(ToolTableContext, TheThirtyTwoBitEmulatorStandsInOnlyWhenAloneAndNotFor64bit) {
  fs::create_directories(home.path() / "bin");
  fs::create_symlink("/usr/bin/qemu-system-i386", home.path() / "bin" / "qemu-system-i386");
  ScopedPath only_i386((home.path() / "bin").string());
  auto qemu = EnsureQemu(ctx);
  ASSERT_TRUE(qemu);
  EXPECT_EQ(qemu->program.filename(), "qemu-system-i386");
  ctx.settings.WriteBool("Qemu", "64bit", true);
  EXPECT_FALSE(EnsureQemu(ctx));
}

}  // namespace
}  // namespace velmo
