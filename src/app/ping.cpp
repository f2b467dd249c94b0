#include "app/ping.h"

#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "app/context.h"
#include "app/file_in_use.h"
#include "app/tool_strings.h"
#include "app/tool_table.h"
#include "platform/files.h"
#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

std::vector<std::string_view> Words(std::string_view line, char separator = ' ') {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(separator, start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (auto line : Words(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::optional<unsigned long> Hex(std::string_view s) {
  unsigned long value = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return value;
}

constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;

// The time text of a reply line ("0.045"), or nothing.
std::optional<std::string> TimeText(std::string_view line) {
  auto words = Words(line);
  if (words.size() <= 3) return std::nullopt;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string_view w = words[i];
    if (w.rfind("time=", 0) != 0 && w.rfind("time<", 0) != 0) continue;
    w.remove_prefix(5);
    if (EndsWith(w, "ms")) {
      w.remove_suffix(2);
    } else if (i + 1 >= words.size() || words[i + 1] != "ms") {
      return std::nullopt;
    }
    std::string text(w);
    for (auto& c : text)
      if (c == ',') c = '.';  // a decimal comma of the user's language
    return text;
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> PingLineTime(std::string_view line) {
  auto text = TimeText(line);
  if (!text || text->empty()) return std::nullopt;
  double value = 0;
  auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || p != text->data() + text->size()) return std::nullopt;
  return value;
}

bool HasDefaultRoute(std::string_view ipv4_routes, std::string_view ipv6_routes) {
  // /proc/net/route: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
  for (auto line : Lines(ipv4_routes)) {
    auto w = Words(line, '\t');
    if (w.size() < 8 || w[0] == "Iface" || w[0] == "lo") continue;
    auto flags = Hex(w[3]);
    if (w[1] == "00000000" && w[7] == "00000000" && flags && (*flags & kRouteUp) && !(*flags & kRouteReject))
      return true;
  }
  // /proc/net/ipv6_route: dest plen src plen next_hop metric refcnt use flags iface
  for (auto line : Lines(ipv6_routes)) {
    auto w = Words(line);
    if (w.size() < 10 || w[9] == "lo") continue;
    auto flags = Hex(w[8]);
    if (w[0] == std::string(32, '0') && w[1] == "00" && flags && (*flags & kRouteUp) && !(*flags & kRouteReject))
      return true;
  }
  return false;
}

bool pingTimeout(AppContext& ctx, int timeout_ms, bool verbose, bool retry) {
  if (timeout_ms == 0) {
    return HasDefaultRoute(ReadFile("/proc/net/route").value_or(""), ReadFile("/proc/net/ipv6_route").value_or(""));
  }
  ctx.ui->SetStatus(kPanelActivity, rscheckinginternet.Text() + "...");
  if (verbose) ctx.log.WriteLog("1 - Run ping command");
  std::string host = ctx.settings.ReadString("Settings", "PingHost", kDefaultPingHost);
  if (host.empty()) host = kDefaultPingHost;

  bool result = false;
  if (auto ping = EnsureTool(ctx, "ping")) {
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    options.env = {{"LC_ALL", "C"}};
    // The name look-up comes before -W counts; do not let a dead resolver hang the caller.
    options.timeout_ms = timeout_ms + 10000;
    std::string seconds = fmt::format("{:.3f}", timeout_ms / 1000.0);
    // "--" keeps a host name from the settings file from being read as an option.
    auto run = RunProcess(ping->Command({"-c", "1", "-W", seconds, "--", host}), options);

    const fs::path saved = ctx.program_folder / "ping.txt";
    WriteFileAtomically(saved, run.output);
    std::error_code ec;
    if (fs::exists(saved, ec) && !IsFileInUse(ctx, saved)) {
      for (auto line : Lines(ReadFile(saved).value_or(""))) {
        auto text = TimeText(line);
        if (!text) continue;
        if (verbose) ctx.log.WriteLog("2 - Line with time");
        auto value = PingLineTime(line);
        if (!value) continue;
        if (verbose) ctx.log.WriteLog("3 - Wait: " + *text);
        if (*value < timeout_ms) result = true;
      }
    }
  }
  if (!result && retry) return pingTimeout(ctx, timeout_ms, verbose, false);
  return result;
}

}  // namespace velmo
