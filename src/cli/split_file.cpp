#include "split_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "colour_split.h"
#include "film_split.h"
#include "formats/errors.h"
#include "formats/input.h"
#include "formats/picture_reader.h"
#include "formats/png_encoder.h"
#include "formats/writers.h"
#include "graphics/bmp_reader.h"
#include "graphics/bmp_writer.h"
#include "graphics/exceptions.h"
#include "graphics/file_kinds.h"
#include "graphics/limits.h"
#include "graphics/picture.h"
#include "graphics/safe_file.h"
#include "graphics/stream.h"
#include "messages.h"
#include "output_files.h"
#include "stereo/scheme_detection.h"
#include "stereo/streaming_split.h"

namespace cli {
namespace {

// The largest 32-bit frame with room for its headers and colour table.
constexpr std::uint64_t kMostInputBytes = graphics::limits::kMaxPixels * 4 + (1u << 20);
using graphics::kSignatureBytes;

// The window's kinds on standard input, which has no extension: the first
// bytes name the kind whose reader takes them.
const graphics::TFileKindInfo* WindowKindByContent(std::span<const std::uint8_t> bytes) {
  const graphics::TFileKindInfo* kind = graphics::KindOfContent(bytes);
  return kind && kind->Window ? kind : nullptr;
}

std::size_t ReadStandardInput(std::uint8_t* buffer, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw graphics::EReadError(errno);
  }
}

// Standard input cannot be read twice or out of order, so it is spooled to
// an unnamed scratch file and read from there as a file is. Its first bytes
// already tell whether any reader takes it: endless bytes that none knows
// (/dev/zero) are refused before they are spooled. `first` receives them.
TScratchFile SpoolStandardInput(std::vector<std::uint8_t>& first) {
  std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
  std::size_t got = 0;
  for (std::size_t more = 1; got < kSignatureBytes && more > 0; got += more) {
    more = ReadStandardInput(chunk.data() + got, chunk.size() - got);
  }
  first.assign(chunk.begin(),
               chunk.begin() + static_cast<std::ptrdiff_t>(std::min(got, kSignatureBytes)));
  const graphics::TFileKindInfo* kind = graphics::KindOfContent(first);
  if (!kind) formats::ThrowUnknownFormat();
  // A film streams from the spool, so only a picture's size is bounded.
  const bool film = graphics::IsFilmKind(kind->Kind);
  TScratchFile spool;
  for (std::uint64_t total = got; got > 0; total += got) {
    if (!film && total > kMostInputBytes) throw EToolFailure({&failures::kStdinTooLarge, {}});
    WriteAll(spool.Fd(), chunk.data(), got);
    got = ReadStandardInput(chunk.data(), chunk.size());
  }
  return spool;
}

// One input, open: its bytes (a file stream, or standard input's spool)
// and the row source reading them.
struct TInput {
  std::unique_ptr<graphics::TStream> Stream;
  std::unique_ptr<graphics::TRowSource> Source;
  // The formats' EXIF block and profile; the window's kinds carry none.
  formats::TMetadata Metadata;
};

// The window's own kinds are read as the window reads them: a bitmap as
// rows through its reader; an icon or a metafile is still judged by its
// reader, and leaves empty frames.
void OpenAsTheWindow(TInput& input, const std::string& name) {
  if (graphics::WindowKindOf(name)->Kind == graphics::TFileKind::Bitmap) {
    input.Source = graphics::OpenBitmapRows(*input.Stream);
    return;
  }
  graphics::GraphicForExtension(name)->LoadFromStream(*input.Stream);
  input.Source = graphics::EmptyRows();
}

// Standard input spooled once, opened from its start as often as asked:
// --anaglyph auto reads it once for its scheme and again to split it.
// `keepMetadata`: whether the formats' readers keep the EXIF block and profile.
class TSpooledInput {
 public:
  TSpooledInput() : spool_(SpoolStandardInput(first_)) {}

  bool IsFilm() const {
    const graphics::TFileKindInfo* kind = graphics::KindOfContent(first_);
    return kind && graphics::IsFilmKind(kind->Kind);
  }
  int Fd() const { return spool_.Fd(); }

