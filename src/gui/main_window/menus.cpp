// MainWindow: the menu bar. Every menu and item the program names is here; an item whose
// part of the program is not in this version is shown disabled with a tip saying so,
// and never pretends to work. The check marks mirror the core Config (ShowMarks).

#include <algorithm>
#include <map>
#include <set>

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "app/config.h"
#include "app/context.h"
#include "app/font_size.h"
#include "catalogue/service_links.h"
#include "downloads/download_queue.h"
#include "gui/dialogs/extra_item_dialog.h"
#include "gui/dialogs/tool_dialog_strings.h"
#include "gui/gui_strings.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/window_menu_strings.h"
#include "gui/widgets.h"
#include "menus/extra_menu.h"

namespace velmo::gui {

namespace {
// Turns a std::string into a QString, reading its bytes as UTF-8 as QString::fromStdString does.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The position of a caption's accelerator letter (after a lone "&"; "&&" is a plain
// ampersand), or -1.
int AcceleratorAt(const QString& text) {
  // The loop stops one short of the end because a trailing "&" has no letter after it. Example:
  // "Save && &Load" skips the pair at 5 and 6, then finds "&" at 8 followed by "L", and returns 9.
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return i + 1;
    // Steps over the second "&" of a pair, so it is never read as the start of a marker.
    ++i;
  }
  return -1;
}

// The characters a caption can take as its accelerator, lower case, best first: the
// initials of its words, then its other letters and digits.
QList<QChar> AcceleratorChoices(const QString& text) {
  // Example: "Save list" gives the initials s, l and the others a, v, e, i, t (the second "s" is
  // already listed), so the result is s, l, a, v, e, i, t.
  QList<QChar> initials, others;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i].toLower();
    // A character right after an ampersand is never offered; for "R&&D" only r is offered. The
    // placement loop below applies the same exclusion.
    if (!c.isLetterOrNumber() || (i > 0 && text[i - 1] == '&')) continue;
    // A character starts a word at the front of the caption or after any character that is not a
    // letter or digit. "Test ISO (UEFI)" has the initials t, i and u.
    const bool initial = i == 0 || !text[i - 1].isLetterOrNumber();
    QList<QChar>& list = initial ? initials : others;
    // Each character is listed once, in the role it had where it first appeared, so a list never
    // holds it twice.
    if (!initials.contains(c) && !others.contains(c)) list << c;
  }
  return initials + others;
}

// The standard containers rather than QHash and QSet: with link-time optimisation GCC 12
// warns, wrongly, that QHash's detach may allocate SIZE_MAX spans.
using Owners = std::map<QChar, int>;  // character -> the item that takes it

// Kuhn's augmenting path: finds `item` a character, moving earlier items to other
// choices of theirs when that frees one.
bool Match(int item, const QList<QList<QChar>>& choices, Owners& owner, std::set<QChar>& seen) {
  // Example: A has the choices [x, y] and B has only [x]. A takes x in menu order. B finds nothing
  // free and calls Match: x is owned by A, so Match(A) skips x (now seen), takes y, and x goes to
  // B.
  for (const QChar c : choices[item]) {
    // Seen marks a character as tried during one search, so each character is looked at once and
    // the recursion ends.
    if (seen.contains(c)) continue;
    seen.insert(c);
    // A character is taken if it is free, or if the item holding it can move to another character
    // of its own.
    if (!owner.contains(c) || Match(owner[c], choices, owner, seen)) {
      owner[c] = item;
      return true;
    }
  }
  // Owner is written only on success, so a failed search leaves every assignment as it was, and
  // this item gets no accelerator.
  return false;
}

