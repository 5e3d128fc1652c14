// The main of the widget tests: one QApplication for the whole test program
// on Qt's offscreen platform (unless the environment chooses another), so
// that windows are created, sized, painted and grabbed without a display.
#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The tests' own folders hold the registry; no desktop settings leak in.
    setenv("QT_QPA_PLATFORMTHEME", "", 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
