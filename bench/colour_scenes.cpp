/*
 * Supplies stereo pairs and the tools to score views recovered from them. A scene's left and right
 * views come either straight from OpenCV's sample pictures or from layers cut out of those
 * pictures at known shifts. MakeAnaglyph joins the two views into one picture, ThroughJpeg can add
 * compression losses to it, and ToMat and Psnr then measure a recovered view against the scene's
 * own. Pictures are 8-bit BGR throughout, and a sample that cannot be found or read, or a libjpeg
 * error, ends in a std::runtime_error.
 */
#include "colour_scenes.h"

#include <unistd.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <vector>

// clang-format off
#include <jpeglib.h>  // after <cstdio>, which it needs
// clang-format on

namespace bench {
namespace {

// Debian may ship the samples compressed; such a file is unpacked once into
// the temporary folder.
std::string FindSample(const std::string& name) {
  namespace fs = std::filesystem;
  const char* const folders[] = {"/usr/share/doc/opencv-doc/examples/data",
                                 "/usr/share/opencv4/samples/data"};
  for (const char* folder : folders) {
    const fs::path plain = fs::path(folder) / name;
    if (fs::exists(plain)) return plain.string();
    const fs::path packed = fs::path(folder) / (name + ".gz");
    if (fs::exists(packed)) {
      // The user id in the name keeps the copies of several users of one machine apart.
      const fs::path unpacked =
          fs::temp_directory_path() / ("stereo-colour-" + std::to_string(::getuid()) + "-" + name);
      if (!fs::exists(unpacked)) {
        const std::string command =
            "gzip -dc '" + packed.string() + "' > '" + unpacked.string() + "'";
        if (std::system(command.c_str()) != 0) break;
      }
      return unpacked.string();
    }
  }
  throw std::runtime_error("sample " + name + " not found; install opencv-doc");
}

cv::Mat ReadSample(const std::string& name, int flags) {
  cv::Mat image = cv::imread(FindSample(name), flags);
  // imread reports an unreadable file by an empty matrix, not by throwing.
  if (image.empty()) throw std::runtime_error("cannot read sample " + name);
  return image;
}

}  // namespace

TScene LoadAloe() {
  return {ReadSample("aloeL.jpg", cv::IMREAD_COLOR), ReadSample("aloeR.jpg", cv::IMREAD_COLOR),
          ReadSample("aloeGT.png", cv::IMREAD_GRAYSCALE)};
}

TScene RenderScene(cv::Size size, double nearer) {
  // Disparities in whole pixels, at least 1 apart. For a width of 1024 and nearer = 1/30, far is
  // 10 and near is 10 + 34 = 44.
  const int far = std::max(1, size.width / 100);
  const int near = far + std::max(1, static_cast<int>(std::lround(size.width * nearer)));
  cv::Mat background, disc;
  // Each layer is wider than the view by its own disparity, so that the right view's reads at x +
  // far and x + near stay inside it.
  cv::resize(ReadSample("fruits.jpg", cv::IMREAD_COLOR), background,
             cv::Size(size.width + far, size.height), 0, 0, cv::INTER_CUBIC);
  cv::resize(ReadSample("baboon.jpg", cv::IMREAD_COLOR), disc,
             cv::Size(size.width + near, size.height), 0, 0, cv::INTER_CUBIC);
  // Left pixel x shows what the right view shows at x - d.
  const cv::Point2f centre(size.width * 0.45f, size.height * 0.5f);
  const float radius = std::min(size.width, size.height) * 0.3f;
  // Takes left-view columns; the right view has to add near to its own before asking.
  const auto inDisc = [&](int x, int y) {
    return std::hypot(x - centre.x, y - centre.y) <= radius;
  };
  TScene scene{cv::Mat(size, CV_8UC3), cv::Mat(size, CV_8UC3), cv::Mat()};
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      scene.Left.at<cv::Vec3b>(y, x) =
          inDisc(x, y) ? disc.at<cv::Vec3b>(y, x) : background.at<cv::Vec3b>(y, x);
      // The disc is tested first, so it hides the background. Beside its edges, strips up to near
      // - far wide (34 pixels in the example above) show in one view only.
      scene.Right.at<cv::Vec3b>(y, x) = inDisc(x + near, y) ? disc.at<cv::Vec3b>(y, x + near)
                                                            : background.at<cv::Vec3b>(y, x + far);
    }
  }
  return scene;
}

