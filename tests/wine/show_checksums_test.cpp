// The 32-bit Windows build of the comet show draws the very frames that the
// native build draws: same seed, same frames, on every platform.
#include <gtest/gtest.h>

#include "../native/show_test_util.h"

namespace kivo::show {
namespace {

TEST(ShowOnWindows, FixedShowHasTheKnownChecksums) {
    const auto sums = test_util::FixedShowChecksums();
    for (const auto& known : test_util::kFixedShowChecksums) {
        EXPECT_EQ(sums[known.frame], known.sum) << "frame " << known.frame;
    }
}

}  // namespace
}  // namespace kivo::show
