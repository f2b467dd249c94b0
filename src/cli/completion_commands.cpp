// velmo-cli completion bash|zsh|fish: the shell completion scripts, made from the
// command table itself, so that they name every command and option the program has
// and nothing it lost. The package installs the three scripts made at build time.
//
// All three scripts work the same way: the words typed so far are walked from the
// program's name down the command tree (an option that takes a value skips the word
// after it); the word under the cursor is then completed with the reached command's
// sub-commands, or its options and the global ones when it starts with "-", or file
// names after an option that takes a value and where a command takes its arguments.

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace velmo::cli {
namespace {

constexpr const char* kProgram = "velmo-cli";

struct OptionInfo {
  std::vector<std::string> names;  // "--output", "-o"
  std::string description;
  bool takes_value = false;
};

struct CommandInfo {
  std::string path;  // "velmo-cli", "velmo-cli downloads", "velmo-cli downloads list"
  std::string name;
  std::string description;
  std::vector<OptionInfo> options;
  std::vector<const CommandInfo*> children;
  bool takes_arguments = false;  // it has positional arguments
};

// The command tree, flattened in walk order: the program first, each command before
// its sub-commands.
void Collect(const CLI::App& app, const std::string& path, std::vector<CommandInfo>& out) {
  CommandInfo info;
  info.path = path;
  info.name = app.get_name();
  info.description = app.get_description();
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_lnames().empty() && option->get_snames().empty()) {
      info.takes_arguments = true;
      continue;
    }
    OptionInfo o;
    for (const auto& name : option->get_lnames()) o.names.push_back("--" + name);
    for (const auto& name : option->get_snames()) o.names.push_back("-" + name);
    o.description = option->get_description();
    o.takes_value = option->get_type_size() != 0;
    info.options.push_back(std::move(o));
  }
  out.push_back(std::move(info));
  // Hidden commands (an empty group) are left out, as --help leaves them out.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); }))
    Collect(*sub, path + " " + sub->get_name(), out);
}

std::vector<CommandInfo> CommandTree(const CLI::App& root) {
  std::vector<CommandInfo> tree;
  Collect(root, kProgram, tree);
  // Children are linked once the vector no longer grows.
  for (auto& parent : tree)
    for (const auto& child : tree)
      if (child.path.size() > parent.path.size() && child.path.compare(0, parent.path.size(), parent.path) == 0 &&
          child.path[parent.path.size()] == ' ' && child.path.find(' ', parent.path.size() + 1) == std::string::npos)
        parent.children.push_back(&child);
  return tree;
}

// A single-quoted shell word (a newline stays one); fish also wants its backslashes doubled.
std::string Quoted(const std::string& text, bool fish = false) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += fish ? "\\'" : "'\\''";
    else if (c == '\\' && fish)
      out += "\\\\";
    else
      out += c;
  }
  return out + "'";
}

// One line of a help text, for the shells that show descriptions beside the names.
std::string Summary(const std::string& description) { return description.substr(0, description.find('\n')); }

std::string Joined(const std::vector<std::string>& words, const char* separator) {
  std::string out;
  for (const auto& word : words) out += (out.empty() ? "" : separator) + word;
  return out;
}

std::string Header(const std::string& shell) {
  return "# " + shell + " completion for velmo-cli, made by \"velmo-cli completion " + shell +
         "\" from the program's own command table\n";
}

