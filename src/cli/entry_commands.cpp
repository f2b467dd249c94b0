// velmo-cli commands of the person's own entries, the dialogs of the Extra and Windows
// pages and of the Useful software list:
//   entry add NAME IMAGE_NAME (--derivate NAME | --mode MODE) [fields]   ExtraEntryDialog "nuovo"
//   entry modify ID [fields]                                             ExtraEntryDialog "modifica"
//   entry delete ID                                                      "Delete" on the Extra page
//   windows-copy add ID NAME IMAGE [--help-text T]                       WindowsEntryDialog
//   windows-copy delete ID                                               "Delete" on the Windows page
//   useful add NAME FILE_NAME [fields]                                   OtherEntryDialog
//   useful delete ID                                                     "Delete" of the Useful software list

#include <filesystem>
#include <iostream>
#include <map>

#include "catalogue/catalogue_files.h"
#include "catalogue/user_entry_forms.h"
#include "cli/cli.h"
#include "shell/session.h"

namespace velmo::cli {
namespace {

namespace fs = std::filesystem;

// The boot modes by their command-line names, in ComboMode's order.
const std::map<std::string, BootMode> kModes = {{"grub", BootMode::kGrub},
                                                {"grub-ram", BootMode::kGrubInRam},
                                                {"memdisk", BootMode::kMemdisk},
                                                {"memdisk-raw", BootMode::kMemdiskRaw},
                                                {"automenu", BootMode::kAutomenuIso},
                                                {"efi", BootMode::kEfiFile}};

// Adds, modifies and deletes the user's own Extra, Windows-copy and Useful software entries from
// the command line. Each subcommand parses into its own static EntryArgs. Its callback then fills
// a form object, calls the form's Save, and prints either the saved ID and name separated by a
// tab, or each field error the form reports. For a modification, only the options actually typed
// are copied; this is tracked through the CLI::Option pointers kept in "given". Deletions go
// through DeleteFrom, which finds the entry on its page, asks for confirmation, and then calls the
// delete function for that page.
struct EntryArgs {
  std::string id, name, image_name, image, derivate, mode, type, version, category, download, home, help, note;
  bool no_type = false;
  // Options given on the command line (a modification changes only those).
  std::map<std::string, CLI::Option*> given;
  // Returns true only for options that were registered in "given" and appeared at least once.
  // Options never put in the map, such as --notes or --assign, always read as not given.
  bool Given(const std::string& option) const {
    auto it = given.find(option);
    return it != given.end() && it->second->count() > 0;
  }
};

// Prints only the fields whose error text is non-empty, each labelled with its field name.
void PrintErrors(std::initializer_list<std::pair<const char*, const std::string*>> labels) {
  for (const auto& [field, error] : labels)
    if (!error->empty()) std::cerr << "velmo-cli: " << field << ": " << *error << "\n";
}

// A linear search that returns the first entry with a matching ID on that page. It prints which
// page was searched when nothing matches.
Software* FindIn(SoftwareList& list, const std::string& id, const char* page) {
  for (Software& e : list)
    if (e.ID == id) return &e;
  std::cerr << "velmo-cli: no entry " << id << " on the " << page << " page\n";
  return nullptr;
}

// The fields an add or a modification takes from the options.
void ApplyFields(const EntryArgs& a, ExtraForm& form, bool all) {
  // With all set, every field is copied, including empty ones, as an add needs. Without it, only
  // the options the user typed overwrite the form.
  auto take = [&](const char* option, std::string& field, const std::string& value) {
    if (all || a.Given(option)) field = value;
  };
  take("--name", form.EditName, a.name);
  take("--image-name", form.EditNameISO, a.image_name);
  take("--version", form.EditVersion, a.version);
  take("--category", form.EditCat, a.category);
  take("--download", form.EditDown, a.download);
  take("--home-page", form.EditHome, a.home);
  take("--help-text", form.EditHelp, a.help);
  take("--note", form.EditNote, a.note);
  // The type value is assigned after ToggleOwnType has run with CheckType on.
  if (a.Given("--type")) {
    form.CheckType = true;
    form.ToggleOwnType();
    form.ComboType = a.type;
  }
  // This runs after the --type block, so if both --type and --no-type are given, the entry ends up
  // with no type of its own.
  if (a.no_type) {
    form.CheckType = false;
    form.ToggleOwnType();
    form.ComboType.clear();
  }
}

int SaveExtra(Session& session, ExtraForm& form) {
  // A boot-mode warning is printed but does not stop the save.
  if (auto warning = form.ModeWarning()) std::cerr << "velmo-cli: warning: " << *warning << "\n";
  if (!form.Save(session.ctx)) {
    PrintErrors({{"name", &form.name_error},
                 {"image name", &form.nameiso_error},
                 {"derivate", &form.derivata_error},
                 {"type", &form.type_error}});
    return kFailed;
  }
  std::cout << form.saved.ID << "\t" << form.saved.Name << "\n";
  return kDone;
}

int AddExtra(Session& session, EntryArgs& a) {
  ExtraForm form(ExtraForm::kNew, ExtraDerivateNames(session.lists.derivates));
  ApplyFields(a, form, true);
  if (a.Given("--mode")) {
    form.ChooseOwnBootMode();
    // at() finds the name because --mode is checked against the keys of kModes. The enum value is
    // stored as an int in ComboMode.
    form.ComboMode = static_cast<int>(kModes.at(a.mode));
  } else {
    // A derivate that was named must be one of the form's derivates, and the full list is printed
    // when it is not. An empty derivate is passed to the form's own checks.
    if (!a.derivate.empty() &&
        std::find(form.derivates.begin(), form.derivates.end(), a.derivate) == form.derivates.end()) {
      std::cerr << "velmo-cli: no derivate " << a.derivate << "; the derivates are:";
      for (const auto& d : form.derivates) std::cerr << " " << d;
      std::cerr << "\n";
      return kFailed;
    }
    form.ComboDerivata = a.derivate;
  }
  int rc = SaveExtra(session, form);
  // Without --assign, the add ends once the entry is saved.
  if (rc != kDone || a.image.empty()) return rc;
  // --assign: the new entry joins its page, then gets its image as "Search ISO" gives it.
  Software entry = form.saved;
  entry.SourceFile = kExtraCatalogue;
  // The image is assigned to the copy stored in the Extra list, not to the local one, so the
  // selection refers to the listed entry.
  session.lists.extra.push_back(entry);
  const fs::path path = fs::absolute(a.image);
  return session.selection.AssignImage(session.lists.extra.back(), path.string()) ? kDone : kFailed;
}

int ModifyExtra(Session& session, EntryArgs& a) {
  Software* entry = FindIn(session.lists.extra, a.id, "Extra");
  if (!entry) return kFailed;
  // The form starts from the existing entry, and ApplyFields with all unset changes only what was
  // typed. The derivate and boot mode are not offered as options here.
  ExtraForm form(ExtraForm::kModify, ExtraDerivateNames(session.lists.derivates), entry);
  ApplyFields(a, form, false);
  return SaveExtra(session, form);
}

using Delete = bool (*)(AppContext&, Selection&, SoftwareList&, const std::string&);

int DeleteFrom(Session& session, SoftwareList& page, const char* page_name, const std::string& id, Delete remove) {
  Software* entry = FindIn(page, id, page_name);
  if (!entry) return kFailed;
  // If the user declines, the command fails and nothing is deleted.
  if (!ConfirmDelete(session.ctx, entry->Name)) return kFailed;
  // A false result from the page's delete function is reported as the entry not being one of the
  // user's own.
  if (!remove(session.ctx, session.selection, page, id)) {
    std::cerr << "velmo-cli: " << id << " is not an entry of your own: nothing was deleted\n";
    return kFailed;
  }
  std::cout << "deleted " << id << "\n";
  return kDone;
}

int AddWindowsCopy(Session& session, const EntryArgs& a) {
  Software* selected = FindIn(session.lists.windows, a.id, "Windows");
  if (!selected) return kFailed;
  // The copy is based on the entry that WindowsCopyBase returns for the selected one. When it
  // returns null, the command fails without printing anything here.
  const Software* base = WindowsCopyBase(session.ctx, session.lists.windows, selected);
  if (!base) return kFailed;
  const fs::path image = fs::absolute(a.image).lexically_normal();
  std::error_code ec;
  if (!fs::is_regular_file(image, ec)) {
    std::cerr << "velmo-cli: " << image.string() << " is not a file\n";
    return kFailed;
  }
  WindowsCopyForm form(*base);
  form.EditName = a.name;
  form.EditHelp = a.help;
  // Save runs only if Choose accepted the image, and a failure in either step prints both error
  // fields.
  if (!form.Choose(session.ctx, image.string()) || !form.Save(session.ctx)) {
    PrintErrors({{"name", &form.name_error}, {"image", &form.iso_error}});
    return kFailed;
  }
  std::cout << form.saved.ID << "\t" << form.saved.Name << "\n";
  return kDone;
}

// Every field is copied unconditionally; the "given" map is not consulted here.
int AddUseful(Session& session, const EntryArgs& a) {
  UsefulForm form;
  form.EditName = a.name;
  form.EditNameISO = a.image_name;
  form.EditVersion = a.version;
  form.EditDown = a.download;
  form.EditHome = a.home;
  form.EditCat = a.category;
  // The notes are stored in the form's help field.
  form.EditHelp = a.note;
  if (!form.Save(session.ctx)) {
    PrintErrors({{"name", &form.name_error}, {"file name", &form.nameiso_error}});
    return kFailed;
  }
  std::cout << form.saved.ID << "\t" << form.saved.Name << "\n";
  return kDone;
}

// The text fields shared by "entry add", "entry modify" and "useful add".
void AddFieldOptions(CLI::App* sub, EntryArgs& a, bool extra) {
  // Each option pointer is stored under its flag name so that Given can tell whether it was typed.
  a.given["--version"] = sub->add_option("--version", a.version, "the image's version");
  a.given["--category"] = sub->add_option("--category", a.category, "categories separated by \";\"");
  a.given["--download"] = sub->add_option("--download", a.download, "download link");
  a.given["--home-page"] = sub->add_option("--home-page", a.home, "home page (\"http://\" is put in front)");
  // The Useful form gets only --notes, which is not registered in "given", and gets none of the
  // Extra-only options.
  if (!extra) {
    sub->add_option("--notes", a.note, "notes");
    return;
  }
  a.given["--help-text"] = sub->add_option("--help-text", a.help, "help shown when the menu line is highlighted");
  a.given["--note"] = sub->add_option("--note", a.note, "notes");
  // --type accepts only these three category names.
  a.given["--type"] = sub->add_option("--type", a.type, "list the entry in that category's menu instead of Extra")
                          ->check(CLI::IsMember({"Antivirus", "Utility", "Linux"}));
}

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  // These are static so that the parsed values outlive Register for the callbacks. Windows copies
  // share one EntryArgs between add and delete.
  static EntryArgs add_args, modify_args, delete_args, copy_args, useful_args;
  std::vector<std::string> mode_names;
  // std::map iterates in key order, so the accepted mode names are listed alphabetically.
  for (const auto& [name, mode] : kModes) mode_names.push_back(name);

