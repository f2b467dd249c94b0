/*
 * Puts the file dialogs for choosing images and the integrity check of an image behind the user
 * interface. CheckImageIntegrity runs TestArchive and shows a message for either result; the
 * Choose functions open a dialog and give nothing when no file is picked, so callers can tell a
 * cancel from a failed check.
 */
#include "tools/hash_commands.h"

#include "app/archive.h"
#include "app/context.h"
#include "tools/tools_strings.h"

namespace velmo {

namespace fs = std::filesystem;

bool CheckImageIntegrity(AppContext& ctx, const fs::path& file) {
  // The status line shows the wait text only while the test runs and is cleared after the message.
  ctx.ui->SetStatus(kPanelActivity, rswaitmoment.Text());
  const bool correct = TestArchive(ctx, file);
  const std::string path = file.string();
  if (correct)
    ctx.ui->Message(MessageKind::Information, kProgramTitle,
                    FormatRs(rsfilecorrect, "%s", {path}, "File " + path + " correct", &ctx.log));
  else
    ctx.ui->Message(MessageKind::Warning, kProgramTitle,
                    FormatRs(rsfilecorrupted, "%s", {path}, "File " + path + " corrupted", &ctx.log));
  ctx.ui->SetStatus(kPanelActivity, "");
  return correct;
}

std::optional<bool> ChooseAndCheckIntegrity(AppContext& ctx) {
  auto file = ChooseImageToDigest(ctx);
  // Nothing when no file was chosen, distinct from false for a corrupted file.
  if (!file) return std::nullopt;
  return CheckImageIntegrity(ctx, *file);
}

std::optional<std::string> ChooseImageToDigest(AppContext& ctx) {
  return ctx.ui->ChooseFile(rsloadiso.Text(), ctx.iso_folder.string(), rsimagefilter.Text());
}

std::optional<std::string> ChooseImageToCheck(AppContext& ctx) {
  // Starts in the "ISO_directory" setting, or ProgramFolder/ISO when it is not set.
  std::string folder = ctx.settings.ReadString("Settings", "ISO_directory", (ctx.program_folder / "ISO").string());
  return ctx.ui->ChooseFile(rschooseiso.Text(), folder, rsimagefilter.Text());
}

std::optional<std::pair<std::string, std::string>> ChooseImagesToCompare(AppContext& ctx) {
  auto title = [&ctx](const ResourceString& which, const char* english) {
    return FormatRs(rschoosetheiso, "%s", {which.Text()}, std::string("Choose the ") + english + " ISO", &ctx.log);
  };
  auto first = ctx.ui->ChooseFile(title(rsfirst, "first"), ctx.iso_folder.string(), rsimagefilter.Text());
  if (!first) return std::nullopt;
  // The second dialog opens in the folder of the first image.
  auto second =
      ctx.ui->ChooseFile(title(rssecond, "second"), fs::path(*first).parent_path().string(), rsimagefilter.Text());
  if (!second) return std::nullopt;
  return std::make_pair(*first, *second);
}

}  // namespace velmo
