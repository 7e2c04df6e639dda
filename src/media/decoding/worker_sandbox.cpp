/*
 * Runs the codecs once on tiny pictures built in memory, then confines the process with a seccomp
 * filter. The order matters: after enter_sandbox opening a file fails and no executable memory can
 * be mapped, so whatever a library loads on first use has to be loaded by warm_up_decoders before.
 * The sample pictures are put together by the append helpers, and what decoding them gives is
 * thrown away. The filter allows the calls it lists, ends the process on some others and answers
 * the rest with an error.
 */
#include "media/decoding/worker_sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/os_error.h"
#include "base/sanitizer_build.h"
#include "media/decoding/decoder_channel.h"
#include "media/image/image_codec.h"
#include "media/mp3_cover.h"

namespace hmr::media::decoding {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The low `count` bytes (at most 4), highest first: 0xFFE1 in 2 bytes gives FF E1.
void append_be(Bytes& out, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// The same, lowest first: 0x0112 in 2 bytes gives 12 01.
void append_le(Bytes& out, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void append(Bytes& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<std::uint8_t>(c));
}
// `more` must not be `out` itself: push_back may move the buffer being read.
void append(Bytes& out, const Bytes& more) {
  for (std::uint8_t byte : more) out.push_back(byte);
}

// A JPEG with an APP1 EXIF block saying "turned by 90 degrees".
Bytes jpeg_with_exif(const Bytes& jpeg) {
  if (jpeg.size() < 2) return jpeg;
  Bytes tiff;
  // The length is given because the text ends in a zero byte, which a plain literal would lose.
  append(tiff, std::string_view("II*\0", 4));
  append_le(tiff, 8, 4);         // IFD0 at 8
  append_le(tiff, 1, 2);         // one entry
  append_le(tiff, 0x0112, 2);    // orientation
  append_le(tiff, 3, 2);         // SHORT
  append_le(tiff, 1, 4);         // one value
  append_le(tiff, 6, 4);         // 6, in place
  append_le(tiff, 0, 4);         // no next IFD
  // The block goes right behind the two-byte start marker, before every other segment.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  append_be(out, 0xFFE1, 2);
  // The length counts its own 2 bytes, the 6 of the Exif mark and the 26 of the TIFF part: 34.
  append_be(out, static_cast<std::uint32_t>(2 + 6 + tiff.size()), 2);
  append(out, std::string_view("Exif\0\0", 6));
  append(out, tiff);
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// A 1 x 1 gray TIFF, uncompressed.
Bytes tiny_tiff() {
  Bytes out;
  append(out, std::string_view("II*\0", 4));
  append_le(out, 8, 4);
  // Tag, type and value, in the ascending tag order TIFF asks for. The strip offset (273) is the
  // header, the entry count, nine entries of 12 bytes and the end mark: 8 + 2 + 108 + 4 = 122,
  // where the one pixel lands. Another entry changes both nines.
  const std::uint32_t entries[][3] = {
      {256, 3, 1}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
      {273, 4, 8 + 2 + 9 * 12 + 4}, {277, 3, 1}, {278, 3, 1}, {279, 4, 1},
  };
  append_le(out, 9, 2);
  for (const auto& entry : entries) {
    append_le(out, entry[0], 2);
    append_le(out, entry[1], 2);
    append_le(out, 1, 4);
    // A SHORT (type 3) may fill all four bytes too: in little-endian order its value comes first
    // and zeros follow.
    append_le(out, entry[2], 4);
  }
  append_le(out, 0, 4);
  out.push_back(0x80);
  return out;
}

// A 1 x 1 BMP of 24 bits.
Bytes tiny_bmp() {
  Bytes out;
  append(out, "BM");
  append_le(out, 14 + 40 + 4, 4);
  append_le(out, 0, 4);
  append_le(out, 14 + 40, 4);
  append_le(out, 40, 4);
  append_le(out, 1, 4);   // width
  append_le(out, 1, 4);   // height
  append_le(out, 1, 2);   // planes
  append_le(out, 24, 2);  // bits
  // These 24 zero bytes complete the 40-byte header, of which 16 are written above.
  for (int i = 0; i < 6; ++i) append_le(out, 0, 4);
  append_le(out, 0x302010, 4);  // one pixel and its padding
  return out;
}

// An ID3v2.3 tag with one front cover, then nothing.
Bytes tagged_mp3(const Bytes& cover) {
  Bytes frame;
  frame.push_back(0);  // Latin-1 texts
  append(frame, "image/png");
  frame.push_back(0);
  frame.push_back(3);  // front cover
  frame.push_back(0);  // no description
  append(frame, cover);
  Bytes tag;
  append(tag, "ID3");
  append_be(tag, 0x0300, 2);  // version 2.3
  tag.push_back(0);           // no flags
  // The tag's size leaves out its own 10-byte header but counts the frame's. It is written as four
  // groups of 7 bits, so 300 becomes 0, 0, 2, 44; the frame's own size below is a plain number.
  const auto size = static_cast<std::uint32_t>(10 + frame.size());
  for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<std::uint8_t>((size >> shift) & 0x7F));
  append(tag, "APIC");
  append_be(tag, static_cast<std::uint32_t>(frame.size()), 4);
  append_be(tag, 0, 2);
  append(tag, frame);
  return tag;
}

constexpr std::uint8_t kTinyGif[] = {
    'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
    0x21, 0xF9, 4, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B};

// For SCMP_CMP_MASKED_EQ `a` is the mask and `b` the value wanted under it; for SCMP_CMP_EQ `a` is
// the value and `b` is not used.
scmp_arg_cmp argument(unsigned index, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
  return scmp_arg_cmp{index, op, a, b};
}

// Failures are ignored: only the running of the code counts, and the format is found by signature.
void read_through(std::span<const std::uint8_t> bytes) {
  (void)image::read_image_header(bytes, std::nullopt);
  (void)image::make_bytes_thumbnail(bytes, 16);
}

}  // namespace

void warm_up_decoders() {
  image::Image picture{16, 16, image::PixelLayout::kRgb8, Bytes(16 * 16 * 3, 0x80)};
  Result<Bytes> jpeg = image::encode_jpeg(picture, 85);
  // The orientation block makes the thumbnail take the turning path as well.
  if (jpeg) read_through(jpeg_with_exif(*jpeg));
  Result<Bytes> png = image::encode_png(image::to_rgba8(picture));
  if (png) read_through(*png);
  read_through(kTinyGif);
  read_through(tiny_tiff());
  read_through(tiny_bmp());
  // The PNG made above serves as the cover; if encoding it failed, the tag reader is not warmed
  // up.
  if (png) {
    const Bytes mp3 = tagged_mp3(*png);
    if (Result<base::UniqueFd> memfd = make_sealed_memfd(mp3))
      (void)read_mp3_cover_of(memfd->get());
  }
}

Status enter_sandbox() {
  // The kernel demands this before an unprivileged process may load a filter. Neither prctl nor
  // seccomp is allowed afterwards, so a second call of this function fails here with EPERM.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return base::last_os_error();
  // The default for a call without a matching rule: it fails with EPERM and the process goes on.
  std::unique_ptr<void, void (*)(scmp_filter_ctx)> filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)),
                                                          seccomp_release);
  if (!filter) return Error{"seccomp_init failed"};
  scmp_filter_ctx context = filter.get();
  int failure = 0;
  // Keeps the first failure only, so all rules can be added without a check after each. A nonzero
  // `count` means exactly one comparison.
  auto rule = [&](std::uint32_t action, int call, unsigned count = 0,
                  scmp_arg_cmp comparison = {}) {
    const int added = count == 0 ? seccomp_rule_add(context, action, call, 0)
                                 : seccomp_rule_add(context, action, call, 1, comparison);
    // A call this kernel's tables do not know stays refused.
    if (added != 0 && added != -EDOM && failure == 0) failure = added;
  };
  for (int call : {
           // reading the descriptors given, writing the socket, memfds and stderr
           SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(lseek),
           SCMP_SYS(fstat), SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(close), SCMP_SYS(fcntl),
           SCMP_SYS(recvmsg), SCMP_SYS(sendmsg), SCMP_SYS(poll), SCMP_SYS(ppoll),
           SCMP_SYS(memfd_create), SCMP_SYS(ftruncate),
           // memory
           SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(brk),
           // limits and time
           SCMP_SYS(getrusage), SCMP_SYS(getrlimit), SCMP_SYS(setrlimit), SCMP_SYS(clock_gettime),
           SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(sysinfo),
           // the runtime: locks, signals, randomness, the end
           SCMP_SYS(futex), SCMP_SYS(sched_yield), SCMP_SYS(getrandom), SCMP_SYS(getpid),
           SCMP_SYS(gettid), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask),
           SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack), SCMP_SYS(restart_syscall),
           SCMP_SYS(exit), SCMP_SYS(exit_group)}) {
    rule(SCMP_ACT_ALLOW, call);
  }
  // Memory, but never executable memory.
  rule(SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
  // Read and write (3) has no bit in common with PROT_EXEC (4) and passes; read and execute (5)
  // does not match and gets EPERM.
  rule(SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1, argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
  // fstat of an open descriptor only (how the C library asks).
  rule(SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
       argument(3, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
  // Limits of itself only; abort() signals itself.
  rule(SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, argument(0, SCMP_CMP_EQ, 0));
  // The process id is fixed when the rule is made, so this must run in the very process that is to
  // be confined, not in its parent.
  rule(SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
       argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid())));
  if (base::kAddressSanitizer) {
    // The sanitizers test memory for readability through a pipe, and name
    // the executable in their reports.
    for (int call : {SCMP_SYS(pipe), SCMP_SYS(pipe2), SCMP_SYS(readlink), SCMP_SYS(readlinkat)}) {
      rule(SCMP_ACT_ALLOW, call);
    }
  }
  // An error rather than the end of the process, so that a library looking for an optional file
  // can carry on without it.
  for (int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat)}) {
    rule(SCMP_ACT_ERRNO(EACCES), call);
  }
  // Starting a thread ends the process too, as it needs clone or clone3. The socket has to be used
  // through sendmsg and recvmsg, since sendto and recvfrom are in this list.
  for (int call : {SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(fork), SCMP_SYS(vfork),
                   SCMP_SYS(clone), SCMP_SYS(clone3), SCMP_SYS(ptrace), SCMP_SYS(socket),
                   SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen),
                   SCMP_SYS(accept), SCMP_SYS(accept4), SCMP_SYS(sendto), SCMP_SYS(recvfrom),
                   SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev),
                   SCMP_SYS(open_by_handle_at)}) {
    rule(SCMP_ACT_KILL_PROCESS, call);
  }
  if (failure != 0) return Error{"seccomp_rule_add failed: " + base::os_error_text(-failure)};
  // Nothing is confined until this succeeds, so the caller must not serve anything after a
  // failure. libseccomp returns negative errno values, hence the changed sign.
  const int loaded = seccomp_load(context);
  if (loaded != 0) return Error{"seccomp_load failed: " + base::os_error_text(-loaded)};
  return ok_status();
}

}  // namespace hmr::media::decoding
