// The default catalogue of data/catalogue: its stored form round-trips through the
// maintainer's form, and the program reads every entry of it.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "catalogue/catalogue_reader.h"
#include "catalogue/cipher.h"
#include "catalogue/enciphered_file.h"
#include "catalogue/service_links.h"
#include "catalogue_fixture.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

const fs::path kSources = fs::path(VELMO_SOURCE_DIR) / "data" / "catalogue";
const char* kFiles[] = {"QIX.xml",     "QIX_AVR.xml", "QIX_UTI.xml", "QIX_LNX.xml",
                        "QIX_WIN.xml", "QIX_DER.xml", "QIX_TLS.xml", "QIX_SOF.xml"};

std::string Canonical(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

pugi::xml_document LoadPlain(const fs::path& file) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file(file.c_str())) << file;
  return doc;
}

class DefaultCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kFiles) {
      TransformResult result = EncipherCatalogueFile(kSources / name, home_.ctx.cfg() / name, home_.ctx.catalogue_key);
      ASSERT_TRUE(result.ok) << name << ": " << result.error;
    }
  }
  CatalogueHome home_;
};

TEST_F(DefaultCatalogueTest, StoredFormRoundTripsThroughThePlainForm) {
  for (const char* name : kFiles) {
    fs::path stored = home_.ctx.cfg() / name;
    std::string text = *ReadText(stored);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF\r\n"), std::string::npos) << name;

    // Inside the stored form the rule values are enciphered a second time.
    pugi::xml_document inner;
    ASSERT_TRUE(ReadKeyedDocument(stored, home_.ctx.catalogue_key, inner)) << name;
    pugi::xml_document plain = LoadPlain(kSources / name);
    auto plain_rules = plain.select_nodes("//regola");
    auto stored_rules = inner.select_nodes("//regola");
    ASSERT_EQ(plain_rules.size(), stored_rules.size()) << name;
    for (size_t i = 0; i < plain_rules.size(); ++i) {
      std::string value = stored_rules[i].node().child_value();
      EXPECT_NE(value, plain_rules[i].node().child_value());
      EXPECT_EQ(DecipherText(value, home_.ctx.catalogue_key), plain_rules[i].node().child_value());
    }

    fs::path back = home_.dir.path() / "back" / name;
    fs::create_directories(back.parent_path());  // an output folder is never made for it
    TransformResult result = DecipherCatalogueFile(stored, back, home_.ctx.catalogue_key);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(Canonical(LoadPlain(back)), Canonical(plain)) << name;
  }
}

TEST_F(DefaultCatalogueTest, EveryEntryIsReadWithItsRules) {
  CatalogueRead derivates = ReadDerivates(home_.ctx);
  ASSERT_EQ(derivates.status, CatalogueStatus::kRead);
  EXPECT_EQ(derivates.version, "2026-12-01 10.00");
  EXPECT_EQ(derivates.entries.size(), LoadPlain(kSources / "QIX_DER.xml").select_nodes("//derivata").size());

  for (const char* name : {"QIX_AVR.xml", "QIX_UTI.xml", "QIX_LNX.xml", "QIX_WIN.xml"}) {
    CatalogueRead read = ReadCatalogue(home_.ctx, name, derivates.entries);
    ASSERT_EQ(read.status, CatalogueStatus::kRead) << name;
    pugi::xml_document plain = LoadPlain(kSources / name);
    // Nothing in the default catalogue is dropped, and every derivate named exists.
    EXPECT_EQ(read.entries.size(), plain.select_nodes("/catalogue/software").size()) << name;
    for (const Software& s : read.entries) {
      EXPECT_FALSE(s.ID.empty());
      EXPECT_FALSE(s.TextHelp.empty()) << s.ID;
      EXPECT_TRUE(s.HasCategory) << s.ID;
      EXPECT_EQ(plain.select_node(("/catalogue/software[@ID='" + s.ID + "']/@derivata").c_str()).attribute().empty(),
                !s.IsDerivate)
          << s.ID;
      bool has_menu = s.IsDerivate;
      for (const Rule& r : s.Rules) has_menu |= r.Name == "PathMenuUSB";
      EXPECT_TRUE(has_menu) << s.ID;
    }
  }
  CatalogueRead useful = ReadUsefulSoftware(home_.ctx, "QIX_SOF.xml");
  EXPECT_GE(useful.entries.size(), 2u);
  // The program has no site yet: every address of the service file is empty, none a
  // stand-in that would lead a person nowhere.
  const ServiceLinks links = ReadServiceLinks(home_.ctx);
  EXPECT_EQ(links.release_velmo(), "0.1.0");
  for (const char* name :
       {"link_velmo", "link_mail", "link_version", "link_download", "link_contact", "link_changelog"}) {
    ASSERT_TRUE(links.values.contains(name)) << name;
    EXPECT_EQ(links.Get(name), "") << name;
  }
}

// The images that Debian packages carry, booted through memdisk.
TEST_F(DefaultCatalogueTest, UtilityHoldsTheDebianImages) {
  CatalogueRead derivates = ReadDerivates(home_.ctx);
  CatalogueRead utility = ReadCatalogue(home_.ctx, "QIX_UTI.xml", derivates.entries);
  std::map<std::string, const Software*> by_image;
  for (const Software& s : utility.entries) by_image[s.NameISO] = &s;
  for (const char* image : {"grub-rescue-cdrom.iso", "ipxe.iso", "memtest86+x64.iso"}) {
    ASSERT_TRUE(by_image.count(image)) << image;
    const Software& s = *by_image[image];
    EXPECT_FALSE(s.DirEstrazione.empty());
    std::map<std::string, std::string> rules;
    for (const Rule& r : s.Rules) rules.emplace(r.Name, r.Value);
    EXPECT_EQ(rules["CopyImage"], s.DirEstrazione + "/" + image);
    EXPECT_NE(rules["PathMenuUSB"].find("LINUX /memdisk|INITRD /" + s.DirEstrazione + "/" + image + "|iso"),
              std::string::npos)
        << rules["PathMenuUSB"];
    EXPECT_EQ(rules["Uninstall"], s.DirEstrazione);
  }
}

}  // namespace
}  // namespace velmo
