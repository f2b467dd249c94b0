/*
 * Builds and saves the rows of the blacklist dialog. The overload taking a DeviceSystem gathers
 * the scan inputs, parses lsblk and collects the disks. The overload taking disks fills the
 * captions and the rows from those disks and from the stored USB/BLUnit setting. Save writes the
 * ticked identities back to USB/BLUnit. Rows are keyed by unit identity, so a disk reported twice,
 * or a stored unit that is plugged in, gives a single row.
 */
#include "devices/blacklist.h"

#include <algorithm>
#include <cctype>

#include "app/context.h"
#include "app/settings_strings.h"
#include "devices/device_strings.h"
#include "devices/device_system.h"

namespace velmo {

bool IsUnitIdentity(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_';
  });
}

void BlacklistForm::FormShow(const AppContext& ctx, const std::vector<RawDisk>& disks) {
  caption = rsblacklistunit.Text();
  LabelDescr = rschooseunit.Text();
  BtnSave = rssave.Text();
  BtnClear = rsclear.Text();
  rows.clear();
  for (const auto& disk : disks) {
    if (disk.system) continue;
    // A second disk with the same identity is skipped; the first one keeps the row.
    if (std::any_of(rows.begin(), rows.end(), [&](const BlacklistRow& r) { return r.identity == disk.unit_id; }))
      continue;
    rows.push_back({disk.unit_id, disk.caption.value_or(rsunknown.Text()), disk.serial.value_or(rsunknown.Text()),
                    disk.device, false});
  }
  for (const auto& unit : SplitBlUnit(ctx.settings.ReadString("USB", "BLUnit", ""))) {
    // Items holding any other character, such as a blank, are skipped, and so are empty items.
    if (!IsUnitIdentity(unit)) continue;
    auto row = std::find_if(rows.begin(), rows.end(), [&](const BlacklistRow& r) { return r.identity == unit; });
    if (row == rows.end()) {
      rows.push_back({unit, rsnotconnected.Text(), "", "", true});
    } else {
      row->checked = true;
    }
  }
}

bool BlacklistForm::FormShow(const AppContext& ctx, const DeviceSystem& system, std::string* error) {
  std::string failure;
  ScanInputs inputs = system.Gather(failure);
  LsblkTree tree = ParseLsblk(inputs.lsblk_json);
  const bool read = failure.empty() && tree.ok();
  // When reading fails, the list overload gets no disks, so every row is a stored unit, ticked and
  // marked not connected.
  FormShow(ctx, read ? CollectDisks(tree.devices, inputs) : std::vector<RawDisk>{});
  if (!read && error) *error = failure.empty() ? tree.error : failure;
  return read;
}

bool BlacklistForm::Save(const AppContext& ctx) const {
  std::vector<std::string> ticked;
  for (const auto& row : rows)
    if (row.checked) ticked.push_back(row.identity);
  return ctx.settings.WriteString("USB", "BLUnit", JoinBlUnit(ticked));
}

}  // namespace velmo