  TInput Open(bool keepMetadata) const {
    const int fd = ::dup(spool_.Fd());
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) < 0) {
      const int error = errno;
      if (fd >= 0) ::close(fd);
      throw graphics::EReadError(error);
    }
    TInput input;
    if (const graphics::TFileKindInfo* kind = WindowKindByContent(first_)) {
      input.Stream = std::make_unique<graphics::TFileStream>(fd, kStandardStream);
      OpenAsTheWindow(input, "-." + std::string(kind->Extensions[0]));
    } else {
      input.Source = formats::OpenPictureByContent(formats::DescriptorInput(fd, kStandardStream),
                                                   keepMetadata ? &input.Metadata : nullptr);
    }
    return input;
  }

 private:
  std::vector<std::uint8_t> first_;  // before spool_, which fills it
  TScratchFile spool_;
};

// A named file; standard input is a TSpooledInput.
TInput OpenInput(const std::string& name, bool keepMetadata) {
  TInput input;
  formats::TMetadata* const metadata = keepMetadata ? &input.Metadata : nullptr;
  // The window's extensions keep the window's reader and its messages;
  // every other name is judged by its content, the window's kinds included.
  if (graphics::HasPictureExtension(name)) {
    input.Stream = std::make_unique<graphics::TFileStream>(name);
    OpenAsTheWindow(input, name);
    return input;
  }
  std::unique_ptr<formats::TInput> file = formats::FileInput(name);
  std::uint8_t head[kSignatureBytes] = {};
  const std::size_t got = file->ReadAt(0, head, sizeof head);
  if (const graphics::TFileKindInfo* kind = WindowKindByContent({head, got})) {
    file.reset();
    input.Stream = std::make_unique<graphics::TFileStream>(name);
    OpenAsTheWindow(input, "-." + std::string(kind->Extensions[0]));
  } else {
    input.Source = formats::OpenPictureByContent(std::move(file), metadata);
  }
  return input;
}

// The formats' writers see only a descriptor: a write error of theirs gets
// the name of its file here, on its way to the report.
template <class Step>
auto NamingWriteErrors(const std::string& name, Step&& step) {
  try {
    return step();
  } catch (const graphics::EWriteError& error) {
    if (error.NamesFile()) throw;
    throw graphics::EWriteError(name, error.Value().OsError);
  }
}

// One frame's writer, its write errors naming its file.
class TNamedSink final : public graphics::TFrameSink {
 public:
  TNamedSink(graphics::TFrameSink& sink, const std::string& name) : sink_(sink), name_(name) {}
  bool NeedsTopDown() const override { return sink_.NeedsTopDown(); }
  void PutRow(int y, const std::uint8_t* row) override {
    NamingWriteErrors(name_, [&] { sink_.PutRow(y, row); });
  }
  void Finish() override {
    NamingWriteErrors(name_, [&] { sink_.Finish(); });
  }

 private:
  graphics::TFrameSink& sink_;
  const std::string& name_;
};

// The depth map's encoder, its write errors naming its file.
class TNamedEncoder final : public formats::TRowEncoder {
 public:
  TNamedEncoder(std::unique_ptr<formats::TRowEncoder> encoder, const std::string& name)
      : encoder_(std::move(encoder)), name_(name) {}
  void WriteRow(const std::uint8_t* packed) override {
    NamingWriteErrors(name_, [&] { encoder_->WriteRow(packed); });
  }
  void Finish() override {
    NamingWriteErrors(name_, [&] { encoder_->Finish(); });
  }

 private:
  std::unique_ptr<formats::TRowEncoder> encoder_;
  const std::string& name_;
};

// The job's depth map on its pending file, when it asks for one: nothing
// otherwise. An empty picture's map is an empty file, as its frames are.
struct TDepthOutput {
  std::optional<graphics::TPendingFile> File;
  std::optional<TNamedEncoder> Encoder;

  TDepthOutput(const Job& job, const graphics::TRowPicture& picture) {
    if (job.Depth.empty()) return;
    File.emplace(job.Depth);
    if (picture.Width <= 0 || picture.Height <= 0) return;
    const formats::TEncoderShape shape{picture.Width, picture.Height, false, 16};
    Encoder.emplace(NamingWriteErrors(File->FileName(),
                                      [&] { return formats::MakePngEncoder(File->Fd(), shape); }),
                    File->FileName());
  }
  formats::TRowEncoder* Rows() { return Encoder ? &*Encoder : nullptr; }
  void Finish() {
    if (File) File->Finish();
  }
};

