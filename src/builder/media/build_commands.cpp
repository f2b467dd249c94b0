/*
 * Starts and finishes USB and ISO builds from the interface. StartUsbBuild and StartIsoBuild check
 * the request (selection, target, space, tool tests, output file), ask the person, take the window
 * lock through StartBuildView and return a configured BuildJob, or nullptr when the build is
 * refused. SortSelection splits the selection into the job's Main, Extra and Useful lists. Once
 * the job ends, UsbBuildDone, IsoBuildDone or Fat32BuildAborted releases the lock and shows the
 * outcome, so each start that returned a job must be followed by one of them.
 */
#include "builder/media/build_commands.h"

#include "app/context.h"
#include "app/format.h"
#include "app/self_tests.h"
#include "builder/build_job.h"
#include "builder/build_strings.h"
#include "builder/iso/iso_image.h"
#include "builder/media/pre_build_checks.h"
#include "builder/rule_text.h"
#include "builder/stick/inventory.h"
#include "builder/stick/target_volume.h"
#include "platform/files.h"

namespace velmo {
namespace fs = std::filesystem;

namespace {

// Fills the resource's single "%s" with `arg`, handing FormatRs the English fallback and the log.
std::string Filled(AppContext& ctx, const ResourceString& rs, const std::string& arg, const std::string& fallback) {
  return FormatRs(rs, "%s", {arg}, fallback, &ctx.log);
}

// The same text goes to the activity panel and to the report, so the report keeps what the panel
// later overwrites.
void PanelAndReport(AppContext& ctx, const std::string& text) {
  ctx.ui->SetStatus(kPanelActivity, text);
  ctx.ui->AddReport(text);
}

// Says how the test of `tool` before a build of `media` ("USB", "ISO") went; a failure
// also says what may be blocking the build. Returns `passed`.
bool ReportToolTest(AppContext& ctx, bool passed, const std::string& tool, const std::string& media) {
  if (!passed) {
    PanelAndReport(ctx, Filled(ctx, rschecksofko, tool, "Test operation on " + tool + " went wrong"));
    ctx.ui->Message(
        MessageKind::Error, kProgramTitle,
        Filled(ctx, rspreventing, media,
               "ERROR: Something is preventing VELMO to create " + media + ". Maybe is the antivirus or a firewall!"));
    return false;
  }
  PanelAndReport(ctx, Filled(ctx, rschecksofok, tool, "Test operation on " + tool + " went well"));
  return true;
}

// Free bytes of the file system holding `folder` (or its nearest existing parent).
std::int64_t FreeBytesAt(fs::path folder) {
  // Walks up until some ancestor exists. This means a temporary folder that has not been created
  // yet is measured on its drive.
  std::error_code ec;
  while (!folder.empty() && !fs::exists(folder, ec)) folder = folder.parent_path();
  // A returned 0 stands for "not known": StartUsbBuild skips its temp-space check on 0.
  if (folder.empty()) return 0;
  auto space = fs::space(folder, ec);
  return ec ? 0 : static_cast<std::int64_t>(space.available);
}

}  // namespace

std::string NothingSelectedText(AppContext& ctx, const std::string& media) {
  return Filled(ctx, rsnothingselected, media,
                "Nothing is selected: tick the images to put on the " + media + " first.");
}

namespace {

// A build of nothing would make a medium with the boot files and tools alone: the
// command says that nothing is selected instead.
bool RefusedAsEmpty(AppContext& ctx, const BuildRequest& request, const std::string& title, const std::string& media) {
  // A missing selection and an empty one are refused alike.
  if (request.selection && !request.selection->empty()) return false;
  const std::string text = NothingSelectedText(ctx, media);
  ctx.log.WriteLog(text);
  ctx.ui->Message(MessageKind::Warning, title, text);
  ctx.ui->SetStatus(kPanelActivity, text);
  return true;
}

// Both bars are reset and the report is cleared before the header, so each build's report starts
// fresh. Only a USB build passes true to Lock.
void StartBuildView(AppContext& ctx, WindowLock& lock, const std::string& mode, const SoftwareList& selection) {
  ctx.ui->SetProgress(1, 0, 100);
  ctx.ui->SetProgress(2, 0, 100);
  lock.build_mode = mode;
  lock.Lock(mode == "USB");
  ctx.ui->SetStatus(kPanelState, " " + mode);
  ctx.ui->ClearReport();
  WriteReportHeader(ctx, mode, selection);
  ctx.ui->SetStatusLabel("");
}

}  // namespace

void ResetBuildStatus(AppContext& ctx) {
  ctx.ui->SetStatusLabel("");
  for (int panel : {kPanelState, kPanelActivity, kPanelTime}) ctx.ui->SetStatus(panel, "");
  ctx.ui->SetProgress(1, 0, 100);
  ctx.ui->SetProgress(2, 0, 100);
}

void WriteReportHeader(AppContext& ctx, const std::string& mode, const SoftwareList& selection) {
  // The index order is: 0 antivirus, 1 utilities, 2 Linux, 3 Windows, 4 every other source file, 5
  // any file containing QIX_SOF. QIX_SOF is tested first, so it wins over the exact names.
  int counts[6] = {0, 0, 0, 0, 0, 0};
  for (const Software& entry : selection) {
    const std::string& file = entry.SourceFile;
    if (ContainsNoCase(file, "QIX_SOF"))
      ++counts[5];
    else if (EqualsNoCase(file, "QIX_AVR.xml"))
      ++counts[0];
    else if (EqualsNoCase(file, "QIX_UTI.xml"))
      ++counts[1];
    else if (EqualsNoCase(file, "QIX_LNX.xml"))
      ++counts[2];
    else if (EqualsNoCase(file, "QIX_WIN.xml"))
      ++counts[3];
    else
      ++counts[4];
  }
  ctx.ui->AddReport(Repeat('-', 99));
  ctx.ui->AddReport(Filled(ctx, rsstartmake, mode, "Starting to make VELMO " + mode));
  ctx.ui->AddReport(Repeat('-', 99));
  ctx.ui->AddReport("Tot Antivirus ---> " + std::to_string(counts[0]));
  ctx.ui->AddReport("Tot Utilities ---> " + std::to_string(counts[1]));
  ctx.ui->AddReport("Tot Linux ---> " + std::to_string(counts[2]));
  ctx.ui->AddReport("Tot Windows ---> " + std::to_string(counts[3]));
  ctx.ui->AddReport("Tot Extra ---> " + std::to_string(counts[4]));
  ctx.ui->AddReport("Useful Software ---> " + std::to_string(counts[5]));
  // The total is the selection's size, which equals the sum of the six counts because every entry
  // lands in exactly one of them.
  ctx.ui->AddReport("Tot VELMO ---> " + std::to_string(selection.size()));
  ctx.ui->AddReport(Repeat('-', 99));
}

// Reads ISO.ini from the cfg folder. In an ISO build, an entry whose ID reads "u" under NotISO is
// refused with a message. In a USB build, the refusal comes from "i" under NotUSB. The remaining
// entries go to Useful (QIX_SOF source), then Extra ("s-ex-" in the ID), else Main.
void SortSelection(AppContext& ctx, BuildJob& th, const SoftwareList& selection) {
  bool iso = th.IsIsoBuild();
  Settings iso_ini(ctx.cfg() / "ISO.ini");
  const char* section = iso ? "NotISO" : "NotUSB";
  const char* excluded = iso ? "u" : "i";
  for (const Software& entry : selection) {
    if (iso_ini.Exists() && iso_ini.ReadString(section, entry.ID) == excluded) {
      ctx.ui->Message(MessageKind::Error, rserrorbuildingiso.Text(),
                      entry.Name + "\r\n" +
                          Filled(ctx, rsnotcompatible, iso ? "ISO" : "USB",
                                 std::string("This product is not compatible with the creation of a ") +
                                     (iso ? "ISO" : "USB") + " and will not be considered"));
      continue;
    }
    if (ContainsNoCase(entry.SourceFile, "QIX_SOF"))
      th.lists.Useful.push_back(entry);
    else if (ContainsNoCase(entry.ID, "s-ex-"))
      th.lists.Extra.push_back(entry);
    else
      th.lists.Main.push_back(entry);
  }
}

std::unique_ptr<BuildJob> StartUsbBuild(AppContext& ctx, const BuildRequest& request, WindowLock& lock) {
  ResetBuildStatus(ctx);
  TargetVolume* volume = request.volume;
  std::error_code ec;
  // The bare combo text "USB" counts as no stick chosen, the same as a missing volume or a root
  // that is not a directory.
  if (!volume || request.combo_text.empty() || request.combo_text == "USB" || !fs::is_directory(volume->Root(), ec)) {
    ctx.ui->Message(MessageKind::Information, "Info", rsnousb.Text());
    ctx.ui->SetStatus(kPanelState, rswarning.Text());
    ctx.ui->SetStatus(kPanelActivity, rsnoremovable.Text());
    ctx.ui->SetStatus(kPanelState, rsready.Text());
    return nullptr;
  }
  if (RefusedAsEmpty(ctx, request, rscreateusb.Text(), "USB")) return nullptr;
  // One writer per stick, whichever program folder the other one runs from.
  if (!volume->LockForWriting()) {
    ctx.ui->Message(
        MessageKind::Error, kProgramTitle,
        Filled(ctx, rsstickbusy, volume->error(), "Another VELMO is writing this stick: " + volume->error()));
    return nullptr;
  }
  if (CheckInventory(volume->Root()) == InventoryCheck::Damaged) {
    ctx.ui->Message(MessageKind::Error, kProgramTitle, rsinventorylost.Text());
    return nullptr;
  }
  VolumeFacts facts = volume->Facts();
  const SoftwareList empty;
  const SoftwareList& selection = request.selection ? *request.selection : empty;
  // The stick's free space is checked against the personal files plus SelectedBytes. The temporary
  // folder is checked below against SelectionSize instead.
  if (request.PersonalFilesSize + request.SelectedBytes > facts.free_bytes) {
    ctx.ui->Message(MessageKind::Information, rsnospace.Text(), rsinsufficientspace.Text());
    return nullptr;
  }
  // A stick image always goes through the temporary folder (it is written by mtools).
  bool direct = request.DirectExtraction && !volume->IsImage();
  if (!direct) {
    std::int64_t free_temp = FreeBytesAt(ctx.temp_folder);
    if (free_temp != 0 && request.PersonalFilesSize + request.SelectionSize > free_temp) {
      ctx.ui->Message(MessageKind::Information, rsnospace.Text(), rsinsufficienttemp.Text());
      return nullptr;
    }
  }
  // When VELMO/software.xml already exists as a file, the question is about overwriting the stick
  // rather than about creating it.
  std::string question =
      volume->Type("VELMO/software.xml") == EntryType::File ? rsoverwrite.Text() : rscreateusbq.Text();
  if (facts.drive_type == "3") question += "\r\n" + rswarnharddisk.Text();
  if (!ctx.ui->Question(rscreateusb.Text(), question)) return nullptr;

  for (const char* line : {"=========================================", "*****************************************",
                           "--------------GO USB CREATE--------------", "*****************************************",
                           "========================================="})
    ctx.log.WriteLog(line);
  lock.usb_menu_enabled = false;

  if (!ReportToolTest(ctx, SyslinuxTestOn(ctx, *volume), "Syslinux", "USB")) return nullptr;
  PanelAndReport(ctx, rscheckcopy.Text());
  bool temp_ok = TempFolderTest(ctx);
  // Both tests run before either result is examined, so each one leaves its own report line even
  // when the other fails.
  bool target_ok = TargetFileTestOn(ctx, *volume);
  if (!temp_ok || !target_ok) {
    PanelAndReport(ctx, rscheckko.Text());
    ctx.ui->Message(MessageKind::Warning, kProgramTitle, rsblocking.Text());
    return nullptr;
  }
  PanelAndReport(ctx, rscheckok.Text());

  StartBuildView(ctx, lock, "USB", selection);
  // VELMO is created on the stick before the job exists.
  volume->MakeFolder("VELMO");

  // Every job field is filled from the request and the volume facts gathered above. Quillon is
  // always off for USB.
  auto th = std::make_unique<BuildJob>(ctx);
  th->options.Mode = "USB";
  SortSelection(ctx, *th, selection);
  // The quillon helper of Windows installers has no counterpart here: its state on the
  // stick is never reset and the thread runs without it.
  th->target.Label = facts.label;
  th->target.Identity = volume->Name();
  th->target.DeviceText = facts.device;
  th->target.Drive = request.combo_text;
  th->target.FileSystem = facts.file_system;
  th->target.Model = facts.model;
  th->options.Temp = ctx.temp_folder;
  th->options.Direct = direct;
  th->options.QuillonEnabled = false;
  th->options.UseOldGrub = request.UseOldGrub;
  th->options.EfiEnabled = request.EfiEnabled;
  th->options.SecureBoot = request.SecureBoot;
  th->options.PersistenceOn = request.PersistenceOn;
  th->target.Sectors = request.target_sectors;
  th->target.Free = static_cast<double>(facts.free_bytes);
  th->target.Size = static_cast<double>(facts.total_bytes);
  th->target.Serial = facts.serial;
  th->target.Root = volume->Root();
  return th;
}

// Checks run in this order: the output itself, then whether its folder can take a new file (needed
// for the temporary name beside it), then whether the file is one of the selection's own images.
// Returns empty when all pass.
std::string IsoOutputRefusal(const fs::path& file, const SoftwareList& selection) {
  std::string refused = OutputRefusal(file);
  // The image is made beside its name and renamed over it: the folder must take a new
  // file, which is known before the build rather than after it.
  if (refused.empty()) refused = FolderWriteRefusal(file.parent_path());
  if (!refused.empty()) return FormatRs(rsisooutputrefused, "%s", {refused}, "The ISO cannot be written: " + refused);
  std::error_code ec;
  const fs::path normal = file.lexically_normal();
  for (const Software& entry : selection) {
    if (entry.IsoFile.empty()) continue;
    fs::path input = fs::absolute(fs::path(entry.ImagePath())).lexically_normal();
    // Matches either a lexically equal path or the same file reached through another name.
    // Example: an entry's image at /imgs/a.iso chosen as the output is refused, so the build
    // cannot overwrite one of its inputs. When a path does not exist, `equivalent` fails into `ec`
    // and counts as no match.
    if (input == normal || fs::equivalent(input, file, ec))
      return FormatRs(rsisoisinput, "%s", {file.string()},
                      file.string() + " is an image of this build: choose another file for the ISO");
  }
  return {};
}

std::unique_ptr<BuildJob> StartIsoBuild(AppContext& ctx, const BuildRequest& request, WindowLock& lock) {
  ResetBuildStatus(ctx);
  if (RefusedAsEmpty(ctx, request, rscreateiso.Text(), "ISO")) return nullptr;
  fs::path folder = IsoOutputFolder(ctx);
  // A failed mkisofs test ends the attempt. A failed temp-folder test only asks whether to go on.
  if (!ReportToolTest(ctx, MkisofsTest(ctx), "Mkisofs", "ISO")) return nullptr;
  PanelAndReport(ctx, rscheckcopy.Text());
  if (TempFolderTest(ctx)) {
    PanelAndReport(ctx, rscheckok.Text());
  } else {
    PanelAndReport(ctx, rscheckko.Text());
    if (!ctx.ui->Question(rscreateiso.Text(), rscreateisoq.Text() + "\r\n" + rsblocking.Text())) return nullptr;
  }
  const SoftwareList empty;
  const SoftwareList& selection = request.selection ? *request.selection : empty;
  std::string file = request.iso_file;
  ctx.ui->SetStatus(kPanelActivity, rssaveiso.Text());
  // A name chosen in the dialog that is refused reopens the dialog. A refused name given in the
  // request ends the attempt.
  for (bool from_dialog = file.empty();;) {
    if (from_dialog) {
      // The save dialog takes new names and asks before it overwrites.
      const std::string start = (folder / DefaultIsoName(std::chrono::system_clock::now())).string();
      auto chosen = request.choose_save_file ? request.choose_save_file(rssaveiso.Text(), start, "Disk Image|*.iso")
                                             : ctx.ui->ChooseFile(rssaveiso.Text(), start, "Disk Image|*.iso");
      if (!chosen) return nullptr;
      file = *chosen;
    }
    if (std::string refused = IsoOutputRefusal(fs::absolute(file), selection); !refused.empty()) {
      ctx.log.WriteLog("ISO output refused: " + refused);
      ctx.ui->Message(MessageKind::Error, rssaveiso.Text(), refused);
      if (from_dialog) continue;  // another choice
      return nullptr;
    }
    std::error_code ec;
    // The save dialog's overwrite prompt, for a name given without the dialog.
    if (!from_dialog && fs::exists(file, ec) &&
        !ctx.ui->Question(rssaveiso.Text(), file + " already exists.\r\nDo you want to replace it?"))
      return nullptr;
    break;
  }
  fs::path iso = fs::absolute(file);
  // The chosen file's folder becomes the stored output folder, so it is the next dialog's starting
  // place.
  ctx.settings.WriteString("ISO", "ISO_VELMO", iso.parent_path().string());

  StartBuildView(ctx, lock, "ISO", selection);
  auto th = std::make_unique<BuildJob>(ctx);
  th->options.Mode = "ISO";
  SortSelection(ctx, *th, selection);
  // Direct extraction, persistence, Quillon and the old GRUB never apply to an image.
  th->options.Direct = th->options.PersistenceOn = th->options.QuillonEnabled = th->options.UseOldGrub = false;
  th->options.Temp = ctx.temp_folder;
  th->options.EfiEnabled = request.EfiEnabled;
  th->options.IsoFile = iso;
  return th;
}

namespace {

// "Built with errors" (or why the build failed) and one line per failed entry, for the
// closing box.
std::string FailureSummary(const BuildJob& th) {
  // Appends each line of th.FailureLines() after the heading, separated by "\r\n".
  std::string text = rsbuiltwitherrors.Text();
  for (const auto& line : th.FailureLines()) text += "\r\n" + line;
  return text;
}

// A build stopped by Cancel: said as such on the status bar, not as an error; the report
// holds the entries it left out.
void ShowCancelled(AppContext& ctx) { ctx.ui->SetStatus(kPanelActivity, " " + rscancelled.Text()); }

}  // namespace

// Cancellation is checked first, so a cancelled build shows neither an error nor success.
void UsbBuildDone(AppContext& ctx, const BuildJob& th, WindowLock& lock) {
  lock.usb_menu_enabled = true;
  lock.Unlock();
  if (th.outcome.EndedCancelled) {
    ShowCancelled(ctx);
    return;
  }
  if (!th.outcome.Succeeded) {
    ctx.ui->SetStatus(kPanelActivity, " " + rsbuiltwitherrors.Text());
    ctx.ui->Message(MessageKind::Error, kProgramTitle, FailureSummary(th));
    return;
  }
  ctx.ui->SetStatus(kPanelActivity, rsusbbuilt.Text());
  if (!th.options.Direct) {
    ctx.ui->AddReport("");
    ctx.ui->AddReport(rsrepeatcopy.Text());
  }
  // A CheckContiguous.txt in the program folder is shown in a box together with the WinContig
  // path, then deleted, so it is reported only once.
  fs::path contiguous = ctx.program_folder / "CheckContiguous.txt";
  std::error_code ec;
  if (fs::exists(contiguous, ec)) {
    std::string lines;
    if (auto text = ReadTextLines(contiguous))
      for (const auto& line : *text) lines += "\n\r" + line;
    // WinContig has no counterpart here: the box names the files, the tool stays missing.
    ctx.ui->Message(
        MessageKind::Information, rsattention.Text(),
        rscheckcontig.Text() + "\r\n" + lines + "\r\n\r\n" + (ctx.tools() / "WinContig" / "wincontig.exe").string());
    ctx.ui->AddReport(rsattention.Text());
    fs::remove(contiguous, ec);
  }
  ctx.ui->Message(MessageKind::Information, kProgramTitle, rsusbbuiltbox.Text());
}

// A failed build whose medium was still made goes on to list the file. A failure without a medium
// stops after the summary.
void IsoBuildDone(AppContext& ctx, const BuildJob& th, WindowLock& lock) {
  lock.Unlock();
  std::error_code ec;
  if (th.outcome.EndedCancelled) {
    ShowCancelled(ctx);
    return;
  }
  if (!th.outcome.Succeeded) {
    ctx.ui->SetStatus(kPanelActivity, " " + rsbuiltwitherrors.Text());
    if (!th.outcome.MediumDone) ctx.ui->AddReport(rserrorbuildingiso.Text());
    ctx.ui->Message(MessageKind::Error, kProgramTitle, FailureSummary(th));
    if (!th.outcome.MediumDone) return;
  }
  // The file is named only when it actually exists. Otherwise the report says the ISO failed.
  if (th.outcome.MediumDone && fs::exists(th.options.IsoFile, ec)) {
    if (th.outcome.Succeeded) {
      ctx.ui->SetStatus(kPanelActivity, rsisobuilt.Text());
      ctx.ui->AddReport(rsisobuiltreport.Text());
      ctx.ui->AddReport("");
    }
    ctx.ui->AddReport(th.options.IsoFile.string());
  } else {
    ctx.ui->AddReport(rserrorbuildingiso.Text());
  }
}

// Releases the lock and records the FAT32 notice in the panel, the report and the critical log.
void Fat32BuildAborted(AppContext& ctx, const BuildJob&, WindowLock& lock) {
  lock.Unlock();
  ctx.ui->SetStatus(kPanelActivity, rsfat32panel.Text());
  ctx.ui->AddReport("");
  ctx.ui->AddReport(rsfat32report.Text());
  ctx.log.WriteCriticalLog(rsfat32report.Text());
}

}  // namespace velmo
