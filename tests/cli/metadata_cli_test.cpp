// The input's EXIF block through stereo-split, read back by exiftool from
// every output type: camera and date kept, upright, no thumbnail; nothing
// of it under --strip.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cli_fixtures.h"
#include "support/format_encoders.h"

namespace {

using cli_testing::kExitSuccess;
using cli_testing::Put;
using cli_testing::Workspace;
using testing_support::Bytes;
using testing_support::kCameraDate;
using testing_support::kCameraMake;
using testing_support::kCameraModel;

// Runs small pictures of four input kinds through ten output cases and compares the tags found in
// each file written. The writing helper gives back the paths of one input's outputs, a single
// exiftool call reads them all into a map keyed by path, and the tests look each file up under the
// same path. Both tests share this way and differ in the extra arguments and in what they expect.
// If exiftool cannot be run the map stays empty, and the lookup fails the test.
struct InputCase {
  const char* Name;
  const char* Extension;
  Bytes (*Make)();
};

// Built at the first call and then shared by the inputs that need three channels.
const testing_support::Samples& Picture() {
  static const testing_support::Samples picture = testing_support::Pattern(16, 12, 3);
  return picture;
}

// The lambdas capture nothing and so convert to plain function pointers; a picture is encoded only
// when a test calls its entry.
const InputCase kInputs[] = {
    {"jpeg", "jpg",
     [] {
       return testing_support::EncodeJpeg(Picture(),
                                          {.Exif = testing_support::CameraExifTiffBytes()});
     }},
    {"png", "png",
     [] {
       return testing_support::EncodePng(Picture(),
                                         {.Exif = testing_support::CameraExifTiffBytes()});
     }},
    {"tiff", "tif",
     [] {
       // Here the camera and date go to the encoder as separate values, while the other three
       // kinds take one ready EXIF block.
       return testing_support::EncodeTiff(
           Picture(),
           {.Make = kCameraMake, .Model = kCameraModel, .DateTimeOriginal = kCameraDate});
     }},
    {"webp", "webp",
     [] {
       testing_support::Samples rgba = testing_support::Pattern(16, 12, 4);
       // Sets the fourth value of each pixel, its alpha, to 255: indices 3, 7 and so on up to 767
       // for 16 x 12 pixels.
       for (std::size_t i = 3; i < rgba.Values.size(); i += 4) rgba.Values[i] = 255;
       return testing_support::WithWebpExif(testing_support::EncodeWebp(rgba, true),
                                            testing_support::CameraExifTiffBytes());
     }},
};

// Each output case's files; a pair's name has no side.
struct OutputCase {
  const char* Extension;
  // Decides the command line too: --pair with one output path, or two paths without it.
  bool Pair;
};
// One input gives 15 files to check: two for each of the four frame cases, one for each of the six
// pairs, and the second picture of the MPO file.
const OutputCase kOutputs[] = {{"png", false}, {"jpg", false}, {"tiff", false}, {"webp", false},
                               {"png", true},  {"jpg", true},  {"tiff", true},  {"webp", true},
                               {"jps", true},  {"mpo", true}};

// Returns what the command writes to standard output. A pipe that cannot be opened gives an empty
// string, and the exit status is not passed on, so callers must judge by the text or the files.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    // The buffer has no closing NUL and may hold binary data, so the count goes with it.
    out.append(buffer, got);
  }
  ::pclose(pipe);
  return out;
}

using Tags = std::map<std::string, std::string>;

