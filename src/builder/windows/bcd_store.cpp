/*
 * Builds an empty registry hive byte by byte, then opens it through libhivex to read and edit a
 * BCD store's keys. Each accessor walks from the root to "Objects", then to the object's key, then
 * to "Elements", then to the key named by BcdElementName. Strings are written as UTF-16LE with
 * zero terminators, and integers as little-endian bytes. Create or Open must come before any other
 * call, and changes reach the file only through Commit. Failures record their text in error_
 * through Fail. RelocateBcdPaths combines the listing, reading and writing calls to rewrite path
 * prefixes.
 */
#include "builder/windows/bcd_store.h"

#include <hivex.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/ascii_text.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

hive_h* H(void* hive) { return static_cast<hive_h*>(hive); }

// Writes v least significant byte first. The caller must leave four bytes of room at `at`, since
// nothing checks the bounds.
void Put32(std::string& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& b, size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
std::uint32_t Get32(const std::string& b, size_t at) {
  std::uint32_t v = 0;
  // Each byte is cast to unsigned char first so that a byte such as 0xFF adds 0x000000FF rather
  // than a sign-extended 0xFFFFFFFF.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

// UTF-8 to UTF-16LE (the Basic Multilingual Plane is all a BCD path needs).
std::string Utf16(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = c;
    // The lead byte sets the length: 0xE0 and above takes two continuation bytes, 0xC0 and above
    // takes one, and anything lower passes as ASCII. For example, C3 A9 gives (0x03 << 6) | 0x29 =
    // 0xE9, which is written as E9 00.
    int extra = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) cp = c & (extra == 2 ? 0x0F : 0x1F);
    // The bound stops at a sequence cut off by the end of the text. In that case i still moves
    // past the end, so the outer loop ends.
    for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
    i += 1 + extra;
    out.push_back(static_cast<char>(cp & 0xFF));
    out.push_back(static_cast<char>((cp >> 8) & 0xFF));
  }
  return out;
}

}  // namespace

