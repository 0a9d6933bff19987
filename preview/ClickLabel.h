#pragma once

#include <QLabel>

namespace preview {

// A label or picture that reacts as the window's controls do: a left click (press and release on the
// control), the pointer entering, leaving and moving. Its hint is kept apart from whether it is shown, so
// switching the hint display off and on again keeps the text.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(QWidget* parent = nullptr);

    const QString& hint() const { return hint_; }
    void setHint(const QString& hint);
    bool showHint() const { return showHint_; }
    void setShowHint(bool show);

signals:
    void clicked();
    void mouseEntered();
    void mouseLeft();
    void mouseMoved(const QPoint& position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyToolTip();

    QString hint_;
    bool showHint_ = false;
    bool pressed_ = false;
};

} // namespace preview
