#include <QCoreApplication>
#include <gtest/gtest.h>

// A Qt application object for the whole run: timers, queued calls and continuations on a context
// object need one.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
