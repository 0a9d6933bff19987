#include "preview/AnimationControl.h"

#include <QPainter>

#include <algorithm>

namespace preview {

AnimationControl::AnimationControl(QWidget* parent) : QWidget(parent) {
    // The clip repeats without end, so its frames follow each other at a steady pace.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &AnimationControl::advance);
}

void AnimationControl::loadResource(const QString& name) {
    setClip(nullptr);
    setClip(std::make_shared<const AviClip>(AviClip::fromResource(name)));
}

void AnimationControl::setClip(std::shared_ptr<const AviClip> clip) {
    playing_ = false;
    timer_.stop();
    clip_ = std::move(clip);
    frameIndex_ = 0;
    if (clip_) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clip_->frameDuration).count();
        timer_.setInterval(int(std::max<long long>(1, ms)));
    }
    rebuildImages();
    update();
}

void AnimationControl::play() {
    playing_ = clip_ != nullptr;
    updateTimer();
}

void AnimationControl::stop() {
    playing_ = false;
    updateTimer();
}

void AnimationControl::updateTimer() {
    // Frames nobody can see wake nobody: a hidden control, or one in a minimised window, keeps its place in
    // the clip and ticks again once it is on the screen.
    const bool tick = playing_ && onScreen_;
    if (tick && !timer_.isActive()) {
        timer_.start();
    } else if (!tick) {
        timer_.stop();
    }
}

void AnimationControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    onScreen_ = true;
    updateTimer();
}

void AnimationControl::hideEvent(QHideEvent* event) {
    // Also sent, spontaneously, when the window is minimised; the control then still counts as visible.
    QWidget::hideEvent(event);
    onScreen_ = false;
    updateTimer();
}

int AnimationControl::frameCount() const {
    return clip_ ? int(clip_->frames.size()) : 0;
}

void AnimationControl::setTransparent(bool transparent) {
    if (transparent_ != transparent) {
        transparent_ = transparent;
        rebuildImages();
        update();
    }
}

QSize AnimationControl::sizeHint() const {
    return clip_ ? QSize(clip_->width, clip_->height) : QSize(32, 32);
}

void AnimationControl::advance() {
    if (!clip_) {
        return;
    }
    frameIndex_ = (frameIndex_ + 1) % int(clip_->frames.size());
    update();
}

void AnimationControl::paintEvent(QPaintEvent*) {
    if (images_.empty()) {
        return;
    }
    const QImage& image = images_[std::size_t(frameIndex_)];
    QPainter painter(this);
    painter.drawImage((width() - image.width()) / 2, (height() - image.height()) / 2, image);
}

void AnimationControl::rebuildImages() {
    images_.clear();
    if (!clip_) {
        return;
    }
    // The background colour is the one whose index the first frame's top-left pixel holds; every frame
    // leaves that index unpainted.
    const int background = clip_->frames.front().pixelIndex(0, 0);
    for (const QImage& frame : clip_->frames) {
        if (!transparent_) {
            images_.push_back(frame);
            continue;
        }
        QImage image = frame;
        QList<QRgb> colours = image.colorTable();
        colours[background] = qRgba(0, 0, 0, 0);
        image.setColorTable(colours);
        images_.push_back(image);
    }
}

} // namespace preview