formats::TWriteOptions OptionsOf(const SplitSettings& settings) {
  formats::TWriteOptions options;
  options.Quality = settings.Quality;
  options.Colour = settings.Colour;
  options.Lossless = settings.Lossless;
  return options;
}

formats::TWriteOptions OptionsOf(const SplitSettings& settings, const TInput& input) {
  formats::TWriteOptions options = OptionsOf(settings);
  options.Metadata = input.Metadata;
  return options;
}

// A frame's writer on its pending file: the window's own BMP writer for
// .bmp, byte for byte what its save writes, the formats' for the rest.
std::unique_ptr<graphics::TFrameSink> FrameWriter(const Output& output,
                                                  graphics::TPendingFile& file, const TInput& input,
                                                  const SplitSettings& settings) {
  const graphics::TRowPicture& picture = input.Source->Picture();
  if (output.Type == TOutputType::Bmp) {
    // A colour frame is a converted one: nothing of a grey frame's file
    // (its colour table, its row order) belongs to it.
    const graphics::TBitmapHeaderValues values =
        settings.Colour ? graphics::TBitmapHeaderValues{}
                        : graphics::FrameHeaderOf(picture.Header, picture.NeedsConversion);
    return std::make_unique<graphics::TBmpFrameWriter>(file, picture.Width, picture.Height, values);
  }
  return formats::MakeFrameWriter(output.Type, file.Fd(), picture.Width, picture.Height,
                                  OptionsOf(settings, input));
}

void SplitInto(TInput& input, graphics::TFrameSink& left, graphics::TFrameSink& right,
               const SplitSettings& settings, TDepthOutput& depth) {
  if (settings.Colour) {
    SplitColourRows(*input.Source, left, right, settings.Flip, settings.Scheme, depth.Rows());
  } else {
    stereo::SplitRows(*input.Source, left, right, settings.Flip, settings.Scheme);
  }
}

void SplitToFrames(const Job& job, TInput& input, const SplitSettings& settings) {
  graphics::TPendingFile left(job.Outputs[0].Name), right(job.Outputs[1].Name);
  const auto leftWriter = NamingWriteErrors(
      left.FileName(), [&] { return FrameWriter(job.Outputs[0], left, input, settings); });
  const auto rightWriter = NamingWriteErrors(
      right.FileName(), [&] { return FrameWriter(job.Outputs[1], right, input, settings); });
  TNamedSink leftSink(*leftWriter, left.FileName()), rightSink(*rightWriter, right.FileName());
  TDepthOutput depth(job, input.Source->Picture());
  SplitInto(input, leftSink, rightSink, settings, depth);
  left.Finish();
  right.Finish();
  depth.Finish();
  // All appear or none: a failure before this leaves no new output.
  std::vector<graphics::TPendingFile*> all = {&left, &right};
  if (depth.File) all.push_back(&*depth.File);
  graphics::CommitTogether(all);
}

