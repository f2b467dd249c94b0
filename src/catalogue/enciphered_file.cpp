#include "catalogue/enciphered_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/context.h"
#include "catalogue/catalogue_key.h"
#include "catalogue/cipher.h"
#include "platform/files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Stand-ins for line breaks inside texts while the document is rendered; they become
// character references afterwards so that each text stays on one stored line.
constexpr char kLineFeedMark = '\x01';
constexpr char kReturnMark = '\x02';
constexpr const char* kLineFeedMarkReference = "&#01;";
constexpr const char* kReturnMarkReference = "&#02;";

bool HasBrokenText(const pugi::xml_node& node) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      std::string_view value = child.value();
      if (value.find_first_of("\r\n") != std::string_view::npos) return true;
    } else if (HasBrokenText(child)) {
      return true;
    }
  }
  return false;
}

void MarkBreaks(pugi::xml_node node) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      std::string value = child.value();
      for (char& c : value) {
        if (c == '\n') c = kLineFeedMark;
        if (c == '\r') c = kReturnMark;
      }
      // A CDATA section cannot hold a character reference: turn it into plain text.
      if (child.type() == pugi::node_cdata) {
        pugi::xml_node text = node.insert_child_before(pugi::node_pcdata, child);
        text.set_value(value.c_str());
        node.remove_child(child);
        return MarkBreaks(node);
      }
      child.set_value(value.c_str());
    } else {
      MarkBreaks(child);
    }
  }
}

std::string RenderNodes(const pugi::xml_document& doc) {
  std::ostringstream out;
  for (pugi::xml_node child : doc.children()) {
    if (child.type() == pugi::node_declaration) continue;
    child.print(out, "\t", pugi::format_indent, pugi::encoding_utf8);
  }
  return out.str();
}

}  // namespace

std::string RenderDocument(const pugi::xml_document& doc) {
  std::string body;
  if (!HasBrokenText(doc)) {
    body = RenderNodes(doc);
  } else {
    pugi::xml_document copy;
    copy.reset(doc);
    MarkBreaks(copy);
    // The writer escapes the marks as character references of their own.
    body = RenderNodes(copy);
    for (auto [mark, reference] : {std::pair{kLineFeedMarkReference, "&#10;"}, {kReturnMarkReference, "&#13;"}}) {
      for (size_t at = body.find(mark); at != std::string::npos; at = body.find(mark, at))
        body.replace(at, std::strlen(mark), reference);
    }
  }
  return std::string(kXmlDeclaration) + "\n" + body;
}

std::string EncipherLines(std::string_view plain, const Cipher& cipher) {
  std::string stored;
  stored.reserve(plain.size() * 3);
  while (!plain.empty()) {
    size_t end = plain.find('\n');
    std::string_view line = plain.substr(0, end);
    plain = end == std::string_view::npos ? std::string_view{} : plain.substr(end + 1);
    line = StripBlanksAndControls(line);
    if (line.empty()) continue;
    stored += cipher.Encipher(line);
    stored += "\r\n";
  }
  return stored;
}

namespace {

// One stored line: its number (from 1) and where its bytes lie in the output once
// decoded; `size` 0 for a line that is not whole pieces of hex digits.
struct StoredLine {
  std::uint32_t number;
  std::uint32_t offset;
  std::uint32_t size;
};

// True when every byte is a printable ASCII character, a blank or a tab: then every
// line within is plain text, whatever its ends (the check of each line can be skipped).
bool PrintableAscii(std::string_view text) {
  size_t i = 0;
#if defined(__SSE2__)
  __m128i odd = _mm_setzero_si128();
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // Signed, so bytes of 0x80 and above count as below the blank too.
    const __m128i low =
        _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
    odd = _mm_or_si128(odd, _mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))));
  }
  if (_mm_movemask_epi8(odd) != 0) return false;
#endif
  for (; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t') || c >= 0x7F) return false;
  }
  return true;
}

// DecipherLines and DecipherLinesChecked, fed one stored line at a time and writing the
// joined text to `out` (room for half the stored text is enough: a line's bytes are half
// its digits, its text no more than its bytes). The hex digits are decoded to the end of
// the text so far; every 32 KiB of decoded bytes are deciphered with one libcrypto call
// (each 16-byte piece stands alone) and each line's text is stripped and moved down into
// place while the bytes are still in the processor's cache.
class LineDecipherer {
 public:
  LineDecipherer(char* out, const Cipher& cipher, DecipherCheck* check, const std::function<void()>& on_undeciphered)
      : out_(out),
        bytes_(reinterpret_cast<unsigned char*>(out)),
        cipher_(cipher),
        check_(check),
        on_undeciphered_(on_undeciphered) {
    pending_.reserve(512);
  }

