/*
 * Seeds each user's CFG/ from the packaged catalogue and reads a stored file's date without
 * deciphering it whole. StoredCatalogueDate deciphers lines until the root's start tag and takes
 * its first attribute. VersionIn keeps the greatest of those dates over the packaged file names.
 * SeedUserCatalogue compares the packaged and user versions, then copies files with CopyWhole,
 * which writes to a temporary name beside the target and moves it into place.
 */
#include "catalogue/packaged_catalogue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/context.h"
#include "catalogue/catalogue_key.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/cipher.h"
#include "catalogue/enciphered_file.h"
#include "platform/files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// The catalogue's version in `folder`: the latest date of its files `names`, or "".
std::string VersionIn(const fs::path& folder, const std::vector<fs::path>& names, const Cipher& cipher) {
  std::string latest;
  // Dates compare as text, and "" sorts below any date, so an unreadable file never lowers the
  // result: "2026-12-01 10.00" beats "2026-11-30 23.00".
  for (const auto& name : names) latest = std::max(latest, StoredCatalogueDate(folder / name, cipher));
  return latest;
}

// `from` copied over `to`, whole.
WriteOutcome CopyWhole(const fs::path& from, const fs::path& to) {
  const fs::path temporary = TemporaryNameBeside(to);
  std::error_code ec;
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    // The partial temporary is removed, so a failed copy leaves the target as it was.
    fs::remove(temporary, ec);
    return {"cannot copy " + from.string() + " to " + temporary.string() + ": " + ec.message()};
  }
  return MoveIntoPlace(temporary, to);
}

}  // namespace

std::string StoredCatalogueDate(const fs::path& file, const Cipher& cipher) {
  std::ifstream in(file, std::ios::binary);
  bool declared = false;
  for (std::string line; std::getline(in, line);) {
    const std::string text = cipher.Decipher(StripBlanksAndControls(line));
    if (!declared) {
      // Lines before the one that deciphers exactly to the declaration are skipped.
      declared = text == kXmlDeclaration;
      continue;
    }
    // After the declaration, blank, comment and processing-instruction lines are passed over; the
    // first other line is taken as the root's start tag.
    if (text.empty() || text.rfind("<!--", 0) == 0 || text.rfind("<?", 0) == 0) continue;
    // The root's start tag, on its line as the writer renders it: <root first="value" ...>
    const size_t equals = text.find('=');
    // Only the first '=' is used, which gives the first attribute: in <root
    // first="2026-12-01-10:00">, quote is '"' and the value runs up to the next '"'.
    if (text[0] != '<' || equals == std::string::npos || equals + 1 >= text.size()) return {};
    const char quote = text[equals + 1];
    const size_t end = text.find(quote, equals + 2);
    if ((quote != '"' && quote != '\'') || end == std::string::npos) return {};
    // A value that CatalogueVersion does not turn into a version shape gives "".
    std::string version = CatalogueVersion(std::string_view(text).substr(equals + 2, end - equals - 2));
    return IsCatalogueVersion(version) ? version : std::string();
  }
  // No declaration, or no line after it, gives "".
  return {};
}

CatalogueSeed SeedUserCatalogue(AppContext& ctx) {
  CatalogueSeed seed;
  const fs::path packaged = ctx.layout.PackagedCatalogue();
  std::error_code ec;
  // Without a packaged folder nothing is seeded and the seed stays empty.
  if (packaged.empty() || !fs::is_directory(packaged, ec)) return seed;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(packaged, ec))
    if (entry.is_regular_file(ec)) files.push_back(entry.path().filename());

  const fs::path user = ctx.cfg();
  fs::create_directories(user, ec);
  // Under a key that opens nothing no version reads: only missing files are copied.
  if (const std::string key = SettingsCatalogueKey(ctx); IsUsableKey(key)) {
    const Cipher cipher(key);
    seed.packaged_version = VersionIn(packaged, files, cipher);
    seed.user_version = VersionIn(user, files, cipher);
  }
  // Versions of one shape compare as text; a user's catalogue without one is older than any.
  const bool newer = !seed.packaged_version.empty() && seed.user_version < seed.packaged_version;
  // replaced is set only when a newer catalogue overwrites at least one existing user file; a
  // first start where every file is missing reports copies, not a replacement.
  seed.replaced = newer && std::any_of(files.begin(), files.end(), [&](const fs::path& name) {
                    std::error_code ignore;
                    return fs::exists(user / name, ignore);
                  });

  for (const auto& name : files) {
    // When newer, every packaged file is copied, existing ones included.
    if (!newer && fs::exists(user / name, ec)) continue;
    if (WriteOutcome copied = CopyWhole(packaged / name, user / name); !copied) {
      seed.error = copied.error;
      ctx.log.WriteCriticalLog("Catalogue: " + copied.error);
      // A failed copy is logged and its error kept (the last one wins), and the remaining files
      // are still copied.
      continue;
    }
    ++seed.copied;
  }
  if (seed.replaced)
    ctx.log.WriteLog("Catalogue " + seed.packaged_version + " of " + packaged.string() + " replaces " +
                     (seed.user_version.empty() ? std::string("an unreadable one") : seed.user_version) + " in " +
                     user.string());
  else if (seed.copied > 0)
    ctx.log.WriteLog("Catalogue: " + std::to_string(seed.copied) + " files copied from " + packaged.string() + " to " +
                     user.string());
  return seed;
}

}  // namespace velmo