// Gives each caption of `actions` an accelerator ("&File") of its own within the menu:
// as many captions as possible get one (a matching of captions to their characters),
// each preferring its words' initials. Captions that carry one already keep it;
// sub-menus get theirs too.
void AddAccelerators(const QList<QAction*>& actions) {
  // Letters already claimed by captions that carry their own "&", in lower case. No other caption
  // of this menu may take them.
  std::set<QChar> used;
  for (QAction* action : actions) {
    const int at = AcceleratorAt(action->text());
    if (at >= 0) used.insert(action->text()[at].toLower());
  }
  QList<QAction*> open;
  QList<QList<QChar>> choices;
  for (QAction* action : actions) {
    // Separators take no letter. A sub-menu gets its accelerators from its own item list, with its
    // own set of used letters.
    if (action->isSeparator()) continue;
    if (QMenu* sub = action->menu()) AddAccelerators(sub->actions());
    // Captions that are empty or already carry an accelerator stay as they are, and are not
    // entered in open.
    if (action->text().isEmpty() || AcceleratorAt(action->text()) >= 0) continue;
    QList<QChar> free;
    for (const QChar c : AcceleratorChoices(action->text()))
      if (!used.contains(c)) free << c;
    // Open and choices are parallel lists: the item index used below is a position in both.
    open << action;
    choices << free;
  }
  // In menu order each caption takes its first free choice, so that the first items keep
  // their initials; a caption left without one moves earlier ones only as far as needed.
  Owners owner;
  for (int item = 0; item < open.size(); ++item) {
    auto free = std::find_if(choices[item].cbegin(), choices[item].cend(), [&](QChar c) { return !owner.contains(c); });
    if (free != choices[item].cend()) {
      owner[*free] = item;
      continue;
    }
    std::set<QChar> seen;
    // Reached only when every choice of this item is owned. The augmenting search may shift
    // earlier items to their later choices, or give this one nothing.
    Match(item, choices, owner, seen);
  }
  // Each open item appears at most once among the owners, because Match gives a moved item a new
  // character while the caller overwrites its old one. Items that found no character keep their
  // plain caption.
  for (const auto& [letter, item] : owner) {
    QAction* action = open[item];
    QString text = action->text();
    // The character where it starts a word, else its first place.
    int place = -1;
    // Example: "Set timeout" with the letter t first meets t at 2, which is not an initial, and
    // records it. It then meets t at 4 after a space, so the caption becomes "Set &timeout".
    for (int i = 0; i < text.size(); ++i) {
      if (text[i].toLower() != letter || (i > 0 && text[i - 1] == '&')) continue;
      if (place < 0) place = i;
      if (i == 0 || !text[i - 1].isLetterOrNumber()) {
        place = i;
        break;
      }
    }
    // Place is always found, because the letter came from this caption's own choices under the
    // same ampersand exclusion.
    text.insert(place, '&');
    action->setText(text);
  }
}

// A caption the person wrote shows its ampersands as they are.
QString Literal(const std::string& text) { return Q(text).replace('&', "&&"); }
}  // namespace

