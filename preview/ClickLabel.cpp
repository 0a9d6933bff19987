/*
 * Extends QLabel with signals for clicks, mouse motion, entry and leaving, and with a tooltip that
 * is set only while the hint is switched on. A click is a left press followed by a left release
 * inside the label; pressed_ carries the press from one event to the other.
 */
#include "preview/ClickLabel.h"

#include <QMouseEvent>

namespace preview {

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) {
    // Moves are reported without a button held, for the highlight.
    setMouseTracking(true);
}

// Both setters go through applyToolTip, so setHint and setShowHint may be called in either order.
void ClickLabel::setHint(const QString& hint) {
    hint_ = hint;
    applyToolTip();
}

void ClickLabel::setShowHint(bool show) {
    showHint_ = show;
    applyToolTip();
}

void ClickLabel::applyToolTip() {
    setToolTip(showHint_ ? hint_ : QString());
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
    }
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Decided before pressed_ is cleared: a left release counts only after a left press on this
    // label, and only inside its rectangle.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
    }
    QLabel::mouseReleaseEvent(event);
    // clicked is emitted only after QLabel has handled the release.
    if (click) {
        emit clicked();
    }
}

void ClickLabel::mouseMoveEvent(QMouseEvent* event) {
    // The position is in the label's own coordinates, and the signal goes out before QLabel sees
    // the move.
    emit mouseMoved(event->position().toPoint());
    QLabel::mouseMoveEvent(event);
}

void ClickLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    emit mouseEntered();
}

void ClickLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    emit mouseLeft();
}

} // namespace preview