bool MakeEmptyHive(const fs::path& file, const std::string& root) {
  // The base block (4 KiB), then one hive bin of 4 KiB holding the root key ("nk"), the
  // security descriptor every key points to ("sk"), and one free cell for the rest.
  std::string hive(0x2000, '\0');
  std::memcpy(hive.data(), "regf", 4);
  Put32(hive, 0x04, 1);       // primary sequence
  Put32(hive, 0x08, 1);       // secondary sequence (equal: the hive is consistent)
  Put32(hive, 0x14, 1);       // major version
  Put32(hive, 0x18, 3);       // minor version
  Put32(hive, 0x1C, 0);       // primary file
  Put32(hive, 0x20, 1);       // direct memory load format
  Put32(hive, 0x24, 0x20);    // root cell, from the first bin
  Put32(hive, 0x28, 0x1000);  // size of the bins
  Put32(hive, 0x2C, 1);       // clustering factor
  std::uint32_t sum = 0;
  // The checksum XORs the 127 dwords before offset 0x1FC. A result of 0 becomes 1 and a result of
  // all ones becomes 0xFFFFFFFE, so neither of those two values is ever stored.
  for (size_t at = 0; at < 0x1FC; at += 4) sum ^= Get32(hive, at);
  if (sum == 0) sum = 1;
  if (sum == 0xFFFFFFFF) sum = 0xFFFFFFFE;
  Put32(hive, 0x1FC, sum);

  const size_t bin = 0x1000;
  std::memcpy(hive.data() + bin, "hbin", 4);
  Put32(hive, bin + 4, 0);
  Put32(hive, bin + 8, 0x1000);

  // Root key at 0x20.
  const size_t nk = bin + 0x20;
  // The key cell holds a 4-byte size, a 0x4C header and the ASCII name, rounded up to 8. For
  // "NewStoreRoot": 4 + 76 + 12 = 92, which rounds to 96 (0x60), so sk_offset is 0x80.
  const std::uint32_t sk_offset = 0x20 + ((4 + 0x4C + static_cast<std::uint32_t>(root.size()) + 7) & ~7u);
  const std::uint32_t nk_size = sk_offset - 0x20;
  // A negative cell size marks the cell as allocated.
  Put32(hive, nk, static_cast<std::uint32_t>(-static_cast<std::int32_t>(nk_size)));
  const size_t k = nk + 4;
  std::memcpy(hive.data() + k, "nk", 2);
  Put16(hive, k + 0x02, 0x2C);  // hive entry, not deletable, ASCII name
  // These offset fields, set to 0xFFFFFFFF, point to no list, because the root has no subkeys or
  // values yet.
  Put32(hive, k + 0x1C, 0xFFFFFFFF);
  Put32(hive, k + 0x20, 0xFFFFFFFF);
  Put32(hive, k + 0x28, 0xFFFFFFFF);
  Put32(hive, k + 0x2C, sk_offset);
  Put32(hive, k + 0x30, 0xFFFFFFFF);
  Put16(hive, k + 0x48, static_cast<std::uint16_t>(root.size()));
  std::memcpy(hive.data() + k + 0x4C, root.data(), root.size());

  // A self-relative security descriptor with no owner, group or lists.
  const size_t sk = bin + sk_offset;
  const std::uint32_t descriptor = 20;
  // The cell size is 4 + 20 + 20 + 7 = 51, which rounds down by ~7 to 48. The used space ends at
  // 0x80 + 0x30 = 0xB0.
  const std::uint32_t sk_size = (4 + 0x14 + descriptor + 7) & ~7u;
  Put32(hive, sk, static_cast<std::uint32_t>(-static_cast<std::int32_t>(sk_size)));
  std::memcpy(hive.data() + sk + 4, "sk", 2);
  // The forward and back links both point to this cell, which makes a circular list of one.
  Put32(hive, sk + 4 + 0x04, sk_offset);  // the list of descriptors: itself only
  Put32(hive, sk + 4 + 0x08, sk_offset);
  Put32(hive, sk + 4 + 0x0C, 1);  // one key refers to it
  Put32(hive, sk + 4 + 0x10, descriptor);
  hive[sk + 4 + 0x14] = 1;             // revision
  Put16(hive, sk + 4 + 0x16, 0x8000);  // self-relative

  const std::uint32_t used = sk_offset + sk_size;
  // The remainder, 0x1000 - 0xB0 = 0xF50 bytes for the root above, becomes one free cell. A
  // positive size marks it as free.
  Put32(hive, bin + used, 0x1000 - used);  // free cell: a positive size

  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(hive.data(), static_cast<std::streamsize>(hive.size()));
  out.flush();
  // The stream is flushed before its state is tested, so a failed write shows up in the return
  // value.
  return static_cast<bool>(out);
}

std::string BcdElementName(std::uint32_t element) {
  static const char* hex = "0123456789ABCDEF";
  std::string name(8, '0');
  // The digits are filled from the last one backwards, four bits at a time. For example,
  // 0x12000004 gives "12000004".
  for (int i = 7; i >= 0; --i, element >>= 4) name[i] = hex[element & 0xF];
  return name;
}

BcdStore::~BcdStore() {
  if (hive_) hivex_close(H(hive_));
}

bool BcdStore::Fail(const std::string& what) {
  // The errno text is appended only when errno is nonzero. Open and Commit clear errno before
  // their hivex call.
  error_ = what + (errno ? std::string(": ") + std::strerror(errno) : std::string());
  return false;
}

bool BcdStore::Create(const fs::path& file) {
  if (!MakeEmptyHive(file, "NewStoreRoot")) return Fail("cannot write " + file.string());
  // The store is opened writable so that the keys can be added. They stay in memory until Commit.
  if (!Open(file, true)) return false;
  hive_node_h root = hivex_root(H(hive_));
  if (!hivex_node_add_child(H(hive_), root, "Description") || !hivex_node_add_child(H(hive_), root, "Objects"))
    return Fail("cannot add the store's keys");
  return true;
}

bool BcdStore::Open(const fs::path& file, bool write) {
  // Reopening releases the previous hive first. file_ is kept even when the open fails, and Commit
  // then fails because hive_ is null.
  if (hive_) hivex_close(H(hive_));
  errno = 0;
  hive_ = hivex_open(file.c_str(), write ? HIVEX_OPEN_WRITE : 0);
  file_ = file;
  if (!hive_) return Fail("cannot open the BCD store " + file.string());
  return true;
}

