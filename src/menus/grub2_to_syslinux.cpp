// GRUB2 configuration -> syslinux menu.

#include "app/context.h"
#include "app/log.h"
#include "menus/menu_build.h"
#include "menus/menu_converters.h"
#include "menus/menu_strings.h"
#include "menus/menu_text.h"
#include "menus/syslinux_blocks.h"

namespace velmo {

namespace fs = std::filesystem;
using menus::LowerAscii;
using menus::ReduceBlanks;
using menus::ReplaceAll;

namespace {

std::vector<std::string> ConvertedHeader() {
  menus::Lines common;
  menus::AddHeader(common, "");
  std::vector<std::string> out = {
      std::string("# File built for ") + kProgramTitle, "# Euristic Test", "#", "default /vesamenu.c32", "prompt 0",
      std::string("menu title ") + kProgramTitle};
  // Lines 6 to 15 of the common header and its eleven MENU lines, without the commented
  // scroll-bar line between them.
  out.insert(out.end(), common.begin() + 5, common.begin() + 15);
  out.insert(out.end(), common.begin() + 16, common.end());
  out.push_back("#");
  return out;
}

// The line without its leading directive ("linux", "$initrd", ...).
std::string Arguments(const std::string& line) {
  std::vector<std::string> words = menus::SplitWords(line);
  return menus::JoinWords(words, 1);
}

std::string Title(const std::string& line, const Software& s) {
  std::string title = ReplaceAll(line, "DirEstrazione", s.DirEstrazione);
  // DirEstrazione is replaced first, and ReplaceAll here matches case. Example: `menuentry "Start
  // mint" {` loses its quotes, its brace and "menuentry ", leaving "Start mint" after trimming;
  // any "$" is dropped too.
  for (const char* cut : {"menuentry =", "$", "\"", "{", "menuentry "}) title = ReplaceAll(title, cut, "");
  return menus::Trim(ReduceBlanks(ReduceBlanks(title)));
}

}  // namespace

// Reads each line once. A menuentry opens a syslinux label, and a linux line gives the kernel and
// keeps its arguments pending. The pending APPEND is written after an initrd, at a closing brace,
// at the next menuentry or at the end. Example: menuentry "Live" {, linux /casper/vmlinuz quiet,
// initrd /casper/initrd, } gives label Menu Live, Menu label Live, kernel /casper/vmlinuz, initrd
// /casper/initrd, APPEND quiet.
std::vector<std::string> Grub2ToSyslinux(const std::vector<std::string>& lines, const Software& entry, bool usb) {
  std::vector<std::string> out = ConvertedHeader();
  std::string append;  // A: the kernel arguments of the current entry, not yet written
  auto flush_append = [&] {
    if (!append.empty()) out.push_back("APPEND " + ReplaceAll(ReduceBlanks(append), "//", "/"));
    append.clear();
  };
  for (const std::string& raw : lines) {
    // GRUB2 files separate words with tabs as often as with blanks.
    std::string line = ReplaceAll(raw, "\t", " ");
    // Only the first boot=cdrom of a line, in any case, becomes boot=usb.
    if (usb) line = menus::ReplaceFirstNoCase(line, "boot=cdrom", "boot=usb");
    std::vector<std::string> words = menus::SplitWords(menus::Trim(line));
    if (words.empty()) continue;
    const std::string first = LowerAscii(words[0]);
    if (first == "}") {
      flush_append();  // an entry without initrd still passes its arguments
      continue;
    }
    // Single-word lines, such as a lone "{" or a bare directive, are ignored; directives are
    // compared in lower case.
    if (words.size() < 2) continue;
    if (first == "menuentry") {
      flush_append();
      const std::string title = Title(line, entry);
      out.push_back("#");
      out.push_back("label Menu " + title);
      out.push_back("Menu label " + title);
    } else if (first == "linux" || first == "$linux" || first == "linux16" || first == "linuxefi") {
      std::vector<std::string> args = menus::SplitWords(Arguments(line));
      // The "/" put before the kernel path is collapsed again when the path already starts with
      // one.
      out.push_back(ReplaceAll("kernel /" + args[0], "//", "/"));
      append = menus::JoinWords(args, 1);
    } else if (first == "initrd" || first == "$initrd" || first == "initrd16" || first == "initrdefi") {
      // syslinux separates several initrd files with commas.
      std::string files;
      // Example: initrd /a.img /b.img becomes initrd /a.img,/b.img.
      for (const std::string& file : menus::SplitWords(Arguments(line))) files += (files.empty() ? "" : ",") + file;
      out.push_back(ReplaceAll("initrd " + files, "//", "/"));
      flush_append();
    }
  }
  flush_append();
  return out;
}

ConverterResult WriteSyslinuxMenuFromGrub(const ConverterJob& job) {
  std::optional<fs::path> source = ResolveRulePath(job.output, job.source);
  std::optional<fs::path> target = ResolveRulePath(job.output, job.target);
  std::error_code ec;
  std::optional<std::vector<std::string>> lines;
  if (source && fs::is_regular_file(*source, ec)) lines = ReadTextLines(*source);
  // A missing source file or an unresolvable target both log a not-found error and return
  // kSourceMissing without writing anything.
  if (!lines || !target) {
    const std::string shown = menus::ShowRulePath(job.output, job.target);
    Log::WriteErrorLog(job.output, FormatRs(rsmenueurnf, "%s", {shown}, "MenuEuristico: " + shown + " not found"));
    return ConverterResult::kSourceMissing;
  }
  // A job without an entry converts against an empty Software, so DirEstrazione in titles becomes
  // empty. Any build_mode other than exactly "ISO" turns on the boot=usb rewrite.
  static const Software none;
  std::vector<std::string> out = Grub2ToSyslinux(*lines, job.entry ? *job.entry : none, job.build_mode != "ISO");
  return menus::WriteMenuFile(*target, out) ? ConverterResult::kWritten : ConverterResult::kWriteFailed;
}

}  // namespace velmo
