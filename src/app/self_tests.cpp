/*
 * Checks the elementary actions a build depends on, using menu.lst from the tools archive as a
 * known file, plus the platform's process and mount helpers. Each test logs its steps through
 * ctx.log and reports failures with Announce to the status panel and the report. Where it can, a
 * test keeps going after a failed step and removes what it created before returning.
 * TempFolderTest, TargetFileTest and MkisofsTest all put files into ctx.temp_folder, and two of
 * them empty it, so running them concurrently would have them delete each other's files.
 */
#include "app/self_tests.h"

#include <fstream>

#include "app/archive.h"
#include "app/context.h"
#include "app/tool_strings.h"
#include "app/tool_table.h"
#include "platform/files.h"
#include "platform/mount_table.h"
#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTestLine = "test text VELMO";

void Announce(AppContext& ctx, const std::string& text) {
  ctx.ui->SetStatus(kPanelActivity, text);
  ctx.ui->AddReport(text);
}

std::string ToolsArchiveText(AppContext& ctx) { return ctx.layout.ToolsArchive().string(); }

// Deletes what is inside `folder`; returns how many entries are left in it.
int EmptyFolder(const fs::path& folder) {
  std::error_code ec;
  // Removal errors are ignored entry by entry. The second pass counts what stayed, so a failed
  // removal shows up as a positive count rather than as an error.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code rm;
    fs::remove_all(it->path(), rm);
  }
  int left = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++left;
  return left;
}

bool HasLine(const std::string& text, const std::string& wanted) {
  size_t start = 0;
  // Using start <= size also checks the text after the last newline. Dropping a trailing carriage
  // return accepts CRLF files, so "a\r\nb" yields "a" and "b".
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == wanted) return true;
    start = end + 1;
  }
  return false;
}

bool AppendLine(const fs::path& file, const std::string& line) {
  // The file must already exist and be readable; a missing file is not created here. If the file
  // does not end in a newline, one is written first so the appended text forms a line of its own.
  auto text = ReadFile(file);
  if (!text) return false;
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!text->empty() && text->back() != '\n') out << "\r\n";
  out << line << "\r\n";
  return static_cast<bool>(out);
}

}  // namespace

bool TempFolderTest(AppContext& ctx) {
  const fs::path folder = ctx.temp_folder;
  const std::string name = folder.string();
  bool result = true;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) {
    ctx.log.WriteLog("Deleting files from " + name);
    int left = EmptyFolder(folder);
    if (left > 0) {
      ctx.log.WriteLog(std::to_string(left) + " files not removed from " + name);
      Announce(ctx, rsfilesnotremovedtemp);
      result = false;
    } else {
      ctx.log.WriteLog("All files deleted");
    }
  } else {
    ctx.log.WriteLog("Create " + name + " directory");
    fs::create_directories(folder, ec);
    if (fs::is_directory(folder, ec)) {
      ctx.log.WriteLog("Directory created");
    } else {
      ctx.log.WriteLog("Directory not created");
      Announce(ctx, rsdirnotcreated);
      result = false;
    }
  }
  // A folder that could not be emptied is recorded as a failure, but the extraction still runs;
  // only a folder that does not exist ends the test here.
  if (!fs::is_directory(folder, ec)) return result;

  ctx.log.WriteLog("Extract file from " + ToolsArchiveText(ctx));
  ExtractFromToolsArchive(ctx, "menu.lst", folder);
  const fs::path menu = folder / "menu.lst";
  if (fs::exists(menu, ec)) {
    ctx.log.WriteLog("File extracted, modyfing...");
    AppendLine(menu, kTestLine);
    // The result of AppendLine is not used; reading the file back decides the test.
    if (HasLine(ReadFile(menu).value_or(""), kTestLine)) {
      ctx.log.WriteLog("File menu.lst modified");
    } else {
      ctx.log.WriteLog("File menu.lst not modified");
      Announce(ctx, FormatRs(rsfilenotmodified, "%s", {name}, "File " + name + " not modified", &ctx.log));
      result = false;
    }
  } else {
    ctx.log.WriteLog("File not extracted");
    Announce(ctx, FormatRs(rsfilenotextractedin, "%s", {name}, "File not extracted in " + name, &ctx.log));
    result = false;
  }
  fs::remove(menu, ec);
  return result;
}

