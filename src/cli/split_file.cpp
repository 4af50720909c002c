#include "split_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "colour_split.h"
#include "formats/picture_reader.h"
#include "formats/writers.h"
#include "graphics/bmp_reader.h"
#include "graphics/bmp_writer.h"
#include "graphics/exceptions.h"
#include "graphics/limits.h"
#include "graphics/picture.h"
#include "graphics/safe_file.h"
#include "graphics/stream.h"
#include "messages.h"
#include "stereo/streaming_split.h"

namespace cli {
namespace {

// The tool's own failures while working, carrying a text of messages.h.
struct ToolFailure {
  std::string Text;
};

// The largest 32-bit frame with room for its headers and colour table.
constexpr std::uint64_t kMostInputBytes = graphics::limits::kMaxPixels * 4 + (1u << 20);

// Standard input cannot be read twice or out of order, so it is held: the
// picture as it came, not its frames.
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

// The window's kinds on standard input, which has no extension: the first
// bytes name the extension whose reader takes them.
const char* WindowExtensionByContent(std::span<const std::uint8_t> bytes) {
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

// One input, open: its bytes (a file stream or standard input held) and the
// row source reading them.
struct TInput {
  std::unique_ptr<graphics::TStream> Stream;
  std::vector<std::uint8_t> Held;
  std::unique_ptr<graphics::TRowSource> Source;
};

// The window's own kinds are read as the window reads them: a bitmap as
// rows through its reader; an icon or a metafile is still judged by its
// reader, and leaves empty frames.
void OpenAsTheWindow(TInput& input, const std::string& name) {
  const std::unique_ptr<graphics::TGraphic> graphic = graphics::GraphicForExtension(name);
  if (dynamic_cast<graphics::TBitmap*>(graphic.get())) {
    input.Source = graphics::OpenBitmapRows(*input.Stream);
    return;
  }
  graphic->LoadFromStream(*input.Stream);
  input.Source = graphics::EmptyRows();
}

TInput OpenInput(const std::string& name) {
  TInput input;
  if (name == kStandardStream) {
    input.Held = ReadStandardInput();
    input.Stream = std::make_unique<graphics::TMemoryStream>(input.Held);
    if (const char* extension = WindowExtensionByContent(input.Held)) {
      OpenAsTheWindow(input, std::string("-.") + extension);
    } else {
      input.Source = formats::OpenPictureByContent(std::span<const std::uint8_t>(input.Held));
    }
    return input;
  }
  if (graphics::HasPictureExtension(name)) {
    input.Stream = std::make_unique<graphics::TFileStream>(name);
    OpenAsTheWindow(input, name);
  } else {
    input.Source = formats::OpenPictureByContent(name);
  }
  return input;
}

// A pair for standard output is written into an unlinked temporary first:
// the writers put bytes at their offsets, which a pipe cannot take.
class TStandardOutputFile {
 public:
  TStandardOutputFile() {
    const char* folder = std::getenv("TMPDIR");
    fd_ = graphics::OpenScratchFile(folder && *folder ? folder : "/tmp");
    if (fd_ < 0) throw graphics::EFCreateError(kStandardStream);
  }
  ~TStandardOutputFile() { ::close(fd_); }
  TStandardOutputFile(const TStandardOutputFile&) = delete;
  TStandardOutputFile& operator=(const TStandardOutputFile&) = delete;
  int Fd() const { return fd_; }

  void CopyToStandardOutput() const {
    std::vector<char> buffer(1 << 20);
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw graphics::EReadError();
      if (got == 0) return;
      at += got;
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::write(STDOUT_FILENO, buffer.data() + done, got - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw graphics::EWriteError();
        done += put;
      }
    }
  }

 private:
  int fd_ = -1;
};

formats::TWriteOptions OptionsOf(const SplitSettings& settings) {
  formats::TWriteOptions options;
  options.Quality = settings.Quality;
  options.Colour = settings.Colour;
  return options;
}

// A frame's writer on its pending file: the window's own BMP writer for
// .bmp, byte for byte what its save writes, the formats' for the rest.
std::unique_ptr<graphics::TFrameSink> FrameWriter(const Output& output,
                                                  graphics::TPendingFile& file,
                                                  const graphics::TRowPicture& picture,
                                                  const SplitSettings& settings) {
  if (output.Type == TOutputType::Bmp) {
    // A colour frame is a converted one: nothing of a grey frame's file
    // (its colour table, its row order) belongs to it.
    const graphics::TBitmapHeaderValues values =
        settings.Colour ? graphics::TBitmapHeaderValues{}
                        : graphics::FrameHeaderOf(picture.Header, picture.NeedsConversion);
    return std::make_unique<graphics::TBmpFrameWriter>(file, picture.Width, picture.Height, values);
  }
  return formats::MakeFrameWriter(output.Type, file.Fd(), picture.Width, picture.Height,
                                  OptionsOf(settings));
}

void SplitInto(TInput& input, graphics::TFrameSink& left, graphics::TFrameSink& right,
               const SplitSettings& settings) {
  if (settings.Colour) {
    SplitColourRows(*input.Source, left, right, settings.Flip, settings.Scheme);
  } else {
    stereo::SplitRows(*input.Source, left, right, settings.Flip, settings.Scheme);
  }
}

void SplitToFrames(const Job& job, TInput& input, const SplitSettings& settings) {
  const graphics::TRowPicture& picture = input.Source->Picture();
  graphics::TPendingFile left(job.Outputs[0].Name), right(job.Outputs[1].Name);
  const auto leftWriter = FrameWriter(job.Outputs[0], left, picture, settings);
  const auto rightWriter = FrameWriter(job.Outputs[1], right, picture, settings);
  SplitInto(input, *leftWriter, *rightWriter, settings);
  left.Finish();
  right.Finish();
  // Both appear or neither: a failure before this leaves no new output.
  graphics::TPendingFile* const both[] = {&left, &right};
  graphics::CommitTogether(both);
}

void SplitToPair(const Job& job, TInput& input, const SplitSettings& settings) {
  const graphics::TRowPicture& picture = input.Source->Picture();
  const Output& output = job.Outputs.front();
  const auto write = [&](int fd) {
    const auto pair = formats::MakePairWriter(output.Type, job.Layout, fd, picture.Width,
                                              picture.Height, OptionsOf(settings));
    SplitInto(input, pair->Left(), pair->Right(), settings);
  };
  if (output.Name == kStandardStream) {
    const TStandardOutputFile file;
    write(file.Fd());
    file.CopyToStandardOutput();
    return;
  }
  graphics::TPendingFile file(output.Name);
  write(file.Fd());
  file.Finish();
  graphics::TPendingFile* const one[] = {&file};
  graphics::CommitTogether(one);
}

void Split(const Job& job, const SplitSettings& settings) {
  TInput input = OpenInput(job.Input);
  if (job.Pair) {
    SplitToPair(job, input, settings);
  } else {
    SplitToFrames(job, input, settings);
  }
}

}  // namespace

bool CanWrite(TOutputType type, bool /*pair*/) { return type != TOutputType::Unknown; }

bool CanRecoverColour() { return ColourModuleLoads(); }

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
