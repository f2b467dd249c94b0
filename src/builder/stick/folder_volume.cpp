// A mounted volume: every operation works on the mount point directly. Boot code is
// written only for a volume that discovery offered as a target (its USB_info), through
// the device helpers, so that a plain folder given as a target can never lead to
// writing the boot code of the disk that happens to hold it.

#include <algorithm>
#include <fstream>

#include "app/rule_path.h"
#include "app/self_tests.h"
#include "builder/list_tree.h"
#include "builder/rule_text.h"
#include "builder/stick/target_volume.h"
#include "devices/device_rights.h"
#include "devices/privileged.h"
#include "devices/target_commands.h"
#include "platform/copy_file.h"

namespace velmo {
namespace fs = std::filesystem;

namespace {

// Maps each TargetVolume operation straight onto the tree under root_; every relative path first
// goes through Resolve, and a path that Resolve refuses makes the operation fail or return
// nothing. info_ is set only for a volume that discovery offered.
class FolderVolume : public TargetVolume {
 public:
  // OpenFolderVolume passes root already absolute and lexically normal, which the comparisons with
  // root_ in RemoveFolder and RenameFolder depend on.
  FolderVolume(fs::path root, std::optional<USB_info> info) : root_(std::move(root)), info_(std::move(info)) {}

  bool IsImage() const override { return false; }
  std::string Name() const override { return root_.string(); }
  const fs::path& Root() const override { return root_; }
  // Files are used in place, so nothing is read ahead here and Commit has nothing pending to
  // write.
  bool Load() override { return fs::is_directory(root_); }
  bool Commit() override { return true; }

  EntryType Type(const std::string& relative) override {
    auto path = Resolve(relative);
    std::error_code ec;
    if (!path) return EntryType::None;
    // The folder test comes first; any error from these checks ends in None.
    if (fs::is_directory(*path, ec)) return EntryType::Folder;
    if (fs::exists(*path, ec)) return EntryType::File;
    return EntryType::None;
  }

  std::vector<std::string> FilesUnder(const std::string& relative) override { return Under(relative, false); }
  std::vector<std::string> FoldersUnder(const std::string& relative) override { return Under(relative, true); }

  bool RemoveFile(const std::string& relative) override {
    auto path = Resolve(relative);
    std::error_code ec;
    // fs::remove returns false when nothing was there, so removing a missing file counts as a
    // failure.
    return path && fs::remove(*path, ec) && !ec;
  }

  bool RemoveFolder(const std::string& relative) override {
    auto path = Resolve(relative);
    std::error_code ec;
    // A path that resolves to the root itself is refused, so the whole volume is never emptied.
    if (!path || *path == root_) return false;
    fs::remove_all(*path, ec);
    // Success is judged by the path being gone afterwards, not by the error code alone.
    return !ec && !fs::exists(*path);
  }

  bool MakeFolder(const std::string& relative) override {
    auto path = Resolve(relative);
    std::error_code ec;
    if (!path) return false;
    // create_directories returns false for a folder that already exists, so the result is taken
    // from is_directory: an existing folder counts as made.
    fs::create_directories(*path, ec);
    return fs::is_directory(*path);
  }

  bool PutFile(const fs::path& local, const std::string& relative) override {
    auto path = Resolve(relative);
    std::error_code ec;
    if (!path) return false;
    fs::create_directories(path->parent_path(), ec);
    // The copy counts only once SyncFile has also succeeded.
    return fs::copy_file(local, *path, fs::copy_options::overwrite_existing, ec) && !ec && SyncFile(*path);
  }
  // With `||`, error_ is set only when the sync fails.
  bool Flush() override { return SyncFileSystem(root_) || Fail("cannot flush " + root_.string()); }
  bool RenameFile(const std::string& from, const std::string& to) override {
    auto source = Resolve(from), target = Resolve(to);
    std::error_code ec;
    if (!source || !target) return Fail("a path leaves " + root_.string());
    fs::rename(*source, *target, ec);
    if (ec) return Fail("cannot rename " + from + " to " + to + ": " + ec.message());
    // The result of SyncFolder is ignored: the rename already counts as done.
    SyncFolder(target->parent_path());
    return true;
  }

  bool RenameFolder(const std::string& from, const std::string& to) override {
    auto source = Resolve(from), target = Resolve(to);
    std::error_code ec;
    // Moving the root itself is refused along with paths that leave it.
    if (!source || !target || *source == root_) return Fail("a path leaves " + root_.string());
    if (!fs::is_directory(*source, ec)) return Fail(from + " is not a folder of " + root_.string());
    // A target already there is refused so that no existing entry is replaced.
    if (fs::exists(*target, ec)) return Fail(to + " is already in " + root_.string());
    fs::create_directories(target->parent_path(), ec);
    fs::rename(*source, *target, ec);
    if (ec) return Fail("cannot rename " + from + " to " + to + ": " + ec.message());
    SyncFolder(target->parent_path());
    return true;
  }