bool TargetFileTest(AppContext& ctx, const fs::path& root) {
  const std::string root_text = root.string();
  bool result = true;
  std::error_code ec;
  const fs::path temp_menu = ctx.temp_folder / "menu.lst";
  ExtractFromToolsArchive(ctx, "menu.lst", ctx.temp_folder);
  const fs::path copied = root / "menu.lst";
  // The copy's error code is ignored, and whether the file is at the target decides the test.
  // overwrite_existing lets a menu.lst already at the root be replaced.
  fs::copy_file(temp_menu, copied, fs::copy_options::overwrite_existing, ec);
  if (fs::exists(copied, ec)) {
    ctx.log.WriteLog("File copied in " + root_text);
    fs::remove(copied, ec);
    if (fs::exists(copied, ec)) {
      ctx.log.WriteLog("File not deleted from " + root_text);
      Announce(ctx, rsfilenotremovedusb);
      result = false;
    } else {
      ctx.log.WriteLog("File deleted from " + root_text);
    }
  } else {
    ctx.log.WriteLog("File not copied in " + root_text);
    Announce(ctx, rsfilenotcopiedusb);
    result = false;
  }

  ctx.log.WriteLog("Creation INI file in " + root_text);
  const fs::path ini_file = root / "test_velmo.ini";
  Settings ini(ini_file);
  ini.WriteString("test_sec", "test_ide", "test_text");
  if (fs::exists(ini_file, ec)) {
    ctx.log.WriteLog("File INI created");
    ini.WriteString("test_sec", "test_ide", "test_text2");
    // A fresh Settings object reads the file again, so the second value has to come from disk.
    if (Settings(ini_file).ReadString("test_sec", "test_ide") == "test_text2") {
      ctx.log.WriteLog("File INI modified");
    } else {
      ctx.log.WriteLog("File INI not Modified in " + root_text);
      Announce(ctx, rsininotmodifiedusb);
      result = false;
    }
    fs::remove(ini_file, ec);
    if (!fs::exists(ini_file, ec)) ctx.log.WriteLog("File INI deleted");
  } else {
    ctx.log.WriteLog("File INI not created in " + root_text);
    Announce(ctx, rsininotcreatedusb);
    result = false;
  }
  fs::remove(temp_menu, ec);
  return result;
}

bool ExtlinuxSupports(const std::string& fs_type) {
  // An exact, case-sensitive match of the mount table's type name against ten names.
  for (const char* t : {"vfat", "msdos", "ext2", "ext3", "ext4", "btrfs", "xfs", "ntfs", "ntfs3", "ufs"})
    if (fs_type == t) return true;
  return false;
}

bool SyslinuxTest(AppContext& ctx, const fs::path& root) {
  ctx.log.WriteLog("Extract syslinux.exe");
  auto extlinux = EnsureTool(ctx, "syslinux.exe");
  if (!extlinux) {
    ctx.ui->Message(MessageKind::Error, kProgramTitle, rssyslinuxmissed);
    return false;
  }
  ctx.log.WriteLog("syslinux.exe found");
  auto mount = MountRootedAt(root);
  // Refuses the system root ("/"), a file system type outside ExtlinuxSupports and a source that
  // is not a pluggable block device, all before anything writes to the volume.
  if (!mount || mount->mount_point == "/" || !ExtlinuxSupports(mount->fs_type) ||
      !IsPluggableBlockDevice(mount->source)) {
    ctx.log.WriteLog(root.string() +
                     " is not the root of a mounted FAT or ext volume on a removable device: syslinux not installed");
    return false;
  }
  std::error_code ec;
  const fs::path efi = root / "efi";
  fs::create_directories(efi, ec);
  ProcessOptions options;
  options.mode = LaunchMode::WaitHidden;
  auto run = RunProcess(extlinux->Command({"--install", efi.string()}), options);
  if (!run.ok()) ctx.log.WriteLog("extlinux: " + run.output + run.start_error);
  // The process result only feeds the log. The test passes on the presence of ldlinux.sys, so a
  // run that reports an error but still installed the file counts as passed.
  return fs::exists(efi / "ldlinux.sys", ec);
}

bool MkisofsTest(AppContext& ctx) {
  ctx.log.WriteLog("Extract mkisofs.exe");
  auto mkisofs = EnsureTool(ctx, "mkisofs.exe");
  ctx.log.WriteLog("Extract cygwin1.dll");
  if (!mkisofs) return false;
  ctx.log.WriteLog("mkisofs.exe found");

  const fs::path folder = ctx.temp_folder;
  std::error_code ec;
  // The folder is emptied first so the image holds only the files extracted below.
  if (fs::is_directory(folder, ec)) EmptyFolder(folder);
  ExtractFromToolsArchive(ctx, "menu.lst", folder);
  // The El Torito boot file the arguments name; without it mkisofs has nothing to boot.
  ExtractFromToolsArchive(ctx, "ISO\\isolinux\\VELMO\\isolinux.bin", folder / "VELMO");

  const fs::path image = ctx.program_folder / "test_mkisofs.iso";
  // A stale image from an earlier run is removed so it cannot make this test pass.
  fs::remove(image, ec);
  ProcessOptions options;
  options.mode = LaunchMode::WaitHidden;
  // With the working folder set to the program folder, the relative "-o test_mkisofs.iso" lands at
  // `image`. "-b VELMO/isolinux.bin" is relative to the source folder, where the second extraction
  // put the file.
  options.working_dir = ctx.program_folder;
  auto run = RunProcess(mkisofs->Command({"-v", "-r", "-iso-level", "4", "-volid", "velmo", "-b", "VELMO/isolinux.bin",
                                          "-c", "boot.cat", "-no-emul-boot", "-boot-load-size", "4", "-boot-info-table",
                                          "-o", "test_mkisofs.iso", folder.string()}),
                        options);
  ctx.log.WriteLog("mkisofs.exe executed");
  bool result = fs::is_regular_file(image, ec) && fs::file_size(image, ec) > 0;
  if (!result) ctx.log.WriteLog("mkisofs: " + run.output + run.start_error);
  fs::remove(image, ec);
  fs::remove(folder / "menu.lst", ec);
  // Only the files this test added are removed; the temporary folder itself stays.
  fs::remove_all(folder / "VELMO", ec);
  return result;
}

}  // namespace velmo
