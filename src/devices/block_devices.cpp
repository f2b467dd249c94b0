/*
 * Turns lsblk's JSON, mountinfo lines and a swaps table into plain records. ParseLsblk reads each
 * device through ReadNode, recursing into its children. ReadNode's helpers accept a field as a
 * JSON string, number or boolean, and give nullopt when it is missing, null or of another shape.
 * The mount and swap parsers split lines on whitespace and undo the kernel's octal escapes in
 * paths. A malformed line is dropped rather than failing the whole parse.
 */
#include "devices/block_devices.h"

#include <sstream>

#include <nlohmann/json.hpp>

namespace velmo {

namespace {

using Json = nlohmann::json;

std::string Trim(const std::string& text) {
  // Empty or all-blank text gives an empty string.
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// lsblk pads vendor and model to their sysfs width; older releases print numbers and
// booleans as strings ("1", "0"): both shapes are read.
std::optional<std::string> Text(const Json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end() || it->is_null()) return std::nullopt;
  // Strings are trimmed, so a padded "Samsung   " becomes "Samsung". Integers become decimal text
  // and booleans "1" or "0"; floating numbers, arrays and objects give nullopt.
  if (it->is_string()) return Trim(it->get<std::string>());
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  if (it->is_boolean()) return it->get<bool>() ? "1" : "0";
  return std::nullopt;
}

std::optional<std::int64_t> Number(const Json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  // A non-integer number is truncated toward zero: 1.9 gives 1.
  if (it->is_number()) return static_cast<std::int64_t>(it->get<double>());
  if (it->is_string()) {
    try {
      size_t used = 0;
      std::int64_t value = std::stoll(it->get<std::string>(), &used);
      // Only a string consumed entirely counts: "512" gives 512, while "512K" gives nullopt. stoll
      // throws on text without digits or on overflow, and the catch turns that into nullopt.
      if (used == it->get<std::string>().size()) return value;
    } catch (...) {
    }
  }
  return std::nullopt;
}

std::optional<bool> Flag(const Json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end() || it->is_null()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number_integer()) return it->get<std::int64_t>() != 0;
  // Only the string "1" is true; "0", "true" or any other text is false.
  if (it->is_string()) return it->get<std::string>() == "1";
  return std::nullopt;
}

BlockNode ReadNode(const Json& node) {
  BlockNode out;
  // A missing name becomes an empty string rather than nullopt.
  out.name = Text(node, "name").value_or("");
  out.path = Text(node, "path");
  out.maj_min = Text(node, "maj:min");
  out.type = Text(node, "type");
  out.tran = Text(node, "tran");
  out.vendor = Text(node, "vendor");
  out.model = Text(node, "model");
  out.serial = Text(node, "serial");
  out.pttype = Text(node, "pttype");
  out.parttype = Text(node, "parttype");
  out.fstype = Text(node, "fstype");
  out.fsver = Text(node, "fsver");
  out.label = Text(node, "label");
  out.uuid = Text(node, "uuid");
  out.size = Number(node, "size");
  out.log_sec = Number(node, "log-sec");
  out.fssize = Number(node, "fssize");
  out.fsavail = Number(node, "fsavail");
  out.rm = Flag(node, "rm");
  out.hotplug = Flag(node, "hotplug");
  out.ro = Flag(node, "ro");
  // A "mountpoints" array wins over a single "mountpoint", and its null items are left out.
  if (auto it = node.find("mountpoints"); it != node.end() && it->is_array()) {
    for (const auto& mp : *it)
      if (mp.is_string()) out.mountpoints.push_back(mp.get<std::string>());
  } else if (auto single = Text(node, "mountpoint")) {
    out.mountpoints.push_back(*single);
  }
  if (auto it = node.find("children"); it != node.end() && it->is_array())
    for (const auto& child : *it) out.children.push_back(ReadNode(child));
  return out;
}

// The kernel writes blanks, tabs, newlines and backslashes in mount paths as octal
// escapes ("\040").
std::string DecodeOctal(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash is decoded only when three more characters follow and all are octal digits:
    // "a\040b" gives "a b". Anything else, as "\09x" or a backslash near the end, is copied as it
    // is.
    if (text[i] == '\\' && i + 3 < text.size()) {
      std::string digits = text.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

LsblkTree ParseLsblk(const std::string& json) {
  LsblkTree tree;
  // Parsing without exceptions: invalid text gives a discarded value instead of throwing.
  Json doc = Json::parse(json, nullptr, false);
  if (doc.is_discarded()) {
    tree.error = "lsblk printed no valid JSON";
    return tree;
  }
  auto it = doc.find("blockdevices");
  // The top level must be an object with a "blockdevices" array. Otherwise the error is set and
  // the device list stays empty.
  if (!doc.is_object() || it == doc.end() || !it->is_array()) {
    tree.error = "lsblk's JSON has no \"blockdevices\" list";
    return tree;
  }
  for (const auto& node : *it) tree.devices.push_back(ReadNode(node));
  return tree;
}

std::vector<MountInfoEntry> ParseMountInfo(const std::string& text) {
  std::vector<MountInfoEntry> entries;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> parts;
    for (std::string field; fields >> field;) parts.push_back(field);
    // id parent maj:min root target options [optional...] - fstype source superoptions
    size_t dash = 0;
    // The first six fields are fixed, so the "-" separator is looked for from field 6, after any
    // optional fields.
    for (size_t i = 6; i < parts.size(); ++i)
      if (parts[i] == "-") {
        dash = i;
        break;
      }
    // Lines with fewer than 7 fields, no "-", or fewer than two fields after it are skipped.
    // Otherwise maj:min is field 2, the target is field 4, and the fstype and source are the two
    // fields after "-".
    if (parts.size() < 7 || dash == 0 || dash + 2 >= parts.size()) continue;
    MountInfoEntry entry;
    entry.maj_min = parts[2];
    entry.target = DecodeOctal(parts[4]);
    entry.fstype = parts[dash + 1];
    entry.source = DecodeOctal(parts[dash + 2]);
    entries.push_back(entry);
  }
  return entries;
}

std::vector<std::string> ParseSwaps(const std::string& text) {
  std::vector<std::string> devices;
  std::istringstream in(text);
  std::string line;
  // The header line is discarded; empty text gives an empty list.
  std::getline(in, line);  // "Filename Type Size Used Priority"
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    // Only the first field of each line is kept, and blank lines add nothing.
    if (fields >> name) devices.push_back(DecodeOctal(name));
  }
  return devices;
}

}  // namespace velmo
