// velmo-cli commands of the UEFI items and the Extra menu:
//   efi on|off                  "Use menu EFI"
//   efi secure-boot on|off      "Enable Signed for Secure Boot"
//   uefi-loader grub2|refind|clover
//   extra add-file|add-folder|add-item|load-menu-isolinux|load-menu-grub4dos|
//         remove-file|remove-folder|remove-item|reset-menu|reset-files|list

#include <filesystem>
#include <iostream>
#include <utility>

#include "app/context.h"
#include "app/format.h"
#include "cli/cli.h"
#include "menus/extra_menu.h"
#include "menus/uefi_loader.h"

namespace velmo::cli {
namespace {

namespace fs = std::filesystem;

// Switches the UEFI settings and edits the Extra menu from the command line. Each subcommand's
// callback stores in run a closure that, when called, builds an AppContext from the globals and
// calls the matching menu or settings function. Options are parsed into one static ExtraArgs. The
// extra subcommands are built by a local helper, with path_op checking that a path exists before
// use and bool_op turning a success flag into kDone or kFailed.
struct ExtraArgs {
  std::string path;
  std::string name, kernel, append;
  std::string on_off;
  std::string loader;
};

int SetMenuEfi(Globals& globals, const std::string& on_off) {
  AppContext ctx(globals.Layout(), globals.ui);
  const bool wanted = on_off == "on";
  // The switch is made only when the stored state differs, so "efi on" when it is already on
  // writes nothing and succeeds.
  if (MenuEfiEnabled(ctx.settings) != wanted) {
    // No selection here: the totals only show the size the menus themselves need.
    SelectionTotals totals;
    SpaceIndicator indicator;
    SwitchMenuEfi(ctx, totals, DriveSpace{}, PersonalFilesSize(ExtraIniPath(ctx)), indicator);
  }
  // Reading the setting back is what detects a failed write.
  if (MenuEfiEnabled(ctx.settings) != wanted) {
    std::cerr << "velmo-cli: cannot write " << ctx.settings.file() << "\n";
    return kFailed;
  }
  std::cout << "Use menu EFI: " << (wanted ? "on" : "off") << "\n";
  return kDone;
}

// "Enable Signed for Secure Boot" from the command line: the setting USB/EfiSecureBoot.
int SetSecureBoot(Globals& globals, const std::string& on_off) {
  AppContext ctx(globals.Layout(), globals.ui);
  const bool wanted = on_off == "on";
  // Fails both when the write reports failure and when reading the value back gives a different
  // state.
  if (!ctx.settings.WriteBool("USB", "EfiSecureBoot", wanted) || SecureBootEnabled(ctx.settings) != wanted) {
    std::cerr << "velmo-cli: cannot write " << ctx.settings.file() << "\n";
    return kFailed;
  }
  std::cout << "Enable Signed for Secure Boot: " << (wanted ? "on" : "off") << "\n";
  // Turning Secure Boot on does not turn on menu EFI; the user is only told when it is off.
  if (wanted && !MenuEfiEnabled(ctx.settings))
    std::cout << "Note: USB builds carry the signed chain only with \"Use menu EFI\" on (velmo-cli efi on)\n";
  return kDone;
}

int ChooseLoader(Globals& globals, const std::string& name) {
  AppContext ctx(globals.Layout(), globals.ui);
  // Any name other than grub2 or refind maps to Clover; the command line admits only these three
  // names.
  UefiLoader loader = name == "grub2"    ? UefiLoader::kGrub2
                      : name == "refind" ? UefiLoader::kRefind
                                         : UefiLoader::kClover;
  return ChooseUefiLoader(ctx, loader) ? kDone : kFailed;
}

// A path the command line names: absolute, and of the kind asked for.
std::optional<std::string> ExistingPath(const std::string& path, bool folder) {
  std::error_code ec;
  // Returns the absolute, normalized path. A failure to make the path absolute is reported the
  // same way as a wrong kind of path, and the message shows the path as typed.
  fs::path p = fs::absolute(path, ec).lexically_normal();
  if (ec || (folder ? !fs::is_directory(p, ec) : !fs::is_regular_file(p, ec))) {
    std::cerr << "velmo-cli: " << path << (folder ? " is not a folder" : " is not a file") << "\n";
    return std::nullopt;
  }
  return p.string();
}

void PrintList(const char* title, const std::vector<ExtraMenuEntry>& entries) {
  std::cout << title << ":\n";
  for (const auto& e : entries) std::cout << "  " << e.caption << "\n";
}

int ListExtra(AppContext& ctx) {
  ExtraIni ini(ExtraIniPath(ctx));
  ExtraMenuState state = LoadExtraFiles(ctx);
  // "-" stands for a key that extra.ini does not hold.
  std::cout << "menu isolinux: " << ini.Value(kMenuIsolinuxKey).value_or("-") << "\n";
  std::cout << "menu GRUB4DOS: " << ini.Value(kMenuGrub4dosKey).value_or("-") << "\n";
  std::cout << "Item extra menu:\n";
  for (const ExtraItem& item : ini.Items())
    std::cout << "  " << item.name << "\t" << item.kernel << "\t" << item.append << "\n";
  PrintList("Personal folders", state.folders);
  PrintList("Personal files", state.files);
  std::cout << "Personal files size: " << FormatSize(PersonalFilesSize(ini.file())) << "\n";
  return kDone;
}

int AddItem(AppContext& ctx, const ExtraArgs& a) {
  ExtraItemForm form;
  form.name = a.name;
  form.kernel = a.kernel;
  form.append = a.append;
  // The form saves into an ExtraIni opened just for this call.
  if (form.Save(ExtraIni(ExtraIniPath(ctx)))) return kDone;
  for (const std::string* error : {&form.name_error, &form.kernel_error, &form.append_error})
    if (!error->empty()) std::cerr << "velmo-cli: " << *error << "\n";
  return kFailed;
}

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  static ExtraArgs args;

