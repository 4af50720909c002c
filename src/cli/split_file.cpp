#include "split_file.h"

#include <exception>
#include <new>

#include "graphics/exceptions.h"
#include "stereo/commands.h"

namespace cli {
namespace {

void Split(const Job& job, bool flip) {
  graphics::TPicture left;
  graphics::TPicture right;
  stereo::SplitAnaglyph(left, right, job.Input);
  if (flip) {
    graphics::TBitmap swap;
    stereo::ExchangeFrames(left, right, swap);
  }
  stereo::SaveFrame(left, job.Left);
  stereo::SaveFrame(right, job.Right);
}

}  // namespace

std::optional<std::string> SplitFile(const Job& job, bool flip) {
  try {
    Split(job, flip);
    return std::nullopt;
  } catch (const graphics::Exception& e) {
    return graphics::WithFullStop(e.Message());
  } catch (const std::bad_alloc&) {
    return graphics::WithFullStop(graphics::EOutOfMemory().Message());
  } catch (const std::exception& e) {
    // Not one of the library's own failures, but a batch never dies of one file.
    return graphics::WithFullStop(e.what());
  }
}

}  // namespace cli
