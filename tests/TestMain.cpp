/*
 * Starts GoogleTest with one shared JuceEnvironment, which GoogleTest owns and deletes.
 */
#include "support/JuceEnvironment.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new tl::test::JuceEnvironment());
    return RUN_ALL_TESTS();
}
