/*
 * Splits rule argument text into fields and plain text into blank-separated words. Both scan the
 * text once, character by character. The field splitter sends quoted runs through an inner loop so
 * that a "|" inside them stays part of the field: for a|"x|y"| b it gives a, "x|y" and b.
 */
#include "builder/rule_text.h"

namespace velmo {

namespace {

bool IsFieldEnd(char c) { return c == '|' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> SplitRuleArguments(std::string_view text) {
  std::vector<std::string> fields;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && text[i] == ' ') ++i;
    std::string field;
    while (i < n && !IsFieldEnd(text[i])) {
      char c = text[i];
      field += c;
      ++i;
      // Only a quote character opens the inner loop; every other character goes straight back to
      // the outer loop's delimiter check.
      if (c != '"' && c != '\'') continue;
      // A quoted part: "|" does not split it; a doubled quote does not end it.
      while (i < n) {
        if (text[i] == c) {
          field += c;
          ++i;
          // Two quotes in a row are both kept and the quoted part goes on; a single one closes it
          // and the outer loop carries on with the same field.
          if (i < n && text[i] == c) {
            field += c;
            ++i;
            continue;
          }
          break;
        }
        field += text[i++];
      }
    }
    // A CR LF pair yields an empty field between the two ends, and it is dropped here along with
    // "||".
    if (!field.empty()) fields.push_back(field);
    // Skips the delimiter that ended the field; at the end of the text this takes i past n, which
    // ends the loop.
    ++i;  // the delimiter
  }
  return fields;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace velmo
