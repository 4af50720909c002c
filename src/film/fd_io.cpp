/*
 * Serves FFmpeg's buffered I/O from a file descriptor with pread and pwrite, at a position the
 * object keeps itself, so the descriptor's own offset is never moved. The context carries `this`
 * as its opaque pointer, and the callbacks cast it back to reach that position. Read and Write
 * advance it by the bytes moved, and keep the errno of a failure beside the code FFmpeg gets.
 */
#include "film/fd_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace film {

namespace {
// Large enough that a 4K frame's packets take few calls.
constexpr int kBufferBytes = 256 * 1024;
}  // namespace

TFdIo::TFdIo(int fd, bool writing) : fd_(fd) {
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferBytes));
  if (!buffer) throw std::bad_alloc();
  context_ = avio_alloc_context(buffer, kBufferBytes, writing ? 1 : 0, this,
                                writing ? nullptr : &TFdIo::Read, writing ? &TFdIo::Write : nullptr,
                                &TFdIo::Seek);
  if (!context_) {
    // The destructor does not run after a throwing constructor, so the buffer is freed here.
    av_free(buffer);
    throw std::bad_alloc();
  }
}

TFdIo::~TFdIo() {
  // FFmpeg may have swapped the buffer for another, so the context's current one is freed;
  // avio_context_free does not do it.
  if (context_) av_freep(&context_->buffer);
  avio_context_free(&context_);
}

int TFdIo::Read(void* opaque, std::uint8_t* buffer, int size) {
  auto* io = static_cast<TFdIo*>(opaque);
  for (;;) {
    const ssize_t got = pread(io->fd_, buffer, static_cast<size_t>(size), io->position_);
    if (got > 0) {
      io->position_ += got;
      return static_cast<int>(got);
    }
    if (got == 0) return AVERROR_EOF;
    if (errno == EINTR) continue;
    io->errno_ = errno;
    return AVERROR(errno);
  }
}

int TFdIo::Write(void* opaque, std::uint8_t* buffer, int size) {
  auto* io = static_cast<TFdIo*>(opaque);
  int written = 0;
  while (written < size) {
    // A write may be partial: after 60 of 100 bytes, the next call puts the other 40 from buffer +
    // 60.
    const ssize_t put =
        pwrite(io->fd_, buffer + written, static_cast<size_t>(size - written), io->position_);
    if (put < 0) {
      if (errno == EINTR) continue;
      io->errno_ = errno;
      return AVERROR(errno);
    }
    // A full disk may show as a short write of nothing rather than ENOSPC.
    if (put == 0) {
      io->errno_ = ENOSPC;
      return AVERROR(ENOSPC);
    }
    written += static_cast<int>(put);
    io->position_ += put;
  }
  return written;
}

std::int64_t TFdIo::Seek(void* opaque, std::int64_t offset, int whence) {
  auto* io = static_cast<TFdIo*>(opaque);
  struct stat status {};
  if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE || (whence & ~AVSEEK_FORCE) == SEEK_END) {
    if (fstat(io->fd_, &status) != 0) return AVERROR(errno);
  }
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      // A size query leaves position_ where it is.
      return status.st_size;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += io->position_;
      break;
    case SEEK_END:
      offset += status.st_size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  // Refused before position_ changes; an offset past the end is accepted.
  if (offset < 0) return AVERROR(EINVAL);
  io->position_ = offset;
  return offset;
}

}  // namespace film
