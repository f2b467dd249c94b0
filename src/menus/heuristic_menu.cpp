// isolinux/syslinux configuration -> GRUB2 menu.

#include <memory>

#include "app/log.h"
#include "menus/menu_build.h"
#include "menus/menu_converters.h"
#include "menus/menu_strings.h"
#include "menus/menu_text.h"

namespace velmo {

namespace fs = std::filesystem;
using menus::EqualsNoCase;
using menus::LowerAscii;

namespace {

using Entry = std::vector<std::string>;

// The entries of the configuration that have an "append" line, with their lines.
std::vector<std::shared_ptr<Entry>> ReadEntries(const std::vector<std::string>& lines, bool usb) {
  // An entry starts at each label line and is added to the result at its first append line.
  // Entries are shared pointers, so kernel, initrd or help lines after the append still reach the
  // stored entry until the next label. Lines before the first label collect in an unlabelled
  // entry, which is kept only if an append follows.
  std::vector<std::shared_ptr<Entry>> closed;
  auto current = std::make_shared<Entry>();
  bool current_closed = false;
  bool in_help = false;
  std::string help;
  for (const std::string& raw : lines) {
    // For USB builds the first "boot=cdrom" on each line, in any case, becomes "boot=usb" before
    // any other test sees the line.
    const std::string line = usb ? menus::ReplaceFirstNoCase(raw, "boot=cdrom", "boot=usb") : raw;
    const std::string lower = LowerAscii(line);
    if (in_help) {
      // The help follows the entry it belongs to, usually after its "append" line.
      if (lower.find("endtext") != std::string::npos) {
        // The help block becomes one line beginning with the word EntryLines looks for: "text
        // help", "Boot it", "endtext" gives "texthelp Boot it", and the text on the endtext line
        // itself is dropped.
        current->push_back(help);
        in_help = false;
      } else {
        help += " " + line;
      }
      continue;
    }
    // Any line containing "text help", in any case, opens a help block, and the rest of that line
    // is not kept.
    if (lower.find("text help") != std::string::npos) {
      help = "texthelp";
      in_help = true;
      continue;
    }
    std::vector<std::string> words = menus::SplitWords(menus::Trim(line));
    // Lines with fewer than two words, such as a bare "label", are ignored.
    if (words.size() < 2) continue;
    const std::string first = LowerAscii(words[0]);
    if (first == "label") {
      current = std::make_shared<Entry>(Entry{line});
      current_closed = false;
    } else if ((first == "menu" && EqualsNoCase(words[1], "label")) || first == "kernel" || first == "linux" ||
               first == "initrd") {
      current->push_back(line);
    } else if (first == "append") {
      current->push_back(line);
      // current_closed keeps a second append line of the same entry from adding the entry twice.
      if (!current_closed) closed.push_back(current);
      current_closed = true;
    }
  }
  return closed;
}

// isolinux takes paths without a leading "/" from the folder of its configuration.
std::string WholePath(const std::string& path, const std::string& folder) {
  // Absolute paths, GRUB device paths and variables are kept as given, while "vmlinuz" in
  // "/isolinux" gives "/isolinux/vmlinuz".
  if (path.empty() || path[0] == '/' || path[0] == '(' || path[0] == '$') return path;
  std::string base = folder;
  if (base.empty() || base.back() != '/') base += '/';
  return base + path;
}

// "a,b" -> "/dir/a /dir/b": isolinux separates several initrd files with commas.
std::string InitrdFiles(const std::string& list, const std::string& folder) {
  std::string out;
  // Each file gets a leading blank, so the result appends straight after "initrd" or a key:
  // "a.gz,b.gz" in "/boot" gives " /boot/a.gz /boot/b.gz".
  for (const std::string& file : menus::SplitList(list, ',')) out += " " + WholePath(file, folder);
  return out;
}

// A COM32 module or memdisk cannot be loaded by GRUB2's "linux" under UEFI.
bool IsBiosOnlyKernel(const std::string& kernel) {
  // Only the file name counts, in any case, so "/boot/MEMDISK" and "menu.c32" both match.
  const std::string name = LowerAscii(menus::FileNameOf(kernel));
  return name == "memdisk" || menus::EndsWithNoCase(name, ".c32") || menus::EndsWithNoCase(name, ".0");
}

// The lines of one GRUB2 entry (without its closing brace); none for an entry GRUB2
// cannot boot.
std::vector<std::string> EntryLines(const Entry& entry, const Software& s, const std::string& folder) {
  // T holds the title line, K the linux line, R the initrd line and H the help text. A later line
  // of the same kind replaces an earlier one, so a "menu label" after "label" becomes the title.
  std::string T, K, R, H;
  bool bios_only = false;
  for (const std::string& line : entry) {
    std::vector<std::string> words = menus::SplitWords(menus::Trim(line));
    if (words.empty()) continue;
    const std::string first = LowerAscii(words[0]);
    if (first == "label") {
      T = "menuentry \"  " + menus::GrubQuoted(menus::JoinWords(words, 1)) + "\" {";
    } else if (first == "menu" && words.size() > 1 && EqualsNoCase(words[1], "label")) {
      T = "menuentry \"  " + menus::GrubQuoted(menus::JoinWords(words, 2)) + "\" {";
    } else if (first == "kernel" || first == "linux") {
      K = "    linux";
      // Only the kernel path is made whole; the further words on the line are kernel arguments.
      for (size_t i = 1; i < words.size(); ++i) K += " " + (i == 1 ? WholePath(words[i], folder) : words[i]);
      if (words.size() > 1) bios_only = IsBiosOnlyKernel(words[1]);
    } else if (first == "initrd") {
      R = "    initrd";
      for (size_t i = 1; i < words.size(); ++i) R += InitrdFiles(words[i], folder);
    } else if (first == "append") {
      // An append word that names an initrd and has "=" becomes the initrd line, keeping its key:
      // "initrd=a.gz" in "/boot" gives "    initrd /boot/a.gz". Every other word goes onto the
      // linux line.
      for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        size_t eq = word.find('=');
        if (menus::ContainsNoCase(word, "initrd") && eq != std::string::npos)
          R = "    " + word.substr(0, eq) + InitrdFiles(word.substr(eq + 1), folder);
        else
          K += " " + word;
      }
    } else if (first == "texthelp") {
      H = menus::JoinWords(words, 1);
    }
  }
  // An entry with a BIOS-only kernel yields no lines, so IsolinuxToGrub2 leaves it out.
  if (bios_only) return {};
  // The echo shows the entry's own help, else the catalogue entry's TextHelp. The closing brace is
  // left to IsolinuxToGrub2.
  return {T, "    echo \"" + menus::GrubQuoted(H.empty() ? s.TextHelp : H) + "\"", K, R};
}

}  // namespace

