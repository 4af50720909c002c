#include "split_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "graphics/bmp_writer.h"
#include "graphics/exceptions.h"
#include "graphics/limits.h"
#include "graphics/safe_file.h"
#include "graphics/stream.h"
#include "messages.h"
#include "stereo/commands.h"

namespace cli {
namespace {

// The tool's own failures while working, carrying a text of messages.h.
struct ToolFailure {
  std::string Text;
};

// The largest 32-bit frame with room for its headers and colour table.
constexpr std::uint64_t kMostInputBytes = graphics::limits::kMaxPixels * 4 + (1u << 20);

std::vector<std::uint8_t> ReadStandardInput() {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw graphics::EReadError();
    if (got == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(got) > kMostInputBytes) {
      throw ToolFailure{Texts().StdinTooLarge};
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

// The window chooses a reader by extension; standard input has none, so the
// first bytes name the extension whose reader takes them.
const char* ExtensionByContent(std::span<const std::uint8_t> bytes) {
  const auto at = [&](std::size_t i) { return i < bytes.size() ? bytes[i] : 0xFF; };
  if (at(0) == 'B' && at(1) == 'M') return "bmp";
  if (at(0) == 0 && at(1) == 0 && at(2) == 1 && at(3) == 0) return "ico";
  // EMR_HEADER (record type 1) with the " EMF" signature at offset 40.
  if (at(0) == 1 && at(1) == 0 && at(2) == 0 && at(3) == 0 && at(40) == ' ' && at(41) == 'E' &&
      at(42) == 'M' && at(43) == 'F') {
    return "emf";
  }
  // The placeable header's key, or a METAHEADER of nine words in memory or on disk.
  if (at(0) == 0xD7 && at(1) == 0xCD && at(2) == 0xC6 && at(3) == 0x9A) return "wmf";
  if ((at(0) == 1 || at(0) == 2) && at(1) == 0 && at(2) == 9 && at(3) == 0) return "wmf";
  return nullptr;
}

void Widen(graphics::TBitmap& bitmap) {
  bitmap.SetHandleType(graphics::bmDIB);
  bitmap.SetPixelFormat(graphics::pf32bit);
}

// The split of the window's open command, on a picture read from memory.
void SplitStandardInput(graphics::TPicture& left, graphics::TPicture& right) {
  const std::vector<std::uint8_t> bytes = ReadStandardInput();
  const char* extension = ExtensionByContent(bytes);
  if (!extension) throw ToolFailure{Texts().StdinUnknownType};
  graphics::TMemoryStream stream(bytes);
  left.LoadFromStream(stream, std::string("-.") + extension);
  right.Bitmap().Assign(left.Bitmap());
  Widen(left.Bitmap());
  frames::GreyFromRed(stereo::FrameBuffer(left.Bitmap()));
  Widen(right.Bitmap());
  frames::GreyFromBlue(stereo::FrameBuffer(right.Bitmap()));
}

std::span<const std::byte> Bytes(const std::string& text) { return std::as_bytes(std::span(text)); }
std::span<const std::byte> Bytes(const graphics::TBitmap& frame) {
  return std::as_bytes(std::span(frame.StorageBytes(), frame.StorageSize()));
}

// Both frames side by side in one 32-bit picture, left | right.
graphics::TBitmap SideBySide(const graphics::TBitmap& left, const graphics::TBitmap& right) {
  graphics::TBitmap pair;
  if (left.Empty()) return pair;
  if (left.Width() > std::numeric_limits<int>::max() / 2) throw graphics::EOutOfMemory();
  pair.Allocate(2 * left.Width(), left.Height(), {}, graphics::pf32bit, false);
  const std::size_t rowBytes = std::size_t{4} * left.Width();
  for (int y = 0; y < left.Height(); ++y) {
    std::uint8_t* row = pair.ScanLine(y);
    std::memcpy(row, left.ScanLine(y), rowBytes);
    std::memcpy(row + rowBytes, right.ScanLine(y), rowBytes);
  }
  return pair;
}

void WriteToStandardOutput(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw graphics::EWriteError();
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
}

// Every output goes to a temporary first; only when all are complete are
// they renamed, in one step an interrupt cannot split.
void WriteFrames(const Job& job, const std::vector<const graphics::TBitmap*>& frames) {
  if (job.Outputs.front().Name == kStandardStream) {
    const graphics::TBitmap& frame = *frames.front();
    if (frame.Empty()) return;
    WriteToStandardOutput(Bytes(graphics::BitmapFileHeaders(frame)));
    WriteToStandardOutput(Bytes(frame));
    return;
  }
  std::vector<std::unique_ptr<graphics::TPendingFile>> files;
  for (const Output& output : job.Outputs) {
    files.push_back(std::make_unique<graphics::TPendingFile>(output.Name));
  }
  std::vector<graphics::TPendingFile*> commit;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!frames[i]->Empty()) {
      files[i]->Write(Bytes(graphics::BitmapFileHeaders(*frames[i])));
      files[i]->Write(Bytes(*frames[i]));
    }
    files[i]->Finish();
    commit.push_back(files[i].get());
  }
  graphics::CommitTogether(commit);
}

void Split(const Job& job, const SplitSettings& settings) {
  graphics::TPicture left;
  graphics::TPicture right;
  if (job.Input == kStandardStream) {
    SplitStandardInput(left, right);
  } else {
    stereo::SplitAnaglyph(left, right, job.Input);
  }
  if (settings.Flip) {
    graphics::TBitmap swap;
    stereo::ExchangeFrames(left, right, swap);
  }
  if (job.Pair) {
    const graphics::TBitmap pair = SideBySide(left.Bitmap(), right.Bitmap());
    WriteFrames(job, {&pair});
  } else {
    WriteFrames(job, {&left.Bitmap(), &right.Bitmap()});
  }
}

}  // namespace

bool CanWrite(TOutputType type, bool /*pair*/) { return type == TOutputType::Bmp; }

bool CanRecoverColour() { return false; }

std::optional<std::string> SplitFile(const Job& job, const SplitSettings& settings) {
  try {
    Split(job, settings);
    return std::nullopt;
  } catch (const graphics::Exception& e) {
    return e.Message();
  } catch (const ToolFailure& e) {
    return e.Text;
  } catch (const std::bad_alloc&) {
    return graphics::EOutOfMemory().Message();
  } catch (const std::exception& e) {
    // Not one of the library's own failures, but a batch never dies of one file.
    return e.what();
  }
}

}  // namespace cli