  auto* entry = app.add_subcommand("entry", "your own Extra entries (QIX_EXT.xml)");
  entry->require_subcommand(1);
  auto* add = entry->add_subcommand("add", "add an Extra entry: an image booted by a derivate or a boot mode");
  add->add_option("NAME", add_args.name, "the name in lists and boot menus")->required();
  add->add_option("IMAGE_NAME", add_args.image_name, "the image file name (.iso/.img; .efi for --mode efi)")
      ->required();
  auto* derivate = add->add_option("--derivate", add_args.derivate, "the derivate whose rule script installs it");
  add_args.given["--mode"] =
      add->add_option("--mode", add_args.mode,
                      "boot mode: grub, grub-ram, automenu (GRUB4DOS: will not boot here), memdisk, memdisk-raw, efi")
          ->check(CLI::IsMember(mode_names))
          ->excludes(derivate);
  add->add_option("--assign", add_args.image, "assign this image file to the new entry");
  AddFieldOptions(add, add_args, true);
  RunInSession(add, globals, run, [](Session& s) { return AddExtra(s, add_args); });

  auto* modify = entry->add_subcommand("modify", "change an Extra entry (its derivate and boot mode stay)");
  modify->add_option("ID", modify_args.id)->required();
  modify_args.given["--name"] = modify->add_option("--name", modify_args.name, "new name");
  modify_args.given["--image-name"] = modify->add_option("--image-name", modify_args.image_name, "new image name");
  // Ends up in no_type, which ApplyFields applies after any --type.
  modify->add_flag("--no-type", modify_args.no_type, "list the entry in the Extra menu again");
  AddFieldOptions(modify, modify_args, true);
  RunInSession(modify, globals, run, [](Session& s) { return ModifyExtra(s, modify_args); });

