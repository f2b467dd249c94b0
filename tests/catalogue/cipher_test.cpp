#include "catalogue/cipher.h"

#include <gtest/gtest.h>

#include "app/context.h"
#include "catalogue/catalogue_key.h"
#include "catalogue_fixture.h"

namespace velmo {
namespace {

std::string Bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// FIPS-197 appendix vectors through the line cipher: one 16-byte piece, no padding.
TEST(CipherTest, Fips197KnownAnswers) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
    size_t stripped_front;  // leading control bytes that deciphering strips
  } cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841D02DC09FBDC118597196A0B32", 0},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69C4E0D86A7B0430D8CDB78070B4C55A", 2},
  };
  for (const auto& c : cases) {
    std::string key = Bytes(c.key), plain = Bytes(c.plain);
    EXPECT_EQ(CipherText(plain, key), c.cipher) << c.key;
    EXPECT_EQ(DecipherText(c.cipher, key), plain.substr(c.stripped_front)) << c.key;
  }
}

TEST(CipherTest, PiecesPaddingAndKeyForm) {
  const std::string key = "0123456789abcdef";
  // The last piece is padded with blanks; each piece gives 32 upper-case hex digits.
  EXPECT_EQ(CipherText("abc", key), CipherText("abc             ", key));
  EXPECT_EQ(CipherText("abc", key).size(), 32u);
  EXPECT_EQ(CipherText(std::string(16, 'x'), key).size(), 32u);
  EXPECT_EQ(CipherText(std::string(17, 'x'), key).size(), 64u);
  EXPECT_EQ(CipherText("", key), "");
  std::string hex = CipherText("<software ID=\"s-1\">", key);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // ECB: equal pieces give equal hex.
  std::string two = CipherText(std::string(32, 'q'), key);
  EXPECT_EQ(two.substr(0, 32), two.substr(32));
  // Only the first 16 characters of the key count; a short key is padded with blanks.
  EXPECT_EQ(CipherText("line", key + "ignored"), CipherText("line", key));
  EXPECT_EQ(CipherText("line", "short"), CipherText("line", "short           "));
  EXPECT_NE(CipherText("line", "short"), CipherText("line", "shorT"));
}

TEST(CipherTest, RoundTripAndStripping) {
  const std::string key = "VelmoCat-Key.26!";
  struct Case {
    std::string plain, expected;
  } cases[] = {
      {"a", "a"},
      {std::string(16, 'z'), std::string(16, 'z')},
      {R"(<?xml version="1.0" encoding="utf-8"?>)", R"(<?xml version="1.0" encoding="utf-8"?>)"},
      {"perché è così – ok", "perché è così – ok"},
      {"   indented line\t \r", "indented line"},
      {"two\r\nlines", "two\r\nlines"},
      {"x|casper .disk|DirEstrazione", "x|casper .disk|DirEstrazione"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecipherText(CipherText(c.plain, key), key), c.expected) << c.plain;
  // Lower-case hex and surrounding line ends are accepted.
  std::string hex = CipherText("abc", key);
  std::string lower;
  for (char ch : hex) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
  EXPECT_EQ(DecipherText(lower + "\r\n", key), "abc");
}

TEST(CipherTest, TextThatIsNotHexDeciphersToNothing) {
  const std::string key = "VelmoCat-Key.26!";
  std::string hex = CipherText("abcdefghijklmnopq", key);
  for (const std::string& bad : {std::string(R"(<?xml version="1.0" encoding="utf-8"?>)"), hex.substr(0, 31),
                                 hex.substr(0, 40), "G" + hex.substr(1), std::string()})
    EXPECT_EQ(DecipherText(bad, key), "") << bad;
  // The wrong key deciphers to something else.
  EXPECT_NE(DecipherText(hex, "another key 1234"), "abcdefghijklmnopq");
}

// The decoder takes 64 digits at a time (where the processor has AVX2), then 32 at a
// time, and the rest one pair at a time: every byte value in both cases, and a bad
// character at every place of each part, with the characters just outside the digit
// ranges and bytes of 0x80 and above.
TEST(CipherTest, DecodeHexEveryByteAndEveryBadPlace) {
  static constexpr char kUpper[] = "0123456789ABCDEF", kLower[] = "0123456789abcdef";
  std::string upper, lower, expected;
  for (int b = 0; b < 256; ++b) {
    upper += {kUpper[b >> 4], kUpper[b & 15]};
    lower += {kLower[b >> 4], kLower[b & 15]};
    expected.push_back(static_cast<char>(b));
  }
  for (const std::string& hex : {upper, lower, upper.substr(0, 70), lower.substr(2, 30)}) {
    std::string out(hex.size() / 2, '\0');
    ASSERT_TRUE(DecodeHex(hex, reinterpret_cast<unsigned char*>(out.data()))) << hex;
    EXPECT_EQ(out, hex == upper || hex == lower ? expected : out);
  }
  EXPECT_EQ(
      [&] {
        std::string out(35, '\0');
        DecodeHex(upper.substr(0, 70), reinterpret_cast<unsigned char*>(out.data()));
        return out;
      }(),
      expected.substr(0, 35));
  for (char bad : {'/', ':', '@', 'G', '`', 'g', ' ', '\0', '\x80', '\xC6', '\xFF'}) {
    for (size_t at = 0; at < 134; ++at) {
      std::string hex = upper.substr(0, 134);
      hex[at] = bad;
      std::string out(67, '\0');
      EXPECT_FALSE(DecodeHex(hex, reinterpret_cast<unsigned char*>(out.data())))
          << "byte " << static_cast<int>(static_cast<unsigned char>(bad)) << " at " << at;
    }
  }
  unsigned char none[1];
  EXPECT_FALSE(DecodeHex("ABC", none));
  EXPECT_TRUE(DecodeHex("", none));
}

TEST(CatalogueKeyTest, DefaultConstantIsTheEncipheredKey) {
  std::string key = DeriveKey(kDefaultPassPhrase, kDefaultKeyConstant);
  EXPECT_EQ(std::string(kDefaultPassPhrase).size(), 8u);
  EXPECT_GE(key.size(), 16u);
  EXPECT_EQ(CipherText(key, kDefaultPassPhrase), kDefaultKeyConstant);
}

TEST(CatalogueKeyTest, DerivedFromTheSettings) {
  struct Case {
    const char* pass;          // nullptr: no settings
    std::string key_to_store;  // enciphered into the constant
    bool ks_fail;
  } cases[] = {
      {nullptr, DeriveKey(kDefaultPassPhrase, kDefaultKeyConstant), false},
      {"Abcdefgh", "Another-Key-2027", false},
      {"Abcdefgh", "short key", true},
  };
  for (const auto& c : cases) {
    CatalogueHome home;
    if (c.pass) {
      home.ctx.settings.WriteString("Catalogue", "PassPhrase", c.pass);
      home.ctx.settings.WriteString("Catalogue", "KeyConstant", CipherText(c.key_to_store, c.pass));
    }
    EXPECT_EQ(DeriveCatalogueKey(home.ctx), c.key_to_store);
    EXPECT_EQ(home.CriticalLog().find("KS fail") != std::string::npos, c.ks_fail) << c.key_to_store;
  }
}

}  // namespace
}  // namespace velmo
