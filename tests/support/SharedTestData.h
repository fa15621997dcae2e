#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/**
    The test data kept beside the project (../shared/testdata), which a clone of the
    project alone does not have. Tests that need it begin with

        REQUIRE_SHARED_TEST_DATA (folder, "scala");

    which declares `folder` as that subfolder and skips the test, naming the folder,
    when it is absent. Under CI (the variable CI set) the data must be there, so a
    missing folder fails the test instead.
*/
inline juce::File sharedTestDataFolder (const char* subfolder)
{
    return juce::File (TESSARON_TESTDATA_DIR).getChildFile (subfolder);
}

inline bool runningUnderCi()
{
    const char* ci = std::getenv ("CI");
    return ci != nullptr && *ci != 0;
}

#define REQUIRE_SHARED_TEST_DATA(folder, subfolder)                                                       \
    const juce::File folder = sharedTestDataFolder (subfolder);                                           \
    if (! folder.isDirectory())                                                                           \
    {                                                                                                     \
        if (runningUnderCi())                                                                             \
            FAIL() << "the test data folder " << folder.getFullPathName() << " is missing (CI is set)";   \
        else                                                                                              \
            GTEST_SKIP() << "the test data folder " << folder.getFullPathName() << " is absent";          \
    }
