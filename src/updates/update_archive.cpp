/*
 * Unpacks an update archive into a staging folder only after every member in 7-Zip's technical
 * listing passes the path and type checks. The listing text is split into member blocks by a small
 * key/value reader. Each member is then judged by its path and by the Unix type found in its
 * attributes. After extraction, the staged tree is walked again without following links, and
 * anything other than folders and regular files fails the whole stage.
 */
#include "updates/update_archive.h"

#include "app/archive.h"
#include "app/context.h"
#include "app/tool_table.h"
#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Returns the text after an exact "key = ", or empty when the line does not start that way; for
// example, "Path = a/b" with key "Path" gives "a/b".
std::string_view Value(std::string_view line, std::string_view key) {
  if (line.size() < key.size() + 3 || line.substr(0, key.size()) != key || line.substr(key.size(), 3) != " = ")
    return {};
  return line.substr(key.size() + 3);
}

// Also accepts "Key =" with nothing after it, so an empty value still opens or sets its field, and
// Value then returns it as empty.
bool HasKey(std::string_view line, std::string_view key) {
  return line.size() >= key.size() + 2 && line.substr(0, key.size()) == key &&
         (line.substr(key.size(), 3) == " = " || line.substr(key.size()) == " =");
}

// The Unix file type letter of 7-Zip's attribute text: the first letter of its last
// word when that word is a ten-letter mode ("drwxr-xr-x", "lrwxrwxrwx"); 0 when the
// archive keeps no Unix mode. "0" stands for a mode without a type (plain file).
char UnixType(std::string_view attributes) {
  auto end = attributes.find_last_not_of(' ');
  if (end == std::string_view::npos) return 0;
  auto start = attributes.find_last_of(' ', end);
  std::string_view word = attributes.substr(start == std::string_view::npos ? 0 : start + 1,
                                            end + 1 - (start == std::string_view::npos ? 0 : start + 1));
  // Only the nine letters after the type are checked against permission letters; "A" gives word
  // size 1 and so 0.
  if (word.size() != 10) return 0;
  for (char c : word.substr(1))
    if (std::string_view("rwxsStT-").find(c) == std::string_view::npos) return 0;
  return word[0];
}

}  // namespace

// `pos` always points at the '\n' before the line being read. Each "Path" line closes the previous
// member and opens a new one, while other keys count only inside an open member. A non-empty link
// value appends " link" to the attributes, which UnsafeMemberReason refuses.
std::vector<UpdateArchiveMember> ParseTechnicalListing(std::string_view output) {
  std::vector<UpdateArchiveMember> members;
  // The archive's own "Path = …" block comes before the dashes line and is skipped with it.
  size_t pos = output.find("\n----------");
  if (pos == std::string_view::npos) return members;
  pos = output.find('\n', pos + 1);
  UpdateArchiveMember current;
  bool open = false;
  std::string link;
  auto close = [&] {
    if (open) {
      if (!link.empty()) current.attributes += " link";
      members.push_back(current);
    }
    current = UpdateArchiveMember{};
    link.clear();
    open = false;
  };
  while (pos != std::string_view::npos && pos < output.size()) {
    size_t next = output.find('\n', pos + 1);
    std::string_view line = output.substr(pos + 1, (next == std::string_view::npos ? output.size() : next) - pos - 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (HasKey(line, "Path")) {
      close();
      current.path = std::string(Value(line, "Path"));
      open = true;
    } else if (open && HasKey(line, "Folder")) {
      current.folder = Value(line, "Folder") == "+";
    } else if (open && HasKey(line, "Attributes")) {
      current.attributes = std::string(Value(line, "Attributes"));
    } else if (open && (HasKey(line, "Symbolic Link") || HasKey(line, "Hard Link"))) {
      std::string_view value = Value(line, HasKey(line, "Symbolic Link") ? "Symbolic Link" : "Hard Link");
      if (!value.empty()) link = std::string(value);
    }
    pos = next;
  }
  close();
  return members;
}

std::optional<std::string> UnsafeMemberReason(const UpdateArchiveMember& m) {
  const std::string& p = m.path;
  if (p.empty()) return "a member has no name";
  // A leading slash or backslash, or a drive letter as in "C:", counts as absolute.
  if (p[0] == '/' || p[0] == '\\' || (p.size() >= 2 && p[1] == ':')) return "the member " + p + " has an absolute path";
  // Splits on both separators and compares whole components, so "a/../b" is refused while "a..b"
  // passes. `start <= size` also visits the empty component after a trailing separator.
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find_first_of("/\\", start);
    if (end == std::string::npos) end = p.size();
    if (p.compare(start, end - start, "..") == 0) return "the member " + p + " leaves its folder";
    start = end + 1;
  }
  if (m.attributes.size() >= 5 && m.attributes.compare(m.attributes.size() - 5, 5, " link") == 0)
    return "the member " + p + " is a link";
  switch (UnixType(m.attributes)) {
    case 0:
    case '0':
    case '-':
    case 'd':
      return std::nullopt;
    case 'l':
      return "the member " + p + " is a link";
    default:
      return "the member " + p + " is a device or special file";
  }
}

// Every member is checked before the stage is touched. Any failure, through `fail`, removes the
// stage so that no partial tree remains.
StageResult StageUpdateArchive(AppContext& ctx, const fs::path& archive, const fs::path& stage) {
  StageResult result;
  auto fail = [&](std::string reason) {
    std::error_code ec;
    fs::remove_all(stage, ec);
    result.ok = false;
    result.reason = std::move(reason);
    return result;
  };
  auto seven_zip = EnsureTool(ctx, "7z.exe");
  if (!seven_zip) return fail("7-Zip is not installed");
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  ProcessResult listing = RunProcess(seven_zip->Command({"l", "-slt", "--", archive.string()}), options);
  if (!listing.ok()) return fail("7-Zip could not list the archive");
  auto members = ParseTechnicalListing(listing.output);
  if (members.empty()) return fail("the archive is empty");
  for (const auto& member : members)
    if (auto reason = UnsafeMemberReason(member)) return fail(*reason);

  std::error_code ec;
  fs::remove_all(stage, ec);
  fs::create_directories(stage, ec);
  if (ec) return fail("cannot create " + stage.string());
  ProcessResult extracted = ExtractArchive(ctx, archive, "x", "", stage, false);
  if (!extracted.ok()) return fail("7-Zip could not unpack the archive");

  // What 7-Zip wrote must be plain files and folders inside the stage, whatever the
  // listing said.
  size_t files = 0;
  for (auto it = fs::recursive_directory_iterator(stage, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // symlink_status does not follow links, so a link written despite the listing is seen as what
    // it is and refused.
    auto status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status))
      return fail("the member " + it->path().lexically_relative(stage).string() + " is not a plain file");
    ++files;
  }
  if (ec) return fail("cannot read " + stage.string());
  // An archive holding only folders fails here, after unpacking.
  if (files == 0) return fail("the archive holds no files");
  result.ok = true;
  return result;
}

}  // namespace velmo
