#include "catalogue/enciphered_file.h"

#include <gtest/gtest.h>

#include "catalogue/cipher.h"
#include "catalogue_fixture.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

TEST(EncipheredFileTest, StoredLinesAndRoundTripKeepLineBreaksInTexts) {
  CatalogueHome home;
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ISOs");
  pugi::xml_node software = root.append_child("software");
  software.append_attribute("ID").set_value("s-1");
  software.append_child("TextHelp").text().set("first line\nsecond line & <more>");
  fs::path file = home.ctx.cfg() / "state.xml";
  ASSERT_TRUE(WriteEncipheredDocument(file, doc, home.ctx.catalogue_key));

  // One hex line per text line, CR LF after each, the first one the declaration.
  std::string stored = *ReadText(file);
  EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF\r\n"), std::string::npos);
  EXPECT_EQ(Occurrences(stored, "\r\n"), 6);  // declaration, ISOs, software, TextHelp and two end tags
  std::string first = stored.substr(0, stored.find("\r\n"));
  EXPECT_EQ(DecipherText(first, home.ctx.catalogue_key), kXmlDeclaration);

  pugi::xml_document back;
  ASSERT_TRUE(ReadKeyedDocument(file, home.ctx.catalogue_key, back));
  EXPECT_STREQ(back.child("ISOs").child("software").child_value("TextHelp"), "first line\nsecond line & <more>");
  EXPECT_STREQ(back.child("ISOs").child("software").attribute("ID").value(), "s-1");
}

// Lines before the declaration are dropped; the catalogue reader logs each of them.
TEST(EncipheredFileTest, CatalogueReaderDropsAndLogsLinesBeforeTheDeclaration) {
  CatalogueHome home;
  Cipher cipher(home.ctx.catalogue_key);
  std::string stored =
      cipher.Encipher("garbage before") + "\r\n\r\n" + "NOT HEX AT ALL\n" +
      EncipherLines(std::string(kXmlDeclaration) + "\n<root a=\"1\">\n\n  <x>text</x>\n</root>\n", cipher);
  fs::path file = home.ctx.cfg() / "QIX_TST.xml";
  WriteText(file, stored);

  pugi::xml_document doc;
  ASSERT_TRUE(ReadCatalogueDocument(home.ctx, file, doc));
  EXPECT_STREQ(doc.child("root").child_value("x"), "text");
  EXPECT_EQ(Occurrences(home.DailyLog(), "File QIX_TST.xml not decripted UM"), 2);

  // The keyed reader reads the same file and says nothing.
  fs::remove(home.ctx.log.DailyLogPath());
  ASSERT_TRUE(ReadKeyedDocument(file, home.ctx.catalogue_key, doc));
  EXPECT_STREQ(doc.child("root").child_value("x"), "text");
  EXPECT_FALSE(fs::exists(home.ctx.log.DailyLogPath()));
}

// The whole-file decipher against the rule it keeps, one stored line at a time: lines
// before the declaration dropped (each counted), a line that is no hex or whose text is
// no plain text adds nothing (the first named as damaged), blank and empty lines, CR LF
// or LF, a last line without a line end, blanks around the hex.
TEST(EncipheredFileTest, WholeFileDecipherKeepsTheLineByLineResult) {
  const std::string key = "VelmoCat-Key.26!";
  Cipher cipher(key);
  const std::string decl = kXmlDeclaration;
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // stored lines
    size_t damaged;                  // the damaged line expected (checked reading)
    int before;                      // lines counted before the declaration
  };
  const std::string hex_a = cipher.Encipher("<a x=\"1\">"), hex_t = cipher.Encipher("  text \t with tab  ");
  const std::string control = cipher.Encipher(std::string("bad\x01byte"));
  const std::string long_line = cipher.Encipher(std::string(300, 'w') + "é");
  const std::vector<Case> cases = {
      {"plain", {cipher.Encipher(decl), hex_a, hex_t, long_line, cipher.Encipher("</a>")}, 0, 0},
      {"before", {"junk", cipher.Encipher("not it"), "", cipher.Encipher(decl), hex_a, "  " + hex_t + " \t"}, 0, 2},
      {"not hex after", {cipher.Encipher(decl), hex_a, "ZZ" + hex_t.substr(2), hex_t}, 3, 0},
      {"control byte", {cipher.Encipher(decl), "", control, hex_a}, 3, 0},
      {"short piece", {cipher.Encipher(decl), hex_t.substr(0, 48), hex_a}, 2, 0},
      {"no declaration", {hex_a, hex_t}, 0, 2},
      {"only blanks", {cipher.Encipher(decl), cipher.Encipher("       "), hex_a}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* end : {"\r\n", "\n"}) {
      std::string stored;
      for (const auto& line : c.lines) stored += line + end;
      stored.resize(stored.size() - 1);  // the last line end cut (CR LF loses its LF)
      // The rule, one line at a time.
      std::string expected;
      int before = 0;
      bool started = false;
      for (const auto& line : c.lines) {
        if (StripBlanksAndControls(line).empty()) continue;
        std::string plain = cipher.Decipher(line);
        if (!started) {
          if (plain == decl) {
            started = true;
            expected = plain;
          } else {
            ++before;
          }
        } else {
          expected += plain;  // the checked reading stops at a damaged line instead
        }
      }
      int counted = 0;
      EXPECT_EQ(DecipherLines(stored, cipher, [&] { ++counted; }), expected);
      EXPECT_EQ(counted, before);
      EXPECT_EQ(counted, c.before);
      DecipherCheck check;
      std::string checked = DecipherLinesChecked(stored, cipher, check);
      EXPECT_EQ(check.damaged_line, c.damaged);
      if (c.damaged == 0) {
        EXPECT_EQ(checked, expected);
      }
      if (started) {
        // Each line's text starts where its line says.
        EXPECT_EQ(check.LineAt(0), static_cast<size_t>(c.before) + 1 + (std::string(c.name) == "before" ? 1 : 0));
        EXPECT_EQ(check.LineAt(checked.size() - 1), c.lines.size());
      }
    }
  }
}