// Every item is registered in items_ under its object name, which is how Item(), ShowMarks and the
// rest of the window find it. A repeated name replaces the earlier entry.
QAction* MainWindow::AddItem(QMenu* menu, const QString& name, const QString& caption, std::function<void()> handler) {
  QAction* item = menu->addAction(caption);
  item->setObjectName(name);
  // With no handler nothing is connected. The window is the connection's context, so the handler
  // stops being called once the window is destroyed.
  if (handler) connect(item, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
  items_[name] = item;
  return item;
}

QAction* MainWindow::AddCheck(QMenu* menu, const QString& name, const QString& caption, std::function<void()> handler) {
  QAction* item = AddItem(menu, name, caption, std::move(handler));
  item->setCheckable(true);
  return item;
}

// An item whose command is absent: it is disabled and has a tip saying so. It carries the
// "velmoMissing" property, the same one LoadHint reads from buttons.
QAction* MainWindow::AddMissing(QMenu* menu, const QString& name, const QString& caption) {
  QAction* item = AddItem(menu, name, caption, nullptr);
  item->setEnabled(false);
  item->setToolTip(Q(rsnotbuilt.Text()));
  item->setProperty("velmoMissing", true);
  return item;
}

void MainWindow::BuildMenus() {
  // Built again after a language change, maybe from one of the old items' own signal:
  // the old menus go once that has returned.
  for (QMenu* old : menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
  // The actions go along with the menus, and items_ is emptied so that no stale pointer to an old
  // item survives the rebuild.
  menuBar()->clear();
  items_.clear();
  // R gives the caption in the current language. Toggle makes a handler that calls ToggleItem with
  // the item's own name; the name is a string literal, so the pointer stays valid.
  auto R = [](const ResourceString& rs) { return Q(rs.Text()); };
  auto toggle = [this](const char* name) { return [this, name] { ToggleItem(name); }; };

  // ---- File
  QMenu* file = menuBar()->addMenu(R(rsmenufile));
  file->setObjectName("MenuFile");
  file->setToolTipsVisible(true);
  AddItem(file, "MenuFileRefresh", R(rsmenurefresh), [this] { refreshListClick(); });
  AddItem(file, "MenuFileSelectAll", R(rsmenuselectall), [this] { MenuFileSelectAllClick(); });
  AddItem(file, "MenuFileDeselect", R(rsmenudeselect), [this] { MenuFileDeselectClick(); });
  AddItem(file, "MenuFileSaveList", R(rsmenusavelist), [this] { MenuFileSaveListClick(); });
  AddItem(file, "MenuFileLoadList", R(rsmenuloadlist), [this] { MenuFileLoadListClick(); });
  file->addSeparator();
  AddItem(file, "MenuFileChooseISO", R(rsmenuchooseiso), [this] { ChooseIsoFolderClick(); });
  AddItem(file, "MenuFileOpenISO", R(rsmenuopeniso), [this] { OpenFolder(OpenIsoFolder(session_->ctx)); });
  file->addSeparator();
  AddItem(file, "MenuFileISOIntegrity", R(rsmenuintegrity), [this] { ChooseAndCheckIntegrity(); });
  AddItem(file, "MenuFileCheckHash", R(rsmenucheckhash), [this] { MenuFileCheckHashClick(); });
  AddItem(file, "MenuFileCompHashText", R(rsmenuhashtext), [this] { MenuFileCompHashTextClick(); });
  AddItem(file, "MenuFileCompHashFile", R(rsmenuhashfile), [this] { MenuFileCompHashFileClick(); });
  file->addSeparator();
  AddItem(file, "MenuFileCheckFunct", R(rsmenucheckfunct), [this] { MenuFileCheckFunctClick(); });
  AddItem(file, "MenuFileDeleteTemp", R(rsmenudeletetemp), [this] { MenuFileDeleteTempClick(); });
  AddItem(file, "MenuFileDeleteOLDIm", R(rsmenudeleteoldim), [this] { MenuFileDeleteOLDImClick(); });
  AddItem(file, "MenuFileDeleteLog", R(rsmenudeletelog), [this] { MenuFileDeleteLogClick(); });
  AddItem(file, "creaLog", R(rsmenusavereport), [this] { creaLogClick(); });
  AddItem(file, "clearLog", R(rsmenucleanreport), [this] { clearLogClick(); });
  file->addSeparator();
  AddItem(file, "MenuFileReset", R(rsmenureset), [this] { MenuFileResetClick(); });
  QMenu* font = file->addMenu(R(rsmenufont));
  font->setObjectName("MenuFont");
  const std::pair<const char*, const ResourceString*> fonts[] = {{"MenuFont25", &rsmenufont25},
                                                                 {"MenuFont50", &rsmenufont50},
                                                                 {"MenuFontIncrease", &rsmenufontinc},
                                                                 {"MenuFontDecrease", &rsmenufontdec},
                                                                 {"MenuFontReset", &rsmenufontreset}};
  // The index i, 0 to 4 in the array's order, is what FontItemClick receives.
  for (int i = 0; i < 5; ++i) AddItem(font, fonts[i].first, R(*fonts[i].second), [this, i] { FontItemClick(i); });
  file->addSeparator();
  AddItem(file, "MenuFileExit", R(rsmenuexit), [this] { closeAllClick(); });

  // ---- USB
  usb_menu_ = menuBar()->addMenu(R(rsmenuusb));
  QMenu* usb = usb_menu_;
  usb->setObjectName("MenuUSB");
  usb->setToolTipsVisible(true);
  AddItem(usb, "MenuUSBCrea", R(rsmenuusbcrea), [this] { StartUsbBuild(); });
  AddItem(usb, "MenuUSBSearch", R(rsmenuusbsearch), [this] { SearchSticks(); });
  AddItem(usb, "MenuUSBFormat", R(rsmenuusbformat), [this] { FormatStick(); });
  AddItem(usb, "MenuUSBUpdateMenu", R(rsmenuusbupdatemenu), [this] { MenuUSBUpdateMenuClick(); });
  AddItem(usb, "MenuUSBFixQuillon", R(rsmenuusbfixquillon), [this] { FixOldQuillon(); });
  AddItem(usb, "MenuUSBFixBootsect", R(rsmenuusbfixbootsect), [this] { FixBootSector(); });
  usb->addSeparator();
  // A toggle flips its setting through ToggleItem. The check mark itself is set from the Config by
  // ShowMarks.
  AddCheck(usb, "MenuUSBTimeUse", R(rsmenutimeuse), toggle("MenuUSBTimeUse"));
  AddItem(usb, "MenuUSBSetTimeout", R(rsmenusettimeout), [this] { ShowInsertText("USB"); });
  AddCheck(usb, "MenuUSBShutd", R(rsmenushutdown), toggle("MenuUSBShutd"));
  AddCheck(usb, "MenuUSBHideHD", R(rsmenuhidehd), toggle("MenuUSBHideHD"));
  AddCheck(usb, "MenuUSBNTFS", R(rsmenuntfs), toggle("MenuUSBNTFS"));
  AddCheck(usb, "MenuBLEn", R(rsmenublen), toggle("MenuBLEn"));
  AddItem(usb, "MenuBLList", R(rsmenubllist), [this] { EditBlacklist(); });
  AddCheck(usb, "MenuUSBEstDir", R(rsmenuestdir), toggle("MenuUSBEstDir"));
  AddCheck(usb, "MenuUSBRWiso", R(rsmenurwiso), toggle("MenuUSBRWiso"));
  AddCheck(usb, "MenuUSBPersistenceOn", R(rsmenupersistence), toggle("MenuUSBPersistenceOn"));
  AddItem(usb, "MenuUSBFormatPers", R(rsmenuformatpers), [this] { MenuUSBFormatPersClick(); });
  AddCheck(usb, "MenuUSBDisabQuillon", R(rsmenudisabquillon), [this] { ToggleQuillon(); });
  // A hidden item stays in items_, so ShowMarks still keeps its check mark in step with the
  // Config.
  AddCheck(usb, "MenuUSBuseoldgrub", R(rsmenuoldgrub), toggle("MenuUSBuseoldgrub"))->setVisible(false);
  AddItem(usb, "MenuUSBChangeTemp", R(rsmenuchangetemp), [this] { ChangeTempFolder(session_->ctx); });
  QMenu* uefi = usb->addMenu(R(rsmenuuefi));
  uefi->setObjectName("MenuUsbEfi");
  uefi->setToolTipsVisible(true);
  AddCheck(uefi, "MenuUSBEFI", R(rsmenuusbefi), toggle("MenuUSBEFI"));
  uefi->addSeparator();
  // The group is exclusive, so checking one loader unchecks the other. The Clover item is left out
  // of it.
  auto* loaders = new QActionGroup(uefi);
  const std::tuple<const char*, const ResourceString*, const char*> loader_items[] = {
      {"UefiGrubItem", &rsmenuuefigrub, "GRUB2"}, {"UefiRefindItem", &rsmenuuefirefind, "REFIND"}};
  for (const auto& [name, caption, value] : loader_items) {
    // The value is copied into a std::string, which the handler keeps by value.
    const std::string stored = value;
    loaders->addAction(AddCheck(uefi, name, R(*caption), [this, stored] {
      session_->ctx.settings.WriteString("Settings", "UEFI", stored);
      // ShowMarks reads Settings/UEFI back, so the marks match what was just stored.
      ShowMarks();
    }));
  }
  // Clover is not packaged for this system: the choice cannot be offered.
  AddMissing(uefi, "UefiCloverItem", R(rsmenuuefclover))->setCheckable(true);
  uefi->addSeparator();
  // "Enable Signed for Secure Boot": the setting USB/EfiSecureBoot; USB builds with UEFI
  // menus then carry Debian's signed boot chain.
  AddCheck(uefi, "MenuUsbEfiSB", R(rsmenuefisb), toggle("MenuUsbEfiSB"));
  AddMissing(uefi, "MenuUsbEfiScanfor", R(rsmenuefiscanfor));

  // ---- ISO
  QMenu* iso = menuBar()->addMenu(R(rsmenuiso));
  iso->setObjectName("MenuISO");
  iso->setToolTipsVisible(true);
  AddItem(iso, "MenuISOCrea", R(rsmenuisocrea), [this] { StartIsoBuild(); });
  AddCheck(iso, "MenuISOTimeUse", R(rsmenutimeuse), toggle("MenuISOTimeUse"));
  AddItem(iso, "MenuISOSetTimeout", R(rsmenusettimeout), [this] { ShowInsertText("ISO"); });
  AddCheck(iso, "MenuISOShutd", R(rsmenushutdown), toggle("MenuISOShutd"));
  iso->addSeparator();
  AddItem(iso, "MenuTestISO", R(rsmenutestiso), [this] { MenuTestISOClick(false); });
  AddItem(iso, "MenuTestISOUEFI", R(rsmenutestisouefi), [this] { MenuTestISOClick(true); });
  // These burn items start disabled on each rebuild.
  AddItem(iso, "BurnISO", R(rsmenuburniso), [this] { BurnISOClick(); })->setEnabled(false);
  AddItem(iso, "eraseDisk", R(rsmenuerase), [this] { eraseDiskClick(); })->setEnabled(false);
  AddItem(iso, "searchBurn", R(rsmenusearchburn), [this] { searchBurnerClick(); });
  AddItem(iso, "MediaInfo", R(rsmenumediainfo), [this] { MediaInfoClick(); })->setEnabled(false);

  // ---- Download
  QMenu* down = menuBar()->addMenu(R(rsmenudown));
  down->setObjectName("MenuDown");
  down->setToolTipsVisible(true);
  AddItem(down, "MenuDownFolder", R(rsmenudownfolder), [this] { ChooseIsoFolderClick(); });
  AddCheck(down, "MenuDownMsgBox", R(rsmenudownmsgbox), toggle("MenuDownMsgBox"));
  down->addSeparator();
  const std::tuple<const char*, const ResourceString*, int> waits[] = {
      {"MenuDown20", &rsmenudown20, 20}, {"MenuDown50", &rsmenudown50, 50}, {"MenuDown100", &rsmenudown100, 100}};
  for (const auto& [name, caption, tenths] : waits) {
    const int value = tenths;
    // ChooseWaitTime receives 20, 50 or 100. The marks come back through config.marks, in
    // ShowMarks.
    AddCheck(down, name, R(*caption), [this, value] {
      session_->config.ChooseWaitTime(session_->ctx, value);
      ShowMarks();
    });
  }
  down->addSeparator();
  AddItem(down, "MenuDownSaveList", R(rsmenudownsavelist), [this] { downloads_->ChooseAndSaveList(); });
  AddItem(down, "MenuDownLoadList", R(rsmenudownloadlist), [this] { downloads_->ChooseAndLoadList(); });
  AddItem(down, "MenuDownVerifyLink", R(rsmenuverifylink), [this] { MenuDownVerifyLinkClick(); });
  // The proxy toggle passes a callback that opens the proxy parameter box. It is hidden, but
  // ShowMarks still sets its mark.
  AddCheck(down, "MenuDownProxyEn", R(rsmenuproxyen), [this] {
    session_->config.ToggleProxy(session_->ctx, [this] { ShowInsertText("proxy"); });
    ShowMarks();
  })->setVisible(false);
  AddItem(down, "MenuDownProxyParam", R(rsmenuproxyparam), [this] { ShowInsertText("proxy"); });
  AddCheck(down, "MenuDownRepo", R(rsmenudownrepo), toggle("MenuDownRepo"))->setVisible(false);

  // ---- Extra
  QMenu* extra = menuBar()->addMenu(R(rsmenuextra));
  extra->setObjectName("MenuExtra");
  extra->setToolTipsVisible(true);
  extra_menu_ = extra;
  BuildExtraMenu();

  // ---- QEMU
  QMenu* qemu = menuBar()->addMenu(R(rsmenuqemu));
  qemu->setObjectName("MenuQEMU");
  qemu->setToolTipsVisible(true);
  AddItem(qemu, "MenuTestUSB", R(rsmenutestusb), [this] { MenuTestUSBClick(false); });
  AddItem(qemu, "MenuTestUSBUEFI", R(rsmenutestusbuefi), [this] { MenuTestUSBClick(true); });
  AddCheck(qemu, "MenuQEMU64bit", R(rsmenuqemu64), toggle("MenuQEMU64bit"));
  AddCheck(qemu, "MenuQEMUF12", R(rsmenuqemuf12), toggle("MenuQEMUF12"));
  AddCheck(qemu, "MenuQEMUKVM", R(rsmenuqemukvm), toggle("MenuQEMUKVM"))->setVisible(false);
  AddItem(qemu, "MenuQEMUSetRAM", R(rsmenusetram), [this] { ShowInsertText("memoryRAM"); });
  AddItem(qemu, "MenuQEMUSetVGA", R(rsmenusetvga), [this] { ShowVga(); });
  AddItem(qemu, "MenuQEMUSetVHD", R(rsmenusetvhd), [this] { MenuQEMUSetVHDClick(); });
  AddItem(qemu, "MenuQEMUBuildVHD", R(rsmenubuildvhd), [this] { MenuQEMUBuildVHDClick(); });
  AddCheck(qemu, "MenuQEMUEnVHD", R(rsmenuenvhd), toggle("MenuQEMUEnVHD"));
  AddCheck(qemu, "MenuQEMUUseVHD", R(rsmenuusevhd), toggle("MenuQEMUUseVHD"));

  // ---- Language
  language_menu_ = menuBar()->addMenu(R(rsmenulingua));
  language_menu_->setObjectName("MenuLingua");
  BuildLanguageMenu();

  // ---- Help
  help_menu_ = menuBar()->addMenu(R(rsmenuhelp));
  help_menu_->setObjectName("MenuHelp");
  help_menu_->setToolTipsVisible(true);
  // The maker's pages are offered only where the catalogue names a site to open; so is
  // the web button.
  const bool site = IsUsableAddress(session_->links.link_velmo());
  AddItem(help_menu_, "MenuHelpFAQ", R(rsmenufaq), [this] { OpenSitePage("faq/"); })->setVisible(site);
  AddItem(help_menu_, "MenuHelpHowTo", R(rsmenuhowto), [this] { OpenSitePage("how-to/"); })->setVisible(site);
  AddItem(help_menu_, "MenuHelpMail", R(rsmenumail), [this] { OpenSitePage("contact/"); })->setVisible(site);
  help_menu_->addSeparator()->setVisible(site);
  if (auto* web = buttons_.value("Vivireruv")) web->setVisible(site);
  AddItem(help_menu_, "MenuHelpUpdate", R(rsmenuupdate), [this] { MenuHelpUpdateClick(); });
  AddItem(help_menu_, "ForceUpdate", R(rsmenuforceupdate), [this] { ForceUpdateClick(); });
  help_menu_->addSeparator();
  AddItem(help_menu_, "MenuHelpInfo", R(rsmenuinfo), [this] { ShowInformation(); });

  // Run last, over the top-level titles and, recursively, every sub-menu. The Extra and Language
  // menus already got their letters when they were built, and those keep them here.
  AddAccelerators(menuBar()->actions());

  // A rebuild loses the check marks and enabled states, so they are set again from the session.
  ShowMarks();
  EnableBuildCommands();
  if (burner_) ShowBurnerState();
}

void MainWindow::BuildLanguageMenu() {
  language_menu_->clear();
  auto* group = new QActionGroup(language_menu_);
  // With no stored language, "en" is the one checked.
  const std::string current = session_->ctx.settings.ReadString("Settings", "language", "en");
  for (const auto& code : session_->language.items) {
    QAction* item =
        AddCheck(language_menu_, Q("MenuLanguage_" + code), Q(code), [this, code] { ChooseLanguage(code); });
    item->setChecked(code == current);
    group->addAction(item);
  }
  AddAccelerators(language_menu_->actions());
}

void MainWindow::BuildExtraMenu() {
  QMenu* extra = extra_menu_;
  extra->clear();
  auto R = [](const ResourceString& rs) { return Q(rs.Text()); };
  // The handlers keep a reference to the session's context, so they rely on session_ living as
  // long as the menu.
  AppContext& ctx = session_->ctx;
  // Each command changes extra.ini; the menu then shows the file again.
  auto run = [this](std::function<void()> command) {
    return [this, command = std::move(command)] {
      command();
      BuildExtraMenu();
      UpdateSpazioISO();
    };
  };
  // "Add Extra ISO" opens the entry dialog of the person's own Extra entries (ExtraEntryDialog).
  AddItem(extra, "MenuExtraAdd", R(rsmenuextraadd), [this] { EXAddClick(); });
  extra->addSeparator();
  AddItem(extra, "MenuExtraLoadMenuCFG", R(rsmenuloadmenucfg),
          run([&ctx] { LoadChainedMenu(ctx, ChainedMenu::kIsolinux); }));
  AddItem(extra, "MenuExtraLoadMenuLST", R(rsmenuloadmenulst),
          run([&ctx] { LoadChainedMenu(ctx, ChainedMenu::kGrub4dos); }));
  // The state read from the extra files gives the two reset items their enabled flags and the
  // three generated sub-menus their entries.
  const ExtraMenuState state = LoadExtraFiles(ctx);
  AddItem(extra, "MenuExtraResetmenu", R(rsmenuresetmenu), run([&ctx] { ResetChainedMenus(ctx); }))
      ->setEnabled(state.reset_menu_enabled);
  AddItem(extra, "MenuExtraAddItemMenu", R(rsmenuadditemmenu), [this] { MenuExtraAddItemMenuClick(); });
  AddItem(extra, "MenuExtraAddFolder", R(rsmenuaddfolder), run([&ctx] { AddPersonalFolder(ctx); }));
  AddItem(extra, "MenuExtraAddFile", R(rsmenuaddfile), run([&ctx] { AddPersonalFile(ctx); }));
  AddItem(extra, "MenuExtraResetFile", R(rsmenuresetfile), run([&ctx] { ResetPersonalFiles(ctx); }))
      ->setEnabled(state.reset_files_enabled);
  // Each group pairs a sub-menu caption with its entries and the function that removes one entry
  // by its caption.
  struct Generated {
    const ResourceString* caption;
    const std::vector<ExtraMenuEntry>* entries;
    bool (*remove)(AppContext&, const std::string&);
  } generated[] = {{&rsmenupersonalfolders, &state.folders, &RemovePersonalFolder},
                   {&rsmenuitemextra, &state.items, &RemoveExtraItem},
                   {&rsmenupersonalfiles, &state.files, &RemovePersonalFile}};
  for (const auto& group : generated) {
    // An empty group gets no sub-menu at all.
    if (group.entries->empty()) continue;
    QMenu* sub = extra->addMenu(R(*group.caption));
    sub->setToolTipsVisible(true);
    for (const auto& entry : *group.entries) {
      // Literal doubles any ampersand, so AcceleratorAt finds no marker and AddAccelerators gives
      // the entry a letter of its own.
      QAction* item = sub->addAction(Literal(entry.caption));
      item->setToolTip(Q(entry.hint));
      // State is local to this call, so the caption and the function pointer are copied into the
      // handler, which outlives it.
      const std::string caption = entry.caption;
      auto remove = group.remove;
      connect(item, &QAction::triggered, this, run([&ctx, remove, caption] { remove(ctx, caption); }));
    }
  }
  AddAccelerators(extra->actions());
}

void MainWindow::MenuExtraAddItemMenuClick() {
  ExtraItemDialog dialog(session_->ctx, this);
  // The menu is rebuilt whatever the dialog ended with.
  dialog.exec();
  // The sub-items of "Item extra menu" as extra.ini holds them now.
  BuildExtraMenu();
}

void MainWindow::ShowMarks() {
  // Nothing is marked before Start has made the session, or before BuildMenus has made the items.
  if (!session_ || items_.isEmpty()) return;
  const Config& config = session_->config;
  for (const auto& toggle : ToggleItems())
    if (QAction* item = Item(toggle.name)) item->setChecked(config.marks.*toggle.mark);
  const std::pair<const char*, bool> others[] = {{"MenuDown20", config.marks.MenuDown20},
                                                 {"MenuDown50", config.marks.MenuDown50},
                                                 {"MenuDown100", config.marks.MenuDown100},
                                                 {"MenuDownProxyEn", config.marks.MenuDownProxyEn}};
  for (const auto& [name, checked] : others)
    if (QAction* item = Item(name)) item->setChecked(checked);
  // The two virtual-disk toggles are enabled only as far as the Config allows.
  Item("MenuQEMUEnVHD")->setEnabled(config.vhd_enabled);
  Item("MenuQEMUUseVHD")->setEnabled(config.use_vhd_enabled);
  const std::string loader = session_->ctx.settings.ReadString("Settings", "UEFI");
  // An empty UEFI setting checks GRUB2, so it counts as the default loader.
  Item("UefiGrubItem")->setChecked(loader == "GRUB2" || loader.empty());
  Item("UefiRefindItem")->setChecked(loader == "REFIND");
  Item("UefiCloverItem")->setChecked(loader == "CLOVER");
}

}  // namespace velmo::gui
