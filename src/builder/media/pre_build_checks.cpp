/*
 * Runs two self-tests on a TargetVolume. A mounted volume goes straight to the path-based
 * SyslinuxTest and TargetFileTest. An image runs the same checks through the volume's own install,
 * put, get, type and remove calls. Failed file checks are logged and also announced, and the temp
 * copies in ctx.temp_folder go at the end.
 */
#include "builder/media/pre_build_checks.h"

#include "app/archive.h"
#include "app/context.h"
#include "app/self_tests.h"
#include "app/tool_strings.h"
#include "builder/stick/target_volume.h"

namespace velmo {
namespace fs = std::filesystem;

namespace {
// The same text goes to the activity panel and to the report, so a failed check shows in both.
void Announce(AppContext& ctx, const ResourceString& rs) {
  ctx.ui->SetStatus(kPanelActivity, rs.Text());
  ctx.ui->AddReport(rs.Text());
}
}  // namespace

bool SyslinuxTestOn(AppContext& ctx, TargetVolume& volume) {
  if (!volume.IsImage()) return SyslinuxTest(ctx, volume.Root());
  ctx.log.WriteLog("syslinux.exe found");
  // On an image the install itself is the test: its result is returned, and every log line (plus
  // the error on failure) is copied to the app log.
  BootResult result = volume.InstallSyslinux(ctx, "efi", {});
  for (const auto& line : result.log) ctx.log.WriteLog(line);
  if (!result.ok) ctx.log.WriteLog(result.error);
  return result.ok;
}

bool TargetFileTestOn(AppContext& ctx, TargetVolume& volume) {
  if (!volume.IsImage()) return TargetFileTest(ctx, volume.Root());
  const std::string name = volume.Name();
  bool result = true;
  std::error_code ec;
  fs::create_directories(ctx.temp_folder, ec);
  const fs::path temp_menu = ctx.temp_folder / "menu.lst";
  ExtractFromToolsArchive(ctx, "menu.lst", ctx.temp_folder);
  // The copy counts only when the extraction produced the temp file, the put succeeded and the
  // volume then lists a File under that name.
  if (fs::exists(temp_menu, ec) && volume.PutFile(temp_menu, "menu.lst") &&
      volume.Type("menu.lst") == EntryType::File) {
    ctx.log.WriteLog("File copied in " + name);
    volume.RemoveFile("menu.lst");
    if (volume.Type("menu.lst") != EntryType::None) {
      ctx.log.WriteLog("File not deleted from " + name);
      Announce(ctx, rsfilenotremovedusb);
      result = false;
    } else {
      ctx.log.WriteLog("File deleted from " + name);
    }
  } else {
    ctx.log.WriteLog("File not copied in " + name);
    Announce(ctx, rsfilenotcopiedusb);
    result = false;
  }

  ctx.log.WriteLog("Creation INI file in " + name);
  const fs::path local = ctx.temp_folder / "test_velmo.ini";
  Settings ini(local);
  ini.WriteString("test_sec", "test_ide", "test_text");
  if (volume.PutFile(local, "test_velmo.ini") && volume.Type("test_velmo.ini") == EntryType::File) {
    ctx.log.WriteLog("File INI created");
    // The second write and upload prove that an existing file can be replaced: reading it back
    // must give the new value, test_text2.
    ini.WriteString("test_sec", "test_ide", "test_text2");
    const fs::path back = ctx.temp_folder / "test_velmo_back.ini";
    if (volume.PutFile(local, "test_velmo.ini") && volume.GetFile("test_velmo.ini", back) &&
        Settings(back).ReadString("test_sec", "test_ide") == "test_text2") {
      ctx.log.WriteLog("File INI modified");
    } else {
      ctx.log.WriteLog("File INI not Modified in " + name);
      Announce(ctx, rsininotmodifiedusb);
      result = false;
    }
    fs::remove(back, ec);
    volume.RemoveFile("test_velmo.ini");
    if (volume.Type("test_velmo.ini") == EntryType::None) ctx.log.WriteLog("File INI deleted");
  } else {
    ctx.log.WriteLog("File INI not created in " + name);
    Announce(ctx, rsininotcreatedusb);
    result = false;
  }
  fs::remove(local, ec);
  fs::remove(temp_menu, ec);
  return result;
}

}  // namespace velmo
