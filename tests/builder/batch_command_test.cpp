#include <gtest/gtest.h>

#include "builder/batch_command.h"
#include "builder/builder_fixture.h"
#include "builder/rule_interpreter.h"

namespace velmo {
namespace {

TEST(BatchTest, CommandLinesAndIdentifiers) {
  EXPECT_EQ(SplitCommandLine("bcdedit.exe /store \"my bcd\"  /enum"),
            (std::vector<std::string>{"bcdedit.exe", "/store", "my bcd", "/enum"}));
  EXPECT_EQ(SplitCommandLine("a \"\" b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(FirstBracedIdentifier({"The entry was copied", "to {1234-abcd}.", "{other}"}), "1234-abcd");
  EXPECT_EQ(FirstBracedIdentifier({"no braces", "} {"}), "");
}

class EseguiBatchTest : public BuilderTest {};

TEST_F(EseguiBatchTest, GsarRunsOnAFileOfTheWorkingFolder) {
  Put("boot/grub/grub.cfg", "set root=OLD\r\nlinux /OLD/vmlinuz\r\n");
  th.DeviceValue = "NEW";
  RunRule(th, entry, "EseguiBatch1", "boot/grub|gsar.exe|gsar.exe -sOLD -rValoreDevice -o grub.cfg");
  EXPECT_EQ(Get("boot/grub/grub.cfg"), "set root=NEW\r\nlinux /NEW/vmlinuz\r\n");
  EXPECT_NE(DailyLog().find("Executing batch with gsar.exe"), std::string::npos);
  EXPECT_NE(DailyLog().find("Batch ended"), std::string::npos);
  // The file named last must stay inside the working folder.
  Put("secret.txt", "OLD");
  RunRule(th, entry, "EseguiBatch", "boot/grub|gsar.exe|gsar.exe -sOLD -rX -o ..\\..\\..\\secret.txt");
  EXPECT_EQ(Get("secret.txt"), "OLD");
}

TEST_F(EseguiBatchTest, AToolWithoutCounterpartIsAnErrorLineNotASuccess) {
  th.IdentifierValue = "default";
  RunRule(th, entry, "EseguiBatch2", "boot|bcdedit.exe|bcdedit.exe /store BCD /copy {default} /d x");
  EXPECT_EQ(ErrorLog(), "EseguiBatch: tool bcdedit.exe not found\r\n");
  EXPECT_EQ(th.IdentifierValue, "default");
}

}  // namespace
}  // namespace velmo
