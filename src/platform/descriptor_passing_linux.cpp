/*
 * Socket plumbing for passing descriptors between processes. It makes a close-on-exec socket pair,
 * streams a final text and then shuts the sending side, and sends or receives one descriptor as
 * SCM_RIGHTS ancillary data carried on a single data byte. Each SendDescriptor sends one byte and
 * each ReceiveDescriptor reads one byte, so the two pair up one to one.
 */
#include "platform/descriptor_passing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmo {

std::optional<SocketPair> MakeSocketPair(std::string& error) {
  int pair[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = std::string("socket pair: ") + std::strerror(errno);
    return std::nullopt;
  }
  // Each Descriptor owns one end and closes it when it goes.
  return SocketPair{Descriptor(pair[0]), Descriptor(pair[1])};
}

bool SendLastText(int socket, const std::string& text) {
  bool whole = true;
  for (std::size_t done = 0; done < text.size();) {
    // With MSG_NOSIGNAL, a closed peer gives an error instead of SIGPIPE; the loop then stops with
    // `whole` false.
    ssize_t n = ::send(socket, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::shutdown(socket, SHUT_WR);
  return whole;
}

bool SendDescriptor(int socket, int fd) {
  char byte = 'F';
  iovec iov{&byte, 1};
  // The buffer holds exactly one int's control message and is aligned as cmsghdr needs.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
  ssize_t sent;
  do sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  // Success means the one data byte was sent; the descriptor travels attached to that byte.
  return sent == 1;
}

Descriptor ReceiveDescriptor(int socket) {
  char byte = 0;
  iovec iov{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  // MSG_DONTWAIT returns at once when nothing is queued. MSG_CMSG_CLOEXEC marks the received
  // descriptor close-on-exec as it arrives.
  do got = ::recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  if (got != 1) return Descriptor();
  Descriptor received;
  // Only the last matching header is kept. Assigning a new Descriptor closes any one taken from an
  // earlier header.
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
        header->cmsg_len == CMSG_LEN(sizeof(int))) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
      received = Descriptor(fd);
    }
  // A cut-off control message may have brought a descriptor that did not fit: none then.
  if (message.msg_flags & MSG_CTRUNC) return Descriptor();
  return received;
}

}  // namespace velmo
