#pragma once
// The self-tests run before a build and by "Check elementary actions": can the program
// create, change and copy files in the temporary folder and on the target, install
// syslinux there, and make an ISO image. Each writes its log lines and, when it fails,
// a line to status panel 1 and the report; each returns whether it passed.

#include <filesystem>

namespace velmo {

struct AppContext;

// `TempFolderTest`: empties (or creates) TempFolder, extracts menu.lst from VELMO_1 into
// it, appends "test text VELMO" and reads it back; the extracted file is deleted.
bool TempFolderTest(AppContext& ctx);

// `TargetFileTest`: copies menu.lst to the target's root and deletes it; writes
// test_velmo.ini (section test_sec, key test_ide) there, changes the value, reads it
// back and deletes the file.
bool TargetFileTest(AppContext& ctx, const std::filesystem::path& root);

// `SyslinuxTest`: "extlinux --install <root>/efi" (created when missing); passes when
// efi/ldlinux.sys appears. extlinux writes the boot sector of the volume, so it runs
// only when `root` is the root of a mounted volume on a pluggable device (a stick, a
// card, a loop image); anything else fails with a log line and nothing is run.
bool SyslinuxTest(AppContext& ctx, const std::filesystem::path& root);

// `MkisofsTest`: builds ProgramFolder/test_mkisofs.iso from TempFolder with the
// arguments of the image build (xorriso -as mkisofs, El Torito boot from
// VELMO/isolinux.bin taken from VELMO_1); passes when the image was written. The image
// and the files put into TempFolder are deleted.
bool MkisofsTest(AppContext& ctx);

// The file-system types extlinux can be installed on.
bool ExtlinuxSupports(const std::string& fs_type);

}  // namespace velmo
