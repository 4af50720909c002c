#pragma once
// Peak memory is measured in a child process of its own, so one case's peak
// and the allocator's leftovers never count for another.

#include <functional>

namespace bench {

inline constexpr double kMiB = 1024.0 * 1024.0;

// Runs work in a forked child and returns the child's peak resident size in
// bytes, or -1 when the child could not start, threw or exited non-zero.
double PeakOfChild(const std::function<void()>& work);

// Writes the pictures in a child too, so the parent's heap stays as small as
// it started; false, with a line on stderr, when that failed.
bool MakeInChild(const std::function<void()>& make);

// Prints the heading and the table header every peak-memory program starts
// with; returns the peak of a child that does nothing, the floor of each row.
double StartPeakTable(const char* casesNote);

}  // namespace bench
