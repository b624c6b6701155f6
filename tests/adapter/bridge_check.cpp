// Placeholder replaced below.
#include <gtest/gtest.h>
TEST(Bridge, Builds) {}
