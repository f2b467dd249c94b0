#pragma once
// Open descriptors handed from one process to another over a UNIX socket (SCM_RIGHTS):
// how velmo-helper, running as root, gives a desktop user's process a disk that process
// may not open itself. The receiver gets a new descriptor on the same open file (the same
// file, offset and access mode), whatever the file's permissions say.

#include <optional>
#include <string>

#include "platform/descriptor.h"

namespace velmo {

// Both ends of a new connected pair of UNIX stream sockets, each close-on-exec.
struct SocketPair {
  Descriptor first, second;
};
// Nothing when the pair cannot be made, with `error` set ("socket pair: <reason>").
std::optional<SocketPair> MakeSocketPair(std::string& error);

// Writes all of `text` to `socket` and shuts its sending side: the other end reads `text`
// and then the end of its input. Nobody need read meanwhile as long as `text` fits in the
// socket's buffer (a few hundred kilobytes). False when not all of it was sent.
bool SendLastText(int socket, const std::string& text);

// Sends `fd` over the UNIX socket `socket` (one byte carrying it); false when `socket` is
// not a UNIX socket or the send failed. The sender keeps its own `fd` open.
bool SendDescriptor(int socket, int fd);
// A descriptor waiting on `socket` (close-on-exec), or none when none is. It does not wait:
// call it once the sender is done (it has ended or said so).
Descriptor ReceiveDescriptor(int socket);

}  // namespace velmo