std::string Bash(const std::vector<CommandInfo>& tree) {
  std::string s = Header("bash");
  s += "declare -gA _velmo_cli_commands=(\n";
  for (const auto& command : tree) {
    std::vector<std::string> names;
    for (const auto* child : command.children) names.push_back(child->name);
    s += "  [" + Quoted(command.path) + "]=" + Quoted(Joined(names, " ")) + "\n";
  }
  s += ")\ndeclare -gA _velmo_cli_options=(\n";
  for (const auto& command : tree) {
    std::vector<std::string> names;
    for (const auto& option : command.options) names.insert(names.end(), option.names.begin(), option.names.end());
    s += "  [" + Quoted(command.path) + "]=" + Quoted(Joined(names, " ")) + "\n";
  }
  s += ")\n# The options that take a value, as \"command|option\".\ndeclare -gA _velmo_cli_valued=(\n";
  for (const auto& command : tree)
    for (const auto& option : command.options)
      if (option.takes_value)
        for (const auto& name : option.names) s += "  [" + Quoted(command.path + "|" + name) + "]=1\n";
  s += ")\n# The commands that take arguments (file names are offered there).\ndeclare -gA _velmo_cli_arguments=(\n";
  for (const auto& command : tree)
    if (command.takes_arguments) s += "  [" + Quoted(command.path) + "]=1\n";
  s += R"()

_velmo_cli_takes_value() {
  [[ -n ${_velmo_cli_valued["$1|$2"]} || -n ${_velmo_cli_valued["velmo-cli|$2"]} ]]
}

_velmo_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local command=velmo-cli word i
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == -* ]]; then
      if [[ $word != *=* ]] && _velmo_cli_takes_value "$command" "$word"; then ((i++)); fi
      continue
    fi
    if [[ -n ${_velmo_cli_options["$command $word"]+set} ]]; then command="$command $word"; fi
  done
  COMPREPLY=()
  if [[ $prev == -* ]] && _velmo_cli_takes_value "$command" "$prev"; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  elif [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${_velmo_cli_options[$command]} ${_velmo_cli_options[velmo-cli]}" -- "$cur")
  elif [[ -n ${_velmo_cli_commands[$command]} ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${_velmo_cli_commands[$command]}" -- "$cur")
  elif [[ -n ${_velmo_cli_arguments[$command]} ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}

complete -F _velmo_cli velmo-cli
)";
  return s;
}

std::string Zsh(const std::vector<CommandInfo>& tree) {
  // A "#compdef" file is the body of the completion function; the tables are global.
  std::string s = "#compdef velmo-cli\n" + Header("zsh");
  s += "typeset -gA _velmo_cli_commands _velmo_cli_options _velmo_cli_valued _velmo_cli_arguments\n";
  // zsh's _describe takes "name:description" items: one item a line in each table entry.
  auto item = [](const std::string& name, const std::string& description) {
    std::string escaped;
    for (char c : name) escaped += c == ':' ? std::string("\\:") : std::string(1, c);
    return escaped + ":" + Summary(description);
  };
  s += "_velmo_cli_commands=(\n";
  for (const auto& command : tree) {
    std::vector<std::string> items;
    for (const auto* child : command.children) items.push_back(item(child->name, child->description));
    s += "  " + Quoted(command.path) + " " + Quoted(Joined(items, "\n")) + "\n";
  }
  s += ")\n_velmo_cli_options=(\n";
  for (const auto& command : tree) {
    std::vector<std::string> items;
    for (const auto& option : command.options)
      for (const auto& name : option.names) items.push_back(item(name, option.description));
    s += "  " + Quoted(command.path) + " " + Quoted(Joined(items, "\n")) + "\n";
  }
  s += ")\n_velmo_cli_valued=(\n";
  for (const auto& command : tree)
    for (const auto& option : command.options)
      if (option.takes_value)
        for (const auto& name : option.names) s += "  " + Quoted(command.path + "|" + name) + " 1\n";
  s += ")\n_velmo_cli_arguments=(\n";
  for (const auto& command : tree)
    if (command.takes_arguments) s += "  " + Quoted(command.path) + " 1\n";
  s += R"()

_velmo_cli_takes_value() {
  (( ${+_velmo_cli_valued[$1|$2]} || ${+_velmo_cli_valued[velmo-cli|$2]} ))
}

_velmo_cli() {
  local command=velmo-cli word i
  local -a items
  for ((i = 2; i < CURRENT; i++)); do
    word=${words[i]}
    if [[ $word == -* ]]; then
      if [[ $word != *=* ]] && _velmo_cli_takes_value "$command" "$word"; then ((i++)); fi
      continue
    fi
    if (( ${+_velmo_cli_options[$command $word]} )); then command="$command $word"; fi
  done
  if [[ ${words[CURRENT-1]} == -* ]] && _velmo_cli_takes_value "$command" "${words[CURRENT-1]}"; then
    _files
  elif [[ ${words[CURRENT]} == -* ]]; then
    items=(${(f)_velmo_cli_options[$command]} ${(f)_velmo_cli_options[velmo-cli]})
    _describe -t options option items
  elif [[ -n ${_velmo_cli_commands[$command]} ]]; then
    items=(${(f)_velmo_cli_commands[$command]})
    _describe -t commands command items
  elif (( ${+_velmo_cli_arguments[$command]} )); then
    _files
  fi
}

_velmo_cli "$@"
)";
  return s;
}

std::string Fish(const std::vector<CommandInfo>& tree) {
  std::string s = Header("fish");
  std::vector<std::string> paths, valued;
  for (const auto& command : tree) {
    paths.push_back(Quoted(command.path, true));
    for (const auto& option : command.options)
      if (option.takes_value)
        for (const auto& name : option.names) valued.push_back(Quoted(command.path + "|" + name, true));
  }
  s += "set -g __velmo_cli_paths " + Joined(paths, " ") + "\n";
  s += "set -g __velmo_cli_valued " + Joined(valued, " ") + "\n";
  s += R"(
# The command reached by the words typed before the cursor.
function __velmo_cli_command
    set -l command velmo-cli
    set -l skip 0
    for word in (commandline -opc)[2..-1]
        if test $skip = 1
            set skip 0
            continue
        end
        if string match -q -- '-*' $word
            if not string match -q -- '*=*' $word
                if contains -- "$command|$word" $__velmo_cli_valued; or contains -- "velmo-cli|$word" $__velmo_cli_valued
                    set skip 1
                end
            end
            continue
        end
        if contains -- "$command $word" $__velmo_cli_paths
            set command "$command $word"
        end
    end
    echo $command
end

function __velmo_cli_at
    test (__velmo_cli_command) = "$argv[1]"
end

complete -c velmo-cli -f
)";
  for (const auto& command : tree) {
    const bool root = command.path == kProgram;
    const std::string at = " -n " + Quoted("__velmo_cli_at " + Quoted(command.path), true);
    for (const auto* child : command.children)
      s += "complete -c velmo-cli" + at + " -a " + Quoted(child->name, true) + " -d " +
           Quoted(Summary(child->description), true) + "\n";
    if (command.takes_arguments) s += "complete -c velmo-cli" + at + " -F\n";
    for (const auto& option : command.options) {
      // The program's own options hold under every command.
      std::string line = "complete -c velmo-cli" + std::string(root ? "" : at);
      for (const auto& name : option.names)
        line +=
            (name.rfind("--", 0) == 0 ? " -l " : " -s ") + Quoted(name.substr(name.rfind("--", 0) == 0 ? 2 : 1), true);
      if (option.takes_value) line += " -r -F";
      s += line + " -d " + Quoted(Summary(option.description), true) + "\n";
    }
  }
  return s;
}

void Register(CLI::App& app, Globals& /*globals*/, std::function<int()>& run) {
  auto shell = std::make_shared<std::string>();
  auto* completion = app.add_subcommand("completion", "print the completion script of a shell (bash, zsh or fish)");
  completion->add_option("SHELL", *shell, "bash, zsh or fish")
      ->required()
      ->check(CLI::IsMember({"bash", "zsh", "fish"}));
  completion->footer("Example: velmo-cli completion bash > ~/.local/share/bash-completion/completions/velmo-cli");
  completion->callback([&run, &app, shell] {
    run = [&app, shell]() -> int {
      std::vector<CommandInfo> tree = CommandTree(app);
      std::cout << (*shell == "bash" ? Bash(tree) : *shell == "zsh" ? Zsh(tree) : Fish(tree));
      return kDone;
    };
  });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
