#pragma once
// `pingTimeout`: the Internet check whose result the window shows when it is activated.
// It gates nothing: downloads, link checks and update requests go straight to their
// server (many networks drop ping and carry HTTP) and say why when that fails.
//
// With a timeout of 0 the routing table answers: connected when a default route exists
// (IPv4 or IPv6, not through "lo", not a reject route). Otherwise "ping -c 1 -W <s>
// <host>" runs, the host being the setting Settings/PingHost (default kDefaultPingHost);
// its output is saved as ping.txt in the program folder and the check passes when a
// reply line shows a round-trip time below the timeout. With `retry` a failed check is
// tried once more. Callers use 600 ms with verbose and retry set.

#include <optional>
#include <string>
#include <string_view>

namespace velmo {

struct AppContext;

inline constexpr const char* kDefaultPingHost = "one.one.one.one";

bool pingTimeout(AppContext& ctx, int timeout_ms, bool verbose, bool retry);

// The round-trip time of one reply line of ping, in ms: Linux prints
// "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms" (the time in the word that
// begins "time=", the unit in the next word); Windows printed "... time=14ms TTL=57".
// Nothing for a line without a time.
std::optional<double> PingLineTime(std::string_view line);

// Whether /proc/net/route and /proc/net/ipv6_route (their text) hold a usable default route.
bool HasDefaultRoute(std::string_view ipv4_routes, std::string_view ipv6_routes);

}  // namespace velmo