  // The next stored line, empty ones included (they count in the numbering).
  void Line(std::string_view line) {
    const std::uint32_t number = ++number_;
    line = StripBlanksAndControls(line);
    if (line.empty()) return;
    StoredLine entry{number, static_cast<std::uint32_t>(used_), 0};
    if (line.size() % 32 == 0 && DecodeHex(line, bytes_ + used_)) {
      entry.size = static_cast<std::uint32_t>(line.size() / 2);
      used_ += entry.size;
    }
    pending_.push_back(entry);
    if (used_ - text_ >= kFlushBytes) Flush();
  }

  // The length of the joined text at `out`; 0 when libcrypto failed.
  size_t Finish() {
    Flush();
    return failed_ ? 0 : text_;
  }

 private:
  static constexpr size_t kFlushBytes = 32 * 1024;

  void Flush() {
    if (!failed_ && !cipher_.DecipherPieces(bytes_ + text_, used_ - text_)) failed_ = true;
    if (failed_) {
      pending_.clear();
      return;
    }
    // Nearly every catalogue is plain ASCII: one look at all the bytes spares the look at
    // each line.
    const bool all_plain = check_ && PrintableAscii(std::string_view(out_ + text_, used_ - text_));
    for (const StoredLine& line : pending_) {
      std::string_view plain = StripBlanksAndControls(std::string_view(out_ + line.offset, line.size));
      if (!started_) {
        if (line.size != 0 && plain == kXmlDeclaration) {
          started_ = true;
          if (check_) check_->line_starts.emplace_back(0, line.number);
        } else {
          if (on_undeciphered_) on_undeciphered_();
          continue;
        }
      } else if (line.size == 0 || (check_ && !all_plain && !IsPlainText(plain))) {
        // A damaged line adds nothing.
        if (check_ && check_->damaged_line == 0) check_->damaged_line = line.number;
        continue;
      } else if (check_) {
        check_->line_starts.emplace_back(text_, line.number);
      }
      std::memmove(out_ + text_, plain.data(), plain.size());
      text_ += plain.size();
    }
    pending_.clear();
    used_ = text_;
  }

  char* out_;
  unsigned char* bytes_;
  const Cipher& cipher_;
  DecipherCheck* check_;
  const std::function<void()>& on_undeciphered_;
  std::vector<StoredLine> pending_;
  std::uint32_t number_ = 0;
  size_t used_ = 0;  // decoded bytes end here
  size_t text_ = 0;  // the joined text ends here
  bool started_ = false;
  bool failed_ = false;
};

// Feeds every line of `stored` (split at LF; a last line without one counts too).
void FeedLines(std::string_view stored, LineDecipherer& lines) {
  while (!stored.empty()) {
    size_t end = stored.find('\n');
    lines.Line(stored.substr(0, end));
    stored = end == std::string_view::npos ? std::string_view{} : stored.substr(end + 1);
  }
}

std::string DecipherStored(std::string_view stored, const Cipher& cipher, DecipherCheck* check,
                           const std::function<void()>& on_undeciphered) {
  std::string text(stored.size() / 2 + 1, '\0');
  LineDecipherer lines(text.data(), cipher, check, on_undeciphered);
  FeedLines(stored, lines);
  text.resize(lines.Finish());
  return text;
}

}  // namespace

std::string DecipherLines(std::string_view stored, const Cipher& cipher, const std::function<void()>& on_undeciphered) {
  return DecipherStored(stored, cipher, nullptr, on_undeciphered);
}

namespace {

// True when none of the 8 bytes needs a closer look: no byte of 0x80 or more, none
// below 0x20 and no DEL.
inline bool PlainAsciiWord(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  const std::uint64_t below_space = (w - kOnes * 0x20) & ~w;
  const std::uint64_t del = w ^ (kOnes * 0x7F);
  const std::uint64_t is_del = (del - kOnes) & ~del;
  return ((w | below_space | is_del) & kHighs) == 0;
}

}  // namespace

bool IsPlainText(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // Catalogue text is nearly all ASCII: 16 or 8 bytes at a time while that lasts.
#if defined(__SSE2__)
    if (i + 16 <= text.size()) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      // Signed, so bytes of 0x80 and above count as below the blank too.
      const __m128i odd = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
      if (_mm_movemask_epi8(odd) == 0) {
        i += 16;
        continue;
      }
    }
#endif
    if (std::uint64_t w; i + 8 <= text.size() && (std::memcpy(&w, text.data() + i, 8), PlainAsciiWord(w))) {
      i += 8;
      continue;
    }
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
      ++i;
      continue;
    }
    size_t more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    if (more == 0 || i + more >= text.size()) return false;
    for (size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    // Overlong three- and four-byte forms, surrogates and values past U+10FFFF.
    auto c1 = static_cast<unsigned char>(text[i + 1]);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
      return false;
    i += more + 1;
  }
  return true;
}

