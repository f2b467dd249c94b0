/*
 * Runs the digest job on a thread and builds the comparison texts. Start launches Execute. Execute
 * digests FirstFile and then SecondFile through one lambda that reports each step through Report.
 * It stores the first file's digests before the second file is read, so the comparison lines are
 * measured against them. The free functions turn a pair of digests into "same" or "different"
 * lines.
 */
#include "tools/hash_job.h"

#include "app/ascii_text.h"
#include "app/log.h"
#include "tools/tools_strings.h"

namespace velmo {

HashJob::~HashJob() {
  Cancel();
  Wait();
}

void HashJob::Start() {
  // Joins any earlier run first, so the std::thread is never reassigned while joinable, which
  // would call std::terminate.
  Wait();
  cancel_ = false;
  running_ = true;
  thread_ = std::thread([this] {
    Execute();
    running_ = false;
  });
}

void HashJob::Wait() {
  if (thread_.joinable()) thread_.join();
}

void HashJob::Report(const std::string& text) {
  ReportText = text;
  if (OnHashReport) OnHashReport(ReportText);
}

void HashJob::Execute() {
  Succeeded = false;
  Md5Text.clear();
  Sha1Text.clear();
  Sha256Text.clear();
  Second = {};
  auto digest = [this](const std::string& file) {
    Report(file);
    FileDigests d = DigestFile(file, &cancel_);
    if (!d.ok) {
      Report(d.error);
      return d;
    }
    Report("MD5: " + d.md5);
    Report("SHA1: " + d.sha1);
    Report("SHA256: " + d.sha256);
    return d;
  };
  if (!FirstFile.empty()) {
    FileDigests first = digest(FirstFile);
    // An unreadable first file ends the run here: Succeeded stays false and OnHashDone is not
    // called.
    if (!first.ok) return;
    Md5Text = first.md5;
    Sha1Text = first.sha1;
    Sha256Text = first.sha256;
  }
  if (!SecondFile.empty()) {
    Report("");
    Second = digest(SecondFile);
    if (!Second.ok) return;
    Report("");
    Report(HashCompareLine("md5", Md5Text, Second.md5, log));
    Report(HashCompareLine("sha1", Sha1Text, Second.sha1, log));
    Report(HashCompareLine("sha256", Sha256Text, Second.sha256, log));
  }
  Succeeded = true;
  if (ShowCompareForm && OnHashDone) OnHashDone(FirstFile, Md5Text, Sha1Text, Sha256Text);
}

bool SameDigest(const std::string& a, const std::string& b) { return EqualsNoCase(a, b); }

std::string HashCompareLine(const std::string& name, const std::string& computed, const std::string& expected,
                            const Log* log) {
  return SameDigest(computed, expected) ? FormatRs(rshashsame, "%s", {name}, "The " + name + " is the same", log)
                                        : FormatRs(rshashdifferent, "%s", {name}, "The " + name + " is different", log);
}

std::string TypedHashMessage(const std::string& md5, const std::string& sha1, const std::string& sha256,
                             const std::string& typed_md5, const std::string& typed_sha1,
                             const std::string& typed_sha256, const Log* log) {
  std::string message;
  const std::pair<const char*, std::pair<const std::string*, const std::string*>> rows[] = {
      {"md5", {&md5, &typed_md5}}, {"sha1", {&sha1, &typed_sha1}}, {"sha256", {&sha256, &typed_sha256}}};
  for (const auto& [name, values] : rows) {
    // Values left empty are skipped, so typing only a sha256 gives one line and typing nothing
    // gives an empty message.
    if (values.second->empty()) continue;
    if (!message.empty()) message += "\n";
    message += HashCompareLine(name, *values.first, *values.second, log);
  }
  return message;
}

}  // namespace velmo
