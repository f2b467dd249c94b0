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

// One stored line: its number (from 1) and where its bytes lie in the buffer once
// decoded; `size` 0 for a line that is not whole pieces of hex digits.
struct StoredLine {
  std::uint32_t number;
  std::uint32_t offset;
  std::uint32_t size;
};

// DecipherLines and DecipherLinesChecked over the stored text in `data`, in place: the
// hex digits of every line are decoded to the front of the buffer (a line's bytes never
// reach past its own digits), the bytes are deciphered with one call (each 16-byte piece
// stands alone), then each line's text is stripped and moved down into place. Returns
// the length of the joined text at the front of `data`.
size_t DecipherInPlace(char* data, size_t size, const Cipher& cipher, DecipherCheck* check,
                       const std::function<void()>& on_undeciphered) {
  auto* bytes = reinterpret_cast<unsigned char*>(data);
  std::vector<StoredLine> lines;
  lines.reserve(size / 64 + 1);
  size_t used = 0;
  std::string_view stored(data, size);
  for (std::uint32_t number = 1; !stored.empty(); ++number) {
    size_t end = stored.find('\n');
    std::string_view line = stored.substr(0, end);
    stored = end == std::string_view::npos ? std::string_view{} : stored.substr(end + 1);
    line = StripBlanksAndControls(line);
    if (line.empty()) continue;
    StoredLine entry{number, static_cast<std::uint32_t>(used), 0};
    if (line.size() % 32 == 0 && DecodeHex(line, bytes + used)) {
      entry.size = static_cast<std::uint32_t>(line.size() / 2);
      used += entry.size;
    }
    lines.push_back(entry);
  }
  if (!cipher.DecipherPieces(bytes, used)) return 0;
  size_t out = 0;
  bool started = false;
  for (const StoredLine& line : lines) {
    std::string_view plain = StripBlanksAndControls(std::string_view(data + line.offset, line.size));
    if (!started) {
      if (line.size != 0 && plain == kXmlDeclaration) {
        started = true;
        if (check) check->line_starts.emplace_back(0, line.number);
      } else {
        if (on_undeciphered) on_undeciphered();
        continue;
      }
    } else if (line.size == 0 || (check && !IsPlainText(plain))) {
      // A damaged line adds nothing.
      if (check && check->damaged_line == 0) check->damaged_line = line.number;
      continue;
    } else if (check) {
      check->line_starts.emplace_back(out, line.number);
    }
    std::memmove(data + out, plain.data(), plain.size());
    out += plain.size();
  }
  return out;
}

std::string DecipherStored(std::string_view stored, const Cipher& cipher, DecipherCheck* check,
                           const std::function<void()>& on_undeciphered) {
  std::string text(stored);
  text.resize(DecipherInPlace(text.data(), text.size(), cipher, check, on_undeciphered));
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

// The stored file read whole into memory the document can own, deciphered there and
// parsed in place: the text of a catalogue of some megabytes is never copied. False when
// the file cannot be read, nothing deciphers or the text does not parse; with `check`, a
// damaged line, or the line where parsing stopped, is named there.
bool ReadAndParse(const fs::path& file, const Cipher& cipher, pugi::xml_document& doc, DecipherCheck* check,
                  const std::function<void()>& on_undeciphered = {}) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  // Line offsets are kept in 32 bits; a catalogue is a few megabytes.
  if (ec || size >= UINT32_MAX) return false;
  auto* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(static_cast<size_t>(size) + 1));
  if (!buffer) return false;
  in.read(buffer, static_cast<std::streamsize>(size));
  const auto got = static_cast<size_t>(in.gcount());
  if (check) {
    *check = {};
    check->line_starts.reserve(got / 64 + 1);
  }
  const size_t text = DecipherInPlace(buffer, got, cipher, check, on_undeciphered);
  if (text == 0 || (check && check->damaged_line != 0)) {
    pugi::get_memory_deallocation_function()(buffer);
    return false;
  }
  // The document owns the buffer from here on, whatever the result.
  pugi::xml_parse_result result = doc.load_buffer_inplace_own(buffer, text, pugi::parse_default, pugi::encoding_utf8);
  if (result && doc.document_element()) return true;
  if (check) check->damaged_line = check->LineAt(static_cast<size_t>(std::max<std::ptrdiff_t>(result.offset, 0)));
  doc.reset();
  return false;
}

}  // namespace

bool ReadCatalogueDocument(AppContext& ctx, const fs::path& file, pugi::xml_document& doc, DecipherCheck* check) {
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
  return ReadAndParse(file, Cipher(key), doc, check, log_line);
}

bool ReadKeyedDocument(const fs::path& file, const std::string& key, pugi::xml_document& doc, DecipherCheck* check) {
  doc.reset();
  if (!IsUsableKey(key)) return false;
  return ReadAndParse(file, Cipher(key), doc, check);
}

}  // namespace velmo