// A stored file of some megabytes is read in pieces: lines that cross from one piece to
// the next, a line longer than a piece, and a damaged line far into the file named by
// its number.
TEST(EncipheredFileTest, LargeFileReadsWholeAcrossPieces) {
  CatalogueHome home;
  const std::string& key = home.ctx.catalogue_key;
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ISOs");
  for (int i = 0; i < 3000; ++i) {
    pugi::xml_node software = root.append_child("software");
    software.append_attribute("ID").set_value(("s-" + std::to_string(i)).c_str());
    software.append_child("TextHelp").text().set(("help text of entry " + std::to_string(i)).c_str());
  }
  const std::string long_text = std::string(700 * 1024, 'L') + "end";
  root.append_child("Long").text().set(long_text.c_str());
  fs::path file = home.ctx.cfg() / "QIX_BIG.xml";
  ASSERT_TRUE(WriteEncipheredDocument(file, doc, key));
  ASSERT_GT(fs::file_size(file), 1024u * 1024);

  pugi::xml_document back;
  DecipherCheck check;
  ASSERT_TRUE(ReadKeyedDocument(file, key, back, &check));
  EXPECT_EQ(check.damaged_line, 0u);
  size_t count = 0;
  for (pugi::xml_node software : back.child("ISOs").children("software")) {
    const std::string n = std::to_string(count++);
    ASSERT_EQ(software.attribute("ID").value(), "s-" + n);
    ASSERT_EQ(software.child_value("TextHelp"), "help text of entry " + n);
  }
  EXPECT_EQ(count, 3000u);
  EXPECT_EQ(back.child("ISOs").child_value("Long"), long_text);

  // The document read renders as the one written.
  EXPECT_EQ(RenderDocument(back), RenderDocument(doc));
  std::string stored = *ReadText(file);

  // Line 6001 of 9004 (the 3000th entry's help text) damaged: named, nothing read.
  size_t at = 0;
  for (int line = 1; line < 6001; ++line) at = stored.find("\r\n", at) + 2;
  stored[at + 5] = 'Z';
  WriteText(file, stored);
  EXPECT_FALSE(ReadKeyedDocument(file, key, back, &check));
  EXPECT_EQ(check.damaged_line, 6001u);
  EXPECT_FALSE(back.document_element());
}

TEST(EncipheredFileTest, WrongOrShortKeyOpensNothing) {
  CatalogueHome home;
  pugi::xml_document doc;
  doc.append_child("root").append_child("x").text().set("1");
  fs::path file = home.ctx.cfg() / "QIX_TST.xml";
  ASSERT_TRUE(WriteEncipheredDocument(file, doc, home.ctx.catalogue_key));
  const int lines = Occurrences(*ReadText(file), "\r\n");

  std::string good_key = home.ctx.catalogue_key;
  home.ctx.catalogue_key = "a-different-key!";
  EXPECT_FALSE(ReadCatalogueDocument(home.ctx, file, doc));
  EXPECT_FALSE(doc.document_element());
  EXPECT_EQ(Occurrences(home.DailyLog(), "File QIX_TST.xml not decripted UM"), lines);
  EXPECT_FALSE(ReadKeyedDocument(file, "a-different-key!", doc));

  // A key shorter than 12 characters: every line fails, "KS fail" goes to the critical log.
  home.ctx.catalogue_key = good_key.substr(0, 11);
  EXPECT_FALSE(ReadCatalogueDocument(home.ctx, file, doc));
  EXPECT_NE(home.CriticalLog().find("KS fail"), std::string::npos);
  EXPECT_FALSE(ReadKeyedDocument(file, good_key.substr(0, 11), doc));
  EXPECT_FALSE(WriteEncipheredDocument(file, doc, good_key.substr(0, 11)));
  EXPECT_TRUE(ReadKeyedDocument(file, good_key, doc));
}

}  // namespace
}  // namespace velmo
