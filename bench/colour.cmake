# The colour pair's figures and the README picture; both need opencv-doc's
# sample pictures at run time.
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs calib3d)
find_package(JPEG REQUIRED)
add_library(stereo_colour_scenes STATIC colour_scenes.cpp)
target_include_directories(stereo_colour_scenes PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(stereo_colour_scenes PUBLIC stereo_colour opencv_core opencv_imgproc opencv_imgcodecs
                      PRIVATE JPEG::JPEG)

add_executable(bench_colour colour.cpp)
target_link_libraries(bench_colour PRIVATE stereo_colour_scenes stereo_bench_support opencv_calib3d)
add_executable(colour-example colour_example.cpp)
target_link_libraries(colour-example PRIVATE stereo_colour_scenes)
add_executable(bench_colour_schemes colour_schemes.cpp)
target_link_libraries(bench_colour_schemes PRIVATE stereo_colour_scenes stereo_bench_support)
add_executable(bench_film_colour film_colour.cpp)
target_link_libraries(bench_film_colour PRIVATE stereo_colour_scenes stereo_bench_support)
