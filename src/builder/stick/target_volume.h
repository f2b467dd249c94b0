#pragma once
// The USB target of a build, behind one small interface so that the build, the
// inventory, the uninstall and the bootable step do not care whether the stick is a
// mounted volume or a FAT32 disk image that is never mounted (this machine's kernel may
// have no vfat at all; an image is also a feature of its own: a stick to write later or
// to boot in a virtual machine).
//
// Root() is a local folder that stands for the volume's root. For a mounted volume it
// is the mount point itself. For an image it is a scratch folder holding copies of the
// few small files the program reads and rewrites at the root (the inventory in VELMO/
// and the menus an update writes): Load() copies them out of the image, Commit() sends
// every file under Root() back. Bulk content goes straight in with CopyTreeIn.
//
// Paths given to the volume are relative to its root, with "/" separators; look-ups
// ignore case as FAT does.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/writer_lock.h"

namespace velmo {

struct AppContext;
struct USB_info;

enum class EntryType { None, File, Folder };

// What the window shows about the chosen volume.
struct VolumeFacts {
  std::string label;
  std::string serial;       // "XXXX-XXXX" for FAT, else what blkid says
  std::string file_system;  // "FAT32", "NTFS", "EXT4", ...
  std::string device;       // block device or image file
  std::string model;
  std::string drive_type;  // "2" removable, "3" fixed (a hard disk)
  std::int64_t free_bytes = 0;
  std::int64_t total_bytes = 0;
};

// Called before each file of a tree copy (index from 1, count, relative path), and with
// the bytes written so far of the current file.
struct CopyObserver {
  std::function<void(int index, int count, const std::string& relative, std::int64_t size)> on_file;
  std::function<void(std::int64_t done)> on_bytes;
  std::function<void(int index, int count)> on_file_done;
};

// The result of writing boot code: ok, or why not in words a person can act on.
struct BootResult {
  bool ok = false;
  std::string error;
  std::vector<std::string> log;  // command lines run and their output, for the log
};

class TargetVolume {
 public:
  virtual ~TargetVolume() = default;

  virtual bool IsImage() const = 0;
  // The mount point or the image file, as shown to the person.
  virtual std::string Name() const = 0;
  virtual const std::filesystem::path& Root() const = 0;

  // Image: copies VELMO/software.xml, its ".back" and VELMO/_uninstall into Root().
  virtual bool Load() = 0;
  // Image: copies every file under Root() into the image, the inventory files last and
  // each whole (PutFileWhole). False with error().
  virtual bool Commit() = 0;

  virtual EntryType Type(const std::string& relative) = 0;
  // Every file under the folder (relative to the root), in listing order.
  virtual std::vector<std::string> FilesUnder(const std::string& relative) = 0;
  // Every folder under the folder (relative to the root), in listing order.
  virtual std::vector<std::string> FoldersUnder(const std::string& relative) = 0;
  virtual bool RemoveFile(const std::string& relative) = 0;
  // Removes the folder and everything under it.
  virtual bool RemoveFolder(const std::string& relative) = 0;
  virtual bool MakeFolder(const std::string& relative) = 0;
  // Copies a local file to the relative path (parents created), replacing it.
  virtual bool PutFile(const std::filesystem::path& local, const std::string& relative) = 0;
  // Copies a file of the volume to a local path.
  virtual bool GetFile(const std::string& relative, const std::filesystem::path& local) = 0;
  // Renames a file of the volume, replacing `to`, in one step of the file system.
  virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
  // Gives a folder of the volume a new path; false when `to` is already there.
  virtual bool RenameFolder(const std::string& from, const std::string& to) = 0;
  // Copies a local file to a temporary name beside `relative`, flushed to the device,
  // and renames it over `relative`: a reader finds the old file or the new one, never
  // half of one.
  bool PutFileWhole(const std::filesystem::path& local, const std::string& relative);

  // Flushes what was written to the volume to its device (before a commit point).
  virtual bool Flush() = 0;

  // Makes this process the one writer of the volume (see WriterLock) until the object
  // goes; false with error() when another process writes it.
  bool LockForWriting();

  // Copies every file under `from` to the same relative path, in sorted order, skipping
  // files whose relative path contains `skip` (ignoring case) when it is not empty.
  virtual bool CopyTreeIn(const std::filesystem::path& from, const std::string& skip, const CopyObserver& observer) = 0;

  virtual VolumeFacts Facts() = 0;
  virtual bool SetLabel(AppContext& ctx, const std::string& label) = 0;
  // Installs the syslinux boot code with its files in `folder` ("VELMO", "efi"); with a
  // non-empty `mbr_bin` also that MBR boot code and the active flag on the volume's
  // partition (nothing of that kind for a volume without a partition table).
  virtual BootResult InstallSyslinux(AppContext& ctx, const std::string& folder,
                                     const std::filesystem::path& mbr_bin) = 0;

  const std::string& error() const { return error_; }

 protected:
  // The file whose lock stands for the whole volume: the image file, the block device,
  // or the mount point of a volume that has none.
  virtual std::filesystem::path LockPath() const = 0;

  std::string error_;
  WriterLock lock_;
};

// The inventory files of a stick, in the order a commit writes them: the reference
// counts first, the inventory (which makes its entries count as installed) after them.
inline constexpr const char* kInventoryFiles[] = {"VELMO/_uninstall", "VELMO/software.xml", "VELMO/software.xml.back"};

// A mounted volume, with the record discovery gave for it; without one (any folder)
// the volume still takes files but cannot be made bootable.
std::unique_ptr<TargetVolume> OpenFolderVolume(const std::filesystem::path& mount_point,
                                               const USB_info* info = nullptr);

}  // namespace velmo