bool BcdStore::Commit() {
  errno = 0;
  if (!hive_ || hivex_commit(H(hive_), file_.c_str(), 0) != 0) return Fail("cannot write " + file_.string());
  return true;
}

std::vector<std::string> BcdStore::Objects() {
  std::vector<std::string> names;
  if (!hive_) return names;
  hive_node_h objects = hivex_node_get_child(H(hive_), hivex_root(H(hive_)), "Objects");
  if (!objects) return names;
  hive_node_h* children = hivex_node_children(H(hive_), objects);
  // The hivex child array ends at a zero handle. The names and the array are allocated by hivex
  // and are released here with free.
  for (size_t i = 0; children && children[i]; ++i) {
    char* name = hivex_node_name(H(hive_), children[i]);
    if (name) names.emplace_back(name);
    free(name);
  }
  free(children);
  return names;
}

std::optional<std::uint32_t> BcdStore::ObjectType(const std::string& object) {
  if (!hive_) return std::nullopt;
  hive_node_h objects = hivex_node_get_child(H(hive_), hivex_root(H(hive_)), "Objects");
  hive_node_h key = objects ? hivex_node_get_child(H(hive_), objects, object.c_str()) : 0;
  hive_node_h description = key ? hivex_node_get_child(H(hive_), key, "Description") : 0;
  hive_value_h type = description ? hivex_node_get_value(H(hive_), description, "Type") : 0;
  if (!type) return std::nullopt;
  // The value is read as a dword without checking its stored type.
  return static_cast<std::uint32_t>(hivex_value_dword(H(hive_), type));
}

bool BcdStore::AddObject(const std::string& object, std::uint32_t type) {
  if (!hive_) return Fail("no store is open");
  hive_node_h objects = hivex_node_get_child(H(hive_), hivex_root(H(hive_)), "Objects");
  if (!objects) return Fail("the store has no Objects key");
  // Existing keys are reused, so calling this again on the same object only overwrites its Type.
  hive_node_h key = hivex_node_get_child(H(hive_), objects, object.c_str());
  if (!key) key = hivex_node_add_child(H(hive_), objects, object.c_str());
  if (!key) return Fail("cannot add " + object);
  hive_node_h description = hivex_node_get_child(H(hive_), key, "Description");
  if (!description) description = hivex_node_add_child(H(hive_), key, "Description");
  if (!hivex_node_get_child(H(hive_), key, "Elements") && !hivex_node_add_child(H(hive_), key, "Elements"))
    return Fail("cannot add the elements of " + object);
  std::string dword(4, '\0');
  Put32(dword, 0, type);
  hive_set_value value{const_cast<char*>("Type"), hive_t_REG_DWORD, 4, dword.data()};
  if (!description || hivex_node_set_value(H(hive_), description, &value, 0) != 0)
    return Fail("cannot set the type of " + object);
  return true;
}

// The node handle is returned as an integer, with 0 meaning absent. Only the element key is
// created here; the object and its "Elements" key must already exist, for example through
// AddObject.
std::int64_t BcdStore::ElementKey(const std::string& object, std::uint32_t element, bool create) {
  if (!hive_) return 0;
  hive_node_h objects = hivex_node_get_child(H(hive_), hivex_root(H(hive_)), "Objects");
  hive_node_h key = objects ? hivex_node_get_child(H(hive_), objects, object.c_str()) : 0;
  hive_node_h elements = key ? hivex_node_get_child(H(hive_), key, "Elements") : 0;
  if (!elements) return 0;
  const std::string name = BcdElementName(element);
  hive_node_h found = hivex_node_get_child(H(hive_), elements, name.c_str());
  if (!found && create) found = hivex_node_add_child(H(hive_), elements, name.c_str());
  return static_cast<std::int64_t>(found);
}

bool BcdStore::SetElement(const std::string& object, std::uint32_t element, int type, const std::string& data) {
  std::int64_t key = ElementKey(object, element, true);
  if (!key) return Fail("the store has no object " + object);
  // hive_set_value takes a non-const pointer, so the data is copied first.
  std::string copy = data;
  hive_set_value value{const_cast<char*>("Element"), static_cast<hive_type>(type), copy.size(), copy.data()};
  if (hivex_node_set_value(H(hive_), static_cast<hive_node_h>(key), &value, 0) != 0)
    return Fail("cannot set element " + BcdElementName(element) + " of " + object);
  return true;
}