// The menu opens and ends with an entry back to the category menu: "Linux" gives configfile
// /boot/grub/linux.cfg. The brace of each converted entry is closed when the next entry starts or
// after the last one.
std::vector<std::string> IsolinuxToGrub2(const std::vector<std::string>& lines, const Software& entry, bool usb,
                                         const std::string& source_folder) {
  const std::string C = CategoryOfCatalogue(entry.SourceFile);
  const std::string c = menus::LowerFirst(C);
  const std::vector<std::string> back = {"menuentry \"" + C + "\" {", "    echo \"Loading " + C + " menu...\"",
                                         "    configfile /boot/grub/" + c + ".cfg", "}"};
  std::vector<std::string> out = back;
  out.push_back("");
  bool any = false;
  for (const auto& e : ReadEntries(lines, usb)) {
    std::vector<std::string> entry_lines = EntryLines(*e, entry, source_folder);
    if (entry_lines.empty()) continue;
    if (any) out.insert(out.end(), {"}", ""});
    out.insert(out.end(), entry_lines.begin(), entry_lines.end());
    any = true;
  }
  // Without any entry there is no brace to close.
  if (any) out.insert(out.end(), {"}", ""});
  out.insert(out.end(), back.begin(), back.end());
  return out;
}

ConverterResult WriteGrubMenuFromSyslinux(const ConverterJob& job) {
  std::optional<fs::path> target = ResolveRulePath(job.output, job.target);
  std::error_code ec;
  // An existing target is never overwritten, and in that case the source is not even read.
  if (target && fs::exists(*target, ec)) return ConverterResult::kSkipped;
  std::optional<fs::path> source = ResolveRulePath(job.output, job.source);
  std::optional<std::vector<std::string>> lines;
  if (source && fs::is_regular_file(*source, ec)) lines = ReadTextLines(*source);
  const std::string shown = menus::ShowRulePath(job.output, job.target);
  // When either path does not resolve, or the source is not a regular file that can be read, the
  // job is logged under the target's shown name and reported as a missing source.
  if (!lines || !target) {
    Log::WriteErrorLog(job.output, FormatRs(rsmenueurnf, "%s", {shown}, "MenuEuristico: " + shown + " not found"));
    return ConverterResult::kSourceMissing;
  }
  // Relative paths are read from the folder of F0, written with "/" separators and a leading "/":
  // "isolinux\isolinux.cfg" gives "/isolinux", and a bare file name gives "/".
  std::string folder = "/" + menus::ReplaceAll(menus::FolderOf(job.source), "\\", "/");
  // A job without a catalogue entry is converted against a default Software, which is static so
  // that the reference passed on stays valid.
  static const Software none;
  std::vector<std::string> out =
      IsolinuxToGrub2(*lines, job.entry ? *job.entry : none, job.build_mode != "ISO", folder);
  return menus::WriteMenuFile(*target, out) ? ConverterResult::kWritten : ConverterResult::kWriteFailed;
}

}  // namespace velmo
