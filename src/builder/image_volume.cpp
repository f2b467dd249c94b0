/*
 * Gives a FAT disk image the interface of a target volume by running mtools against it, always
 * pointing each tool at the image plus the partition's byte offset. A cached mdir listing, keyed
 * by lower-case path, answers type queries and supplies the image's own spelling of each name.
 * Every changing mtools call drops that cache, so the next query lists the image again. A scratch
 * folder under /tmp stands for the volume's root: Load copies the inventory files into it, and
 * Commit copies every file found in it back into the image. OpenImageVolume creates or checks the
 * image and returns a volume only when mtools reads a FAT file system in it.
 */
#include "builder/image_volume.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "builder/boot_record.h"
#include "builder/copy_file.h"
#include "builder/rule_text.h"
#include "platform/process.h"

namespace velmo {
namespace fs = std::filesystem;

namespace {

// Options of one run (designated initializers would leave the callbacks unnamed).
ProcessOptions Options(LaunchMode mode, bool mtools = false, std::filesystem::path dir = {}, int timeout_ms = 0) {
  ProcessOptions o;
  o.mode = mode;
  if (mtools) o.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  o.working_dir = std::move(dir);
  o.timeout_ms = timeout_ms;
  return o;
}

// The inventory files an incremental build or an uninstall reads from the root.
const char* const kLoadedFiles[] = {"VELMO/software.xml", "VELMO/software.xml.back", "VELMO/_uninstall"};

// Puts a relative path into the listing's form: backslashes become slashes, and leading and
// trailing slashes are dropped. So "\VELMO\x\" becomes "VELMO/x", and "/" becomes empty, meaning
// the root.
std::string Normal(std::string relative) {
  for (char& c : relative)
    if (c == '\\') c = '/';
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  return relative;
}

class ImageVolume : public TargetVolume {
 public:
  ImageVolume(fs::path image, PartitionSpan span) : image_(std::move(image)), span_(span) {
    char pattern[] = "/tmp/velmo-image-root-XXXXXX";
    // mkdtemp fills in the Xs in place; on failure root_ stays empty, which OpenImageVolume
    // reports as no scratch folder.
    if (char* made = mkdtemp(pattern)) root_ = made;
  }
  ~ImageVolume() override {
    std::error_code ec;
    // The scratch root and everything in it are deleted with the volume, so files never committed
    // do not reach the image.
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  bool IsImage() const override { return true; }
  std::string Name() const override { return image_.string(); }
  const fs::path& Root() const override { return root_; }

  bool Load() override {
    bool ok = true;
    for (const char* rel : kLoadedFiles) {
      // An inventory file the image does not hold is skipped, not an error; ok becomes false only
      // when a present file fails to copy out, and the remaining files are still tried.
      if (Type(rel) != EntryType::File) continue;
      std::error_code ec;
      fs::create_directories((root_ / rel).parent_path(), ec);
      ok = GetFile(rel, root_ / rel) && ok;
    }
    return ok;
  }

  bool Commit() override {
    bool ok = true;
    // Every file under the scratch root goes back, including those Load copied out and nobody
    // changed; each PutFile runs even after an earlier one failed.
    for (const auto& rel : ListTree(root_)) ok = PutFile(root_ / rel, rel) && ok;
    return ok;
  }

  EntryType Type(const std::string& relative) override {
    std::string rel = Normal(relative);
    // The empty path is the root, which is a folder and has no listing entry of its own.
    if (rel.empty()) return EntryType::Folder;
    const auto& listing = Listing();
    // The lookup uses the lower-case path, so "velmo/Software.xml" finds an entry spelled
    // "VELMO/software.xml".
    auto it = listing.find(LowerAscii(rel));
    if (it == listing.end()) return EntryType::None;
    return it->second.folder ? EntryType::Folder : EntryType::File;
  }

  std::vector<std::string> FilesUnder(const std::string& relative) override {
    std::string prefix = LowerAscii(Normal(relative));
    if (!prefix.empty()) prefix += "/";
    std::vector<std::string> out;
    for (const auto& [key, entry] : Listing())
      if (!entry.folder && key.compare(0, prefix.size(), prefix) == 0) out.push_back(entry.spelled);
    std::sort(out.begin(), out.end());
    return out;
  }

  bool RemoveFile(const std::string& relative) override {
    if (Type(relative) != EntryType::File) return false;
    return Mtools("mdel", {Target(relative)});
  }

  bool RemoveFolder(const std::string& relative) override {
    // The root itself is never deleted.
    if (Normal(relative).empty() || Type(relative) != EntryType::Folder) return false;
    return Mtools("mdeltree", {Target(relative)});
  }

  bool MakeFolder(const std::string& relative) override {
    std::string rel = Normal(relative), made;
    // Walks the path one level at a time: for "a/b/c" it checks "a", then "a/b", then "a/b/c",
    // making each missing level with mmd and stopping when a level is a file. An empty path is the
    // root and returns true without a call.
    for (size_t start = 0; start <= rel.size() && !rel.empty();) {
      size_t slash = rel.find('/', start);
      std::string part = rel.substr(0, slash == std::string::npos ? rel.size() : slash);
      EntryType type = Type(part);
      if (type == EntryType::File) return Fail(part + " is a file in " + image_.string());
      if (type == EntryType::None && !Mtools("mmd", {"::/" + part})) return false;
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return true;
  }

  bool PutFile(const fs::path& local, const std::string& relative) override {
    std::string rel = Normal(relative);
    auto slash = rel.rfind('/');
    if (slash != std::string::npos && !MakeFolder(rel.substr(0, slash))) return false;
    // Missing parent folders are made first; "-D o" lets mcopy overwrite a clashing name instead
    // of asking.
    return Mtools("mcopy", {"-Q", "-D", "o", local.string(), Target(rel)});
  }

  bool GetFile(const std::string& relative, const fs::path& local) override {
    if (Type(relative) != EntryType::File) return false;
    // Passing false keeps the cached listing, since copying a file out changes nothing in the
    // image.
    return Mtools("mcopy", {"-Q", "-n", Target(relative), local.string()}, false);
  }

  bool CopyTreeIn(const fs::path& from, const std::string& skip, const CopyObserver& observer) override {
    auto files = ListTree(from, skip);
    // Folders first, parents before children, each made once.
    std::set<std::string> folders;
    // For "a/b/f.txt" the inner loop adds "a" and "a/b"; the set's order puts each parent before
    // its children and makes each folder only once.
    for (const auto& rel : files)
      for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
        folders.insert(rel.substr(0, slash));
    for (const auto& folder : folders)
      if (!MakeFolder(folder)) return false;
    int index = 0, count = static_cast<int>(files.size());
    bool ok = true;
    for (const auto& rel : files) {
      ++index;
      std::error_code ec;
      std::int64_t size = static_cast<std::int64_t>(fs::file_size(from / rel, ec));
      if (observer.on_file) observer.on_file(index, count, rel, size);
      // A failed file does not stop the rest, and the observer still hears of its bytes and its
      // end, so the progress covers every file.
      if (!Mtools("mcopy", {"-Q", "-D", "o", (from / rel).string(), "::/" + rel})) ok = false;
      if (observer.on_bytes) observer.on_bytes(size);
      if (observer.on_file_done) observer.on_file_done(index, count);
    }
    return ok;
  }

  VolumeFacts Facts() override {
    VolumeFacts facts;
    facts.device = image_.string();
    facts.model = "disk image";
    facts.total_bytes = span_.size;
    ProcessResult info = Run("minfo", {"::"});
    for (const auto& line : SplitLines(info.output)) {
      if (StartsWith(line, "serial number: ")) {
        std::string hex = Trim(line.substr(15));
        // An eight-digit serial is shown as "1A2B-3C4D" for "1A2B3C4D"; a serial of any other
        // length is kept as given.
        facts.serial = hex.size() == 8 ? hex.substr(0, 4) + "-" + hex.substr(4) : hex;
      } else if (StartsWith(line, "disk label=\"")) {
        // Skips the 12 characters of `disk label="` and drops the closing quote; the disk type
        // line below does the same with 11.
        facts.label = Trim(line.substr(12, line.size() - 13));
      } else if (StartsWith(line, "disk type=\"")) {
        facts.file_system = Trim(line.substr(11, line.size() - 12));
      }
    }
    // "NO NAME" is the label FAT shows for an unlabeled volume, so it becomes empty.
    if (facts.label == "NO NAME") facts.label.clear();
    // mdir's last line: "  65 025 024 bytes free" (thousands separated by blanks).
    ProcessResult dir = Run("mdir", {"::/"});
    for (const auto& line : SplitLines(dir.output)) {
      if (line.find("bytes free") == std::string::npos) continue;
      std::string digits;
      // Only the digits before "bytes free" are kept, so "  65 025 024 bytes free" gives 65025024;
      // when several lines match, the last one wins.
      for (char c : line.substr(0, line.find("bytes free")))
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
      if (!digits.empty()) facts.free_bytes = std::stoll(digits);
    }
    return facts;
  }

  bool SetLabel(AppContext&, const std::string& label) override { return Mtools("mlabel", {"::" + label}); }

  BootResult InstallSyslinux(AppContext&, const std::string& folder, const fs::path& mbr_bin) override {
    BootResult result;
    // Write permission on the image is checked before anything in it changes.
    if (access(image_.c_str(), W_OK) != 0) {
      result.error = "no permission to write " + image_.string();
      return result;
    }
    std::string dir = Normal(folder);
    // syslinux segfaults (and still returns 0) when the folder is missing.
    if (!MakeFolder(dir)) {
      result.error = error_;
      return result;
    }
    auto syslinux = FindProgram("syslinux");
    if (syslinux.empty()) {
      result.error = "syslinux is not installed (package syslinux)";
      return result;
    }
    // syslinux gets the folder as an absolute path inside the file system and the partition's
    // offset, so it writes into the partition rather than at the start of the image file.
    ProcessResult r = RunProcess({syslinux.string(), "--install", "--directory", "/" + dir, "--offset",
                                  std::to_string(span_.offset), image_.string()},
                                 Options(LaunchMode::ReadMerged, true));
    result.log.push_back(r.command_line);
    if (!Trim(r.output).empty()) result.log.push_back(Trim(r.output));
    // syslinux changed the image without going through Mtools, so the cached listing is dropped
    // here by hand before the check below.
    listing_.reset();
    // The exit code proves nothing (see above): the loader file must be there.
    if (Type(dir + "/ldlinux.sys") != EntryType::File) {
      result.error = "syslinux did not install " + dir + "/ldlinux.sys in " + image_.string();
      return result;
    }
    // The boot record is written only when a boot file is given and the volume is a numbered
    // partition; number 0 marks a file system that fills the image from byte 0.
    if (!mbr_bin.empty() && span_.number > 0) {
      std::string error;
      if (!WriteBootRecord(image_, mbr_bin, span_.number, error)) {
        result.error = error;
        return result;
      }
      result.log.push_back("boot record written, partition " + std::to_string(span_.number) + " active");
    }
    result.ok = true;
    return result;
  }

  // minfo succeeds only when mtools finds a FAT file system at the offset.
  bool Usable() { return Run("minfo", {"::"}).ok(); }

 private:
  struct Entry {
    std::string spelled;
    bool folder = false;
  };

  // The "@@offset" suffix makes mtools treat the drive as starting that many bytes into the image
  // file.
  std::string Drive() const { return image_.string() + "@@" + std::to_string(span_.offset); }
  std::string Target(const std::string& relative) {
    // The listing's own spelling, so that "velmo/x" reaches "VELMO/x".
    std::string rel = Normal(relative);
    auto it = Listing().find(LowerAscii(rel));
    // A name not yet in the image keeps the caller's spelling.
    return "::/" + (it == Listing().end() ? rel : it->second.spelled);
  }

  static std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    LineSplitter splitter;
    splitter.Feed(text, [&](const std::string& line) { lines.push_back(line); });
    splitter.Flush([&](const std::string& line) { lines.push_back(line); });
    return lines;
  }

  ProcessResult Run(const std::string& tool, std::vector<std::string> args) {
    std::vector<std::string> argv = {tool, "-i", Drive()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, Options(LaunchMode::ReadMerged, true));
  }

  bool Mtools(const std::string& tool, std::vector<std::string> args, bool changes = true) {
    ProcessResult r = Run(tool, std::move(args));
    // The listing is dropped after every changing call, whether it succeeded or not.
    if (changes) listing_.reset();
    if (!r.ok()) return Fail(r.command_line + ": " + Trim(r.output) + r.start_error);
    return true;
  }

  const std::map<std::string, Entry>& Listing() {
    if (listing_) return *listing_;
    listing_.emplace();
    // "-/" lists recursively, "-b" gives one full path per line and "-a" includes hidden files; a
    // path ending in "/" is read as a folder.
    ProcessResult r = Run("mdir", {"-/", "-b", "-a", "::/"});
    for (const auto& line : SplitLines(r.output)) {
      if (!StartsWith(line, "::/")) continue;
      std::string path = line.substr(3);
      bool folder = !path.empty() && path.back() == '/';
      path = Normal(path);
      if (!path.empty()) (*listing_)[LowerAscii(path)] = Entry{path, folder};
    }
    return *listing_;
  }

  // Stores the reason in error_, where InstallSyslinux picks it up, and returns false so callers
  // can write return Fail(...).
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  fs::path image_;
  PartitionSpan span_;
  fs::path root_;
  std::optional<std::map<std::string, Entry>> listing_;
};

}  // namespace

std::int64_t ParseImageSize(const std::string& text) {
  std::string t = Trim(text);
  if (t.empty()) return 0;
  std::int64_t factor = 1;
  // A trailing K, M, G or T multiplies by a power of 1024: "4G" gives 4 * 2^30 = 4294967296 and
  // "512" gives 512. Anything left that is not all digits, such as "1.5G", gives 0.
  char last = static_cast<char>(std::toupper(static_cast<unsigned char>(t.back())));
  if (last == 'K' || last == 'M' || last == 'G' || last == 'T') {
    factor = last == 'K' ? 1LL << 10 : last == 'M' ? 1LL << 20 : last == 'G' ? 1LL << 30 : 1LL << 40;
    t.pop_back();
  }
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return 0;
  return std::stoll(t) * factor;
}

std::unique_ptr<TargetVolume> OpenImageVolume(const fs::path& image, std::int64_t create_size, std::string& error) {
  std::error_code ec;
  if (!fs::exists(image, ec)) {
    if (create_size <= 0) {
      error = image.string() + " does not exist (give a size to create it)";
      return nullptr;
    }
    // A missing image is created only when a size above 0 is given.
    if (!CreateStickImage(image, create_size, error)) return nullptr;
  }
  // The presence of mcopy is taken as the presence of the whole mtools package.
  if (FindProgram("mcopy").empty()) {
    error = "mtools is not installed (package mtools)";
    return nullptr;
  }
  // Without a FAT partition in a table, the file system is taken to fill the whole image from byte
  // 0, as partition number 0.
  PartitionSpan span{0, 0, static_cast<std::int64_t>(fs::file_size(image, ec))};
  if (auto fat = FirstFatPartition(image)) span = *fat;
  auto volume = std::make_unique<ImageVolume>(fs::absolute(image), span);
  if (volume->Root().empty()) {
    error = "no scratch folder for " + image.string();
    return nullptr;
  }
  if (!volume->Usable()) {
    error = image.string() + " holds no FAT file system";
    return nullptr;
  }
  return volume;
}

}  // namespace velmo
