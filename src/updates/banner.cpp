/*
 * Reads the banner file into BannerSettings and interprets its fields for the window and the
 * update check. ReadBanner fills the settings through small lambdas that keep the defaults when
 * keys are missing, empty or unparsable. BannerColour and BannerLinkAddress interpret a label's
 * colour and link text. ProgramBuild and NewerBuildAvailable compare the announced build with the
 * running version. BuildCheck chains them: it reads the file and stops unless a newer build is
 * announced; otherwise it fetches the release notes over HTTPS into the report and asks whether to
 * open the download page.
 */
#include "updates/banner.h"

#include "app/ascii_text.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "app/context.h"
#include "app/resource_string.h"
#include "app/simple_ini.h"
#include "catalogue/service_links.h"
#include "updates/http_client.h"
#include "updates/update_settings.h"
#include "updates/update_strings.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string_view text) { return LowerAscii(text); }

// Matching ignores case, so "TRUE", "1" and "Yes" are true; any other text, "on" or "0" included,
// is false.
bool TrueText(const std::string& text) {
  const std::string v = Lower(text);
  return v == "true" || v == "1" || v == "yes";
}

}  // namespace

BannerSettings ReadBanner(const fs::path& ini_file) {
  BannerSettings banner;
  std::error_code ec;
  // A missing or unloadable file returns the default settings with exists still false, which
  // NewerBuildAvailable reads as no newer build.
  if (!fs::exists(ini_file, ec)) return banner;
  CSimpleIniA ini;
  if (!LoadIniFile(ini_file, ini)) return banner;
  banner.exists = true;
  // A missing key comes back as an empty string, so a missing key and an empty one are handled
  // alike.
  auto get = [&](const std::string& section, const char* key) -> std::string {
    const char* v = ini.GetValue(section.c_str(), key, nullptr);
    return v ? std::string(v) : std::string();
  };
  auto text = [&](const std::string& section, const char* key, std::string& field) {
    if (auto v = get(section, key); !v.empty()) field = v;
  };
  // std::stoi takes a leading number and ignores the rest ("12px" gives 12); text with no leading
  // digits, or out of int range, throws and keeps the default.
  auto number = [&](const std::string& section, const char* key, int& field) {
    try {
      if (auto v = get(section, key); !v.empty()) field = std::stoi(v);
    } catch (const std::exception&) {
    }
  };
  // An empty value keeps the default, but any non-empty value that is not true text sets false.
  auto flag = [&](const std::string& section, const char* key, bool& field) {
    if (auto v = get(section, key); !v.empty()) field = TrueText(v);
  };
  // Build and Version are always overwritten and stay empty when absent.
  banner.build = get("VELMO", "Build");
  banner.version = get("VELMO", "Version");
  flag("Banner", "BannerVisible", banner.visible);
  text("Banner", "ColoreSfondo", banner.background);
  // The sections Label1 to Label6 fill labels[0] to labels[5].
  for (int i = 0; i < 6; ++i) {
    const std::string section = "Label" + std::to_string(i + 1);
    BannerLabel& label = banner.labels[i];
    flag(section, "visible", label.visible);
    number(section, "Height", label.height);
    number(section, "Width", label.width);
    number(section, "Top", label.top);
    number(section, "Left", label.left);
    number(section, "FontHeihght", label.font_height);
    text(section, "FontColor", label.font_color);
    text(section, "FontName", label.font_name);
    // Styles are found by substring, so a value naming several sets each of them; a missing
    // FontStyle clears all three.
    const std::string style = get(section, "FontStyle");
    label.bold = style.find("fsBold") != std::string::npos;
    label.italic = style.find("fsItalic") != std::string::npos;
    label.underline = style.find("fsUnderline") != std::string::npos;
    // Unlike the fields above, these four are replaced even when the key is missing, and then
    // become empty.
    label.alignment = get(section, "LabelAlignment");
    label.layout = get(section, "LabelLayout");
    label.caption = get(section, "Caption");
    label.http = get(section, "http");
  }
  return banner;
}

