// The Extra menu over extra.ini: items, personal files and folders, chained menus.

#include <gtest/gtest.h>

#include "menus/extra_menu.h"
#include "menus/menus_fixture.h"
#include "support/ini_entries.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Points the Extra menu functions at extra.ini in the program's CFG folder.
class ExtraMenuTest : public MenusTest {
 protected:
  fs::path ini_file() const { return home() / "CFG" / "extra.ini"; }
  // Returns a new ExtraIni on each call, so every read sees what the last save wrote.
  ExtraIni ini() const { return ExtraIni(ini_file()); }
};

TEST_F(ExtraMenuTest, WithoutExtraIniNothingIsNeededAndOnlyTheFixedCommandsShow) {
  // With no extra.ini, the size of the personal files is zero.
  EXPECT_EQ(PersonalFilesSize(ini_file()), 0);
  ExtraMenuState state = LoadExtraFiles(*ctx);
  // Both reset commands stay off while nothing is stored to reset.
  EXPECT_FALSE(state.reset_menu_enabled);
  EXPECT_FALSE(state.reset_files_enabled);
  EXPECT_TRUE(state.folders.empty() && state.items.empty() && state.files.empty());
  EXPECT_FALSE(fs::exists(ini_file()));  // looking never creates it
}

TEST_F(ExtraMenuTest, PersonalFilesSizeCountsListedFilesAndFoldersThatExist) {
  // 1000 + 300 + 20 = 1320: the folder's size includes its nested sub folder, while gone.bin and
  // nowhere do not exist and add nothing.
  WriteText(dir.path() / "a.bin", std::string(1000, 'a'));
  WriteText(dir.path() / "tree" / "b.bin", std::string(300, 'b'));
  WriteText(dir.path() / "tree" / "sub" / "c.bin", std::string(20, 'c'));
  WriteExtraIni("[Extra]\npersonal_files=" + (dir.path() / "a.bin").string() + "| " +
                (dir.path() / "gone.bin").string() + "\npersonal_folders=" + (dir.path() / "tree").string() + "|" +
                (dir.path() / "nowhere").string() + "\n");
  EXPECT_EQ(PersonalFilesSize(ini_file()), 1320);
}

TEST_F(ExtraMenuTest, RemovingTheSecondOfThreeItemsMovesTheThirdDown) {
  // The three saves fill Item_Menu_0, Item_Menu_1 and Item_Menu_2 in order.
  for (const char* name : {"One", "Two", "Three"}) {
    ExtraItemForm form;
    form.name = name;
    ASSERT_TRUE(form.Save(ini()));
  }
  // The scripted answers are used in order: the first question gets No, the second Yes.
  ui.answers = {false, true};
  EXPECT_FALSE(RemoveExtraItem(*ctx, "Two"));  // answered No
  EXPECT_EQ(ini().Items().size(), 3u);
  EXPECT_TRUE(RemoveExtraItem(*ctx, "Two"));
  EXPECT_EQ(ui.questions.back().title, "Remove Two");
  EXPECT_EQ(ui.questions.back().text, "Do you want to delete Two?");
  // The default append value that every new form starts with.
  const std::string append = "APPEND --config-file=\"";
  // After the removal, Three moves from Item_Menu_2 down to Item_Menu_1, so the numbers leave no
  // gap.
  EXPECT_EQ(IniEntries(ini_file()), (std::vector<std::string>{
                                        "Item_Menu_0/item_name=One",
                                        "Item_Menu_0/item_kernel=/boot/grub.exe",
                                        "Item_Menu_0/item_append=" + append,
                                        "Item_Menu_1/item_name=Three",
                                        "Item_Menu_1/item_kernel=/boot/grub.exe",
                                        "Item_Menu_1/item_append=" + append,
                                    }));
  ExtraMenuState state = LoadExtraFiles(*ctx);
  ASSERT_EQ(state.items.size(), 2u);
  EXPECT_EQ(state.items[1].caption, "Three");
  // The hint of each item names the item it removes.
  EXPECT_EQ(state.items[1].hint, "Click to remove item Three");
}

