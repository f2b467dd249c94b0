#pragma once
// A Windows boot configuration store (the boot manager's "BCD" file) edited here in
// place of bcdedit. A BCD store is a registry hive: under its root, "Objects" holds one
// key per object ({GUID}) with "Description\Type" (REG_DWORD, the object's kind) and
// "Elements\XXXXXXXX" (the element type in hex) whose value "Element" holds the
// element's data: strings and object references as REG_SZ, object lists as
// REG_MULTI_SZ, integers as 8 bytes and booleans as 1 byte of REG_BINARY. Devices are
// REG_BINARY records of their own; they are read and written whole, never interpreted.
// libhivex reads and writes the hive.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

// Well-known objects and element types (the names bcdedit shows in brackets).
inline constexpr const char* kBcdBootMgr = "{9dea862c-5cdd-4e70-acc1-f32b344d4795}";
inline constexpr const char* kBcdRamdiskOptions = "{ae5534e0-a924-466c-b836-758539a3ee3a}";
enum BcdElement : std::uint32_t {
  kBcdApplicationDevice = 0x11000001,  // device
  kBcdApplicationPath = 0x12000002,    // path
  kBcdDescription = 0x12000004,        // description
  kBcdPreferredLocale = 0x12000005,    // locale
  kBcdDefaultObject = 0x23000003,      // default
  kBcdDisplayOrder = 0x24000001,       // displayorder
  kBcdTimeout = 0x25000004,            // timeout
  kBcdOsDevice = 0x21000001,           // osdevice
  kBcdSystemRoot = 0x22000002,         // systemroot
  kBcdDetectHal = 0x26000010,          // detecthal
  kBcdWinPe = 0x26000022,              // winpe
  kBcdSdiDevice = 0x31000003,          // ramdisksdidevice
  kBcdSdiPath = 0x32000004,            // ramdisksdipath
};
// Object kinds (Description\Type).
inline constexpr std::uint32_t kBcdTypeBootMgr = 0x10100002;
inline constexpr std::uint32_t kBcdTypeOsLoader = 0x10200003;
inline constexpr std::uint32_t kBcdTypeDevice = 0x30000000;

// Writes an empty registry hive (a root key named `root` and nothing else) to `file`.
// False when it cannot be written.
bool MakeEmptyHive(const std::filesystem::path& file, const std::string& root);

class BcdStore {
 public:
  BcdStore() = default;
  ~BcdStore();
  BcdStore(const BcdStore&) = delete;
  BcdStore& operator=(const BcdStore&) = delete;

  // A new, empty store (root "NewStoreRoot" with "Description" and "Objects").
  bool Create(const std::filesystem::path& file);
  bool Open(const std::filesystem::path& file, bool write);
  // Writes the changes back to the file that was opened.
  bool Commit();
  const std::string& error() const { return error_; }

  std::vector<std::string> Objects();
  std::optional<std::uint32_t> ObjectType(const std::string& object);
  bool AddObject(const std::string& object, std::uint32_t type);

  bool SetString(const std::string& object, std::uint32_t element, const std::string& text);
  bool SetObject(const std::string& object, std::uint32_t element, const std::string& reference);
  bool SetObjectList(const std::string& object, std::uint32_t element, const std::vector<std::string>& list);
  bool SetInteger(const std::string& object, std::uint32_t element, std::uint64_t value);
  bool SetBoolean(const std::string& object, std::uint32_t element, bool value);

  std::optional<std::string> GetString(const std::string& object, std::uint32_t element);
  std::vector<std::uint32_t> Elements(const std::string& object);

 private:
  std::int64_t ElementKey(const std::string& object, std::uint32_t element, bool create);
  bool SetElement(const std::string& object, std::uint32_t element, int type, const std::string& data);
  bool Fail(const std::string& what);

  void* hive_ = nullptr;
  std::filesystem::path file_;
  std::string error_;
};

// The element key's name: eight upper-case hex digits.
std::string BcdElementName(std::uint32_t element);

// Moves the store's string paths that begin with "\sources\" into the
// stick's folder of one image ("\" + folder + "\..."): what the boot manager reads as a
// path (application path, SDI path) then finds the files where this stick keeps them.
// Returns the number of elements changed.
int RelocateBcdPaths(BcdStore& store, const std::string& folder);

}  // namespace velmo
