#include "builder/rules/batch_arguments.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/ascii_text.h"
#include "app/rule_path.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// What an option takes, or what an operand is.
enum class Kind {
  kNone,    // a flag
  kPath,    // a file or folder under the build base
  kText,    // a value that is not an option (a volume name, a size, a pattern)
  kInside,  // a path inside the tree the tool builds (mkisofs -b/-c): relative, no ".."
};

struct OptionSpec {
  std::string_view name;
  Kind value;
  bool joined = false;  // the value follows the name in the same item ("-oFOLDER")
};

struct BatchTool {
  std::string_view tool;
  std::vector<OptionSpec> options;
  // The operands, in order; the last kind serves every further operand.
  std::vector<Kind> operands;
  // gsar's options: letters joined in one item, a text option last ("-ibl", "-sOLD").
  bool gsar_options = false;
};

const std::vector<BatchTool>& Descriptors() {
  static const std::vector<BatchTool> descriptors = {
      {"gsar.exe", {}, {Kind::kPath}, true},
      {"7z.exe",
       {{"-y", Kind::kNone},
        {"-ssc", Kind::kNone},
        {"-ssc-", Kind::kNone},
        {"-aoa", Kind::kNone},
        {"-aos", Kind::kNone},
        {"-aou", Kind::kNone},
        {"-bd", Kind::kNone},
        {"-r", Kind::kNone},
        {"-o", Kind::kPath, true}},
       // The command, the archive, then the names to take out of it.
       {Kind::kText, Kind::kPath, Kind::kText}},
      {"mkisofs.exe",
       {{"-o", Kind::kPath},
        {"-b", Kind::kInside},
        {"-c", Kind::kInside},
        {"-e", Kind::kInside},
        {"-eltorito-boot", Kind::kInside},
        {"-eltorito-catalog", Kind::kInside},
        {"-V", Kind::kText},
        {"-A", Kind::kText},
        {"-p", Kind::kText},
        {"-P", Kind::kText},
        {"-volset", Kind::kText},
        {"-sysid", Kind::kText},
        {"-iso-level", Kind::kText},
        {"-boot-load-size", Kind::kText},
        {"-input-charset", Kind::kText},
        {"-x", Kind::kInside},
        {"-m", Kind::kText},
        {"-J", Kind::kNone},
        {"-joliet", Kind::kNone},
        {"-joliet-long", Kind::kNone},
        {"-R", Kind::kNone},
        {"-r", Kind::kNone},
        {"-rock", Kind::kNone},
        {"-l", Kind::kNone},
        {"-L", Kind::kNone},
        {"-D", Kind::kNone},
        {"-N", Kind::kNone},
        {"-U", Kind::kNone},
        {"-d", Kind::kNone},
        {"-f", Kind::kNone},
        {"-v", Kind::kNone},
        {"-quiet", Kind::kNone},
        {"-udf", Kind::kNone},
        {"-pad", Kind::kNone},
        {"-no-pad", Kind::kNone},
        {"-relaxed-filenames", Kind::kNone},
        {"-allow-lowercase", Kind::kNone},
        {"-allow-multidot", Kind::kNone},
        {"-allow-leading-dots", Kind::kNone},
        {"-hide-rr-moved", Kind::kNone},
        {"-cache-inodes", Kind::kNone},
        {"-no-bak", Kind::kNone},
        {"-no-emul-boot", Kind::kNone},
        {"-boot-info-table", Kind::kNone},
        {"-eltorito-alt-boot", Kind::kNone}},
       {Kind::kPath}},
  };
  return descriptors;
}

const BatchTool* FindDescriptor(const std::string& tool) {
  std::string name = FileNamePart(ReplaceAll(tool, "/", "\\"));
  for (const auto& d : Descriptors())
    if (EqualsNoCase(name, std::string(d.tool)) || EqualsNoCase(name + ".exe", std::string(d.tool))) return &d;
  return nullptr;
}

// An identifier as bcdedit prints it between braces ("{7619dcc8-...}" gives
// "7619dcc8-..."): letters, digits, "-", "_", "." and braces; never an option or a path.
bool IsIdentifier(std::string_view value) {
  if (value.empty() || value.front() == '-') return false;
  return std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '{' || c == '}';
  });
}

class Checker {
 public:
  Checker(const fs::path& base, const std::string& folder, const BatchPlaceHolders& values)
      : base_(base), folder_(folder), values_(values) {}

  // The item with its place-holders replaced; nothing (and `refused_`) when a value is
  // not an identifier.
  std::optional<std::string> Substitute(const std::string& item) {
    std::string out = item;
    for (auto [name, value] : {std::pair{"ValoreDevice", &values_.device}, {"ValoreIdentifier", &values_.identifier}}) {
      if (LowerAscii(out).find(LowerAscii(name)) == std::string::npos) continue;
      if (!IsIdentifier(*value))
        return Refuse(item, std::string(name) + " holds \"" + *value + "\", not an identifier");
      out = ReplaceAllNoCase(out, name, *value);
    }
    return out;
  }

