// Starts the application headless, once, for every test.
#include "Application.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace varnel;

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