// Fills bars[0] and bars[1] with masks for the left and the right view, 255 on a bar and 0
// elsewhere, in the form Psnr takes.
TScene RenderFence(cv::Size size, cv::Mat bars[2]) {
  const int far = std::max(1, size.width / 100);
  const int near = far + std::max(1, size.width / 50);
  const int period = std::max(1, size.width / 12);
  cv::Mat background, fence;
  cv::resize(ReadSample("fruits.jpg", cv::IMREAD_COLOR), background,
             cv::Size(size.width + far, size.height), 0, 0, cv::INTER_CUBIC);
  cv::resize(ReadSample("baboon.jpg", cv::IMREAD_COLOR), fence,
             cv::Size(size.width + near, size.height), 0, 0, cv::INTER_CUBIC);
  const auto onBar = [&](int x) {
    constexpr int kWidths[] = {1, 2, 4, 8};
    // Multiplied before dividing, or widths under 1000 would give 0. At 2000 pixels across, the
    // bars are 2, 4, 8 and 16 pixels wide in turn, one every 166; the lower bound of 1 keeps the
    // thinnest in small pictures.
    const int width = std::max(1, kWidths[(x / period) % 4] * size.width / 1000);
    return x % period < width;
  };
  TScene scene{cv::Mat(size, CV_8UC3), cv::Mat(size, CV_8UC3), cv::Mat()};
  bars[0] = cv::Mat(size, CV_8U);
  bars[1] = cv::Mat(size, CV_8U);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const bool left = onBar(x), right = onBar(x + near);
      scene.Left.at<cv::Vec3b>(y, x) =
          left ? fence.at<cv::Vec3b>(y, x) : background.at<cv::Vec3b>(y, x);
      scene.Right.at<cv::Vec3b>(y, x) =
          right ? fence.at<cv::Vec3b>(y, x + near) : background.at<cv::Vec3b>(y, x + far);
      bars[0].at<std::uint8_t>(y, x) = left ? 255 : 0;
      bars[1].at<std::uint8_t>(y, x) = right ? 255 : 0;
    }
  }
  return scene;
}

namespace {

// A surface's fine grain at any real column: noise on a lattice two pixels
// apart, eased between lattice points, in [-1, 1].
double Grain(double u, int y) {
  // A hash of the lattice point alone, with no random state, so both views get the same grain at
  // the same surface point. Unsigned arithmetic wraps by definition; the byte taken maps 0 to -1
  // and 255 to 1.
  const auto lattice = [](long i, long j) {
    unsigned h = static_cast<unsigned>(i) * 73856093u ^ static_cast<unsigned>(j) * 19349663u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>(h >> 16 & 0xFF) / 127.5 - 1.0;
  };
  constexpr double kSpacing = 2.0;
  const double i = u / kSpacing, j = y / kSpacing;
  const long i0 = static_cast<long>(std::floor(i)), j0 = static_cast<long>(std::floor(j));
  // Runs from 0 to 1 with zero slope at both ends, so the grain has no creases at lattice points.
  const auto ease = [](double t) { return t * t * (3 - 2 * t); };
  const double fi = ease(i - i0), fj = ease(j - j0);
  const double top = (1 - fi) * lattice(i0, j0) + fi * lattice(i0 + 1, j0);
  const double bottom = (1 - fi) * lattice(i0, j0 + 1) + fi * lattice(i0 + 1, j0 + 1);
  return (1 - fj) * top + fj * bottom;
}

}  // namespace

