#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

// Ends a test whose precondition this machine lacks (a locale, an ordinary user): skipped
// here, failed in CI (the CI variable set), where every precondition is set up.
#define MIRELLUX_SKIP_OR_FAIL_IN_CI(message)                                                \
    do                                                                                      \
    {                                                                                       \
        if (std::getenv ("CI") != nullptr)                                                  \
            FAIL() << (message);                                                            \
        GTEST_SKIP() << (message);                                                          \
    } while (false)
