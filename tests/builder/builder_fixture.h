/*
 * Test fixture for the build job. It gives each test a temporary tree with program, Temp, USB and
 * images folders, and a USB FAT32 build that uses Temp as the temporary folder and USB as the
 * stick. Every notification handler is wired to append a Notified record to events, so tests read
 * what the UI would have seen, in order, through Of. The helpers Put, Get and ErrorLog work
 * relative to the job's current base, which can move as the options change. MakeHugeWimArchive
 * builds a tar whose header claims a member larger than a FAT32 file can hold.
 */
#pragma once
// A build thread on a scratch program folder, temporary folder and stick folder, with
// every notification recorded in order.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/context.h"
#include "builder/build_job.h"
#include "catalogue/software.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {

// A snapshot of the job's progress fields, taken when a notification fires.
struct Notified {
  std::string kind;  // "status", "panel", "report", "bar1", "bar1max", "bar2", "bar2max", "space"
  int panel = 0;
  std::string text;
  std::int64_t value = 0;
};

class BuilderTest : public ::testing::Test {
 protected:
  // The members are initialised in declaration order: dir, then ui, ctx and th. That is why
  // dir.path() is usable here, and why th sees a constructed ctx. The folders themselves are
  // created only afterwards, in the body.
  BuilderTest() : ctx(dir.path() / "prog", ui), th(ctx) {
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "prog");
    fs::create_directories(dir.path() / "Temp");
    fs::create_directories(dir.path() / "USB");
    fs::create_directories(dir.path() / "images");
    th.options.Temp = dir.path() / "Temp";
    th.target.Root = dir.path() / "USB";
    th.options.Mode = "USB";
    th.target.FileSystem = "FAT32";
    // The kind strings are literals, so capturing the pointer is enough. Each record copies the
    // panel, text and value as they stand at that moment, not later.
    auto record = [this](const char* kind) {
      return [this, kind](const BuildJob& t) {
        events.push_back({kind, t.progress.StatusPanel, t.progress.StatusText, t.progress.ProgressValue});
      };
    };
    th.notify.OnStatus = record("status");
    th.notify.OnPanel = record("panel");
    th.notify.OnReport = record("report");
    th.notify.OnBar1Position = record("bar1");
    th.notify.OnBar1Max = record("bar1max");
    th.notify.OnBar2Position = record("bar2");
    th.notify.OnBar2Max = record("bar2max");
    th.notify.OnSpaceUsed = record("space");
    entry.ID = "lnx-test";
    entry.Name = "Test Linux";
    // The image folder path ends in "/", and the image file name contains a blank.
    entry.IsoPath = (dir.path() / "images").string() + "/";
    entry.IsoFile = "test live.iso";
  }

  std::filesystem::path base() const { return th.Base(); }
  // Writes a file under the build base ("/"-separated relative path).
  std::filesystem::path Put(const std::string& relative, const std::string& text) {
    WriteText(base() / relative, text);
    return base() / relative;
  }
  // "<missing>" marks a file that could not be read, so a comparison against expected text fails
  // visibly.
  std::string Get(const std::string& relative) const { return ReadText(base() / relative).value_or("<missing>"); }
  std::string ErrorLog() const { return ReadText(base() / "error.log").value_or(""); }
  // Keeps the matching events in the order they were notified.
  std::vector<Notified> Of(const std::string& kind) const {
    std::vector<Notified> out;
    for (const auto& e : events)
      if (e.kind == kind) out.push_back(e);
    return out;
  }
  std::string DailyLog() const { return ReadText(ctx.log.DailyLogPath()).value_or(""); }

  TempDir dir;
  ScriptedUi ui;
  AppContext ctx;
  BuildJob th;
  Software entry;
  std::vector<Notified> events;
};

// A tar that lists a 4 GiB + 1 byte "sources/install.wim" without holding it: GNU tar
// headers carry the size, and 7-Zip lists a member whose data is cut off.
inline std::filesystem::path MakeHugeWimArchive(const std::filesystem::path& file) {
  // Builds a 512-byte tar header. The name starts at offset 0, then come octal mode, uid, gid, a
  // 12-byte size field at 124, mtime, and type '0' for a regular file. Eleven octal digits hold a
  // size just over 4 GiB.
  auto header = [](const std::string& name, std::uint64_t size) {
    std::string h(512, '\0');
    name.copy(h.data(), name.size());
    std::snprintf(h.data() + 100, 8, "%07o", 0644);
    std::snprintf(h.data() + 108, 8, "%07o", 0);
    std::snprintf(h.data() + 116, 8, "%07o", 0);
    std::snprintf(h.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
    std::snprintf(h.data() + 136, 12, "%011o", 0);
    h[156] = '0';
    // The GNU magic "ustar  " together with its terminating NUL fills 8 bytes.
    std::memcpy(h.data() + 257, "ustar  ", 8);
    // The checksum is summed with its own field set to blanks, as tar requires. It is then written
    // as six octal digits and a NUL, which leaves the eighth byte a blank.
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h.data() + 148, 8, "%06o", sum);
    return h;
  };
  std::ofstream out(file, std::ios::binary);
  // No member data follows the header, only two zero blocks that end the archive, so the file
  // stays about 1.5 KB.
  out << header("sources/install.wim", 4294967297ULL) << std::string(1024, '\0');
  return file;
}

}  // namespace velmo