  bool GetFile(const std::string& relative, const fs::path& local) override {
    auto path = Resolve(relative);
    std::error_code ec;
    return path && fs::copy_file(*path, local, fs::copy_options::overwrite_existing, ec) && !ec;
  }

  // Files are copied one after another; a failed file does not stop the later ones, and index
  // counts from 1.
  bool CopyTreeIn(const fs::path& from, const std::string& skip, const CopyObserver& observer) override {
    auto files = ListTree(from, skip);
    int index = 0, count = static_cast<int>(files.size());
    bool ok = true;
    for (const auto& rel : files) {
      ++index;
      std::error_code ec;
      // With an error code set, file_size yields the all-ones value, which this cast turns into
      // -1.
      std::int64_t size = static_cast<std::int64_t>(fs::file_size(from / rel, ec));
      if (observer.on_file) observer.on_file(index, count, rel, size);
      auto dest = Resolve(rel);
      // A file whose path leaves the root is skipped without setting error_ and without
      // on_file_done.
      if (!dest) {
        ok = false;
        continue;
      }
      fs::create_directories(dest->parent_path(), ec);
      if (!CopyFileInBlocks(from / rel, *dest, observer.on_bytes)) {
        error_ = "copying " + rel + " failed";
        ok = false;
      }
      if (observer.on_file_done) observer.on_file_done(index, count);
    }
    return ok;
  }

  VolumeFacts Facts() override {
    VolumeFacts facts;
    std::error_code ec;
    if (auto space = fs::space(root_, ec); !ec) {
      // available is the space an ordinary user may still fill, which can be less than the free
      // space.
      facts.free_bytes = static_cast<std::int64_t>(space.available);
      facts.total_bytes = static_cast<std::int64_t>(space.capacity);
    }
    if (info_) {
      facts.device = info_->Device;
      facts.label = info_->VolumeLabel;
      facts.serial = info_->VolumeSerial;
      facts.file_system = info_->FileSystem;
      facts.model = info_->Model;
      facts.drive_type = info_->DriveType;
    }
    return facts;
  }

  // Returns true only when info_ is present; nothing is written here.
  bool SetLabel(AppContext&, const std::string&) override {
    // The device helper labels the volume together with the boot code.
    return info_.has_value();
  }

  // A folder spelled "efi" in any case goes to SyslinuxTest on the mount point and the device
  // helper is not called; an empty mbr_bin leaves code.mbr at its default.
  BootResult InstallSyslinux(AppContext& ctx, const std::string& folder, const fs::path& mbr_bin) override {
    BootResult result;
    if (!info_) {
      result.error = root_.string() + " is not a volume offered as a target: no boot code can be written to it";
      return result;
    }
    if (EqualsNoCase(folder, "efi")) {
      result.ok = SyslinuxTest(ctx, root_);
      if (!result.ok) result.error = "extlinux could not install its boot code in " + (root_ / folder).string();
      return result;
    }
    BootCode code;
    if (!mbr_bin.empty()) code.mbr = mbr_bin;
    // A user's process has velmo-helper write the device (pkexec asks for the
    // authorisation); root writes it here.
    BootWrite write = MakeBootable(ctx, DeviceSystem::Real(), *info_, HelperOp::Bootable, code);
    result.ok = write.ok;
    // not_written marks a write that never happened, the only case whose detail is reported.
    if (write.not_written)
      result.error = "the boot code was not written on " + info_->Device + ": " + write.detail;
    else if (!result.ok)
      result.error = "syslinux could not install VELMO/ldlinux.sys on " + info_->Device;
    return result;
  }

 protected:
  // The lock is taken on the device node when discovery named one, else on the mount point.
  fs::path LockPath() const override { return info_ && !info_->Device.empty() ? fs::path(info_->Device) : root_; }

 private:
  // The files (or folders, links to folders left out) under `relative`, sorted.
  std::vector<std::string> Under(const std::string& relative, bool folders) const {
    std::vector<std::string> out;
    auto path = Resolve(relative);
    std::error_code ec;
    if (!path || !fs::is_directory(*path, ec)) return out;
    // The walk stops at its first error and returns what it gathered so far, still sorted.
    for (auto it = fs::recursive_directory_iterator(*path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      bool wanted = folders ? it->is_directory(ec) && !it->is_symlink(ec) : it->is_regular_file(ec);
      // Paths are relative to root_, not to `relative`, with forward slashes: root /mnt/s and
      // relative "VELMO" give "VELMO/x.cfg".
      if (wanted) out.push_back(it->path().lexically_relative(root_).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::optional<fs::path> Resolve(const std::string& relative) const { return ResolveRulePath(root_, relative); }
  // Returns false so that callers can write `return Fail(...)`.
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  fs::path root_;
  std::optional<USB_info> info_;
};

}  // namespace

// info is copied; a null info gives a volume that can take no boot code and no label.
std::unique_ptr<TargetVolume> OpenFolderVolume(const fs::path& mount_point, const USB_info* info) {
  return std::make_unique<FolderVolume>(fs::absolute(mount_point).lexically_normal(),
                                        info ? std::optional<USB_info>(*info) : std::nullopt);
}

}  // namespace velmo
