#include "builder/stick/image_volume.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "app/tool_table.h"
#include "builder/command_support.h"
#include "builder/list_tree.h"
#include "builder/rule_text.h"
#include "builder/stick/boot_record.h"
#include "builder/stick/mtools_batch.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/scratch_folder.h"
#include "platform/writer_lock.h"

namespace velmo {
namespace fs = std::filesystem;

namespace {

// The inventory files an incremental build or an uninstall reads from the root.
const char* const kLoadedFiles[] = {"VELMO/software.xml", "VELMO/software.xml.back", "VELMO/_uninstall"};

std::string Normal(std::string relative) {
  for (char& c : relative)
    if (c == '\\') c = '/';
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  return relative;
}

// A copy at least this big into the image stops when its build is cancelled.
constexpr std::int64_t kBulkCopyBytes = 16 * 1048576;

class ImageVolume : public TargetVolume {
 public:
  ImageVolume(fs::path image, PartitionSpan span) : image_(std::move(image)), span_(span) {
    root_ = MakeScratchFolder("image-root");
    // The copies here go into the image, which is flushed where it counts.
    if (!root_.empty()) unflushed_ = std::make_unique<UnflushedFolder>(root_);
  }
  ~ImageVolume() override {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  bool IsImage() const override { return true; }
  std::string Name() const override { return image_.string(); }
  const fs::path& Root() const override { return root_; }

  bool Load() override {
    bool ok = true;
    for (const char* rel : kLoadedFiles) {
      if (Type(rel) != EntryType::File) continue;
      std::error_code ec;
      fs::create_directories((root_ / rel).parent_path(), ec);
      ok = GetFile(rel, root_ / rel) && ok;
    }
    return ok;
  }

  bool Commit() override {
    std::vector<std::string> files, inventory;
    for (const auto& rel : ListTree(root_)) {
      bool is_inventory = false;
      for (const char* name : kInventoryFiles) is_inventory = is_inventory || EqualsNoCase(rel, name);
      (is_inventory ? inventory : files).push_back(rel);
    }
    if (!CopyIn(root_, files, {})) return false;
    std::vector<std::string> ordered;
    for (const char* name : kInventoryFiles)
      for (const auto& rel : inventory)
        if (EqualsNoCase(rel, name)) ordered.push_back(rel);
    return PutFilesWhole(ordered);
  }

  EntryType Type(const std::string& relative) override {
    std::string rel = Normal(relative);
    if (rel.empty()) return EntryType::Folder;
    const auto& listing = Listing();
    auto it = listing.find(LowerAscii(rel));
    if (it == listing.end()) return EntryType::None;
    return it->second.folder ? EntryType::Folder : EntryType::File;
  }

  std::vector<std::string> FilesUnder(const std::string& relative) override { return Under(relative, false); }
  std::vector<std::string> FoldersUnder(const std::string& relative) override { return Under(relative, true); }
  bool RemoveFile(const std::string& relative) override {
    if (Type(relative) != EntryType::File) return false;
    bool ok = Mtools("mdel", {Target(relative)});
    if (ok) Forget(relative);
    return ok;
  }

  bool RemoveFolder(const std::string& relative) override {
    if (Normal(relative).empty() || Type(relative) != EntryType::Folder) return false;
    bool ok = Mtools("mdeltree", {Target(relative)});
    if (ok) Forget(relative);
    return ok;
  }

  bool MakeFolder(const std::string& relative) override { return MakeFolders({Normal(relative)}); }

  bool PutFile(const fs::path& local, const std::string& relative) override {
    std::string rel = Normal(relative);
    if (!MakeFolders({ParentOf(rel)})) return false;
    return CopyOne(local, rel, Target(rel));
  }

  bool Flush() override { return SyncFile(image_) || Fail("cannot flush " + image_.string()); }
  bool RenameFile(const std::string& from, const std::string& to) override {
    if (Type(from) != EntryType::File) return Fail(from + " is not in " + image_.string());
    std::string rel = Normal(to);
    if (!Mtools("mren", {"-D", "o", Target(from), Target(rel)})) return false;
    Forget(from);
    Remember(rel, false);
    return true;
  }
  bool RenameFolder(const std::string& from, const std::string& to) override {
    if (Normal(from).empty() || Type(from) != EntryType::Folder) return Fail(from + " is not in " + image_.string());
    // mmove would move the folder into one already there.
    if (Type(to) != EntryType::None) return Fail(to + " is already in " + image_.string());
    std::string rel = Normal(to);
    if (!MakeFolders({ParentOf(rel)})) return false;
    if (!Mtools("mmove", {"-D", "o", Target(from), "::/" + rel})) return false;
    listing_.reset();  // every entry under the folder has a new path
    return true;
  }
  bool GetFile(const std::string& relative, const fs::path& local) override {
    if (Type(relative) != EntryType::File) return false;
    return Mtools("mcopy", {"-Q", "-n", Target(relative), local.string()}, false);
  }

  bool CopyTreeIn(const fs::path& from, const std::string& skip, const CopyObserver& observer) override {
    return CopyIn(from, ListTree(from, skip), observer);
  }

  VolumeFacts Facts() override {
    VolumeFacts facts;
    facts.device = image_.string();
    facts.model = "disk image";
    facts.total_bytes = span_.size;
    std::int64_t sector = 0, cluster = 0, free_clusters = -1;
    for (const auto& line : SplitLines(Info().output)) {
      if (StartsWith(line, "serial number: ")) {
        std::string hex = Trim(line.substr(15));
        facts.serial = hex.size() == 8 ? hex.substr(0, 4) + "-" + hex.substr(4) : hex;
      } else if (StartsWith(line, "disk label=\"")) {
        facts.label = Trim(line.substr(12, line.size() - 13));
      } else if (StartsWith(line, "disk type=\"")) {
        facts.file_system = Trim(line.substr(11, line.size() - 12));
      } else if (StartsWith(line, "sector size: ")) {
        sector = LeadingNumber(line.substr(13));
      } else if (StartsWith(line, "cluster size: ")) {
        cluster = LeadingNumber(line.substr(14));
      } else if (StartsWith(line, "free clusters=")) {
        free_clusters = LeadingNumber(line.substr(14));
      }
    }
    if (facts.label == "NO NAME") facts.label.clear();
    // FAT32 keeps the free count in its info sector, which mtools keeps current and mdir
    // itself reports; 0xFFFFFFFF there means "not known". FAT12/16 have no such sector.
    if (free_clusters >= 0 && free_clusters != 0xFFFFFFFFLL && sector > 0 && cluster > 0) {
      facts.free_bytes = free_clusters * cluster * sector;
      return facts;
    }
    // mdir's last line: "  65 025 024 bytes free" (thousands separated by blanks).
    ProcessResult dir = Run("mdir", {"::/"});
    for (const auto& line : SplitLines(dir.output)) {
      if (line.find("bytes free") == std::string::npos) continue;
      std::string digits;
      for (char c : line.substr(0, line.find("bytes free")))
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
      if (!digits.empty()) facts.free_bytes = std::stoll(digits);
    }
    return facts;
  }

  // The label lives twice: in the boot sector (minfo's "disk label") and as an entry of the
  // root folder, which is what blkid reports as LABEL and udev links under by-label.
  // mlabel silently writes no root entry when a root file or folder has the label's name
  // (the stick's own "VELMO" folder): that entry is renamed aside meanwhile. The label is
  // no entry of the bare listing: only the facts change.
  bool SetLabel(AppContext&, const std::string& label) override {
    if (RootLabel() == label && BootLabel() == label) return true;
    const bool clash = Type(label) != EntryType::None;
    const std::string spelled = clash ? Target(label) : std::string();
    const std::string aside = "::/VLBLTMP.TMP";
    if (clash && !Mtools("mren", {spelled, aside})) return false;
    bool ok = Mtools("mlabel", {"::" + label});
    if (clash && !Mtools("mren", {aside, spelled})) ok = false;
    if (ok && RootLabel() != label) ok = Fail("mlabel left no label " + label + " in the root folder");
    return ok;
  }

  BootResult InstallSyslinux(AppContext&, const std::string& folder, const fs::path& mbr_bin) override {
    BootResult result;
    if (!MayOpen(image_, true)) {
      result.error = "no permission to write " + image_.string();
      return result;
    }
    std::string dir = Normal(folder);
    // syslinux segfaults (and still returns 0) when the folder is missing.
    if (!MakeFolder(dir)) {
      result.error = error_;
      return result;
    }
    std::vector<std::string> argv = SyslinuxInstallCommand(dir, image_.string(), span_.offset);
    auto syslinux = ResolveTool(argv.front());
    if (!syslinux) {
      result.error = MissingToolLine(argv.front(), FindToolDescriptor(argv.front()));
      return result;
    }
    argv.erase(argv.begin());
    ProcessResult r = RunProcess(syslinux->Command(argv), ToolOptions(LaunchMode::ReadMerged, true));
    result.log.push_back(r.command_line);
    if (!Trim(r.output).empty()) result.log.push_back(Trim(r.output));
    listing_.reset();
    info_.reset();
    // The exit code proves nothing (see above): the loader file must be there.
    if (Type(dir + "/ldlinux.sys") != EntryType::File) {
      result.error = "syslinux did not install " + dir + "/ldlinux.sys in " + image_.string();
      return result;
    }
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

  bool Usable() { return Info().ok(); }

 protected:
  fs::path LockPath() const override { return image_; }

 private:
  struct Entry {
    std::string spelled;
    bool folder = false;
  };

  // The files (or folders) of the listing under `relative`, sorted.
  std::vector<std::string> Under(const std::string& relative, bool folders) {
    std::string prefix = LowerAscii(Normal(relative));
    if (!prefix.empty()) prefix += "/";
    std::vector<std::string> out;
    for (const auto& [key, entry] : Listing())
      if (entry.folder == folders && key.compare(0, prefix.size(), prefix) == 0) out.push_back(entry.spelled);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string Drive() const { return image_.string() + "@@" + std::to_string(span_.offset); }
  std::string Target(const std::string& relative) {
    // The listing's own spelling, so that "velmo/x" reaches "VELMO/x".
    std::string rel = Normal(relative);
    auto it = Listing().find(LowerAscii(rel));
    return "::/" + (it == Listing().end() ? rel : it->second.spelled);
  }

  static std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    LineSplitter splitter;
    splitter.Feed(text, [&](const std::string& line) { lines.push_back(line); });
    splitter.Flush([&](const std::string& line) { lines.push_back(line); });
    return lines;
  }

  static std::int64_t LeadingNumber(const std::string& text) {
    std::int64_t value = 0;
    size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i < 18; ++i)
      value = value * 10 + (text[i] - '0');
    return i == 0 ? -1 : value;
  }

  // A cancel of the build stops only a bulk copy (`cancellable`). Every other mtools run
  // is short and ends as it began: one stopped while it writes the directory and the
  // FAT would leave an entry whose clusters are marked free.
  ProcessResult Run(const std::string& tool, std::vector<std::string> args,
                    std::function<void(const std::string&)> on_line = {}, bool cancellable = false) {
    args.insert(args.begin(), {"-i", Drive()});
    auto program = ResolveTool(tool);
    if (!program) {
      ProcessResult missing;
      args.insert(args.begin(), tool);
      missing.command_line = QuoteCommandLine(args);
      missing.start_error = MissingToolLine(tool, FindToolDescriptor(tool));
      return missing;
    }
    ProcessOptions options = ToolOptions(LaunchMode::ReadMerged, true);
    options.on_line = std::move(on_line);
    std::optional<CancelScope> uninterrupted;
    if (!cancellable) uninterrupted.emplace(nullptr);
    return RunProcess(program->Command(args), options);
  }

  // One mtools run; every run but a read may change the image, so the facts read from
  // it are read again when next asked for. The listing is kept up to date by the
  // callers, which know what changed; after a failure nobody knows, so it is read again.
  bool Mtools(const std::string& tool, std::vector<std::string> args, bool changes = true) {
    ProcessResult r = Run(tool, std::move(args));
    if (changes) info_.reset();
    if (!r.ok()) {
      if (changes) listing_.reset();
      return Fail(r.command_line + ": " + Trim(r.output) + r.start_error);
    }
    return true;
  }

  // The label entry of the root folder ("" when there is none): "Volume label is VELMO".
  std::string RootLabel() {
    ProcessResult r = Run("mlabel", {"-s", "::"});
    const std::string mark = "Volume label is ";
    size_t at = r.output.find(mark);
    return r.ok() && at != std::string::npos ? Trim(r.output.substr(at + mark.size())) : std::string();
  }
  // The boot sector's label: minfo's "disk label=".
  std::string BootLabel() {
    for (const auto& line : SplitLines(Info().output))
      if (StartsWith(line, "disk label=\"")) return Trim(line.substr(12, line.size() - 13));
    return {};
  }

  // minfo's report, read once until the image changes.
  const ProcessResult& Info() {
    if (!info_) info_ = Run("minfo", {"::"});
    return *info_;
  }

  const std::map<std::string, Entry>& Listing() {
    if (listing_) return *listing_;
    listing_.emplace();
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

  // Notes an entry this object has just made, spelled under its parent's spelling.
  void Remember(const std::string& relative, bool folder) {
    if (!listing_) return;
    std::string rel = Normal(relative);
    auto known = listing_->find(LowerAscii(rel));
    if (known != listing_->end()) {
      known->second.folder = folder;
      return;
    }
    std::string parent = ParentOf(rel), spelled = rel;
    if (auto it = listing_->find(LowerAscii(parent)); !parent.empty() && it != listing_->end())
      spelled = it->second.spelled + rel.substr(parent.size());
    (*listing_)[LowerAscii(rel)] = Entry{spelled, folder};
  }

  // Drops an entry this object has just removed, with everything under it.
  void Forget(const std::string& relative) {
    if (!listing_) return;
    std::string key = LowerAscii(Normal(relative));
    listing_->erase(key);
    for (auto it = listing_->lower_bound(key + "/"); it != listing_->end() && StartsWith(it->first, key + "/");)
      it = listing_->erase(it);
  }

  // Every missing folder of the list, parents first, made by one mmd run.
  bool MakeFolders(const std::vector<std::string>& folders) {
    std::vector<std::string> missing;
    std::set<std::string> queued;
    for (const auto& folder : folders) {
      std::string rel = Normal(folder);
      if (rel.empty()) continue;
      for (size_t slash = rel.find('/');; slash = rel.find('/', slash + 1)) {
        std::string part = rel.substr(0, slash);
        EntryType type = Type(part);
        if (type == EntryType::File) return Fail(part + " is a file in " + image_.string());
        if (type == EntryType::None && queued.insert(LowerAscii(part)).second) missing.push_back(part);
        if (slash == std::string::npos) break;
      }
    }
    if (missing.empty()) return true;
    std::vector<std::string> args;
    for (const auto& part : missing) args.push_back("::/" + part);
    if (!Mtools("mmd", args)) return false;
    for (const auto& part : missing) Remember(part, true);
    return true;
  }

  bool CopyOne(const fs::path& local, const std::string& relative, const std::string& target) {
    if (!Mtools("mcopy", {"-Q", "-D", "o", local.string(), target})) return false;
    Remember(relative, false);
    return true;
  }

  // The files of `from` (relative paths) to the same paths in the image, their folders
  // made first, one mcopy for each run of files of one folder.
  bool CopyIn(const fs::path& from, const std::vector<std::string>& files, const CopyObserver& observer) {
    std::vector<std::string> folders;
    for (const auto& rel : files)
      if (std::string parent = ParentOf(rel); !parent.empty() && (folders.empty() || folders.back() != parent))
        folders.push_back(parent);
    if (!MakeFolders(folders)) return false;
    bool ok = true;
    for (const FileRun& run : RunsByFolder(files)) ok = CopyRun(from, files, run, observer) && ok;
    return ok;
  }

  // mcopy names each file as it begins it: that starts the file's progress and ends the
  // one before. When the run fails, mcopy ("-Q") has stopped at the file it was on or
  // just after the last one it named: from that one on, each file is copied again on
  // its own, so that the error names the file that failed and the later ones are still
  // tried, as a copy file by file would.
  bool CopyRun(const fs::path& from, const std::vector<std::string>& files, FileRun run, const CopyObserver& observer) {
    const int count = static_cast<int>(files.size());
    std::vector<std::int64_t> sizes(run.count);
    for (size_t i = 0; i < run.count; ++i) {
      std::error_code ec;
      auto size = fs::file_size(from / files[run.first + i], ec);
      sizes[i] = ec ? 0 : static_cast<std::int64_t>(size);
    }
    // A cancel waits for a copy of a few megabytes (the menus, the journal) to end.
    std::int64_t total = 0;
    for (std::int64_t size : sizes) total += size;
    const bool bulk = total >= kBulkCopyBytes;
    auto begin = [&](size_t i) {
      if (observer.on_file)
        observer.on_file(static_cast<int>(run.first + i + 1), count, files[run.first + i], sizes[i]);
    };
    auto finish = [&](size_t i) {
      if (observer.on_bytes) observer.on_bytes(sizes[i]);
      if (observer.on_file_done) observer.on_file_done(static_cast<int>(run.first + i + 1), count);
    };
    std::vector<std::string> args = {"-v", "-Q", "-D", "o"};
    for (size_t i = 0; i < run.count; ++i) args.push_back((from / files[run.first + i]).string());
    std::string folder = ParentOf(files[run.first]);
    args.push_back("::/" + folder + (folder.empty() ? "" : "/"));
    size_t named = 0;
    ProcessResult r = Run(
        "mcopy", std::move(args),
        [&](const std::string& line) {
          if (!IsMcopyStartLine(line) || named >= run.count) return;
          if (named > 0) finish(named - 1);
          begin(named++);
        },
        bulk);
    info_.reset();
    if (r.ok()) {
      for (size_t i = named == 0 ? 0 : named - 1; i < run.count; ++i) {
        if (i >= named) begin(i);
        finish(i);
      }
      for (size_t i = 0; i < run.count; ++i) Remember(files[run.first + i], false);
      return true;
    }
    listing_.reset();
    // Stopped on purpose: nothing more is tried.
    if (r.killed) return Fail(r.command_line + ": stopped");
    bool ok = true;
    for (size_t i = named == 0 ? 0 : named - 1; i < run.count; ++i) {
      if (i >= named) begin(i);
      const std::string& rel = files[run.first + i];
      ok = CopyOne(from / rel, rel, "::/" + rel) && ok;
      finish(i);
    }
    return ok;
  }

  // PutFileWhole for each file of `relatives` (files of Root(), in the order given), with
  // one mcopy for their temporary copies where they share a folder: each copy is flushed
  // before the first rename, and each rename before the next, so that the files reach the
  // device in their order and none is ever half written.
  bool PutFilesWhole(const std::vector<std::string>& relatives) {
    if (relatives.empty()) return true;
    bool one_folder = true;
    for (const auto& rel : relatives)
      one_folder = one_folder && ParentOf(Normal(rel)) == ParentOf(Normal(relatives[0]));
    ScratchFolder staging("image-commit");
    std::vector<std::string> temporaries;
    std::error_code ec;
    if (one_folder && relatives.size() > 1 && staging.ok()) {
      const std::string folder = ParentOf(Normal(relatives[0]));
      for (const auto& rel : relatives) {
        std::string temporary = (folder.empty() ? "" : folder + "/") + fs::path(rel).filename().string() + ".tmp";
        fs::create_directories((staging.path() / temporary).parent_path(), ec);
        fs::copy_file(root_ / rel, staging.path() / temporary, fs::copy_options::overwrite_existing, ec);
        if (ec) break;
        temporaries.push_back(temporary);
      }
    }
    if (temporaries.size() != relatives.size()) {
      for (const auto& rel : relatives)
        if (!PutFileWhole(root_ / rel, rel)) return false;
      return true;
    }
    if (!CopyIn(staging.path(), temporaries, {}) || !Flush()) return false;
    for (size_t i = 0; i < relatives.size(); ++i) {
      if (i > 0 && !Flush()) return false;
      if (!RenameFile(temporaries[i], relatives[i])) return false;
    }
    return true;
  }

  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  fs::path image_;
  PartitionSpan span_;
  fs::path root_;
  std::unique_ptr<UnflushedFolder> unflushed_;
  std::optional<std::map<std::string, Entry>> listing_;
  std::optional<ProcessResult> info_;
};

}  // namespace

std::int64_t ParseImageSize(const std::string& text) {
  std::string t = Trim(text);
  if (t.empty()) return 0;
  std::int64_t factor = 1;
  char last = UpperAscii(t.back());
  if (last == 'K' || last == 'M' || last == 'G' || last == 'T') {
    factor = last == 'K' ? 1LL << 10 : last == 'M' ? 1LL << 20 : last == 'G' ? 1LL << 30 : 1LL << 40;
    t.pop_back();
  }
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return 0;
  return std::stoll(t) * factor;
}

std::unique_ptr<TargetVolume> OpenImageVolume(const fs::path& image, std::int64_t create_size, std::string& error) {
  // An image is a plain file: a link could lead the writes anywhere, a device is a stick
  // (--target), and no folder is made for it.
  if (std::string refused = OutputRefusal(image); !refused.empty()) {
    error = refused;
    return nullptr;
  }
  std::error_code ec;
  if (!fs::exists(image, ec)) {
    if (create_size <= 0) {
      error = image.string() + " does not exist (give a size to create it)";
      return nullptr;
    }
    if (!CreateStickImage(image, create_size, error)) return nullptr;
  }
  if (!ResolveTool("mcopy")) {
    error = MissingToolLine("mcopy", FindToolDescriptor("mcopy"));
    return nullptr;
  }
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
