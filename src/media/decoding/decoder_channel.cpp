/*
 * Carries frames, descriptors and large results between the program and a worker over a packet
 * socket and sealed memfds. send_frame attaches descriptors as control data, and receive_frame
 * takes ownership of what arrives before it judges the frame, so that a refused one leaks nothing.
 * Bytes from make_sealed_memfd are read back by first asking sealed_memfd_size for the length that
 * read_memfd needs. ProgressPage works apart from the socket: one shared page holding one number,
 * written on one side and read on the other.
 */
#include "media/decoding/decoder_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <memory>

#include "base/os_error.h"

namespace hmr::media::decoding {
namespace {

// F_SEAL_SEAL keeps the set of seals fixed; the others stop the length and the bytes from
// changing.
constexpr int kAllSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

}  // namespace

Result<std::pair<base::UniqueFd, base::UniqueFd>> make_socket_pair() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
    return base::last_os_error();
  return std::pair{base::UniqueFd(ends[0]), base::UniqueFd(ends[1])};
}

Status send_frame(int socket, std::span<const std::uint8_t> frame, std::span<const int> fds) {
  // Refused before the copy below, since the control buffer has room for kMaxFrameDescriptors.
  if (fds.size() > kMaxFrameDescriptors) return Error{base::os_error_text(EMSGSIZE)};
  iovec data{const_cast<std::uint8_t*>(frame.data()), frame.size()};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(kMaxFrameDescriptors * sizeof(int))] = {};
  if (!fds.empty()) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
    std::memcpy(CMSG_DATA(header), fds.data(), fds.size() * sizeof(int));
  }
  while (true) {
    // MSG_NOSIGNAL: a worker that died answers EPIPE, never SIGPIPE.
    const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(frame.size())) return ok_status();
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return base::last_os_error();
    // A packet socket sends a frame whole or not at all, so a short count is an error, not a
    // remainder to send.
    return Error{base::os_error_text(EMSGSIZE)};
  }
}

bool frame_arrives(int socket, std::chrono::milliseconds wait) {
  pollfd waiting{socket, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&waiting, 1, static_cast<int>(wait.count()));
  } while (ready < 0 && errno == EINTR);
  // Only 0 means the time ran out; a poll error also answers true, which leaves the receive that
  // follows to report it.
  return ready != 0;
}

namespace {

// One recvmsg into `buffer` and `control`; EAGAIN when `dont_wait` and
// nothing is there. `message` tells what arrived.
ssize_t receive_message(int socket, std::span<std::uint8_t> buffer, std::span<char> control,
                        bool dont_wait, iovec& data, msghdr& message) {
  data = iovec{buffer.data(), buffer.size()};
  // Built anew on each call, because recvmsg writes lengths and flags back into it.
  message = msghdr{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  ssize_t got;
  do {
    got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | (dont_wait ? MSG_DONTWAIT : 0));
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

Result<ReceivedFrame> receive_frame(int socket, std::size_t max_bytes, std::size_t max_fds,
                                    std::optional<std::chrono::steady_clock::time_point> deadline) {
  // One byte more than allowed, so that a longer frame shows as one; not
  // cleared, since only what arrived is read.
  const std::size_t room = max_bytes + 1;
  std::unique_ptr<std::uint8_t[]> buffer = std::make_unique_for_overwrite<std::uint8_t[]>(room);
  // Room for one descriptor more than allowed, so that it is seen and refused.
  alignas(cmsghdr) char control[CMSG_SPACE((kMaxFrameDescriptors + 1) * sizeof(int))];
  iovec data{};
  msghdr message{};
  // What is there already is taken without a wait.
  ssize_t got = receive_message(socket, {buffer.get(), room}, control, deadline.has_value(), data,
                                message);
  while (got < 0 && deadline && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        *deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Error{kTimedOutText};
    pollfd waiting{socket, POLLIN, 0};
    // The cap keeps a distant deadline within poll's int.
    const int timeout = static_cast<int>(std::min<std::int64_t>(left.count(), 60'000));
    const int ready = ::poll(&waiting, 1, timeout);
    if (ready < 0 && errno != EINTR) return base::last_os_error();
    if (ready <= 0) continue;
    got = receive_message(socket, {buffer.get(), room}, control, true, data, message);
  }
  if (got < 0) {
    // The other end died with frames unread.
    if (errno == ECONNRESET) return ReceivedFrame{};
    return base::last_os_error();
  }
  // Every descriptor that came is ours now, whatever else is wrong.
  std::vector<base::UniqueFd> descriptors;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len counts the header too: with two descriptors, 8 bytes remain without it, and 8 / 4
    // gives 2.
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      descriptors.emplace_back(fd);
    }
  }
  // A frame of max_bytes + 1 still fits the buffer without MSG_TRUNC, so the count is checked as
  // well. Returning here closes the descriptors collected above.
  if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
      static_cast<std::size_t>(got) > max_bytes) {
    return Error{"decoder frame too long"};
  }
  if (descriptors.size() > max_fds) return Error{"too many descriptors beside a decoder frame"};
  // An empty frame would read just like a close, so a frame needs at least one byte.
  if (got == 0) return ReceivedFrame{};  // the other end has closed
  ReceivedFrame received;
  received.bytes.assign(buffer.get(), buffer.get() + got);
  received.fds = std::move(descriptors);
  return received;
}

namespace {

constexpr std::size_t kPageBytes = 4096;

// Atomic because two processes touch the word at once; the mapping starts on a page boundary,
// which gives it the alignment atomic_ref needs.
std::atomic_ref<std::uint32_t> progress_of(void* page) {
  return std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(page));
}

}  // namespace

Result<ProgressPage> ProgressPage::create() {
  base::UniqueFd fd(::memfd_create("hmr-progress", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) return base::last_os_error();
  // The new length reads as zeros, so read() gives 0 until the worker writes an id. F_SEAL_WRITE
  // is left out below, since the worker must still write to the page.
  if (::ftruncate(fd.get(), kPageBytes) != 0) return base::last_os_error();
  // Never shorter, so that reading it can never fault.
  if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW) != 0) {
    return base::last_os_error();
  }
  // Mapped for reading only: write() belongs to the attached side and would fault on this one.
  void* page = ::mmap(nullptr, kPageBytes, PROT_READ, MAP_SHARED, fd.get(), 0);
  if (page == MAP_FAILED) return base::last_os_error();
  return ProgressPage(std::move(fd), page);
}