size_t DecipherCheck::LineAt(size_t offset) const {
  auto after = std::upper_bound(line_starts.begin(), line_starts.end(), std::pair{offset, SIZE_MAX});
  return after == line_starts.begin() ? 0 : std::prev(after)->second;
}

std::string DecipherLinesChecked(std::string_view stored, const Cipher& cipher, DecipherCheck& check,
                                 const std::function<void()>& on_undeciphered) {
  check = {};
  check.line_starts.reserve(stored.size() / 64 + 1);
  return DecipherStored(stored, cipher, &check, on_undeciphered);
}

bool ParseDeciphered(const std::string& text, pugi::xml_document& doc) {
  doc.reset();
  if (text.empty()) return false;
  pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result || !doc.document_element()) {
    doc.reset();
    return false;
  }
  return true;
}

bool WriteEncipheredDocument(const fs::path& file, const pugi::xml_document& doc, const std::string& key) {
  if (!IsUsableKey(key)) return false;
  Cipher cipher(key);
  return WriteFileAtomically(file, EncipherLines(RenderDocument(doc), cipher));
}

namespace {

// The stored file read piece by piece and deciphered into memory the document can own,
// then parsed in place: the text of a catalogue of some megabytes is never copied. False when
// the file cannot be read, nothing deciphers or the text does not parse; with `check`, a
// damaged line, or the line where parsing stopped, is named there.
bool ReadAndParse(const fs::path& file, const Cipher& cipher, pugi::xml_document& doc, DecipherCheck* check,
                  const std::function<void()>& on_undeciphered = {}, unsigned parse_options = pugi::parse_default) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  // Line offsets are kept in 32 bits; a catalogue is a few megabytes.
  if (ec || size >= UINT32_MAX) return false;
  auto* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(static_cast<size_t>(size) / 2 + 1));
  if (!buffer) return false;
  if (check) {
    *check = {};
    check->line_starts.reserve(size / 64 + 1);
  }
  // The stored text is read in pieces small enough to stay in the processor's cache;
  // a line longer than a piece makes the piece larger. No more than `size` bytes are
  // read (the room above is counted from it), should the file grow meanwhile.
  LineDecipherer lines(buffer, cipher, check, on_undeciphered);
  std::vector<char> piece(256 * 1024);
  size_t held = 0;
  auto left = static_cast<size_t>(size);
  for (bool end = false; !end;) {
    if (held == piece.size()) piece.resize(piece.size() * 2);
    in.read(piece.data() + held, static_cast<std::streamsize>(std::min(piece.size() - held, left)));
    const auto got = static_cast<size_t>(in.gcount());
    end = got == 0;
    held += got;
    left -= got;
    std::string_view text(piece.data(), held);
    size_t done = 0;
    for (size_t lf; (lf = text.find('\n', done)) != std::string_view::npos; done = lf + 1)
      lines.Line(text.substr(done, lf - done));
    if (end && done < held) {
      lines.Line(text.substr(done));
      done = held;
    }
    std::memmove(piece.data(), piece.data() + done, held - done);
    held -= done;
  }
  const size_t text = lines.Finish();
  if (text == 0 || (check && check->damaged_line != 0)) {
    pugi::get_memory_deallocation_function()(buffer);
    return false;
  }
  // The document owns the buffer from here on, whatever the result.
  pugi::xml_parse_result result = doc.load_buffer_inplace_own(buffer, text, parse_options, pugi::encoding_utf8);
  if (result && doc.document_element()) return true;
  if (check) check->damaged_line = check->LineAt(static_cast<size_t>(std::max<std::ptrdiff_t>(result.offset, 0)));
  doc.reset();
  return false;
}

}  // namespace

bool ReadCatalogueDocument(AppContext& ctx, const fs::path& file, pugi::xml_document& doc, DecipherCheck* check,
                           unsigned parse_options) {
  doc.reset();
  const std::string name = file.filename().string();
  const std::string& key = ctx.catalogue_key;
  auto log_line = [&] { ctx.log.WriteLog("File " + name + " not decripted UM"); };
  if (!IsUsableKey(key)) {
    auto stored = ReadFile(file);
    if (!stored) return false;
    // Every line test fails with a short key.
    ctx.log.WriteCriticalLog("KS fail");
    std::string_view rest = *stored;
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      if (!StripBlanksAndControls(rest.substr(0, end)).empty()) log_line();
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return false;
  }
  return ReadAndParse(file, Cipher(key), doc, check, log_line, parse_options);
}

bool ReadKeyedDocument(const fs::path& file, const std::string& key, pugi::xml_document& doc, DecipherCheck* check) {
  doc.reset();
  if (!IsUsableKey(key)) return false;
  return ReadAndParse(file, Cipher(key), doc, check);
}

}  // namespace velmo
