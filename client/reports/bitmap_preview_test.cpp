// The bitmap preview on the offscreen MDI frame: pictures of the depths
// attachments bring, the scroll limits, the temporary file, and a file that
// holds no picture.
#include "client/reports/bitmap_preview.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/reports/preview_placement.h"
#include "testing/qt/mdi_frame_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace ax::client;

class BitmapPreviewTest : public ax::testing::MdiFrameTest {
protected:
    // Paints in RGB32 and converts afterwards, because QImage cannot set a pixel by colour in an
    // indexed format. The single yellow pixel in the bottom right corner lets a test tell that the
    // picture was read through to its last row and column. Returns the path of the BMP written.
    std::string Bitmap(const std::string& name, QSize size, QImage::Format format) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.setPixelColor(size.width() - 1, size.height() - 1, Qt::yellow);
        const std::string path = PathOf(name);
        EXPECT_TRUE(image.convertToFormat(format).save(QString::fromStdString(path), "BMP"));
        return path;
    }
};

TEST_F(BitmapPreviewTest, PicturesOfEachDepthAreReadAndATemporaryFileGoesOnceShown) {
    struct Case {
        const char* name;
        QImage::Format format;
    };
    const Case cases[] = {{"true-colour.bmp", QImage::Format_RGB888}, {"indexed.bmp", QImage::Format_Indexed8}};
    for (const Case& c : cases) {
        const std::string path = Bitmap(c.name, QSize(300, 200), c.format);
        // The last argument marks the file as temporary, so the preview has to remove it.
        CBMPPreviewWindow* window = ShowBitmapPreviewWindow(c.name, path, true);
        ASSERT_NE(window, nullptr) << c.name;
        Settle();
        // Checked while the window is still open: the file is already gone, yet the size and pixel
        // checks below still find the picture in the window.
        EXPECT_FALSE(fs::exists(path)) << c.name;
        EXPECT_EQ(window->View().GetBitmapSize(), QSize(300, 200)) << c.name;
        EXPECT_EQ(window->GetTitle(), std::string("View Bitmap - ") + c.name);
        // For a picture of 300 by 200 the last pixel is (299, 199), the yellow one; a picture cut
        // short or flipped would give blue here.
        EXPECT_EQ(window->View().GetBitmapWnd()->GetBitmap().pixelColor(299, 199), QColor(Qt::yellow)) << c.name;
        window->Close();
        Settle();
    }
    EXPECT_TRUE(services_->boxes.empty());
}

TEST_F(BitmapPreviewTest, ASmallPictureHasNothingToScrollAndALargeOneScrollsToItsEdges) {
    CBMPPreviewWindow* small = ShowBitmapPreviewWindow("small", Bitmap("small.bmp", QSize(40, 30), QImage::Format_RGB888), false);
    ASSERT_NE(small, nullptr);
    Settle();
    // A limit of 0 in both directions means the whole picture of 40 by 30 fits, so there is no
    // position but the first.
    EXPECT_EQ(small->View().GetBitmapWnd()->HorizontalLimit(), 0);
    EXPECT_EQ(small->View().GetBitmapWnd()->VerticalLimit(), 0);

    CBMPPreviewWindow* large = ShowBitmapPreviewWindow("large", Bitmap("large.bmp", QSize(2000, 1500), QImage::Format_RGB888), false);
    ASSERT_NE(large, nullptr);
    Settle();
    // The window keeps its size within the default, so the picture scrolls.
    EXPECT_LE(large->width(), 620);
    CBitmapWnd* bitmap = large->View().GetBitmapWnd();
    ASSERT_GT(bitmap->VerticalLimit(), 0);
    QScrollBar* bar = bitmap->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(bar->value(), bitmap->VerticalLimit());
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // One single step back from the far end must move by exactly kLineStep, which ties the bar's
    // step to the window's own constant.
    EXPECT_EQ(bar->value(), bitmap->VerticalLimit() - CBitmapWnd::kLineStep);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(bar->value(), 0);
    // Growing the window moves a position beyond the new limit back to it.
    bitmap->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    // The position stands at the old maximum. With 200 pixels more in view, less is left to
    // scroll, so the old position has to come back to the smaller limit.
    large->resize(large->width() + 200, large->height());
    Settle();
    EXPECT_EQ(bitmap->horizontalScrollBar()->value(), bitmap->HorizontalLimit());
}

// The dialog takes the preview size before it shows: the picture window
// fills the dialog at that size and after a resize right after it shows.
TEST_F(BitmapPreviewTest, TheDialogsPictureFillsTheDialogWhenShownAndWhenResized) {
    const std::string path = Bitmap("wide.bmp", QSize(1200, 900), QImage::Format_RGB888);
    std::vector<std::pair<QSize, QRect>> seen;
    // Queued before the dialog opens, because ShowBitmapPreviewDialog does not return until the
    // dialog closes; the timer fires inside its modal loop. Capturing seen by reference holds
    // because this function is still waiting in that call.
    QTimer::singleShot(0, [&seen] {
        CBMPPreviewDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CBMPPreviewDialog*>(w)) dialog = d;
        ASSERT_NE(dialog, nullptr);
        // The invalid QSize() stands for the first pass, which measures the dialog at the size it
        // opened with; the second pass resizes to 900 by 700 first.
        for (const QSize size : {QSize(), QSize(900, 700)}) {
            if (size.isValid()) dialog->resize(size);
            Settle();
            const CBitmapWnd* picture = dialog->View().GetBitmapWnd();
            // The position is mapped into the dialog's coordinates, since the picture's own
            // geometry is relative to its direct parent.
            seen.emplace_back(dialog->size(), QRect(picture->mapTo(dialog, QPoint(0, 0)), picture->size()));
        }
        // Ends the modal loop, so that the call below returns and the checks can run.
        dialog->Close();
    });
    ShowBitmapPreviewDialog("wide", path, false);
    // Two entries show that the timer found the dialog and went through both sizes; without this
    // check the loop below could pass over an empty list.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, QSize(kPreviewWidth, kPreviewHeight));
    EXPECT_EQ(seen[1].first, QSize(900, 700));
    for (const auto& [size, picture] : seen) EXPECT_EQ(picture, QRect(QPoint(0, 0), size));
}

TEST_F(BitmapPreviewTest, AFileWithoutAPictureSaysSo) {
    const std::string path = PathOf("not-a-picture.bmp");
    // The text begins with the two letters of a BMP signature but has no header after them, so
    // reading fails on the contents and not on a missing file.
    std::ofstream(path) << "BM but nothing more";
    CBMPPreviewWindow* window = ShowBitmapPreviewWindow("broken", path, true);
    // An unreadable picture still yields a window; the failure is told by the message, and the
    // temporary file is removed all the same.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{kBitmapUnreadable});
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
