#pragma once
// The core of the blacklist dialog BlacklistForm ("Blacklist Unit"). There are no drive
// letters here: the dialog lists the units (disks) by model and serial, each with a
// check box, and BLUnit stores the identities of the ticked ones (see UnitIdentity),
// ";"-separated in alphabetical order. Units BLUnit names that are not plugged in are
// listed too, so they can be unticked.

#include <string>
#include <vector>

#include "devices/discovery.h"

namespace velmo {

struct AppContext;
struct DeviceSystem;

struct BlacklistRow {
  std::string identity;
  std::string model;   // "Unknown" when the disk reports none
  std::string serial;  // "Unknown" when the disk reports none
  std::string device;  // "/dev/sdb"; empty when not connected
  bool checked = false;
};

class BlacklistForm {
 public:
  std::string caption;     // "Blacklist Unit"
  std::string LabelDescr;  // "Choose the Unit that you want hide:"
  std::string BtnSave;     // "Save"
  std::string BtnClear;    // "Clear"
  std::vector<BlacklistRow> rows;

  // FormShow: one row per disk (the running system's excepted) in discovery order, then
  // the stored units not connected; rows BLUnit names are ticked. Items of BLUnit that
  // are not identities are ignored.
  void FormShow(const AppContext& ctx, const std::vector<RawDisk>& disks);
  // Reads the disks through the system and shows them; false, with why in `error`, when
  // they could not be read (then only the stored units are listed).
  bool FormShow(const AppContext& ctx, const DeviceSystem& system, std::string* error = nullptr);
  // Save: writes the ticked identities as BLUnit (the dialog's Clear writes nothing).
  bool Save(const AppContext& ctx) const;
};

// Whether a BLUnit item can be a unit identity (letters, digits, '.', '-', '_').
bool IsUnitIdentity(const std::string& text);

}  // namespace velmo
