#pragma once

#include "preview/AviClip.h"

#include <QTimer>
#include <QWidget>

#include <memory>

namespace preview {

// Plays an AVI clip: frames 1 to N on a timer at the clip's frame rate, then again from 1, without end.
// Like the system's animation control it draws the frame centred and, when transparent (the default),
// leaves the pixels of the clip's background colour (the colour of the first frame's top-left pixel)
// unpainted, so the parent shows through.
class AnimationControl : public QWidget {
    Q_OBJECT
public:
    explicit AnimationControl(QWidget* parent = nullptr);

    // Loads the clip of that name from the program's resources and shows its first frame; playing stops.
    // Throws AviClipError (with the clip's name) and leaves the control empty when the clip cannot be read.
    void loadResource(const QString& name);
    // Shows that clip (may be shared between controls); null empties the control. Playing stops.
    void setClip(std::shared_ptr<const AviClip> clip);
    const std::shared_ptr<const AviClip>& clip() const { return clip_; }

    // Starts the loop from the current frame; does nothing without a clip.
    void play();
    // Stops at the current frame.
    void stop();
    // Playing, whether or not on the screen.
    bool isPlaying() const { return playing_; }
    // The frame timer runs: only while playing and on the screen (shown, in a window that is not minimised).
    bool isTicking() const { return timer_.isActive(); }
    // The timer's interval in milliseconds (the clip's frame duration, at least 1).
    int interval() const { return timer_.interval(); }

    int frameCount() const;
    // The frame on show, 1-based; 0 without a clip.
    int currentFrame() const { return clip_ ? frameIndex_ + 1 : 0; }

    bool isTransparent() const { return transparent_; }
    void setTransparent(bool transparent);

    QSize sizeHint() const override;

public slots:
    // Shows the next frame; after the last comes the first.
    void advance();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildImages();
    void updateTimer();

    std::shared_ptr<const AviClip> clip_;
    std::vector<QImage> images_; // the frames as painted: with the background colour see-through if transparent
    int frameIndex_ = 0;
    bool transparent_ = true;
    QTimer timer_;
    bool playing_ = false;
    bool onScreen_ = false; // between a show event and a hide event
};

} // namespace preview