std::optional<std::uint32_t> BannerColour(const std::string& text) {
  // After '$' come 1 to 8 hex digits, blue first, so the value fits 32 bits. For the default
  // "$008B5D48", bgr is 0x008B5D48 and the swap gives 0x48 << 16 | 0x5D00 | 0x8B = 0x485D8B; the
  // top byte is dropped.
  if (!text.empty() && text[0] == '$') {
    if (text.size() < 2 || text.size() > 9) return std::nullopt;
    std::uint32_t bgr = 0;
    for (char c : text.substr(1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      bgr = bgr * 16 + static_cast<std::uint32_t>(
                           std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
  }
  // Names match case-insensitively, so "clWhite" and "CLWHITE" both give 0xFFFFFF; an unlisted
  // name gives nothing.
  static const std::map<std::string, std::uint32_t> names = {
      {"clblack", 0x000000},  {"clmaroon", 0x800000},  {"clgreen", 0x008000}, {"clolive", 0x808000},
      {"clnavy", 0x000080},   {"clpurple", 0x800080},  {"clteal", 0x008080},  {"clgray", 0x808080},
      {"clsilver", 0xC0C0C0}, {"clred", 0xFF0000},     {"cllime", 0x00FF00},  {"clyellow", 0xFFFF00},
      {"clblue", 0x0000FF},   {"clfuchsia", 0xFF00FF}, {"claqua", 0x00FFFF},  {"clwhite", 0xFFFFFF}};
  auto found = names.find(Lower(text));
  if (found == names.end()) return std::nullopt;
  return found->second;
}

// Missing parts count as 0, so "2.5" gives 20500 and "2.5.13" gives 20513. A part that does not
// start with a number makes the whole result 0.
long ProgramBuild(const std::string& version) {
  long parts[3] = {0, 0, 0};
  std::istringstream in(version);
  std::string part;
  for (int i = 0; i < 3 && std::getline(in, part, '.'); ++i) {
    try {
      parts[i] = std::stol(part);
    } catch (const std::exception&) {
      return 0;
    }
  }
  return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

// Build must be entirely numeric as stol reads it: used == size rejects trailing text such as
// "20600b", and any parse failure means no update.
bool NewerBuildAvailable(const BannerSettings& banner, const std::string& program_version) {
  if (!banner.exists || banner.build.empty()) return false;
  try {
    size_t used = 0;
    long build = std::stol(banner.build, &used);
    return used == banner.build.size() && ProgramBuild(program_version) < build;
  } catch (const std::exception&) {
    return false;
  }
}

std::string BannerLinkAddress(const std::string& http, const std::string& maker_site, const std::string& version) {
  // The quick test runs before splitting; the scan then takes the first blank-separated word
  // holding either marker, so a caption-like text of several words still yields one address.
  if (http.find("www") == std::string::npos && http.find("http") == std::string::npos) return {};
  std::istringstream words(http);
  std::string address;
  for (std::string word; words >> word;)
    if (word.find("www") != std::string::npos || word.find("http") != std::string::npos) {
      address = word;
      break;
    }
  if (address.empty()) return {};
  // The maker's own pages learn which program version sent the visitor.
  auto host_of = [](std::string url) {
    url = Lower(url);
    if (auto scheme = url.find("://"); scheme != std::string::npos) url.erase(0, scheme + 3);
    url = url.substr(0, url.find_first_of("/?#"));
    if (url.rfind("www.", 0) == 0) url.erase(0, 4);
    return url;
  };
  // An empty maker_site never matches, so the address is returned unchanged.
  if (!maker_site.empty() && host_of(address) == host_of(maker_site)) address += "?utm_source=app_" + version;
  return address;
}

BannerSettings BuildCheck(AppContext& ctx, const ServiceLinks& links,
                          const std::function<void(const std::string& url)>& open_url) {
  // The banner is returned in every case, so the caller can draw it even when no update is
  // announced.
  BannerSettings banner = ReadBanner(ctx.cfg() / kBannerFile);
  if (!NewerBuildAvailable(banner, ctx.program_version)) return banner;
  ctx.ui->AddReport("");
  // The notes are optional. Without a changelog link the question is still asked; a failed fetch
  // is only logged, and the 30-second timeout bounds the wait before the question.
  if (const std::string notes_url = links.link_changelog(); !notes_url.empty()) {
    HttpOptions options = HttpOptionsFor(ctx, notes_url);
    options.timeout_s = 30;
    std::string notes;
    HttpResult got = HttpGetText(notes_url, notes, options);
    if (got.ok) {
      std::istringstream lines(notes);
      for (std::string line; std::getline(lines, line);) {
        // A trailing CR is dropped so CR LF notes show without stray characters.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ctx.ui->AddReport(line);
      }
    } else {
      ctx.log.WriteLog("Release notes from " + notes_url + " not read: " + got.error);
    }
  }
  const std::string question =
      std::string(kProgramTitle) + "\n\r" +
      FormatRs(rsupdavailable, "%s", {banner.version}, "Update is available. Do you want download it?", &ctx.log);
  // Nothing opens unless the person answers Yes, open_url is set and a download page is
  // configured.
  if (ctx.ui->Question(rsupdavailablecaption.Text(), question) && open_url) {
    const std::string page = links.link_download();
    if (!page.empty()) open_url(page);
  }
  return banner;
}

}  // namespace velmo