bool BcdStore::SetString(const std::string& object, std::uint32_t element, const std::string& text) {
  // The two zero bytes end the string. For example, "ab" becomes 61 00 62 00 00 00.
  return SetElement(object, element, hive_t_REG_SZ, Utf16(text) + std::string(2, '\0'));
}

bool BcdStore::SetObject(const std::string& object, std::uint32_t element, const std::string& reference) {
  // An object reference is stored exactly like a string.
  return SetString(object, element, reference);
}

bool BcdStore::SetObjectList(const std::string& object, std::uint32_t element, const std::vector<std::string>& list) {
  std::string data;
  // Each entry gets its own terminator, and one more double zero ends the list. An empty list is
  // just 00 00.
  for (const auto& one : list) data += Utf16(one) + std::string(2, '\0');
  return SetElement(object, element, hive_t_REG_MULTI_SZ, data + std::string(2, '\0'));
}

bool BcdStore::SetInteger(const std::string& object, std::uint32_t element, std::uint64_t value) {
  std::string data(8, '\0');
  // The value is written as eight little-endian bytes. For example, a timeout of 30 is stored as
  // 1E followed by seven zero bytes.
  for (int i = 0; i < 8; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return SetElement(object, element, hive_t_REG_BINARY, data);
}

bool BcdStore::SetBoolean(const std::string& object, std::uint32_t element, bool value) {
  return SetElement(object, element, hive_t_REG_BINARY, std::string(1, value ? '\1' : '\0'));
}

std::optional<std::string> BcdStore::GetString(const std::string& object, std::uint32_t element) {
  std::int64_t key = ElementKey(object, element, false);
  if (!key) return std::nullopt;
  hive_value_h value = hivex_node_get_value(H(hive_), static_cast<hive_node_h>(key), "Element");
  if (!value) return std::nullopt;
  hive_type type;
  size_t len = 0;
  // Only REG_SZ values qualify, so device records and the binary integers come back as nullopt.
  if (hivex_value_type(H(hive_), value, &type, &len) != 0 || type != hive_t_REG_SZ) return std::nullopt;
  char* text = hivex_value_string(H(hive_), value);
  if (!text) return std::nullopt;
  std::string result(text);
  free(text);
  return result;
}

std::vector<std::uint32_t> BcdStore::Elements(const std::string& object) {
  std::vector<std::uint32_t> list;
  if (!hive_) return list;
  hive_node_h objects = hivex_node_get_child(H(hive_), hivex_root(H(hive_)), "Objects");
  hive_node_h key = objects ? hivex_node_get_child(H(hive_), objects, object.c_str()) : 0;
  hive_node_h elements = key ? hivex_node_get_child(H(hive_), key, "Elements") : 0;
  if (!elements) return list;
  hive_node_h* children = hivex_node_children(H(hive_), elements);
  for (size_t i = 0; children && children[i]; ++i) {
    char* name = hivex_node_name(H(hive_), children[i]);
    // Names are parsed as hex. A name that is not hex yields 0.
    if (name) list.push_back(static_cast<std::uint32_t>(std::strtoul(name, nullptr, 16)));
    free(name);
  }
  free(children);
  return list;
}

int RelocateBcdPaths(BcdStore& store, const std::string& folder) {
  int changed = 0;
  const std::string from = "\\sources\\";
  for (const auto& object : store.Objects()) {
    for (std::uint32_t element : store.Elements(object)) {
      auto text = store.GetString(object, element);
      // The prefix is compared after lowering it, against a pattern that is already lower case, so
      // "\SOURCES\" also matches. For example, "\sources\boot.wim" with folder "WIN10" becomes
      // "\WIN10\boot.wim". Any failed SetString is left out of the count.
      if (!text || text->size() < from.size() || LowerAscii(text->substr(0, from.size())) != from) continue;
      if (store.SetString(object, element, "\\" + folder + "\\" + text->substr(from.size()))) ++changed;
    }
  }
  return changed;
}

}  // namespace velmo
