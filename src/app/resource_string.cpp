#include "app/resource_string.h"

#include "app/log.h"

namespace velmo {

ResourceString::ResourceString(const char* name, const char* english) : name_(name), english_(english) {
  Translator::Registry().push_back(this);
}

std::string ResourceString::Text() const { return Translator::Instance().Lookup(*this); }

Translator& Translator::Instance() {
  static Translator instance;
  return instance;
}

std::vector<const ResourceString*>& Translator::Registry() {
  static std::vector<const ResourceString*> registry;
  return registry;
}

void Translator::UseEnglish() {
  std::lock_guard lock(mutex_);
  by_name_.clear();
  by_english_.clear();
}

void Translator::SetTranslations(std::map<std::string, std::string> by_name,
                                 std::map<std::string, std::string> by_english) {
  std::lock_guard lock(mutex_);
  by_name_ = std::move(by_name);
  by_english_ = std::move(by_english);
}

std::string Translator::Lookup(const ResourceString& rs) const {
  std::lock_guard lock(mutex_);
  if (auto it = by_name_.find(rs.name()); it != by_name_.end() && !it->second.empty()) return it->second;
  if (auto it = by_english_.find(rs.english()); it != by_english_.end() && !it->second.empty()) return it->second;
  return rs.english();
}

std::string Translator::language() const {
  std::lock_guard lock(mutex_);
  return language_;
}

void Translator::set_language(const std::string& code) {
  std::lock_guard lock(mutex_);
  language_ = code;
}

bool CheckFormat(const std::string& format, const std::string& expected, const Log* log) {
  std::string signature;
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (format[i + 1] == 's') signature += "%s ";
    if (format[i + 1] == 'd') signature += "%d ";
  }
  while (!signature.empty() && signature.back() == ' ') signature.pop_back();
  if (signature == expected) return true;
  if (log) log->WriteLog("Error format line " + format);
  return false;
}

std::string FormatText(const std::string& format, std::initializer_list<std::string> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd') &&
        arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::string FormatRs(const ResourceString& rs, const std::string& expected, std::initializer_list<std::string> args,
                     const std::string& fallback, const Log* log) {
  std::string format = rs.Text();
  if (!CheckFormat(format, expected, log)) return fallback;
  return FormatText(format, args);
}

}  // namespace velmo
