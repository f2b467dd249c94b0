#pragma once
// Text helpers of the rule interpreter and its commands: the argument splitter and word
// splitting. Case-insensitive replacement (place-holders are plain words, not marked)
// and the line files the commands rewrite come from app/ascii_text.h.

#include <string>
#include <string_view>
#include <vector>

#include "app/ascii_text.h"

namespace velmo {

// Splits a rule's argument text into fields at "|", CR and LF. Blanks at the start of
// a field are skipped, others kept; empty fields are dropped (so "a||b" gives two); a
// part in single or double quotes is not split and keeps its quotes (a doubled quote
// inside does not end it; an unclosed quote runs to the end of the text).
std::vector<std::string> SplitRuleArguments(std::string_view text);

// Splits at blanks, empty items dropped.
std::vector<std::string> SplitWords(std::string_view text);

}  // namespace velmo
