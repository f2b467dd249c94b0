#pragma once
// The stored form of catalogue, state and list files: an XML document rendered as text
// lines, each line enciphered with the catalogue key (CipherText) and written as one hex
// line. Reading deciphers line by line, drops the lines before the one that yields the
// XML declaration, joins the rest without line breaks and parses the result. A file
// counts as readable only when some line yields the declaration.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace velmo {

struct AppContext;
class Cipher;

inline constexpr const char* kXmlDeclaration = R"(<?xml version="1.0" encoding="utf-8"?>)";

// The plain text lines of a document ("\n" between lines): the declaration, then the
// document indented. Line breaks inside texts are written as character references, since
// reading joins lines without breaks.
std::string RenderDocument(const pugi::xml_document& doc);

// Every non-empty line of `plain` enciphered, each followed by CR LF.
std::string EncipherLines(std::string_view plain, const Cipher& cipher);

// The joined plain text of `stored` from the declaration on, or "" when no line yields
// it. `on_undeciphered` runs once for every non-empty line read before the declaration.
std::string DecipherLines(std::string_view stored, const Cipher& cipher,
                          const std::function<void()>& on_undeciphered = {});

// What a checked read learnt about the stored lines: the first line (numbered from 1,
// as an editor shows the file) from the declaration on that does not decipher to text
// (not whole pieces of hex digits, or bytes that are no UTF-8 text: a damaged line), and
// where each stored line's text begins in the joined text, to name the line of a node.
struct DecipherCheck {
  size_t damaged_line = 0;
  std::vector<std::pair<size_t, size_t>> line_starts;  // (offset in the text, line)
  // The stored line that holds `offset` of the joined text; 0 when unknown.
  size_t LineAt(size_t offset) const;
};

// DecipherLines that also finds damaged lines. A damaged line adds nothing to the text.
std::string DecipherLinesChecked(std::string_view stored, const Cipher& cipher, DecipherCheck& check,
                                 const std::function<void()>& on_undeciphered = {});

// True when `text` is UTF-8 without control characters other than tab.
bool IsPlainText(std::string_view text);

// Writes the document enciphered under `key`, whole (temporary file and rename). False
// when the key is unusable or the file cannot be written.
bool WriteEncipheredDocument(const std::filesystem::path& file, const pugi::xml_document& doc, const std::string& key);

// The catalogue reader: tests the lines with ctx.catalogue_key and writes
// "File " + name + " not decripted UM" to the log for every line read before the
// declaration ("KS fail" to the critical log once when the key is too short). True when
// the file was deciphered and parsed into `doc`. With `check`, a damaged line is named
// there (and the read fails); a document that does not parse names the line where the
// parser stopped. `parse_options` are pugixml's (a reader that only reads may keep
// element texts in the elements, parse_embed_pcdata).
bool ReadCatalogueDocument(AppContext& ctx, const std::filesystem::path& file, pugi::xml_document& doc,
                           DecipherCheck* check = nullptr, unsigned parse_options = pugi::parse_default);

// The reader given a key (state files): the same without any logging.
bool ReadKeyedDocument(const std::filesystem::path& file, const std::string& key, pugi::xml_document& doc,
                       DecipherCheck* check = nullptr);

// Parses deciphered text (exposed for the maintainer command and the benchmark).
bool ParseDeciphered(const std::string& text, pugi::xml_document& doc);

}  // namespace velmo
