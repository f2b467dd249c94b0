#pragma once
// CFG/banner.ini: the newest program build and the banner of six labels the window
// shows. Reading and the link rules are here (pure, testable); the window draws.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmo {

struct AppContext;
struct ServiceLinks;

inline constexpr const char* kBannerFile = "banner.ini";

struct BannerLabel {
  bool visible = true;
  int height = 15, width = 245, top = 2, left = 5;
  int font_height = 10;
  std::string font_color = "clWhite";
  std::string font_name = "default";
  bool bold = false, italic = false, underline = false;
  std::string alignment;  // "taLeftJustify", "taRightJustify", "taCenter" or empty
  std::string layout;     // "tlBottom", "tlCenter", "tlTop" or empty
  std::string caption;
  std::string http;
};

struct BannerSettings {
  bool exists = false;
  std::string build;                     // VELMO/Build
  std::string version;                   // VELMO/Version
  bool visible = true;                   // Banner/BannerVisible
  std::string background = "$008B5D48";  // Banner/ColoreSfondo
  std::array<BannerLabel, 6> labels;
};

// Reads `ini`; keys that are missing or empty keep their defaults.
BannerSettings ReadBanner(const std::filesystem::path& ini);

// A colour as the banner file writes it: "$00BBGGRR" (hexadecimal, blue first) or a
// name ("clWhite", "clBlack", "clRed", ...). As 0xRRGGBB; nothing when unknown.
std::optional<std::uint32_t> BannerColour(const std::string& text);

// The program's own build number: major * 10000 + minor * 100 + release of `version`.
long ProgramBuild(const std::string& version);

// Whether banner.ini announces a newer build than the program's.
bool NewerBuildAvailable(const BannerSettings& banner, const std::string& program_version);

// A click on a banner label: the address it opens, or "" when its link holds none: the
// first blank-separated word containing "www" or "http"; on the maker's site
// "?utm_source=app_" + version is appended.
std::string BannerLinkAddress(const std::string& http, const std::string& maker_site, const std::string& version);

// The build check on CFG/banner.ini: when a newer build is announced, the release notes
// (from link_changelog, HTTPS) go to the report and the person is asked whether to
// download it; Yes hands the download page to `open_url`. Returns the banner read.
BannerSettings BuildCheck(AppContext& ctx, const ServiceLinks& links,
                          const std::function<void(const std::string& url)>& open_url);

}  // namespace velmo
