// The blacklist dialog's core: the units it lists and the BLUnit text it keeps.

#include <gtest/gtest.h>

#include "app/context.h"
#include "devices/blacklist.h"
#include "devices/discovery.h"
#include "fake_system.h"
#include "support/scripted_ui.h"

namespace velmo {
namespace {

// Members are initialised in declaration order, so home and ui exist before ctx is built from
// them, whatever order the initialiser list shows. The machine is built from the recorded
// desk.json layout.
class BlacklistTest : public ::testing::Test {
 protected:
  BlacklistTest() : ctx(home.path(), ui), machine("desk.json") {}
  TempDir home;
  ScriptedUi ui;
  AppContext ctx;
  FakeMachine machine;
};

// BLUnit holds ';'-separated identities. Stored identities that match no plugged unit, even odd
// ones such as "not an id" or "e", appear as ticked "not connected" rows after the plugged units.
TEST_F(BlacklistTest, ListsTheUnitsByModelAndSerialAndTicksTheStoredOnes) {
  ctx.settings.WriteString("USB", "BLUnit", "Samsung_Flash_Drive_FIT_0374519060004412;Kingston_DT_101;not an id;e");
  BlacklistForm form;
  ASSERT_TRUE(form.FormShow(ctx, machine.System()));
  EXPECT_EQ(form.caption, "Blacklist Unit");
  EXPECT_EQ(form.LabelDescr, "Choose the Unit that you want hide:");
  EXPECT_EQ(form.BtnSave, "Save");
  EXPECT_EQ(form.BtnClear, "Clear");
  std::vector<std::string> rows;
  for (const auto& row : form.rows)
    rows.push_back((row.checked ? "[x] " : "[ ] ") + row.model + " | " + row.serial + " | " + row.device + " | " +
                   row.identity);
  // The running system's disk is not listed; a stored unit that is not plugged in is.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "[ ] WDC WD10EZEX-08WN4A0 | WD-WCC6Y7KJ1234 | /dev/sda | WDC_WD10EZEX-08WN4A0_WD-WCC6Y7KJ1234",
                      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one row, split for length
                      "[ ] SanDisk Cruzer Blade | 4C530001230101115142 | /dev/sdb | "
                      "SanDisk_Cruzer_Blade_4C530001230101115142",
                      "[ ] Generic- Multi-Card | 058F63666485 | /dev/sdc | Generic-_Multi-Card_058F63666485",
                      "[x] Samsung Flash Drive FIT | 0374519060004412 | /dev/sdd | "
                      "Samsung_Flash_Drive_FIT_0374519060004412",
                      "[x] not connected |  |  | Kingston_DT_101",
                      "[x] not connected |  |  | e",
                  }));
}

// Ticks only sdb and sdc. Save writes their identities sorted rather than in row order, so sdc's
// identity comes first.
TEST_F(BlacklistTest, SaveWritesTheTickedIdentitiesSortedAndDiscoveryHidesThem) {
  BlacklistForm form;
  form.FormShow(ctx, machine.System());
  for (auto& row : form.rows) row.checked = row.device == "/dev/sdc" || row.device == "/dev/sdb";
  ASSERT_TRUE(form.Save(ctx));
  EXPECT_EQ(ctx.settings.ReadString("USB", "BLUnit"),
            "Generic-_Multi-Card_058F63666485;SanDisk_Cruzer_Blade_4C530001230101115142");

  // BLUnit only hides units while USB/BlackList is on. With it on, discovery in this layout offers
  // nothing.
  ctx.settings.WriteBool("USB", "BlackList", true);
  ScanOutcome outcome = Discover(machine.inputs, ScanSettings::Read(ctx.settings));
  EXPECT_TRUE(outcome.offered.empty());
}

}  // namespace
}  // namespace velmo
