#pragma once
// `HashJob`: the digests of one image, or of two images compared, on a thread of its own.
// It reports through two notifications that the owner binds (the window marshals them
// onto its own thread and waits; the command line prints): `OnHashReport` for each
// report line and `OnHashDone` when the typed-value comparison should be shown. Unbound
// notifications are skipped.
//
// Each file is read once for MD5, SHA-1 and SHA-256 together (DigestFile). The report:
//   FirstFile / "MD5: ..." / "SHA1: ..." / "SHA256: ..."
// and with a second file the same for it, then "The md5 is the same|different", the
// same for "sha1" and "sha256". A file that cannot be read is reported with the reason
// and nothing is compared.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "tools/file_digests.h"

namespace velmo {

class Log;

class HashJob {
 public:
  std::string FirstFile;
  std::string SecondFile;  // empty: only FirstFile is digested
  std::string ReportText;
  std::string Md5Text, Sha1Text, Sha256Text;  // of FirstFile
  bool ShowCompareForm = false;
  std::function<void(const std::string& text)> OnHashReport;
  std::function<void(const std::string& file, const std::string& md5, const std::string& sha1,
                     const std::string& sha256)>
      OnHashDone;

  // What the last run found: false when a file could not be read.
  bool Succeeded = false;
  // The second file's digests (when there was one).
  FileDigests Second;
  const Log* log = nullptr;  // for the fallback texts of the formatted messages

  ~HashJob();
  // Runs on a new thread; Wait() joins it.
  void Start();
  void Wait();
  // True from Start until the run has ended (its last notification has returned).
  bool Running() const { return running_; }
  // Stops the reading of a file; the run ends with the reason "cancelled".
  void Cancel() { cancel_ = true; }
  // The run itself, on the calling thread.
  void Execute();

 private:
  void Report(const std::string& text);
  std::atomic<bool> cancel_{false};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// Two digests in hex are the same when their texts are equal but for the case of their
// letters (a-f and A-F are the same digits): a digest typed or pasted in upper case is
// the same digest.
bool SameDigest(const std::string& a, const std::string& b);

// The comparison lines of the two-file comparison and of `HashCompareDialog`: "The md5 is the
// same" when they are the same digest (SameDigest), else "The md5 is different".
std::string HashCompareLine(const std::string& name, const std::string& computed, const std::string& expected,
                            const Log* log = nullptr);

// `HashCompareDialog`'s OK: one line per filled value (md5, sha1, sha256 in that order), joined
// by line breaks; empty when nothing was typed (then no message is shown).
std::string TypedHashMessage(const std::string& md5, const std::string& sha1, const std::string& sha256,
                             const std::string& typed_md5, const std::string& typed_sha1,
                             const std::string& typed_sha256, const Log* log = nullptr);

}  // namespace velmo
