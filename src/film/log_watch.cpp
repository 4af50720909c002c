#include "film/log_watch.h"

#include <cstdarg>
#include <mutex>
#include <unordered_map>

extern "C" {
#include <libavutil/log.h>
}

namespace film {

namespace {

std::mutex g_mutex;
std::unordered_map<const void*, int> g_errors;  // by watched context

void CountErrors(void* context, int level, const char*, va_list) {
  // Most calls are chatter below the error level, and leave at once.
  if (level > AV_LOG_ERROR || !context) return;
  const std::lock_guard lock(g_mutex);
  if (const auto found = g_errors.find(context); found != g_errors.end()) ++found->second;
}

}  // namespace

void WatchFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The level stays at errors, which some of FFmpeg's code asks before it
    // checks more closely; nothing is printed.
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(&CountErrors);
  });
}

TLogWatch::TLogWatch(const void* context) : context_(context) {
  const std::lock_guard lock(g_mutex);
  g_errors[context_] = 0;
}

TLogWatch::~TLogWatch() {
  const std::lock_guard lock(g_mutex);
  g_errors.erase(context_);
}

int TLogWatch::Errors() const {
  const std::lock_guard lock(g_mutex);
  const auto found = g_errors.find(context_);
  return found == g_errors.end() ? 0 : found->second;
}

}  // namespace film
