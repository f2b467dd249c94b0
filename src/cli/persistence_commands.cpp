// velmo-cli's persistence commands (see persistence_commands.h).

#include "cli/persistence_commands.h"

#include <iostream>

#include "app/context.h"
#include "builder/persistence/persistence.h"
#include "builder/stick/target_volume.h"
#include "cli/cli.h"
#include "cli/stick_target.h"
#include "devices/volume_mount.h"
#include "platform/scratch_folder.h"
#include "shell/session.h"

namespace velmo::cli {
namespace {
namespace fs = std::filesystem;

// Passes everything on to the terminal, but answers the persistence question with Yes:
// giving --persistence is that answer.
class PersistenceYes : public UiPort {
 public:
  // Holds only a reference, so the wrapped port must outlive this object.
  explicit PersistenceYes(UiPort& inner) : inner_(inner) {}
  void Message(MessageKind kind, const std::string& title, const std::string& text) override {
    inner_.Message(kind, title, text);
  }
  // Every question is answered Yes without being shown, not only the persistence one, for as long
  // as this wrapper is installed.
  bool Question(const std::string&, const std::string&) override { return true; }
  std::optional<std::string> ChooseFolder(const std::string& title, const std::string& start) override {
    return inner_.ChooseFolder(title, start);
  }
  std::optional<std::string> ChooseFile(const std::string& title, const std::string& start,
                                        const std::string& filter) override {
    return inner_.ChooseFile(title, start, filter);
  }
  void SetStatus(int panel, const std::string& text) override { inner_.SetStatus(panel, text); }
  void SetStatusLabel(const std::string& text) override { inner_.SetStatusLabel(text); }
  void AddReport(const std::string& line) override { inner_.AddReport(line); }
  void ClearReport() override { inner_.ClearReport(); }
  void SetProgress(int bar, std::int64_t position, std::int64_t max) override {
    inner_.SetProgress(bar, position, max);
  }

 private:
  UiPort& inner_;
};

// Formats again the persistence file of an entry found on any catalogue page. The file's relative
// path is derived from the entry, the derivates and the target volume's serial; the file must
// exist there before anything is formatted.
int FormatOnStick(Session& session, const std::string& id, const TargetOptions& target) {
  Software* entry = session.lists.FindAnywhere(id);
  if (!entry) {
    std::cerr << "velmo-cli: no catalogue entry " << id << "\n";
    return kFailed;
  }
  // Declared before volume so that it is destroyed after it: whatever mount OpenTarget leaves here
  // stays in place while the volume is used.
  std::unique_ptr<TemporaryMount> mount;
  auto volume = OpenTarget(session, target, false, mount);
  if (!volume) return kFailed;
  // An empty path means this entry has no persistence file on such a stick.
  std::string relative = PersistenceFilePath(*entry, session.lists.derivates, volume->Facts().serial);
  if (relative.empty()) {
    std::cerr << "velmo-cli: " << entry->Name << " has no persistence file\n";
    return kFailed;
  }
  // A missing path or a folder stops here, before any formatting.
  if (volume->Type(relative) != EntryType::File) {
    std::cerr << "velmo-cli: " << volume->Name() << " holds no " << relative << "\n";
    return kFailed;
  }
  AppContext& ctx = session.ctx;
  std::string failure;
  // On a mounted stick or a folder, the file is formatted where it lies.
  if (!volume->IsImage()) {
    fs::path file = volume->Root() / relative;
    failure = FormatPersistenceFile(ctx, file);
    if (failure.empty()) ctx.log.WriteLog("Format " + file.string() + " complete!");
  } else {
    // A file inside a stick image that is never mounted: formatted beside it, put back
    // whole (a reader finds the old file or the new one).
    ScratchFolder scratch("persistence");
    // The scratch copy keeps the file's own name.
    fs::path local = scratch.path() / fs::path(relative).filename();
    if (!scratch.ok() || !volume->GetFile(relative, local)) {
      failure = "cannot read " + relative + " from " + volume->Name();
    } else {
      failure = FormatPersistenceFile(ctx, local);
      // The image is written only after formatting succeeded, so a failed read, format or write
      // leaves the file inside the image as it was.
      if (failure.empty() && !volume->PutFileWhole(local, relative))
        failure = "cannot write " + relative + " to " + volume->Name() + ": " + volume->error();
    }
    if (failure.empty()) ctx.log.WriteLog("Format " + volume->Name() + ":" + relative + " complete!");
  }
  // Both branches end here: any failure text is printed and gives kFailed.
  if (!failure.empty()) {
    std::cerr << "velmo-cli: " << failure << "\n";
    return kFailed;
  }
  std::cout << "Format " << relative << " complete!\n";
  return kDone;
}

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  static std::string id;
  static TargetOptions target;
  auto* format = app.add_subcommand("format-persistence", "format the persistence file of an entry on a stick again");
  format->add_option("ID", id)->required();
  AddTargetOptions(format, target, false);
  RunInSession(format, globals, run, [&](Session& session) { return FormatOnStick(session, id, target); });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace

// CLI::PositiveNumber rejects zero and negative sizes when the command line is parsed.
void AddPersistenceOptions(CLI::App* select, int& size_mb, bool& overwrite) {
  select->add_option("--persistence", size_mb, "give the entry a persistence file of SIZE_MB megabytes")
      ->check(CLI::PositiveNumber);
  select->add_flag("--overwrite", overwrite, "with --persistence: replace a persistence file the stick holds");
}

// Selects an entry together with a persistence file of size_mb, as if the user had answered the
// persistence dialog. The entry must allow persistence, and setting USB/Persistence (on by
// default) must be on.
int SelectWithPersistence(Session& session, Software& entry, int size_mb, bool overwrite) {
  AppContext& ctx = session.ctx;
  if (!entry.CreaPersistenza) {
    std::cerr << "velmo-cli: " << entry.Name << " cannot have a persistence file\n";
    return kFailed;
  }
  if (!ctx.settings.ReadBool("USB", "Persistence", true)) {
    std::cerr << "velmo-cli: \"Active persistence\" is off (velmo-cli set USB/Persistence 1)\n";
    return kFailed;
  }
  // Order matters: the Yes port and the dialog hook are installed, Check runs, then both are
  // removed before any return, so later prompts reach the real terminal.
  PersistenceYes yes(*ctx.ui);
  UiPort* terminal = ctx.ui;
  ctx.ui = &yes;
  // The hook replaces any saved persistence answers with this entry's size and overwrite choice,
  // which Check then uses.
  session.selection.persistence_dialog = [&ctx, size_mb, overwrite](Software& chosen) {
    ClearPersistenceAnswers(ctx);
    SavePersistenceAnswer(ctx, chosen.ID, size_mb, overwrite);
  };
  Selection::Tick tick = session.selection.Check(entry);
  session.selection.persistence_dialog = nullptr;
  ctx.ui = terminal;
  if (tick != Selection::Tick::Selected) {
    std::cerr << "velmo-cli: " << entry.ID << " was not selected (no image assigned?)\n";
    return kFailed;
  }
  // Check can select the entry while keeping another size. The stored text must equal size_mb in
  // decimal; for example, 4096 must read "4096".
  if (entry.Persistence != std::to_string(size_mb)) {
    std::cerr << "velmo-cli: the persistence size of " << entry.ID << " was not taken\n";
    return kFailed;
  }
  return kDone;
}

}  // namespace velmo::cli
