/*
 * Points an entry at an image found inside its own image. IsoHybrid empties the "tempFold" folder
 * next to the image and extracts each given pattern into it with RunSevenZipExtraction. It then
 * lists every file the folder holds and lets ChooseInnerImage pick one. The choice rewrites the
 * entry's IsoPath and IsoFile.
 */
#include "builder/rules/iso_hybrid.h"

#include <algorithm>

#include "app/context.h"
#include "builder/build_job.h"
#include "builder/builder_strings.h"
#include "builder/command_support.h"
#include "builder/extract.h"
#include "builder/rule_text.h"

namespace velmo {

namespace fs = std::filesystem;

std::optional<fs::path> ChooseInnerImage(const std::vector<ExtractedFile>& files) {
  // The extension comparison is exact, so ".ISO" does not count as an image.
  auto is_iso = [](const ExtractedFile& f) { return f.path.extension() == ".iso"; };
  auto largest = [](auto first, auto last) {
    return std::max_element(first, last,
                            [](const ExtractedFile& a, const ExtractedFile& b) { return a.size < b.size; });
  };
  if (files.empty()) return std::nullopt;
  // A lone file counts only as an .iso, yet among several files with no .iso the largest of any
  // kind is taken.
  if (files.size() == 1) return is_iso(files[0]) ? std::optional(files[0].path) : std::nullopt;
  std::vector<ExtractedFile> isos;
  std::copy_if(files.begin(), files.end(), std::back_inserter(isos), is_iso);
  // max_element keeps the first of equal sizes, so with files sorted by path the earliest path
  // wins a tie.
  if (!isos.empty()) return largest(isos.begin(), isos.end())->path;
  return largest(files.begin(), files.end())->path;
}

void IsoHybrid(BuildJob& th, Software& entry, const std::string& mode, const std::string& patterns,
               const std::string& number) {
  const fs::path folder = fs::path(entry.IsoPath) / "tempFold";
  std::error_code ec;
  MakeFolders(folder);
  // Leftovers of an earlier run are removed, so they cannot be chosen.
  for (const auto& item : fs::directory_iterator(folder, ec)) fs::remove_all(item.path(), ec);

  const fs::path image = entry.ImagePath();
  if (!fs::is_regular_file(image, ec)) {
    WriteErrorLine(th, th.Base(), rsextractnotfound, image.string());
    return;
  }
  std::string lower_mode = LowerAscii(mode);
  // The mode is compared in lower case, so "X" and "E" are accepted too.
  if (lower_mode != "x" && lower_mode != "e") {
    WriteErrorLine(th, th.Base(), rsextractmodebad, mode);
    return;
  }
  std::string format = rsextractingfrom.Text();
  bool show = CheckFormat(format, "%s %s", &th.ctx.log);
  for (const auto& pattern : SplitWords(patterns)) {
    if (show) th.NotifyPanel(1, FormatText(format, {image.string(), pattern}));
    RunSevenZipExtraction(th, image, lower_mode, pattern, folder, true);
  }

  std::vector<ExtractedFile> files;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back({it->path(), it->file_size(ec)});
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  if (auto chosen = ChooseInnerImage(files)) {
    // IsoPath is stored with a trailing "/"; when nothing is chosen the entry stays as it was.
    entry.IsoPath = chosen->parent_path().string() + "/";
    entry.IsoFile = chosen->filename().string();
    th.ctx.log.WriteLog("IsoHybrid: " + entry.Name + " uses " + chosen->string());
  }
}

}  // namespace velmo
