#include "formats/tiff_encoder.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "formats/deflate_pieces.h"
#include "graphics/exceptions.h"
#include "graphics/positioned_write.h"

namespace formats {
namespace {

// The file as libtiff sees it through its client procedures: positioned
// reads and writes on the caller's descriptor, which is never closed here.
struct TTiffFile {
  int Fd = -1;
  toff_t Offset = 0;
  toff_t Size = 0;
  bool WriteFailed = false;
  int Error = 0;  // the failed write's errno
};

TTiffFile& FileOf(thandle_t handle) { return *static_cast<TTiffFile*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size) {
  TTiffFile& file = FileOf(handle);
  ssize_t done;
  do {
    done = ::pread(file.Fd, data, static_cast<std::size_t>(size), static_cast<off_t>(file.Offset));
  } while (done < 0 && errno == EINTR);
  if (done > 0) file.Offset += static_cast<toff_t>(done);
  return done;
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size) {
  TTiffFile& file = FileOf(handle);
  if (size < 0 ||
      !graphics::WriteAllAt(file.Fd, data, static_cast<std::size_t>(size), file.Offset)) {
    file.WriteFailed = true;
    file.Error = size < 0 ? 0 : errno;
    return -1;
  }
  file.Offset += static_cast<toff_t>(size);
  file.Size = std::max(file.Size, file.Offset);
  return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  TTiffFile& file = FileOf(handle);
  if (whence == SEEK_CUR) {
    file.Offset += offset;
  } else if (whence == SEEK_END) {
    file.Offset = file.Size + offset;
  } else {
    file.Offset = offset;
  }
  return file.Offset;
}

int CloseProc(thandle_t /*handle*/) { return 0; }
toff_t SizeProc(thandle_t handle) { return FileOf(handle).Size; }
int MapProc(thandle_t /*handle*/, void** /*base*/, toff_t* /*size*/) { return 0; }
void UnmapProc(thandle_t /*handle*/, void* /*base*/, toff_t /*size*/) {}

// libtiff's messages stay out of the terminal: a failure is seen in the
// return value and becomes an exception there. Returning 1 keeps them from
// libtiff's process-wide handlers too.
int Quietly(TIFF* /*tiff*/, void* /*user*/, const char* /*module*/, const char* /*format*/,
            va_list /*arguments*/) {
  return 1;
}

class TTiffEncoder : public TRowEncoder {
 public:
  TTiffEncoder(int fd, const TEncoderShape& shape, const TMetadata& metadata)
      : shape_(shape),
        rowsPerStrip_(TParallelDeflate::RowsPerPiece(shape, kTiffStripBytes)),
        strips_(shape, TParallelDeflate::TForm::TiffStrips, rowsPerStrip_,
                [this](const TParallelDeflate::TDeflated& strip) { WriteStrip(strip); }) {
    file_.Fd = fd;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) throw graphics::EOutOfMemory();
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quietly, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quietly, nullptr);
    tiff_ = TIFFClientOpenExt("output", "w", &file_, ReadProc, WriteProc, SeekProc, CloseProc,
                              SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (tiff_ == nullptr) throw graphics::EWriteError({}, file_.Error);
    const TExifFields fields = ExifFieldsOf(metadata.Exif);
    if (!WriteExifDirectory(fields) || !SetFields() || !SetMetadata(fields, metadata.Icc)) {
      TIFFClose(tiff_);
      throw graphics::EWriteError({}, file_.Error);
    }
  }
  ~TTiffEncoder() override {
    if (tiff_ != nullptr) TIFFClose(tiff_);
  }
  TTiffEncoder(const TTiffEncoder&) = delete;
  TTiffEncoder& operator=(const TTiffEncoder&) = delete;

  void WriteRow(const std::uint8_t* packed) override { strips_.WriteRow(packed); }

  void Finish() override {
    strips_.Finish();
    const bool flushed = TIFFFlush(tiff_) == 1;
    TIFFClose(tiff_);
    tiff_ = nullptr;
    if (!flushed || file_.WriteFailed) throw graphics::EWriteError({}, file_.Error);
  }

 private:
  // The strip is compressed already, predictor and all: libtiff only files
  // it and notes its offset and size for the directory.
  void WriteStrip(const TParallelDeflate::TDeflated& strip) {
    const auto bytes = static_cast<tmsize_t>(strip.Bytes.size());
    if (TIFFWriteRawStrip(tiff_, stripIndex_++, strip.Bytes.data(), bytes) != bytes) {
      throw graphics::EWriteError({}, file_.Error);
    }
  }

  // The Exif IFD goes first, as a directory of its own: libtiff starts the
  // picture's directory afresh after it, and the picture points back to it.
  bool WriteExifDirectory(const TExifFields& fields) {
    if (fields.DateTimeOriginal.empty()) return true;
    return TIFFCreateEXIFDirectory(tiff_) == 0 &&
           TIFFSetField(tiff_, EXIFTAG_DATETIMEORIGINAL, fields.DateTimeOriginal.c_str()) &&
           TIFFWriteCustomDirectory(tiff_, &exifDirectory_) && FreshDirectory();
  }

  // TIFFCreateDirectory only resets the fields; the Exif directory's values
  // (the date's text) are freed first, or they would leak.
  bool FreshDirectory() {
    TIFFFreeDirectory(tiff_);
    return TIFFCreateDirectory(tiff_) == 0;
  }

  bool SetMetadata(const TExifFields& fields, const std::vector<std::uint8_t>& icc) {
    const auto text = [this](ttag_t tag, const std::string& value) {
      return value.empty() || TIFFSetField(tiff_, tag, value.c_str());
    };
    return text(TIFFTAG_MAKE, fields.Make) && text(TIFFTAG_MODEL, fields.Model) &&
           text(TIFFTAG_DATETIME, fields.DateTime) &&
           (exifDirectory_ == 0 || TIFFSetField(tiff_, TIFFTAG_EXIFIFD, exifDirectory_)) &&
           (icc.empty() || TIFFSetField(tiff_, TIFFTAG_ICCPROFILE,
                                        static_cast<std::uint32_t>(icc.size()), icc.data()));
  }

  bool SetFields() {
    const auto rowsPerStrip = static_cast<std::uint32_t>(rowsPerStrip_);
    return TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(shape_.Width)) &&
           TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(shape_.Height)) &&
           TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, 8) &&
           TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, shape_.Channels()) &&
           TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC,
                        shape_.Colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK) &&
           TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
           TIFFSetField(tiff_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
           TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
           TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
           TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  }

  TEncoderShape shape_;
  int rowsPerStrip_;
  TTiffFile file_;
  TIFF* tiff_ = nullptr;
  std::uint64_t exifDirectory_ = 0;
  std::uint32_t stripIndex_ = 0;
  TParallelDeflate strips_;  // last: it stores into libtiff above
};

}  // namespace

std::unique_ptr<TRowEncoder> MakeTiffEncoder(int fd, const TEncoderShape& shape,
                                             const TMetadata& metadata) {
  return std::make_unique<TTiffEncoder>(fd, shape, metadata);
}

}  // namespace formats
