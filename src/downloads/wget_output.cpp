/*
 * Turns wget's text output into values and messages. ParseWgetLine follows a download log line by
 * line: until a total is known it only looks for the "Length" line, then it reads the nine-field
 * dot progress lines into percent, speed and time left. ReadSpiderLog scans a whole spider log for
 * a size, an answer and redirect targets. WgetFailure walks a failed run's output in order and
 * turns the first recognised error line, or else the last HTTP status or the exit code, into one
 * message naming the server or proxy.
 */
#include "downloads/wget_output.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "app/format.h"
#include "app/net_proxy.h"
#include "downloads/download_strings.h"
#include "downloads/wget_command.h"

namespace velmo {

namespace {

// Empty text, signs, dots and commas all give false.
bool IsWholeNumber(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "K", "M", "G", "T" after the number; a speed in bytes has no unit letter (wget pads it
// with a blank, which the split has already removed).
std::int64_t UnitFactor(char unit) {
  switch (unit) {
    case 'K':
      return 1024;
    case 'M':
      return 1024LL * 1024;
    case 'G':
      return 1024LL * 1024 * 1024;
    case 'T':
      return 1024LL * 1024 * 1024 * 1024;
    default:
      return 1;
  }
}

// Splits a trailing letter off as the unit: "1.5M" gives "1.5" and 'M', while "512" gives unit 0
// and so factor 1.
std::string_view NumberPart(std::string_view speed, char& unit) {
  unit = 0;
  if (!speed.empty() && std::isalpha(static_cast<unsigned char>(speed.back()))) {
    unit = speed.back();
    speed.remove_suffix(1);
  }
  return speed;
}

}  // namespace

// Splits on spaces and tabs only, and runs of blanks give no empty parts: "  a\t b " gives {"a",
// "b"}.
std::vector<std::string> SplitBlanks(std::string_view line) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) parts.emplace_back(line.substr(start, i - start));
  }
  return parts;
}

// Keeps only the whole part. "2.7M" gives 2 × 1 048 576 because the dot fraction is dropped;
// "2,7M" gives 3 × 1 048 576; "0.5K" and "abc" give 0. Any character after the digits other than
// '.' or ',' also gives 0.
std::int64_t WgetSpeedBytes(std::string_view speed) {
  char unit;
  std::string_view number = NumberPart(speed, unit);
  if (number.empty()) return 0;
  std::int64_t whole = 0;
  size_t i = 0;
  for (; i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])); ++i)
    whole = whole * 10 + (number[i] - '0');
  if (i == 0) return 0;
  if (i < number.size()) {
    if (number[i] == ',') {
      // A comma decimal is rounded on its first digit.
      if (i + 1 < number.size() && number[i + 1] > '4' && number[i + 1] <= '9') ++whole;
    } else if (number[i] != '.') {
      return 0;
    }
  }
  return whole * UnitFactor(unit);
}

// Keeps the fraction: a comma becomes a dot, so "0,5K" gives 512.0. Text not starting with a digit
// gives 0.
double WgetSpeedValue(std::string_view speed) {
  char unit;
  std::string number(NumberPart(speed, unit));
  for (char& c : number)
    if (c == ',') c = '.';
  if (number.empty() || !std::isdigit(static_cast<unsigned char>(number[0]))) return 0;
  return std::strtod(number.c_str(), nullptr) * static_cast<double>(UnitFactor(unit));
}

bool ParseWgetLine(std::string_view line, WgetProgress& progress) {
  // A total of -1 means no Length line has been seen yet. The first one sets it, to 0 when
  // unreadable, such as "Length: unspecified". Grouping marks are dropped, so "1,234,567" reads as
  // 1234567, and "Length:1234" without a blank is read after the colon.
  if (progress.total == -1) {
    if (line.substr(0, 6) != "Length") return false;
    std::vector<std::string> parts = SplitBlanks(line);
    std::string size;
    if (!parts.empty() && parts[0] == "Length:") {
      if (parts.size() > 1) size = parts[1];
    } else if (!parts.empty()) {
      size_t colon = parts[0].find(':');
      if (colon != std::string::npos) size = parts[0].substr(colon + 1);
    }
    std::string digits;
    for (char c : size)
      if (c != '.' && c != ',') digits += c;
    progress.total = IsWholeNumber(digits) ? std::strtoll(digits.c_str(), nullptr, 10) : 0;
    progress.SizeText = FormatSize(progress.total);
    return true;
  }
  std::vector<std::string> parts = SplitBlanks(line);
  // A dot progress line has nine fields: offset, five dot groups, percent, speed and time. "1024K
  // .......... .......... .......... .......... .......... 50% 2.1M 3s" gives percent "50" and
  // speed "2.1M".
  if (parts.size() != 9) return false;
  std::string percent = parts[6];
  if (!percent.empty() && percent.back() == '%') percent.pop_back();
  progress.PercentText = percent;
  progress.SpeedText = parts[7] + "B/s";
  // A total of 100 000 000 at "50" leaves 50 000 000 bytes. At "2.1M", WgetSpeedBytes gives 2 097
  // 152 per second, so 23.8 rounds to 24 seconds. A percent that is not a plain number leaves the
  // previous time-left text in place.
  if (IsWholeNumber(percent)) {
    const double p = std::strtod(percent.c_str(), nullptr);
    const std::int64_t remaining =
        progress.total - static_cast<std::int64_t>(std::llround(p * static_cast<double>(progress.total) / 100.0));
    std::int64_t per_second = WgetSpeedBytes(parts[7]);
    if (per_second > 0) {
      progress.TimeLeftText =
          FormatDuration(std::llround(static_cast<double>(remaining) / static_cast<double>(per_second)));
    } else {
      // Below one unit per second the whole-number part is 0: the exact value serves.
      const double exact = WgetSpeedValue(parts[7]);
      progress.TimeLeftText = exact > 0 ? FormatDuration(std::llround(static_cast<double>(remaining) / exact)) : "";
    }
  }
  return true;
}

