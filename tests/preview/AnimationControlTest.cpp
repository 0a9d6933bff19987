/*
 * Exercises AnimationControl, the widget that plays the indexed-colour clip loaded from a program
 * resource. Its current frame is counted from 1 once a clip is loaded and is 0 while empty. play,
 * advance and stop move it through 1..N in a loop. isPlaying reports the requested state, while
 * isTicking reports whether the frame timer runs, which happens only while playing and on screen.
 * A failed load empties the control, and one clip can be shared by several controls. Painting is
 * read back from a red parent through Stage, to check transparent and opaque backgrounds and
 * centring.
 */
#include "preview/AnimationControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHideEvent>
#include <QShowEvent>
#include <QWidget>

#include <gtest/gtest.h>

using preview::AnimationControl;
using preview::AviClip;
using preview::AviClipError;

namespace {

// A red parent with the control at 10,10, as a slot of the preview window holds one.
struct Stage {
    QWidget parent;
    // Owned by parent through Qt's parent-child ownership, so it is deleted with the stage.
    AnimationControl* control;
    Stage() : control(new AnimationControl(&parent)) {
        // A 60 x 60 red parent leaves red all round the 32 x 32 control at 10,10. Any red read
        // inside the control means the parent shows through.
        parent.resize(60, 60);
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, Qt::red);
        parent.setPalette(palette);
        // Without auto-fill, the palette's window colour would not be painted behind the child.
        parent.setAutoFillBackground(true);
        control->setGeometry(10, 10, 32, 32);
    }
    // The colour on screen at a point of the control.
    QRgb shownAt(int x, int y) { return parent.grab().toImage().pixel(10 + x, 10 + y); }
};

// A pixel of the frame that is not background, and one that is.
QPoint inkPixel(const QImage& frame) {
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            // An index above 200 counts as ink. The first one found row by row is returned, or
            // -1,-1 when the frame has none, which callers assert against.
            if (frame.pixelIndex(x, y) > 200) {
                return {x, y};
            }
        }
    }
    return {-1, -1};
}

} // namespace

TEST(AnimationControl, LoadsTheClipAndLoopsFramesOneToLast) {
    AnimationControl control;
    EXPECT_EQ(control.currentFrame(), 0);
    control.loadResource(QStringLiteral("LoadingAVI"));
    EXPECT_EQ(control.frameCount(), 31);
    // Loading puts the control on frame 1, so 30 advances reach 31 and the next one wraps back to
    // 1, never showing 0.
    EXPECT_EQ(control.currentFrame(), 1);
    EXPECT_EQ(control.interval(), 50);
    EXPECT_EQ(control.sizeHint(), QSize(32, 32));
    EXPECT_FALSE(control.isPlaying());

    control.play();
    EXPECT_TRUE(control.isPlaying());
    for (int frame = 2; frame <= 31; ++frame) {
        control.advance();
        EXPECT_EQ(control.currentFrame(), frame);
    }
    control.advance();
    EXPECT_EQ(control.currentFrame(), 1);

    // Stopping leaves the current frame where it is rather than rewinding.
    control.stop();
    EXPECT_FALSE(control.isPlaying());
    EXPECT_EQ(control.currentFrame(), 1);
}

