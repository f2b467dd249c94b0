#pragma once
// Persistence files of live images: the size chosen per entry (the model behind the
// PersistenceDialog dialog and CFG/persistence.txt), the rule command CreaPersistenza that
// writes and formats the file during a USB build, and the stand-alone formatting of an
// existing file ("Format persistence file" of the USB menu, velmo-cli format-persistence).

#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

struct AppContext;
class BuildJob;
class RuleCommandTable;

// The size dialog without its window: a track bar of 256..4000 MB starting at 512, an
// edit that shows the position + " Mb" (the bare number while it is being edited), and
// the overwrite box.
class PersistenceChoice {
 public:
  static constexpr int kMinimum = 256;
  static constexpr int kMaximum = 4000;
  static constexpr int kInitial = 512;

  int Position() const { return position_; }
  // SizePersistenceChange: the bar moved (clamped as the bar clamps).
  void SetPosition(int mb);
  // The edit's text: position + " Mb".
  std::string EditText() const;
  // The edit gets the focus: the bare number.
  std::string EnterText() const;
  // Editing ended: a whole number moves the bar; anything else is ignored.
  // Returns the edit's new text.
  std::string EditingDone(const std::string& text);

  bool overwrite = false;

 private:
  int position_ = kInitial;
};

// CFG/persistence.txt.
std::filesystem::path PersistenceAnswers(const AppContext& ctx);
// The size dialog opens: a new dialog starts without old answers.
void ClearPersistenceAnswers(const AppContext& ctx);
// "Save" of the size dialog: appends "ID|MB|1" (overwrite) or "ID|MB|0". False when it
// cannot write.
bool SavePersistenceAnswer(const AppContext& ctx, const std::string& id, int mb, bool overwrite);

// The label mke2fs gives a persistence file: its name without folder and extension.
std::string PersistenceLabel(const std::string& rule_name);

// A file system type the rule's format field names ("ext2", "ext3", "ext4"), or "" for
// mke2fs's own default ("1").
std::string PersistenceFileSystem(const std::string& format_field);

// CreaPersistenza(F0 file name, size MB text, F1 create flag, F2 format flag, overwrite
// flag). Never stops the build; an entry whose persistence file could not be made as
// asked fails with the reason.
void CreaPersistenza(BuildJob& th, const std::string& name, const std::string& size_mb, const std::string& create,
                     const std::string& format, bool overwrite);

// Formats an existing file with mke2fs, labelled with its name without extension.
// Returns "" when done, else what went wrong (also logged).
std::string FormatPersistenceFile(AppContext& ctx, const std::filesystem::path& file, const std::string& fs_type = "");

// Puts CreaPersistenza into the rule table.
void RegisterPersistenceRuleCommands(RuleCommandTable& table);

}  // namespace velmo

namespace velmo {

struct Software;

// The stick path ("/"-separated) of an entry's persistence file: the file name of its
// CreaPersistenza rule (its own, else its template's in `derivates`), DirEstrazione
// filled in, an overlay name with "-VELMO-" + the stick's serial. "" when the entry
// has no such rule.
std::string PersistenceFilePath(const Software& entry, const std::vector<Software>& derivates,
                                const std::string& serial);

}  // namespace velmo
