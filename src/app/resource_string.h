#pragma once
// Named resource strings ("rs" + lower-case words) with their English defaults. Every
// text a person sees is one of them; a translation (a PO file of languages/) replaces
// the text by name. Declare them with VELMO_RS in a subsystem's *_strings.h header:
//
//   VELMO_RS(rsfilenotfound, "%s not found");
//
// and show them through Text() or, for formatted ones, FormatRs() (which applies
// CheckFormat and falls back to a fixed English text).

#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velmo {

class Log;

class ResourceString {
 public:
  ResourceString(const char* name, const char* english);
  const char* name() const { return name_; }
  const char* english() const { return english_; }
  // The text in the current language.
  std::string Text() const;
  operator std::string() const { return Text(); }

 private:
  const char* name_;
  const char* english_;
};

#define VELMO_RS(ident, english) \
  inline const ::velmo::ResourceString ident { #ident, english }

// The process-wide translation table. The current language is one, shared by every
// window, as the language menu switches all of them at once.
class Translator {
 public:
  static Translator& Instance();

  // Replaces the table with the translations of a PO file (entries keyed by resource
  // name through msgctxt or the "#:" reference "unit.rsname", else by English msgid).
  // Returns false (and keeps English) when the file cannot be read.
  bool LoadPo(const std::string& po_file);
  void UseEnglish();
  std::string Lookup(const ResourceString& rs) const;
  std::string language() const;
  void set_language(const std::string& code);

  // Every resource string declared in the program (for the template PO file).
  static std::vector<const ResourceString*>& Registry();

  // Used by LoadPo's parser; exposed for tests.
  void SetTranslations(std::map<std::string, std::string> by_name, std::map<std::string, std::string> by_english);

 private:
  mutable std::mutex mutex_;
  std::string language_ = "en";
  std::map<std::string, std::string> by_name_;
  std::map<std::string, std::string> by_english_;
};

// The signature check every translated format passes before use: "%s" and "%d" in
// order, each followed by a blank, trimmed; compared with `expected` ("%s", "%d %s").
// On a mismatch logs "Error format line " + format (when a log is given).
bool CheckFormat(const std::string& format, const std::string& expected, const Log* log = nullptr);

// Substitutes the arguments for "%s"/"%d" in order.
std::string FormatText(const std::string& format, std::initializer_list<std::string> args);

// The resource string formatted with the arguments, or `fallback` when the (translated)
// format fails CheckFormat against `expected`.
std::string FormatRs(const ResourceString& rs, const std::string& expected, std::initializer_list<std::string> args,
                     const std::string& fallback, const Log* log = nullptr);

}  // namespace velmo
