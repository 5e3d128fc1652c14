/*
 * Calls the theme wrapper's functions with no visual-styles library loaded, passing a live painter
 * and a real colour, and checks that each answers zero or null and leaves both canvas and colour
 * as they were.
 */
#include "client/shell/controls/nv_windows_theme.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

namespace {

// Without a visual-styles library every call answers 0 and draws nothing, so
// each control takes its classic path.
TEST(CNVWindowsThemeTest, EveryCallAnswersZeroAndDrawsNothing) {
    CNVWindowsTheme theme;
    EXPECT_FALSE(theme.IsLoaded());
    QImage canvas(8, 8, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Starts from a known value that differs from the canvas, so a colour written by GetThemeColor
    // would show up in the comparison below.
    QColor colour(Qt::red);
    const QRect all(0, 0, 8, 8);
    HTHEME handle = theme.OpenThemeData(nullptr, "BUTTON");
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(theme.IsAppThemed(), 0);
    EXPECT_EQ(theme.GetThemeColor(handle, 1, 1, 3822, &colour), 0);
    EXPECT_EQ(theme.DrawThemeBackground(handle, &painter, 1, 1, all, nullptr), 0);
    EXPECT_EQ(theme.DrawThemeParentBackground(nullptr, &painter, &all), 0);
    EXPECT_EQ(theme.IsThemeBackgroundPartiallyTransparent(handle, 1, 1), 0);
    EXPECT_EQ(theme.DrawThemeEdge(handle, &painter, 1, 1, all, 8, 0x2000, nullptr), 0);
    EXPECT_EQ(theme.DrawThemeText(handle, &painter, 1, 1, "text", 4, 0, 0, all), 0);
    EXPECT_EQ(theme.EnableThemeDialogTexture(nullptr, 6), 0);
    EXPECT_EQ(theme.CloseThemeData(handle), 0);
    // Painting ends before the pixels are read back, so anything drawn is in the image by then.
    painter.end();
    EXPECT_EQ(colour, QColor(Qt::red)) << "no colour given back";
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(canvas.pixel(x, y), QColor(Qt::white).rgb());
}

}  // namespace