void SplitToPair(const Job& job, TInput& input, const SplitSettings& settings) {
  const graphics::TRowPicture& picture = input.Source->Picture();
  const Output& output = job.Outputs.front();
  // Named after the pair, which is then a file: --depth refuses standard output.
  TDepthOutput depth(job, picture);
  // One output: every write error of the pair's is this file's.
  const auto write = [&](int fd) {
    NamingWriteErrors(output.Name, [&] {
      const auto pair = formats::MakePairWriter(output.Type, job.Layout, fd, picture.Width,
                                                picture.Height, OptionsOf(settings, input));
      SplitInto(input, pair->Left(), pair->Right(), settings, depth);
    });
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
  depth.Finish();
  std::vector<graphics::TPendingFile*> all = {&file};
  if (depth.File) all.push_back(&*depth.File);
  graphics::CommitTogether(all);
}

// The BMP writers put each row at its place in the file; every other
// writer appends, so it is handed the top row first.
graphics::TRowOrder OrderFor(const Job& job) {
  for (const Output& output : job.Outputs) {
    if (output.Type != TOutputType::Bmp) return graphics::TRowOrder::TopDown;
  }
  return graphics::TRowOrder::Stored;
}

// What the outputs' writers hold at once: a WebP output its whole picture.
// Throws for an output too large for its type, before any memory is waited for.
std::uint64_t WritersNeed(const Job& job, const graphics::TRowPicture& picture,
                          const SplitSettings& settings) {
  const formats::TWriteOptions options = OptionsOf(settings);
  std::uint64_t need = 0;
  for (const Output& output : job.Outputs) {
    need += job.Pair ? formats::PairWriterHeldBytes(output.Type, job.Layout, picture.Width,
                                                    picture.Height, options)
                     : formats::FrameWriterHeldBytes(output.Type, picture.Width, picture.Height,
                                                     options);
  }
  return need;
}

// What the split holds of the picture at once: the colour recovery reads
// the file's order and holds the picture besides; the writers come on top.
std::uint64_t NeedOf(const Job& job, const graphics::TRowSource& source,
                     const SplitSettings& settings) {
  const std::uint64_t writers = WritersNeed(job, source.Picture(), settings);
  if (settings.Colour) {
    return writers + source.HeldBytes(graphics::TRowOrder::Stored) +
           ColourHeldBytes(source.Picture());
  }
  return writers + source.HeldBytes(OrderFor(job));
}

// The scheme --anaglyph auto finds in a second reading of the input, in the
// order the split reads it, so that it holds no more than the split's lease.
frames::TAnaglyphScheme DetectedScheme(const Job& job, TInput input,
                                       const SplitSettings& settings) {
  const graphics::TRowOrder order = settings.Colour ? graphics::TRowOrder::Stored : OrderFor(job);
  const frames::TNamedScheme* found = stereo::DetectScheme(*input.Source, order);
  if (settings.SchemeFound) settings.SchemeFound(job.Input, found);
  return found ? found->Scheme : settings.Scheme;
}

// A named input whose first bytes are a film's, opened; nothing otherwise.
std::unique_ptr<graphics::TFileStream> OpenIfFilm(const std::string& name) {
  if (graphics::HasPictureExtension(name)) return nullptr;
  auto file = std::make_unique<graphics::TFileStream>(name);
  std::uint8_t head[kSignatureBytes] = {};
  const std::size_t got = file->Read(head, sizeof head);
  const graphics::TFileKindInfo* kind = graphics::KindOfContent({head, got});
  return kind && graphics::IsFilmKind(kind->Kind) ? std::move(file) : nullptr;
}

void Split(const Job& job, const SplitSettings& settings) {
  std::optional<TSpooledInput> standardInput;
  if (job.Input == kStandardStream) standardInput.emplace();
  if (standardInput && standardInput->IsFilm())
    return SplitFilm(job, standardInput->Fd(), settings);
  if (!standardInput) {
    if (const auto film = OpenIfFilm(job.Input)) return SplitFilm(job, film->Fd(), settings);
  }
  const auto open = [&](bool keepMetadata) {
    return standardInput ? standardInput->Open(keepMetadata) : OpenInput(job.Input, keepMetadata);
  };
  // Declared first, so that it is given back only once the input is closed.
  std::optional<TMemoryBudget::TLease> lease;
  TInput input = open(!settings.Strip);
  if (formats::IsFilmType(job.Outputs.front().Type)) {
    throw EToolFailure({&failures::kPictureIsNoFilm, {}});
  }
  if (job.MakeFolders) MakeFolders(job);
  // The headers are read and nothing is decoded yet.
  if (settings.Budget) {
    const std::uint64_t need = NeedOf(job, *input.Source, settings);
    lease = settings.Budget->Take(need);
    if (!lease) {
      throw EToolFailure({&failures::kNeedsMoreMemory,
                          {ShowSize(need), ShowSize(settings.Budget->Total(), true)}});
    }
  }
  SplitSettings chosen = settings;
  if (settings.DetectScheme) chosen.Scheme = DetectedScheme(job, open(false), settings);
  if (job.Pair) {
    SplitToPair(job, input, chosen);
  } else {
    SplitToFrames(job, input, chosen);
  }
}

}  // namespace

std::string WhyNoColour() { return ColourModuleError(); }

std::optional<graphics::TMessage> SplitFile(const Job& job, const SplitSettings& settings) {
  try {
    Split(job, settings);
    return std::nullopt;
  } catch (...) {
    // Whatever it was, a batch never dies of one file.
    return graphics::MessageOfCurrentException();
  }
}

}  // namespace cli
