#include "split_file.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "graphics/bmp_reader.h"
#include "graphics/bmp_writer.h"
#include "graphics/exceptions.h"
#include "graphics/limits.h"
#include "graphics/safe_file.h"
#include "graphics/stream.h"
#include "messages.h"
#include "stereo/commands.h"
#include "stereo/streaming_split.h"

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

// The whole-picture split of the window's open command, on bytes in memory
// whose kind `extension` names.
void SplitLoaded(std::span<const std::uint8_t> bytes, const char* extension,
                 graphics::TPicture& left, graphics::TPicture& right) {
  graphics::TMemoryStream stream(bytes);
  left.LoadFromStream(stream, std::string("-.") + extension);
  stereo::SplitFrames(left.Bitmap(), right.Bitmap());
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

// Each input's outputs as pending files: temporaries until all are
// complete, then renamed in one step an interrupt cannot split.
class PendingOutputs {
 public:
  explicit PendingOutputs(const Job& job) {
    for (const Output& output : job.Outputs) {
      files_.push_back(std::make_unique<graphics::TPendingFile>(output.Name));
    }
  }
  graphics::TPendingFile& operator[](std::size_t i) { return *files_[i]; }
  void Commit() {
    std::vector<graphics::TPendingFile*> files;
    for (const auto& file : files_) {
      file->Finish();
      files.push_back(file.get());
    }
    graphics::CommitTogether(files);
  }

 private:
  std::vector<std::unique_ptr<graphics::TPendingFile>> files_;
};

void WriteFrames(const Job& job, const std::vector<const graphics::TBitmap*>& frames) {
  if (job.Outputs.front().Name == kStandardStream) {
    const graphics::TBitmap& frame = *frames.front();
    if (frame.Empty()) return;
    WriteToStandardOutput(Bytes(graphics::BitmapFileHeaders(frame)));
    WriteToStandardOutput(Bytes(frame));
    return;
  }
  PendingOutputs files(job);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i]->Empty()) continue;
    files[i].Write(Bytes(graphics::BitmapFileHeaders(*frames[i])));
    files[i].Write(Bytes(*frames[i]));
  }
  files.Commit();
}

// Two BMP frames from a BMP file, row by row: memory stays at a few rows
// whatever the picture's size, and the files are what the window saves.
void SplitStreaming(graphics::TStream& stream, const Job& job, bool flip) {
  const std::unique_ptr<graphics::TRowSource> source = graphics::OpenBitmapRows(stream);
  const graphics::TRowPicture& picture = source->Picture();
  const graphics::TBitmapHeaderValues values =
      graphics::FrameHeaderOf(picture.Header, picture.NeedsConversion);
  PendingOutputs files(job);
  graphics::TBmpFrameWriter left(files[0], picture.Width, picture.Height, values);
  graphics::TBmpFrameWriter right(files[1], picture.Width, picture.Height, values);
  stereo::SplitRows(*source, left, right, flip);
  files.Commit();
}

// The window's way: the whole picture loaded, split, flipped and saved.
void SplitWhole(const Job& job, bool flip, graphics::TPicture& left, graphics::TPicture& right) {
  if (flip) {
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

bool IsBitmapName(const std::string& name) {
  std::string extension = graphics::ExtensionOf(name);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "bmp";
}

// Frames of a BMP input stream; a pair, and the other kinds the window
// reads (icons and metafiles, which give empty frames), go the window's way.
void Split(const Job& job, const SplitSettings& settings) {
  graphics::TPicture left;
  graphics::TPicture right;
  if (job.Input == kStandardStream) {
    const std::vector<std::uint8_t> bytes = ReadStandardInput();
    const char* extension = ExtensionByContent(bytes);
    if (!extension) throw ToolFailure{Texts().StdinUnknownType};
    if (!job.Pair && std::string_view(extension) == "bmp") {
      graphics::TMemoryStream stream(bytes);
      SplitStreaming(stream, job, settings.Flip);
      return;
    }
    SplitLoaded(bytes, extension, left, right);
  } else if (!job.Pair && IsBitmapName(job.Input)) {
    graphics::TFileStream stream(job.Input);
    SplitStreaming(stream, job, settings.Flip);
    return;
  } else {
    stereo::SplitAnaglyph(left, right, job.Input);
  }
  SplitWhole(job, settings.Flip, left, right);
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