// Splits on LF and drops CR. Each size-word line sets RemoteSize from its first whole-number
// field, or 0 when there is none, so the last such line wins. good is set by a number or by any
// "302 Found". unknown_size needs a size line without a number that also shows an answer, such as
// "Length: unspecified [text/html]", and it counts as good too.
SpiderLog ReadSpiderLog(std::string_view text) {
  SpiderLog log;
  log.RemoteSize = -1;
  size_t start = 0;
  // `<=`, together with the break on an empty final line, also lets a last line without a trailing
  // LF be read.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (line.empty()) {
      if (end == text.size()) break;
      continue;
    }
    const bool size_word = Contains(line, "Length") || Contains(line, "size") || Contains(line, "lunghezza") ||
                           Contains(line, "[application") || Contains(line, "github");
    const bool answered = Contains(line, "200 OK") || Contains(line, "unspecified") || Contains(line, "302 Found");
    if (size_word) {
      log.size_line = true;
      std::int64_t number = 0;
      bool found = false;
      // "Length: 4194304 (4.0M) [application/x-iso9660-image]" gives 4194304, because "(4.0M)" is
      // not a whole number.
      for (const std::string& part : SplitBlanks(line))
        if (IsWholeNumber(part)) {
          number = std::strtoll(part.c_str(), nullptr, 10);
          found = true;
          break;
        }
      log.RemoteSize = found ? number : 0;
      if (found) log.good = true;
      if (!found && answered) log.unknown_size = true;
    }
    // The full check also takes a redirect ("302 Found") as an answer.
    if (Contains(line, "302 Found")) log.good = true;
    // The URLs on "[following]" lines are kept in order, except those containing "github".
    if (Contains(line, "[following]"))
      for (const std::string& part : SplitBlanks(line))
        if (Contains(part, "://") && !Contains(part, "github")) log.following.push_back(part);
  }
  if (log.unknown_size) log.good = true;
  return log;
}

namespace {

// Trims trailing CR and spaces, but only spaces at the front.
std::string_view TrimLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return line;
}

// "host:port" of what a "Connecting to" line names: "127.0.0.1:8080" or
// "dl.example.org (dl.example.org)|192.0.2.7|:443".
std::string ConnectTarget(std::string_view text) {
  const size_t bar = text.find('|');
  if (bar == std::string_view::npos) return std::string(text);
  const size_t blank = text.find(' ');
  std::string_view host = text.substr(0, std::min(blank, bar));
  const size_t port = text.rfind("|:");
  return std::string(host) + (port == std::string_view::npos ? "" : ":" + std::string(text.substr(port + 2)));
}

// The reason of a "... failed: Connection refused." ending, without the full stop.
std::string_view Reason(std::string_view line, size_t after) {
  std::string_view reason = TrimLine(line.substr(after));
  if (!reason.empty() && reason.back() == '.') reason.remove_suffix(1);
  return reason;
}

bool SameAddress(const std::string& a, const std::string& b) {
  // Both sides go through the same ProxyHostPort step under a dummy scheme; an empty side never
  // matches.
  return !a.empty() && !b.empty() && ProxyHostPort("x://" + a) == ProxyHostPort("x://" + b);
}

// "refused" and "timed out" in the reason pick their own message; any other reason is quoted. Each
// has a proxy form used when the target is the proxy address.
std::string ConnectFailure(const std::string& target, std::string_view reason, const std::string& proxy) {
  const bool to_proxy = SameAddress(target, proxy);
  const std::string why(reason);
  if (Contains(why, "refused"))
    return to_proxy ? FormatRs(rsnetproxyrefused, "%s", {target}, "connection refused by the proxy " + target)
                    : FormatRs(rsnetrefused, "%s", {target}, "connection refused by " + target);
  if (Contains(why, "timed out"))
    return to_proxy ? FormatRs(rsnetproxytimeout, "%s", {target}, "the proxy " + target + " did not answer (timeout)")
                    : FormatRs(rsnettimeout, "%s", {target}, target + " did not answer (timeout)");
  return to_proxy ? FormatRs(rsnetproxyunreachable, "%s %s", {target, why},
                             "the proxy " + target + " cannot be reached: " + why)
                  : FormatRs(rsnetunreachable, "%s %s", {target, why}, target + " cannot be reached: " + why);
}

}  // namespace

