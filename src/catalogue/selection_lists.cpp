// Select all, deselect all, and selection lists (charger.xml and saved lists).

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/selection.h"
#include "catalogue/state_files.h"

namespace velmo {

namespace fs = std::filesystem;

// SelectionSize restarts at BaseSize() rather than zero, while SelectedBytes and the per-entry
// record in added_ are emptied.
void Selection::UntickAll() {
  SelectedList.clear();
  added_.clear();
  SelectionSize = BaseSize();
  SelectedBytes = 0;
}

// charger.xml is removed first so that Add, called with record set to true, builds it anew from
// the entries that get ticked here. Without iso_loaded.xml the selection simply stays empty.
void Selection::SelectAll() {
  UntickAll();
  std::error_code ec;
  fs::remove(Charger(), ec);
  // Every entry with an assigned image, as iso_loaded.xml knows them.
  if (!fs::exists(ctx_.cfg() / kIsoLoadedFile, ec)) return;
  for (int page = 0; page < CatalogueLists::kPages; ++page)
    for (auto& entry : *lists_.Page(page))
      if (entry.HasImage()) Add(entry, true);
}

void Selection::DeselectAll() {
  UntickAll();
  std::error_code ec;
  fs::remove(Charger(), ec);
}

bool Selection::SaveList(const fs::path& file) {
  // An empty selection writes no file and returns false.
  if (SelectedList.empty()) return false;
  ctx_.settings.WriteString("File", "ListFolder", file.parent_path().string());
  return WriteSelection(ctx_, file, SelectedList);
}

void Selection::LoadList(const fs::path& file) {
  UntickAll();
  std::error_code ec;
  fs::remove(Charger(), ec);
  ctx_.settings.WriteString("File", "ListFolder", file.parent_path().string());
  LoadCharger(file);
}

void Selection::LoadCharger(const fs::path& file) {
  const bool persistence = ctx_.settings.ReadBool("USB", "Persistence", true);
  std::error_code ec;
  // When the file being read is charger.xml itself, Add does not record, so the items are not
  // written again into the file just read. An error here counts as not equivalent.
  const bool is_charger = fs::equivalent(file, Charger(), ec);
  for (const auto& item : ReadCharger(ctx_, file)) {
    Software* entry = lists_.Find(item.ID, item.QIX_XML);
    // Items are skipped when their entry is unknown, has no existing image, or is already
    // selected, which also drops duplicates in the file.
    if (!entry || !entry->HasImage() || IsSelected(entry->ID)) continue;
    if (persistence && item.HasPersistence) entry->Persistence = item.Persistence;
    entry->Overwrite = item.Overwrite;
    Add(*entry, !is_charger);
  }
}

}  // namespace velmo