Result<ProgressPage> ProgressPage::attach(int fd) {
  void* page = ::mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (page == MAP_FAILED) return base::last_os_error();
  // The mapping outlives its descriptor, so the caller may close fd after this; no descriptor is
  // kept here.
  return ProgressPage(base::UniqueFd(), page);
}

// Leaves the source without a page, so that it is unmapped once.
ProgressPage::ProgressPage(ProgressPage&& other) noexcept
    : fd_(std::move(other.fd_)), page_(std::exchange(other.page_, nullptr)) {}

ProgressPage::~ProgressPage() {
  if (page_ != nullptr) ::munmap(page_, kPageBytes);
}

std::uint32_t ProgressPage::read() const {
  // Relaxed order is enough: the id stands alone and announces no other data.
  return progress_of(page_).load(std::memory_order_relaxed);
}

void ProgressPage::write(std::uint32_t id) {
  progress_of(page_).store(id, std::memory_order_relaxed);
}

Result<base::UniqueFd> make_sealed_memfd(std::span<const std::uint8_t> bytes) {
  base::UniqueFd fd(::memfd_create("hmr-decoded", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) return base::last_os_error();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return base::last_os_error();
    done += static_cast<std::size_t>(wrote);
  }
  // Sealed only after the last byte is in, as F_SEAL_WRITE would refuse further writes.
  if (::fcntl(fd.get(), F_ADD_SEALS, kAllSeals) != 0) return base::last_os_error();
  return fd;
}

Result<std::uint64_t> sealed_memfd_size(int fd) {
  // Seals come before the length: once they hold, the size read next cannot change.
  const int seals = ::fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & kAllSeals) != kAllSeals) return Error{"decoder result is not sealed"};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return base::last_os_error();
  if (!S_ISREG(status.st_mode) || status.st_size < 0) return Error{"decoder result is not a file"};
  return static_cast<std::uint64_t>(status.st_size);
}

Result<std::string> read_memfd(int fd, std::uint64_t size) {
  // Checked first, as the cast below could cut a 64-bit size short where size_t is narrower.
  if (size > std::numeric_limits<std::size_t>::max() / 2) return Error{base::os_error_text(EOVERFLOW)};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pread is given its own offset: make_sealed_memfd leaves the shared file offset at the end,
    // where a plain read would find nothing.
    const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done,
                                static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return base::last_os_error();
    if (got == 0) return Error{"decoder result ends early"};
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace hmr::media::decoding