// Exit code 0 gives no text. Exit code 5 is reported as a certificate failure without reading the
// output. Otherwise the first resolve, connect, tunnel, TLS or read error line found decides the
// message, and HTTP status lines are only remembered for after the loop.
std::string WgetFailure(int exit_code, std::string_view output, const std::string& link, const std::string& proxy) {
  if (exit_code == 0) return {};
  const std::string server = ProxyHostPort(link);
  if (exit_code == kWgetSslFailure) {
    const std::string host = HostOfUrl(link);
    return FormatRs(rsbadcertificate, "%s", {host},
                    "The certificate of " + host + " could not be verified: the download was refused");
  }
  const std::string proxy_host = HostOfUrl("x://" + proxy);
  std::string status, proxy_status;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = TrimLine(output.substr(start, end - start));
    start = end + 1;
    constexpr std::string_view kUnresolved = "wget: unable to resolve host address '";
    const bool unresolved = line.rfind(kUnresolved, 0) == 0;
    if ((line.rfind("Resolving ", 0) == 0 && Contains(line, "... failed:")) || unresolved) {
      // "Resolving dl.example.org (dl.example.org)... failed: ..." gives the host from offset 10
      // up to the next blank. The "unable to resolve" form gives the host up to the closing quote.
      const size_t from = unresolved ? kUnresolved.size() : 10;
      const std::string host(line.substr(from, line.find(unresolved ? '\'' : ' ', from) - from));
      if (!proxy.empty() && host == proxy_host)
        return FormatRs(rsnetproxydns, "%s", {host}, "the proxy name " + host + " could not be resolved (DNS)");
      return FormatRs(rsnetdns, "%s", {host}, "the name " + host + " could not be resolved (DNS)");
    }
    if (line.rfind("Connecting to ", 0) == 0) {
      const size_t dots = line.find("... failed:");
      if (dots != std::string_view::npos)
        return ConnectFailure(ConnectTarget(line.substr(14, dots - 14)), Reason(line, dots + 11), proxy);
      continue;
    }
    if (line.rfind("Proxy tunneling failed:", 0) == 0) {
      // "Proxy tunneling failed: Proxy Authentication RequiredUnable to establish SSL connection."
      std::string why(Reason(line, 23));
      // Cutting at the glued sentence leaves "Proxy Authentication Required".
      if (size_t glued = why.find("Unable to establish"); glued != std::string::npos) why.erase(glued);
      return FormatRs(rsnetproxyhttp, "%s %s", {proxy, why}, "the proxy " + proxy + " answered HTTP " + why);
    }
    if (line == "Unable to establish SSL connection.")
      return FormatRs(rsnettls, "%s", {server}, "the TLS connection to " + server + " failed");
    if (line.rfind("Read error", 0) == 0) {
      // "Read error at byte 1024 (Connection reset by peer)." gives "Connection reset by peer".
      // Without parentheses, the text after "Read error" is used.
      const size_t open = line.find('('), close = line.find(')');
      const std::string why = open != std::string_view::npos && close > open
                                  ? std::string(line.substr(open + 1, close - open - 1))
                                  : std::string(Reason(line, 10));
      if (Contains(why, "timed out"))
        return FormatRs(rsnettimeout, "%s", {server}, server + " did not answer (timeout)");
      return FormatRs(rsnetbroken, "%s %s", {server, why}, "the connection to " + server + " broke: " + why);
    }
    for (std::string_view sent :
         {"HTTP request sent, awaiting response... ", "Proxy request sent, awaiting response... "})
      if (line.rfind(sent, 0) == 0) {
        // Each status line replaces the earlier ones, so the last one decides. proxy_status is
        // kept only when that last status starts with "407".
        status = std::string(line.substr(sent.size()));
        proxy_status = status.rfind("407", 0) == 0 ? status : "";
      }
  }
  if (!proxy_status.empty())
    return FormatRs(rsnetproxyhttp, "%s %s", {proxy, proxy_status},
                    "the proxy " + proxy + " answered HTTP " + proxy_status);
  // wget uses exit code 8 for an error answer from the server and 6 for a refused login; any other
  // code is reported as a number.
  if (exit_code == 8 && !status.empty())
    return FormatRs(rsnethttp, "%s", {status}, "the server answered HTTP " + status);
  const std::string code = std::to_string(exit_code);
  if (exit_code == 6) return FormatRs(rsnetlogin, "%d", {code}, "the login was refused (wget exit code " + code + ")");
  return FormatRs(rsnetexit, "%d", {code}, "wget ended with exit code " + code);
}

}  // namespace velmo