TEST_F(ExtraMenuTest, TheItemDialogTestsEveryFieldAndSavesIntoTheFirstFreeNumber) {
  ExtraItemForm form;
  // The name is empty by default; kernel and append are cleared as well, so all three fields fail.
  form.kernel.clear();
  form.append.clear();
  // A failed save writes nothing; the ini file is not even created.
  EXPECT_FALSE(form.Save(ini()));
  EXPECT_EQ(form.name_error, "Insert the name");
  EXPECT_EQ(form.kernel_error, "Insert the path of kernel");
  EXPECT_EQ(form.append_error, "Insert append");
  EXPECT_FALSE(fs::exists(ini_file()));
  // Editing the kernel clears only the kernel's error; the others stay.
  form.EditKernelChange();
  EXPECT_EQ(form.kernel_error, "");
  EXPECT_EQ(form.name_error, "Insert the name");

  // Item_Menu_0 is taken, so the new item goes into the first free number, 1, with the default
  // kernel and append.
  WriteExtraIni("[Item_Menu_0]\nitem_name=Old\nitem_kernel=/k\nitem_append=a\n");
  form = ExtraItemForm{};
  form.name = "New";
  ASSERT_TRUE(form.Save(ini()));
  EXPECT_EQ(ini().Items()[1], (ExtraItem{"New", "/boot/grub.exe", "APPEND --config-file=\""}));
}

TEST_F(ExtraMenuTest, PersonalFoldersAndFilesAreAddedOnceAndRemovedOnYes) {
  const std::string folder = (dir.path() / "docs").string();
  const std::string file = (dir.path() / "notes.txt").string();
  // The first AddPersonalFolder has no folder argument, so it takes this scripted choice.
  ui.choices = {folder};
  EXPECT_TRUE(AddPersonalFolder(*ctx));
  // A folder already listed makes the call return false and leaves the ini unchanged.
  EXPECT_FALSE(AddPersonalFolder(*ctx, folder));  // already listed: nothing changes
  EXPECT_TRUE(AddPersonalFile(*ctx, file));
  EXPECT_EQ(IniEntries(ini_file()),
            (std::vector<std::string>{"Extra/personal_folders=" + folder, "Extra/personal_files=" + file}));

  ExtraMenuState state = LoadExtraFiles(*ctx);
  EXPECT_TRUE(state.reset_files_enabled);
  ASSERT_EQ(state.folders.size(), 1u);
  EXPECT_EQ(state.folders[0].hint, "Click to remove folder " + folder);
  ASSERT_EQ(state.files.size(), 1u);
  EXPECT_EQ(state.files[0].hint, "Click to remove file " + file);

  // Yes confirms the folder's removal.
  ui.answers = {true};
  EXPECT_TRUE(RemovePersonalFolder(*ctx, folder));
  // The emptied list leaves no key behind.
  EXPECT_EQ(IniEntries(ini_file()), (std::vector<std::string>{"Extra/personal_files=" + file}));
  // Resetting removes the remaining list of files, so the ini has no entries left.
  EXPECT_TRUE(ResetPersonalFiles(*ctx));
  EXPECT_EQ(IniEntries(ini_file()), std::vector<std::string>{});
  EXPECT_EQ(ui.status[kPanelActivity], "Extra personal files/folders removed");
}

TEST_F(ExtraMenuTest, LoadingAChainedMenuStoresItAndMayAddAFolder) {
  const std::string cfg = (dir.path() / "my.cfg").string();
  const std::string lst = (dir.path() / "dos.lst").string();
  const std::string folder = (dir.path() / "extra files").string();
  // The cfg is the file picked for isolinux; the folder is picked after the Yes to "Add folder".
  // The Grub4dos call passes its file directly, so it takes no choice.
  ui.choices = {cfg, folder};
  ui.answers = {true};
  ASSERT_TRUE(LoadChainedMenu(*ctx, ChainedMenu::kIsolinux));
  EXPECT_EQ(ui.questions[0].title, "Add folder");
  EXPECT_EQ(ui.questions[0].text, "Do you want add a customized folder?");
  ASSERT_TRUE(LoadChainedMenu(*ctx, ChainedMenu::kGrub4dos, lst));  // answered No: no folder
  EXPECT_EQ(IniEntries(ini_file()),
            (std::vector<std::string>{"Extra/menu_isolinux=" + cfg, "Extra/personal_folders=" + folder,
                                      "Extra/menu_grub4dos=" + lst}));
  // One stored chained menu is enough to turn on the reset command.
  EXPECT_TRUE(LoadExtraFiles(*ctx).reset_menu_enabled);

  // A nullopt choice stands for a cancelled picker, and the load then returns false.
  ui.choices = {std::nullopt};
  EXPECT_FALSE(LoadChainedMenu(*ctx, ChainedMenu::kIsolinux));  // cancelled

  // The reset removes both menu_ keys but keeps the personal folder.
  EXPECT_TRUE(ResetChainedMenus(*ctx));
  EXPECT_EQ(IniEntries(ini_file()), (std::vector<std::string>{"Extra/personal_folders=" + folder}));
  EXPECT_FALSE(LoadExtraFiles(*ctx).reset_menu_enabled);
  EXPECT_EQ(ui.status[kPanelActivity], "Extra menu removed");
}

}  // namespace
}  // namespace velmo