// The frames move while the control plays on the screen; hidden, or in a minimised window (a spontaneous
// hide), no timer runs, and shown again it goes on from where it was.
TEST(AnimationControl, TimerMovesTheFramesWhilePlayingOnTheScreenOnly) {
    AnimationControl control;
    control.loadResource(QStringLiteral("LoadingAVI"));
    control.play();
    EXPECT_TRUE(control.isPlaying());
    // The control is playing but has not been shown yet, so no timer runs.
    EXPECT_FALSE(control.isTicking()) << "not shown yet";
    control.show();
    EXPECT_TRUE(control.isTicking());
    // Waits for the frames to move at all; how fast is the timer's business.
    QElapsedTimer waited;
    waited.start();
    // This waits in 50 ms event-loop slices, for at most 5 s, until the timer has moved the frame
    // from 1 to at least 3.
    while (control.currentFrame() < 3 && waited.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_GE(control.currentFrame(), 3);

    control.hide();
    EXPECT_TRUE(control.isPlaying());
    EXPECT_FALSE(control.isTicking());
    control.show();
    EXPECT_TRUE(control.isTicking());
    QHideEvent minimised; // what the window system's minimise sends
    QApplication::sendEvent(&control, &minimised);
    // A hide event sent directly leaves the widget visible, as a minimised window's widgets stay,
    // yet the timer must still stop.
    EXPECT_TRUE(control.isVisible());
    EXPECT_FALSE(control.isTicking());
    QShowEvent restored;
    QApplication::sendEvent(&control, &restored);
    EXPECT_TRUE(control.isTicking());
    // stop() also ends a running timer.
    control.stop();
    EXPECT_FALSE(control.isTicking());
}

TEST(AnimationControl, FailedLoadLeavesTheControlEmptyAndSaysWhichClip) {
    AnimationControl control;
    control.loadResource(QStringLiteral("LoadingAVI"));
    control.play();
    try {
        // Loading again replaces a clip that is playing. The error must name the requested
        // resource in double quotes.
        control.loadResource(QStringLiteral("Missing"));
        ADD_FAILURE() << "no error";
    } catch (const AviClipError& e) {
        EXPECT_NE(std::string(e.what()).find("\"Missing\""), std::string::npos) << e.what();
    }
    // After the failure the control is empty, and play and advance on an empty control change
    // neither state nor frame.
    EXPECT_EQ(control.frameCount(), 0);
    EXPECT_EQ(control.currentFrame(), 0);
    EXPECT_FALSE(control.isPlaying());
    control.play();
    control.advance();
    EXPECT_FALSE(control.isPlaying());
    EXPECT_EQ(control.currentFrame(), 0);
}

TEST(AnimationControl, ControlsShareOneClip) {
    // One immutable clip is shared by pointer. Each control keeps its own current frame, and
    // clearing one leaves the other's clip intact.
    auto clip = std::make_shared<const AviClip>(AviClip::fromResource(QStringLiteral("LoadingAVI")));
    AnimationControl a;
    AnimationControl b;
    a.setClip(clip);
    b.setClip(clip);
    a.advance();
    a.advance();
    EXPECT_EQ(a.currentFrame(), 3);
    EXPECT_EQ(b.currentFrame(), 1);
    a.setClip(nullptr);
    EXPECT_EQ(a.frameCount(), 0);
    EXPECT_EQ(b.frameCount(), 31);
}

TEST(AnimationControl, PaintsTheCurrentFrameWithTheBackgroundSeeThrough) {
    const AviClip clip = AviClip::fromResource(QStringLiteral("LoadingAVI"));
    struct Case {
        bool transparent;
        QRgb background;
    };
    // The corner (0,0) is index 0 in every frame. When transparent it must show the parent's red,
    // and when opaque it must show palette entry 0.
    for (const Case& c : {Case{true, qRgb(255, 0, 0)}, Case{false, clip.palette[0]}}) {
        SCOPED_TRACE(c.transparent);
        Stage stage;
        stage.control->setTransparent(c.transparent);
        stage.control->loadResource(QStringLiteral("LoadingAVI"));
        // The first three frames are checked, advancing after each, so the painted picture must
        // follow the current frame.
        for (int frame = 0; frame < 3; ++frame) {
            const QPoint ink = inkPixel(clip.frames[std::size_t(frame)]);
            ASSERT_NE(ink.x(), -1);
            EXPECT_EQ(stage.shownAt(ink.x(), ink.y()), clip.frames[std::size_t(frame)].pixel(ink));
            EXPECT_EQ(stage.shownAt(0, 0), c.background);
            stage.control->advance();
        }
    }
}

TEST(AnimationControl, FrameIsCentredInALargerControl) {
    const AviClip clip = AviClip::fromResource(QStringLiteral("LoadingAVI"));
    Stage stage;
    // A 40 x 36 control centres the 32 x 32 frame at offsets (40 - 32) / 2 = 4 and (36 - 32) / 2 =
    // 2.
    stage.control->setGeometry(10, 10, 40, 36);
    stage.control->setTransparent(false);
    stage.control->loadResource(QStringLiteral("LoadingAVI"));
    const QPoint ink = inkPixel(clip.frames[0]);
    EXPECT_EQ(stage.shownAt(4 + ink.x(), 2 + ink.y()), clip.frames[0].pixel(ink));
    EXPECT_EQ(stage.shownAt(3, 1), qRgb(255, 0, 0)) << "outside the frame the parent shows";
    // Pixel (4,2) is the frame's own corner, background index 0, painted opaque as palette entry
    // 0.
    EXPECT_EQ(stage.shownAt(4, 2), clip.palette[0]);
}
