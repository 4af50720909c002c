#include "film/views.h"

#include <gtest/gtest.h>

namespace {}  // namespace