TScene RenderSlant(cv::Size size, double nearest, double farthest) {
  // Room for the right view's last column and the cubic filter's reach. For 4800 pixels and
  // disparities 30 to 70, that column samples u = 4869.6, the filter reads up to 4871, and the
  // photo is 4800 + 72 = 4872 wide.
  const int margin = static_cast<int>(std::ceil(farthest)) + 2;
  cv::Mat photo;
  cv::resize(ReadSample("fruits.jpg", cv::IMREAD_COLOR), photo,
             cv::Size(size.width + margin, size.height), 0, 0, cv::INTER_CUBIC);
  // The left view's x shows the surface's u = x, the right view's x the u
  // with u - d(u) = x, where d(u) = nearest + slope u. The photo, enlarged,
  // has no detail of a camera's own size, so the surface has a grain too,
  // which shades all its channels alike.
  const double slope = (farthest - nearest) / size.width;
  cv::Mat leftX(size, CV_32F), rightX(size, CV_32F), rows(size, CV_32F);
  TScene scene{cv::Mat(), cv::Mat(), cv::Mat(size, CV_32F)};
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      leftX.at<float>(y, x) = static_cast<float>(x);
      // The equation above solved for u; it needs slope below 1. With slope 40 / 4800, x = 0 gives
      // u = 30.25, whose disparity is also 30.25.
      rightX.at<float>(y, x) = static_cast<float>((x + nearest) / (1 - slope));
      rows.at<float>(y, x) = static_cast<float>(y);
      // Fractional pixels as floats, unlike Aloe's 8-bit map, so readers must use at<float>.
      scene.LeftDisparity.at<float>(y, x) = static_cast<float>(nearest + slope * x);
    }
  }
  cv::remap(photo, scene.Left, leftX, rows, cv::INTER_CUBIC);
  cv::remap(photo, scene.Right, rightX, rows, cv::INTER_CUBIC);
  constexpr double kGrain = 0.15;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // Evaluated at the surface column u, not at x, so the grain moves with the surface between
      // the views. The factor lies in 0.85 to 1.15, and saturate_cast clips what passes 255.
      const double left = 1 + kGrain * Grain(leftX.at<float>(y, x), y);
      const double right = 1 + kGrain * Grain(rightX.at<float>(y, x), y);
      for (int c = 0; c < 3; ++c) {
        auto& l = scene.Left.at<cv::Vec3b>(y, x)[c];
        auto& r = scene.Right.at<cv::Vec3b>(y, x)[c];
        l = cv::saturate_cast<std::uint8_t>(l * left);
        r = cv::saturate_cast<std::uint8_t>(r * right);
      }
    }
  }
  return scene;
}

colour::TImage MakeAnaglyph(const cv::Mat& left, const cv::Mat& right) {
  colour::TImage anaglyph{left.cols, left.rows, {}};
  anaglyph.Bgr.resize(left.total() * 3);
  // A header over anaglyph.Bgr's own memory: the resize must come first, and mixChannels then
  // writes straight into the result.
  cv::Mat out(left.rows, left.cols, CV_8UC3, anaglyph.Bgr.data());
  // mixChannels numbers channels across the sources in order: right has 0 to 2, left 3 to 5, so 5
  // is left's red.
  const int fromTo[] = {0, 0, 1, 1, 5, 2};  // right's blue and green, left's red
  const cv::Mat sources[] = {right, left};
  cv::mixChannels(sources, 2, &out, 1, fromTo, 3);
  return anaglyph;
}

