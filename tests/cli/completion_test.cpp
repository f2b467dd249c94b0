// Needs installed programs: bash zsh fish
// The shell completions that velmo-cli makes of its own command table, driven in the
// shells themselves: bash's completion function as the Tab key calls it, fish's
// `complete -C`, and zsh's function with its two completion primitives stood in for.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

// The names of a candidate list: fish and zsh give "name<TAB or :>description".
std::set<std::string> Names(const std::string& output, char separator) {
  std::set<std::string> names;
  for (const auto& line : NonEmptyLines(output)) names.insert(line.substr(0, line.find(separator)));
  return names;
}

class CompletionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new TempDir;
    for (const char* shell : {"bash", "zsh", "fish"}) {
      ProcessResult made = RunVelmoCli(scratch_->path(), {"completion", shell});
      ASSERT_TRUE(made.ok()) << shell << ": " << made.output;
      WriteText(Script(shell), made.output);
    }
    WriteText(scratch_->path() / "marker.iso", "x");
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  static std::filesystem::path Script(const std::string& shell) { return scratch_->path() / ("velmo-cli." + shell); }
  static std::filesystem::path Folder() { return scratch_->path(); }

  // The words on the command line, the last being the one under the cursor.
  static std::set<std::string> Bash(const std::vector<std::string>& words) {
    // The words into COMP_WORDS, the function called as bash's Tab calls it.
    const char* driver =
        "source \"$1\" || exit 9; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
        "_velmo_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
    std::vector<std::string> argv = {"bash", "--norc", "-c", driver, "bash", Script("bash").string()};
    argv.insert(argv.end(), words.begin(), words.end());
    return Names(Run(argv), '\n');
  }
  static std::set<std::string> Fish(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) line += (line.empty() ? "" : " ") + word;
    return Names(Run({"fish", "--no-config", "-c", "source $argv[1]; or exit 9; complete -C $argv[2]",
                      Script("fish").string(), line}),
                 '\t');
  }
  // zsh's _describe and _files stood in for: they print what they were given.
  static std::set<std::string> Zsh(const std::vector<std::string>& words) {
    const char* driver =
        "_describe() { print -rl -- \"${(@P)4}\" }; _files() { print -r -- '<files>' }; "
        "words=(\"${@[2,-1]}\"); CURRENT=${#words}; source \"$1\"";
    std::vector<std::string> argv = {"zsh", "-f", "-c", driver, "zsh", Script("zsh").string()};
    argv.insert(argv.end(), words.begin(), words.end());
    std::set<std::string> names;
    // _describe prints "name:description"; a name may hold an escaped colon.
    for (const auto& line : NonEmptyLines(Run(argv))) names.insert(line.substr(0, line.find(':')));
    return names;
  }

 private:
  static std::string Run(const std::vector<std::string>& argv) {
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    options.timeout_ms = 60000;
    ProcessResult r = RunProcess(argv, options);
    EXPECT_TRUE(r.ok()) << r.command_line << "\n" << r.output;
    return r.output;
  }
  static TempDir* scratch_;
};

TempDir* CompletionTest::scratch_ = nullptr;

bool Holds(const std::set<std::string>& names, const std::string& name) { return names.count(name) != 0; }

std::string Shown(const std::set<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += n + " ";
  return out;
}

TEST_F(CompletionTest, CompletesCommandsSubCommandsOptionsAndFiles) {
  const std::string typed_file = (Folder() / "mark").string();
  const std::string file = (Folder() / "marker.iso").string();
  struct Case {
    std::vector<std::string> words;
    std::set<std::string> exactly;     // bash and fish, which filter by the typed prefix
    std::vector<std::string> offered;  // zsh (its stand-in _describe sees the unfiltered list)
  } cases[] = {
      {{"velmo-cli", "bu"}, {"build-iso", "build-usb", "burn", "burner"}, {"build-iso", "burn", "download"}},
      {{"velmo-cli", "downloads", ""},
       {"list", "start", "pause", "clear", "save", "load"},
       {"list", "start", "pause", "clear", "save", "load"}},
      // An option's value is skipped on the way to the command.
      {{"velmo-cli", "--home", "/tmp", "downloads", "l"}, {"list", "load"}, {"list", "load"}},
      // A command's own options, and the program's, which hold after any command.
      {{"velmo-cli", "build-iso", "--out"}, {"--output"}, {"--output", "--quiet", "--home"}},
      {{"velmo-cli", "downloads", "list", "--qu"}, {"--quiet"}, {"--quiet"}},
      // File names after an option that takes one.
      {{"velmo-cli", "build-iso", "--output", typed_file}, {file}, {"<files>"}},
  };
  for (const auto& c : cases) {
    std::string typed;
    for (const auto& w : c.words) typed += w + " ";
    EXPECT_EQ(Bash(c.words), c.exactly) << "bash: " << typed;
    EXPECT_EQ(Fish(c.words), c.exactly) << "fish: " << typed;
    std::set<std::string> zsh = Zsh(c.words);
    for (const auto& name : c.offered) EXPECT_TRUE(Holds(zsh, name)) << "zsh: " << typed << "-> " << Shown(zsh);
  }
  // A sub-command's list is its own: the program's commands are not offered under it.
  EXPECT_FALSE(Holds(Zsh({"velmo-cli", "downloads", ""}), "build-iso"));
}

// Every command that --help lists is completed: the scripts follow the command table.
TEST_F(CompletionTest, OffersEveryCommandThatHelpLists) {
  ProcessResult help = RunVelmoCli(Folder(), {"--help"}, LaunchMode::ReadMerged);
  ASSERT_TRUE(help.ok()) << help.output;
  std::set<std::string> listed;
  bool in_commands = false;
  for (const auto& line : NonEmptyLines(help.output)) {
    // Command groups are headed by a line ending in ':' after the options.
    if (line.back() == ':' && line.find("OPTIONS") == std::string::npos) in_commands = true;
    if (!in_commands || line.rfind("  ", 0) != 0) continue;
    std::string name = line.substr(line.find_first_not_of(' '));
    name = name.substr(0, name.find(' '));
    if (!name.empty() && name[0] != '-') listed.insert(name);
  }
  ASSERT_GT(listed.size(), 30u) << help.output;
  std::set<std::string> bash = Bash({"velmo-cli", ""});
  std::set<std::string> fish = Fish({"velmo-cli", ""});
  for (const auto& name : listed) {
    EXPECT_TRUE(Holds(bash, name)) << "bash lacks " << name;
    EXPECT_TRUE(Holds(fish, name)) << "fish lacks " << name;
  }
}

}  // namespace
}  // namespace velmo
