#include <gtest/gtest.h>
#include "audio/resampler.h"
TEST(Resampler, Placeholder) { SUCCEED(); }