  auto* remove = entry->add_subcommand("delete", "delete an Extra entry (asks first)");
  remove->add_option("ID", delete_args.id)->required();
  RunInSession(remove, globals, run,
               [](Session& s) { return DeleteFrom(s, s.lists.extra, "Extra", delete_args.id, DeleteExtraEntry); });

  auto* copy = app.add_subcommand("windows-copy", "second entries of a Windows entry with images of their own");
  copy->require_subcommand(1);
  auto* copy_add = copy->add_subcommand("add", "add a copy of a Windows entry (or of the entry a copy was made from)");
  copy_add->add_option("ID", copy_args.id, "the Windows entry")->required();
  copy_add->add_option("NAME", copy_args.name, "the copy's name")->required();
  copy_add->add_option("IMAGE", copy_args.image, "its image file (.iso/.img)")->required();
  copy_add->add_option("--help-text", copy_args.help, "its help text");
  RunInSession(copy_add, globals, run, [](Session& s) { return AddWindowsCopy(s, copy_args); });
  auto* copy_delete = copy->add_subcommand("delete", "delete a copy (or a Windows entry's own name and image)");
  copy_delete->add_option("ID", copy_args.id)->required();
  RunInSession(copy_delete, globals, run,
               [](Session& s) { return DeleteFrom(s, s.lists.windows, "Windows", copy_args.id, DeleteWindowsEntry); });

  auto* useful = app.add_subcommand("useful", "your own Useful software (QIX_SOF_my.xml)");
  useful->require_subcommand(1);
  auto* useful_add = useful->add_subcommand("add", "add a program with its links and notes");
  useful_add->add_option("NAME", useful_args.name)->required();
  useful_add->add_option("FILE_NAME", useful_args.image_name, "the program's file name")->required();
  AddFieldOptions(useful_add, useful_args, false);
  RunInSession(useful_add, globals, run, [](Session& s) { return AddUseful(s, useful_args); });
  auto* useful_delete = useful->add_subcommand("delete", "delete a program you added (asks first)");
  useful_delete->add_option("ID", useful_args.id)->required();
  RunInSession(useful_delete, globals, run, [](Session& s) {
    return DeleteFrom(s, s.lists.useful, "Useful software", useful_args.id, DeleteUsefulEntry);
  });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