  // A value of the given kind, made ready to pass.
  std::optional<std::string> Value(const std::string& shown, const std::string& value, Kind kind) {
    switch (kind) {
      case Kind::kNone:
        return Refuse(shown, "takes no value");
      case Kind::kText:
        if (!value.empty() && value.front() == '-') return Refuse(shown, "a value may not begin with \"-\"");
        return value;
      case Kind::kInside: {
        std::string text = ReplaceAll(value, "\\", "/");
        if (text.empty() || text.front() == '/' || text.find(':') != std::string::npos)
          return Refuse(shown, "not a relative path of the image");
        for (size_t start = 0; start <= text.size();) {
          size_t slash = text.find('/', start);
          if (text.substr(start, slash == std::string::npos ? std::string::npos : slash - start) == "..")
            return Refuse(shown, "not a relative path of the image");
          if (slash == std::string::npos) break;
          start = slash + 1;
        }
        return text;
      }
      case Kind::kPath: {
        if (value.empty() || value.front() == '-') return Refuse(shown, "not a path");
        // "/" and "\" both separate; a leading one starts at the base.
        bool from_base = value.front() == '\\' || value.front() == '/';
        std::string text = from_base || folder_.empty() ? value : folder_ + "\\" + value;
        auto path = ResolveRulePath(base_, text);
        if (!path) return Refuse(shown, "the path leaves the build base");
        return path->string();
      }
    }
    return std::nullopt;
  }

  std::nullopt_t Refuse(const std::string& item, const std::string& why) {
    if (refused_.empty()) refused_ = item + ": " + why;
    return std::nullopt;
  }

  const std::string& refused() const { return refused_; }

 private:
  const fs::path& base_;
  const std::string& folder_;
  const BatchPlaceHolders& values_;
  std::string refused_;
};

// gsar's letters: one item may join several flags; a text option (-s, -r) comes last.
bool GsarOption(const std::string& item) {
  if (item == "-du" || item == "-ud") return true;
  for (size_t i = 1; i < item.size(); ++i) {
    char c = item[i];
    if (c == 's' || c == 'r') return true;  // the rest is its text
    if (std::string_view("iofhlb").find(c) == std::string_view::npos) return false;
  }
  return item.size() > 1;
}

}  // namespace

bool HasBatchDescriptor(const std::string& tool) { return FindDescriptor(tool) != nullptr; }

BatchArguments PrepareBatchArguments(const std::vector<std::string>& items, const fs::path& base,
                                     const std::string& folder, const BatchPlaceHolders& values) {
  BatchArguments result;
  if (items.empty()) {
    result.refused = "an empty command line";
    return result;
  }
  const BatchTool* d = FindDescriptor(items[0]);
  if (!d) {
    result.refused = items[0] + ": this tool does not run from a rule";
    return result;
  }
  Checker check(base, folder, values);
  size_t operand = 0;
  for (size_t i = 1; i < items.size(); ++i) {
    auto item = check.Substitute(items[i]);
    if (!item) break;
    if (item->size() > 1 && item->front() == '-') {
      if (d->gsar_options) {
        if (!GsarOption(*item)) {
          check.Refuse(*item, "not an option of " + std::string(d->tool));
          break;
        }
        result.args.push_back(*item);
        continue;
      }
      const OptionSpec* spec = nullptr;
      for (const auto& o : d->options) {
        bool match = o.joined ? item->rfind(o.name, 0) == 0 && item->size() > o.name.size() : *item == o.name;
        if (match) spec = &o;
      }
      if (!spec) {
        check.Refuse(*item, "not an option of " + std::string(d->tool));
        break;
      }
      if (spec->value == Kind::kNone) {
        result.args.push_back(*item);
        continue;
      }
      if (spec->joined) {
        auto value = check.Value(*item, item->substr(spec->name.size()), spec->value);
        if (!value) break;
        result.args.push_back(std::string(spec->name) + *value);
        continue;
      }
      if (i + 1 >= items.size()) {
        check.Refuse(*item, "its value is missing");
        break;
      }
      auto raw = check.Substitute(items[++i]);
      if (!raw) break;
      auto value = check.Value(*item + " " + *raw, *raw, spec->value);
      if (!value) break;
      result.args.push_back(*item);
      result.args.push_back(*value);
      continue;
    }
    if (d->operands.empty()) {
      check.Refuse(*item, "no operand is allowed");
      break;
    }
    Kind kind = d->operands[std::min(operand, d->operands.size() - 1)];
    ++operand;
    auto value = check.Value(*item, *item, kind);
    if (!value) break;
    result.args.push_back(*value);
  }
  result.refused = check.refused();
  if (!result.ok()) result.args.clear();
  return result;
}

}  // namespace velmo
