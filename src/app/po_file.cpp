#include "app/po_file.h"

#include <gettext-po.h>

#include <algorithm>
#include <csetjmp>
#include <map>
#include <mutex>

#include "app/resource_string.h"

namespace velmo {

namespace {

// libgettextpo keeps its error state in globals: one reader at a time.
std::mutex po_mutex;
std::jmp_buf po_fatal;
int po_errors = 0;

void OnError(int severity, po_message_t, const char*, size_t, size_t, int, const char*) {
  ++po_errors;
  // The library requires that a fatal error never returns to it.
  if (severity == PO_SEVERITY_FATAL_ERROR) std::longjmp(po_fatal, 1);
}

void OnError2(int severity, po_message_t, const char*, size_t, size_t, int, const char*, po_message_t, const char*,
              size_t, size_t, int, const char*) {
  OnError(severity, nullptr, nullptr, 0, 0, 0, nullptr);
}

const po_xerror_handler kHandler = {OnError, OnError2};

// Kept free of C++ objects: a fatal error jumps back into it.
po_file_t ReadWithHandler(const char* path) {
  po_file_t file = nullptr;
  if (setjmp(po_fatal) == 0)
    file = po_file_read(path, &kHandler);
  else
    file = nullptr;
  return file;
}

bool IsResourceName(const std::string& s) {
  if (s.size() < 3 || s.compare(0, 2, "rs") != 0) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// "unitrs.rsfilenotfound" -> "rsfilenotfound".
std::string NameFromReference(po_message_t message) {
  for (int i = 0;; ++i) {
    po_filepos_t pos = po_message_filepos(message, i);
    if (!pos) return {};
    std::string ref = po_filepos_file(pos);
    auto dot = ref.rfind('.');
    std::string name = dot == std::string::npos ? ref : ref.substr(dot + 1);
    if (IsResourceName(name)) return name;
  }
}

}  // namespace

std::optional<PoFile> ReadPoFile(const std::filesystem::path& file, bool keep_untranslated) {
  std::lock_guard lock(po_mutex);
  po_errors = 0;
  po_file_t po = ReadWithHandler(file.c_str());
  if (!po) return std::nullopt;
  PoFile out;
  out.errors = po_errors;
  po_message_iterator_t it = po_message_iterator(po, nullptr);
  while (po_message_t message = po_next_message(it)) {
    const char* msgid = po_message_msgid(message);
    const char* msgstr = po_message_msgstr(message);
    if (!msgid || !*msgid || !msgstr) continue;  // the header
    if (!*msgstr && !keep_untranslated) continue;
    if (po_message_is_obsolete(message) || po_message_is_fuzzy(message)) continue;
    PoEntry entry;
    const char* context = po_message_msgctxt(message);
    entry.name = context && *context ? context : NameFromReference(message);
    entry.msgid = msgid;
    entry.msgstr = msgstr;
    out.entries.push_back(std::move(entry));
  }
  po_message_iterator_free(it);
  po_file_free(po);
  return out;
}

bool Translator::LoadPo(const std::string& po_file) {
  auto po = ReadPoFile(po_file);
  if (!po) return false;
  std::map<std::string, std::string> by_name, by_english;
  for (auto& entry : po->entries) {
    if (!entry.name.empty())
      by_name[entry.name] = std::move(entry.msgstr);
    else
      by_english[entry.msgid] = std::move(entry.msgstr);
  }
  SetTranslations(std::move(by_name), std::move(by_english));
  return true;
}

std::string PoQuote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

std::string PoTemplate(const std::vector<const ResourceString*>& strings) {
  std::map<std::string, std::string> sorted;
  for (const auto* rs : strings) sorted.emplace(rs->name(), rs->english());
  std::string out =
      "# Translation template of VELMO's resource strings.\n"
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Project-Id-Version: VELMO " VELMO_VERSION
      "\\n\"\n"
      "\"MIME-Version: 1.0\\n\"\n"
      "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\"Content-Transfer-Encoding: 8bit\\n\"\n";
  for (const auto& [name, english] : sorted) {
    out += "\nmsgctxt " + PoQuote(name) + "\n";
    out += "msgid " + PoQuote(english) + "\n";
    out += "msgstr \"\"\n";
  }
  return out;
}

}  // namespace velmo
