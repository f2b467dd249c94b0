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

// Writes the document enciphered under `key`, whole (temporary file and rename). False
// when the key is unusable or the file cannot be written.
bool WriteEncipheredDocument(const std::filesystem::path& file, const pugi::xml_document& doc, const std::string& key);

// The catalogue reader: tests the lines with ctx.catalogue_key and writes
// "File " + name + " not decripted UM" to the log for every line read before the
// declaration ("KS fail" to the critical log once when the key is too short). True when
// the file was deciphered and parsed into `doc`.
bool ReadCatalogueDocument(AppContext& ctx, const std::filesystem::path& file, pugi::xml_document& doc);

// The reader given a key (state files): the same without any logging.
bool ReadKeyedDocument(const std::filesystem::path& file, const std::string& key, pugi::xml_document& doc);

// Parses deciphered text (exposed for the maintainer command and the benchmark).
bool ParseDeciphered(const std::string& text, pugi::xml_document& doc);

}  // namespace velmo