  auto* efi = app.add_subcommand("efi", "\"Use menu EFI\": write UEFI menus in USB builds");
  efi->add_option("STATE", args.on_off)->check(CLI::IsMember({"on", "off"}));
  // STATE is optional to the parser so that "efi secure-boot on" can be given without it. The efi
  // callback enforces STATE itself.
  efi->require_subcommand(0, 1);
  static std::string secure_boot;
  auto* sb =
      efi->add_subcommand("secure-boot", "\"Enable Signed for Secure Boot\": Debian's signed chain on the stick");
  sb->add_option("STATE", secure_boot)->required()->check(CLI::IsMember({"on", "off"}));
  sb->callback([&] { run = [&] { return SetSecureBoot(globals, secure_boot); }; });
  efi->callback([&, sb] {
    // When secure-boot was parsed, its own callback sets run, and STATE is neither required nor
    // applied.
    if (sb->parsed()) return;
    if (args.on_off.empty()) throw CLI::RequiredError("STATE");
    run = [&] { return SetMenuEfi(globals, args.on_off); };
  });

  auto* loader = app.add_subcommand("uefi-loader", "choose the UEFI loader of USB builds");
  loader->add_option("LOADER", args.loader)->required()->check(CLI::IsMember({"grub2", "refind", "clover"}));
  loader->callback([&] { run = [&] { return ChooseLoader(globals, args.loader); }; });

  auto* extra = app.add_subcommand("extra", "the Extra menu: chained menus, menu items, personal files");
  extra->require_subcommand(1);
  // Each sub-command: its name, help, the operation (given the context) and its arguments.
  auto add = [&](const char* name, const char* help, std::function<int(AppContext&)> op) {
    auto* sub = extra->add_subcommand(name, help);
    // The op is moved into the callback and copied into each run closure. Nothing runs until run
    // is called after parsing.
    sub->callback([&globals, &run, op = std::move(op)] {
      run = [&globals, op] {
        AppContext ctx(globals.Layout(), globals.ui);
        return op(ctx);
      };
    });
    return sub;
  };
  auto path_op = [](bool folder, std::function<bool(AppContext&, const std::string&)> f) {
    return [folder, f = std::move(f)](AppContext& ctx) {
      // args.path is read when the operation runs, that is after parsing, not when path_op builds
      // the closure.
      std::optional<std::string> path = ExistingPath(args.path, folder);
      return path && f(ctx, *path) ? kDone : kFailed;
    };
  };
  auto bool_op = [](std::function<bool(AppContext&)> f) {
    return [f = std::move(f)](AppContext& ctx) { return f(ctx) ? kDone : kFailed; };
  };

  add("add-file", "add a personal file copied onto every stick",
      path_op(false, [](AppContext& c, const std::string& p) { return AddPersonalFile(c, p); }))
      ->add_option("PATH", args.path)
      ->required();
  add("add-folder", "add a personal folder copied onto every stick",
      path_op(true, [](AppContext& c, const std::string& p) { return AddPersonalFolder(c, p); }))
      ->add_option("PATH", args.path)
      ->required();
  auto* item = add("add-item", "add a hand-written menu item (APPEND lines separated by \";\")",
                   [](AppContext& c) { return AddItem(c, args); });
  item->add_option("NAME", args.name)->required();
  item->add_option("KERNEL", args.kernel)->required();
  item->add_option("APPEND", args.append)->required();
  add("load-menu-isolinux", "chain an isolinux menu file (.cfg)",
      path_op(false, [](AppContext& c, const std::string& p) { return LoadChainedMenu(c, ChainedMenu::kIsolinux, p); }))
      ->add_option("FILE", args.path)
      ->required();
  add("load-menu-grub4dos", "chain a GRUB4DOS menu file (.lst)",
      path_op(false, [](AppContext& c, const std::string& p) { return LoadChainedMenu(c, ChainedMenu::kGrub4dos, p); }))
      ->add_option("FILE", args.path)
      ->required();
  add("remove-file", "remove a personal file (asks first)",
      bool_op([](AppContext& c) { return RemovePersonalFile(c, args.path); }))
      ->add_option("PATH", args.path)
      ->required();
  add("remove-folder", "remove a personal folder (asks first)",
      bool_op([](AppContext& c) { return RemovePersonalFolder(c, args.path); }))
      ->add_option("PATH", args.path)
      ->required();
  add("remove-item", "remove a hand-written menu item by its name (asks first)",
      bool_op([](AppContext& c) { return RemoveExtraItem(c, args.name); }))
      ->add_option("NAME", args.name)
      ->required();
  add("reset-menu", "forget the chained menus", bool_op([](AppContext& c) { return ResetChainedMenus(c); }));
  add("reset-files", "forget the personal files and folders",
      bool_op([](AppContext& c) { return ResetPersonalFiles(c); }));
  add("list", "show what extra.ini holds", [](AppContext& c) { return ListExtra(c); });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
