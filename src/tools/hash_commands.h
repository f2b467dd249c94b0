#pragma once
// The File menu's image checks, without the window: the integrity test with 7-Zip and
// the file choices that start a `HashJob` (the window and velmo-cli start it themselves
// and bind its notifications).

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace velmo {

struct AppContext;

// The integrity test of one image: status panel 1 "Wait a moment...", "7z t" (TestArchive),
// then the message "File <path> correct" or "File <path> corrupted"; panel 1 cleared.
// True when 7-Zip found the archive correct.
bool CheckImageIntegrity(AppContext& ctx, const std::filesystem::path& file);

// `ChooseAndCheckIntegrity`: "Load ISO" in IsoFolder, then CheckImageIntegrity.
// Nothing when the person cancels.
std::optional<bool> ChooseAndCheckIntegrity(AppContext& ctx);

// The file of "Show hash" (`MenuFileCheckHashClick`): "Load ISO" in IsoFolder.
std::optional<std::string> ChooseImageToDigest(AppContext& ctx);
// The file of "Compare hash with text" (`MenuFileCompHashTextClick`): "Choose ISO" in
// Settings/ISO_directory (default ProgramFolder/ISO).
std::optional<std::string> ChooseImageToCheck(AppContext& ctx);
// The two files of "Compare two files" (`MenuFileCompHashFileClick`): "Choose the first
// ISO" in IsoFolder, then "Choose the second ISO" in the first file's folder; nothing
// when either choice is cancelled (a cancelled first choice asks nothing more).
std::optional<std::pair<std::string, std::string>> ChooseImagesToCompare(AppContext& ctx);

}  // namespace velmo
