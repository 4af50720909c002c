#include "graphics/bmp_reader.h"
