/*
 * Turns the text 7-Zip prints for a listing or a test into ArchiveMember records and yes/no
 * answers. ParseArchiveListing splits the output with Lines, finds dash lines with IsDashLine,
 * takes the column starts from each opening dash line through ColumnsOf and passes each member
 * line to MemberOf, which cuts the fixed columns and rejects lines of the wrong shape.
 * WimsOverFat32Limit filters those records. OutputSaysEverythingIsOk, ListingArchiveType and
 * IsDiscOrDiskImageType each read other parts of the output on their own.
 */
#include "app/archive_listing.h"

#include "app/ascii_text.h"

namespace velmo {

namespace {

// Column starts and ends as byte offsets into a member line. The defaults are the positions in the
// header's sample line (attributes 20..24, size 26..37, name from 53). They serve "-ba" output and
// any dash line that does not split into five runs.
struct Columns {
  size_t attr = 20, attr_end = 25;
  size_t size = 26, size_end = 38;
  size_t name = 53;
};

// Splits at LF and drops one CR before it. A final LF still yields an empty last line, so "a\n"
// gives "a" and "", and empty text gives one empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == text.size()) break;
    start = nl + 1;
  }
  return lines;
}

bool IsDashLine(std::string_view line) {
  // Needs at least 20 characters, a leading dash and nothing but dashes and blanks, so a blank
  // line or a short rule does not count.
  if (line.size() < 20 || line[0] != '-') return false;
  for (char c : line)
    if (c != '-' && c != ' ') return false;
  return true;
}

// The runs of dashes are the columns: date+time, attributes, size, compressed, name.
std::optional<Columns> ColumnsOf(std::string_view dashes) {
  // Each run is a [start, end) pair for one stretch of dashes; for example "---- --" gives (0,4)
  // and (5,7).
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < dashes.size();) {
    if (dashes[i] != '-') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < dashes.size() && dashes[j] == '-') ++j;
    runs.emplace_back(i, j);
    i = j;
  }
  // Any count other than five runs returns nothing, and the caller then falls back on the default
  // Columns.
  if (runs.size() != 5) return std::nullopt;
  Columns c;
  c.attr = runs[1].first;
  c.attr_end = runs[1].second;
  c.size = runs[2].first;
  c.size_end = runs[2].second;
  c.name = runs[4].first;
  return c;
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::optional<ArchiveMember> MemberOf(std::string_view line, const Columns& c) {
  // The name must follow a blank and hold at least one byte. With the default columns, line[52] is
  // that blank.
  if (line.size() <= c.name || line[c.name - 1] != ' ') return std::nullopt;
  // A blank anywhere in the attribute field rejects the line, so every accepted member has a full
  // attribute field.
  std::string_view attr = line.substr(c.attr, c.attr_end - c.attr);
  for (char ch : attr)
    if (ch == ' ') return std::nullopt;
  // A blank size field is allowed and leaves size empty. Otherwise the field may hold only digits,
  // read in base 10: "   2392304" gives 2392304.
  std::string_view size_text = TrimView(line.substr(c.size, c.size_end - c.size));
  std::optional<std::uint64_t> size;
  if (!size_text.empty()) {
    std::uint64_t value = 0;
    for (char ch : size_text) {
      if (ch < '0' || ch > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    size = value;
  }
  // Blanks between the columns are part of the shape.
  if (line[c.attr - 1] != ' ' || line[c.size - 1] != ' ') return std::nullopt;
  ArchiveMember m;
  m.name = std::string(line.substr(c.name));
  m.size = size;
  // Any 'D' in the attribute field marks a folder, as in "D....".
  m.folder = attr.find('D') != std::string_view::npos;
  m.line = std::string(line);
  if (m.name.empty()) return std::nullopt;
  return m;
}

}  // namespace

// Works in two passes. The first only checks whether any dash line exists. Without one, every line
// is tried with the default columns. With one, only lines inside the dash-line blocks count.
std::vector<ArchiveMember> ParseArchiveListing(std::string_view output) {
  std::vector<ArchiveMember> members;
  auto lines = Lines(output);
  bool has_dashes = false;
  for (auto line : lines)
    if (IsDashLine(line)) has_dashes = true;

  if (!has_dashes) {  // "-ba": nothing but member lines
    Columns c;
    for (auto line : lines)
      if (auto m = MemberOf(line, c)) members.push_back(std::move(*m));
    return members;
  }
  // Member lines sit between a dash line and the next one (once per listed archive).
  bool inside = false;
  Columns columns;
  for (auto line : lines) {
    if (IsDashLine(line)) {
      // Dash lines alternate between opening and closing a block. An opening one also sets the
      // columns for that block, falling back to the defaults when it does not split into five
      // runs.
      inside = !inside;
      if (inside) columns = ColumnsOf(line).value_or(Columns{});
      continue;
    }
    if (inside)
      if (auto m = MemberOf(line, columns)) members.push_back(std::move(*m));
  }
  return members;
}

// Lines strips the CR and TrimView strips blanks at both ends, so an indented or CR LF-ended
// success line matches, but a line with more text does not.
bool OutputSaysEverythingIsOk(std::string_view output) {
  for (auto line : Lines(output))
    if (TrimView(line) == "Everything is Ok") return true;
  return false;
}

// Keeps files, not folders, whose size is known and strictly above kFat32FileLimit. A member with
// a blank size never counts.
std::vector<ArchiveMember> WimsOverFat32Limit(const std::vector<ArchiveMember>& members) {
  std::vector<ArchiveMember> over;
  for (const auto& m : members) {
    if (m.folder || !m.size || *m.size <= kFat32FileLimit) continue;
    // The first eight bytes, folded to lowercase, must be "sources/" or "sources\\".
    // "Sources/install.wim" matches; "sources.txt" does not.
    const std::string head = LowerAscii(m.name.substr(0, 8));
    if (head == "sources/" || head == "sources\\") over.push_back(m);
  }
  return over;
}

// Scans lines up to the first one starting with ten dashes. Returns the text after the first "Type
// = " found before it, or an empty string when none is found.
std::string ListingArchiveType(std::string_view output) {
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The members' block begins after the dash line: a member has no "Type".
    if (line.rfind("----------", 0) == 0) break;
    if (line.rfind("Type = ", 0) == 0) return std::string(line.substr(7));
  }
  return {};
}

bool IsDiscOrDiskImageType(std::string_view type) {
  static constexpr std::string_view kImageTypes[] = {"iso", "udf", "mbr",  "gpt",  "apm", "fat",  "ntfs", "ext",
                                                     "hfs", "vhd", "vhdx", "vmdk", "vdi", "qcow", "dmg",  "squashfs"};
  // The whole name must match after ASCII lowercasing, so "Iso" and "ISO" count but "iso9660" does
  // not.
  const std::string lower = LowerAscii(std::string(type));
  for (std::string_view known : kImageTypes)
    if (lower == known) return true;
  return false;
}

}  // namespace velmo