colour::TImage ThroughJpeg(const colour::TImage& image, int quality, bool halfChroma) {
  // libjpeg itself, as OpenCV's encoder cannot be told the chroma's sampling.
  struct TErrors {
    // Must stay the first member, as error_exit casts the manager's address back to TErrors.
    jpeg_error_mgr Manager;
    std::jmp_buf Back;
  } errors;
  // Zeroed so that the error branch can destroy both objects even if one was not yet created.
  jpeg_compress_struct compress{};
  jpeg_decompress_struct decompress{};
  compress.err = decompress.err = jpeg_std_error(&errors.Manager);
  // libjpeg's default handler exits the process, and a replacement must not return, hence the
  // jump.
  errors.Manager.error_exit = [](j_common_ptr info) {
    std::longjmp(reinterpret_cast<TErrors*>(info->err)->Back, 1);
  };
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  colour::TImage result{image.Width, image.Height, std::vector<std::uint8_t>(image.Bgr.size())};
  const std::size_t stride = std::size_t{3} * static_cast<std::size_t>(image.Width);
  // Zero on the direct call, 1 when error_exit jumps back. The vector is built before this point,
  // so the jump skips no destructor.
  if (setjmp(errors.Back)) {
    jpeg_destroy_compress(&compress);
    jpeg_destroy_decompress(&decompress);
    std::free(bytes);
    throw std::runtime_error("libjpeg failed on the benchmark's picture");
  }
  jpeg_create_compress(&compress);
  // With a null buffer libjpeg allocates one itself, to be released with free. The pointer and
  // size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&compress, &bytes, &size);
  compress.image_width = static_cast<JDIMENSION>(image.Width);
  compress.image_height = static_cast<JDIMENSION>(image.Height);
  compress.input_components = 3;
  compress.in_color_space = JCS_EXT_BGR;
  // Reads in_color_space, so that is set before; it also resets the sampling factors, so those are
  // set after.
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, quality, TRUE);
  const int sampling = halfChroma ? 2 : 1;  // luma's, against the chroma's 1
  compress.comp_info[0].h_samp_factor = compress.comp_info[0].v_samp_factor = sampling;
  jpeg_start_compress(&compress, TRUE);
  while (compress.next_scanline < compress.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.Bgr.data() + stride * compress.next_scanline);
    jpeg_write_scanlines(&compress, &row, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);

  jpeg_create_decompress(&decompress);
  jpeg_mem_src(&decompress, bytes, size);
  jpeg_read_header(&decompress, TRUE);
  // Has to stand between jpeg_read_header, which picks a default, and jpeg_start_decompress, which
  // acts on it.
  decompress.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&decompress);
  while (decompress.output_scanline < decompress.output_height) {
    JSAMPROW row = result.Bgr.data() + stride * decompress.output_scanline;
    jpeg_read_scanlines(&decompress, &row, 1);
  }
  jpeg_finish_decompress(&decompress);
  jpeg_destroy_decompress(&decompress);
  std::free(bytes);
  return result;
}

cv::Mat ToMat(const colour::TImage& image) {
  // The first matrix only borrows the image's bytes; clone copies them, so the result may outlive
  // the image.
  return cv::Mat(image.Height, image.Width, CV_8UC3, const_cast<std::uint8_t*>(image.Bgr.data()))
      .clone();
}

// Averages the squared error over the listed channels of the pixels whose mask is not 0; an empty
// mask counts the whole picture. Both pictures must be CV_8UC3 of one size.
double Psnr(const cv::Mat& truth, const cv::Mat& found, std::initializer_list<int> channels,
            const cv::Mat& mask) {
  double sum = 0;
  std::size_t counted = 0;
  for (int y = 0; y < truth.rows; ++y) {
    for (int x = 0; x < truth.cols; ++x) {
      if (!mask.empty() && mask.at<std::uint8_t>(y, x) == 0) continue;
      ++counted;
      for (int c : channels) {
        const double d = truth.at<cv::Vec3b>(y, x)[c] - found.at<cv::Vec3b>(y, x)[c];
        sum += d * d;
      }
    }
  }
  const double mse = sum / (static_cast<double>(counted) * channels.size());
  // Equal pictures give infinity instead of a division by zero. A mean squared error of about 130,
  // some 11 levels per value, gives 27 dB.
  return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : INFINITY;
}

}  // namespace bench