// exiftool's JSON for one file per object, its numbers as numbers (-n).
std::map<std::string, Tags> ExifToolTags(const std::vector<std::string>& files) {
  std::string command =
      "exiftool -j -n -DateTimeOriginal -Make -Model -Orientation "
      "-ThumbnailLength -ThumbnailImage";
  // The quotes keep a path with blanks in one piece; the path itself must hold no single quote.
  for (const std::string& file : files) command += " '" + file + "'";
  const std::string json = Shell(command + " 2>/dev/null");
  std::map<std::string, Tags> all;
  // Group 1 is the key, group 2 the value as written and group 3 the text inside quotes. For
  // "Orientation": 1 group 3 does not match, and the value comes from group 2.
  const std::regex field(R"re("(\w+)": ("([^"]*)"|[0-9]+))re");
  Tags* current = nullptr;
  for (std::sregex_iterator it(json.begin(), json.end(), field), end; it != end; ++it) {
    const std::string key = (*it)[1];
    const std::string value = (*it)[3].matched ? (*it)[3].str() : (*it)[2].str();
    if (key == "SourceFile") {
      // SourceFile opens each file's object, so the fields after it belong to that path. The
      // pointer stays good while more files are added, as a std::map does not move its elements.
      current = &all[value];
    } else if (current != nullptr) {
      (*current)[key] = value;
    }
  }
  return all;
}

// The outputs of every output case for one input, and an MPO file's second
// picture taken out beside it.
std::vector<std::string> WriteAll(const Workspace& space, const InputCase& input,
                                  const std::vector<std::string>& extra) {
  const std::string in = Put(space.In + "/camera." + input.Extension, input.Make());
  std::vector<std::string> files;
  for (const OutputCase& output : kOutputs) {
    // The different stems keep a pair's file apart from the two frames of the same type.
    const std::string base = space.Out + "/" + (output.Pair ? "pair." : "frame.");
    std::vector<std::string> args = extra;
    std::vector<std::string> written;
    if (output.Pair) {
      written = {base + output.Extension};
      args.insert(args.end(), {"--pair", in, written[0]});
    } else {
      written = {base + "left." + output.Extension, base + "right." + output.Extension};
      args.insert(args.end(), {in, written[0], written[1]});
    }
    const auto result = space.Run(args);
    // An EXPECT, since GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(result.ExitStatus, kExitSuccess) << written[0] << ": " << result.Err;
    files.insert(files.end(), written.begin(), written.end());
    // Made a string first, as comparing two const char pointers would compare addresses.
    if (std::string(output.Extension) == "mpo") {
      const std::string second = space.Out + "/mpo-second.jpg";
      // -b writes the embedded picture's raw bytes, which the shell sends to a file; nothing comes
      // back through the pipe.
      Shell("exiftool -b -MPImage2 '" + written[0] + "' > '" + second + "'");
      files.push_back(second);
    }
  }
  return files;
}

TEST(MetadataCli, CameraAndDateReachEveryOutputUprightWithoutThumbnail) {
  for (const InputCase& input : kInputs) {
    SCOPED_TRACE(input.Name);
    // The output names are the same for each input, so each round gets a workspace of its own.
    const Workspace space;
    const std::vector<std::string> files = WriteAll(space, input, {});
    const auto tags = ExifToolTags(files);
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      ASSERT_TRUE(tags.contains(file));
      const Tags& got = tags.at(file);
      // A missing tag is compared as an empty string and so fails with a readable message, where
      // at() alone would throw.
      EXPECT_EQ(got.count("Make") ? got.at("Make") : "", kCameraMake);
      EXPECT_EQ(got.count("Model") ? got.at("Model") : "", kCameraModel);
      EXPECT_EQ(got.count("DateTimeOriginal") ? got.at("DateTimeOriginal") : "", kCameraDate);
      // -n gives the number and not a phrase; 1 is EXIF's value for an upright picture.
      EXPECT_EQ(got.count("Orientation") ? got.at("Orientation") : "", "1");
      EXPECT_FALSE(got.contains("ThumbnailLength"));
      EXPECT_FALSE(got.contains("ThumbnailImage"));
    }
  }
}

TEST(MetadataCli, StripWritesNoneOfIt) {
  for (const InputCase& input : kInputs) {
    SCOPED_TRACE(input.Name);
    const Workspace space;
    const std::vector<std::string> files = WriteAll(space, input, {"--strip"});
    const auto tags = ExifToolTags(files);
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      // Needed before the checks for absence: a file that was never read would have no tags
      // either.
      ASSERT_TRUE(tags.contains(file));
      const Tags& got = tags.at(file);
      for (const char* key : {"Make", "Model", "DateTimeOriginal"}) {
        EXPECT_FALSE(got.contains(key)) << key;
      }
      // A TIFF file's Orientation is its own row order, always written.
      if (!file.ends_with(".tiff")) {
        EXPECT_FALSE(got.contains("Orientation"));
      }
    }
  }
}

}  // namespace
