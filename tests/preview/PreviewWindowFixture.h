#pragma once

// The preview window under test, wired as the program wires it but with recorders for the message boxes and
// the save dialog, and a client factory the test can point elsewhere.

#include "PreviewTestEnv.h"
#include "library/ClientFactory.h"
#include "preview/AnimationControl.h"
#include "preview/ClickLabel.h"
#include "preview/u_preview.h"
#include "service/Flickr.h"
#include "support/RecordingMessageSink.h"
#include "support/RecordingSaveDialog.h"

#include <QGuiApplication>
#include <QTest>

#include <functional>
#include <memory>

namespace previewtest {

const QColor kSilver(0xC0, 0xC0, 0xC0);

// Keeps a window from ever learning that it became the active window.
class ActivationBlocker : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::WindowActivate; }
};

class Window {
    Env& env_;
    ActivationBlocker noActivation; // outlives the form

public:
    explicit Window(Env& env) : env_(env), dialog(std::make_shared<testsupport::RecordingSaveDialog>()) {
        clients = [&env] { return library::makeFlickrClient(env.settings); };
        TF_Preview::Options o;
        o.state = &env.state();
        o.messages = &messages;
        o.settings = env.settings;
        o.getFlickr = [this] { return clients(); };
        o.changeWallpaper = [&env](const std::string& name) { env.core->ChangeWallpaper(name); };
        o.saveDialog = dialog;
        form = std::make_unique<TF_Preview>(std::move(o));
        // The tests load pages themselves: an activation would load one as well.
        form->installEventFilter(&noActivation);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    ~Window() {
        form.reset();
        QGuiApplication::restoreOverrideCursor(); // in case a failed test left the busy cursor
        waitForDownloadThreads();
    }

    // What the window's activation does with the page.
    void activate() {
        form->UpdateNavigation();
        form->LoadPage();
    }

    template <typename T = QWidget> T* control(const char* name) const {
        T* found = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The slot's controls, found by their tag as the window must find them.
    preview::ClickLabel* thumbnail(int slot) const { return bySlot<preview::ClickLabel>("Image", slot); }
    preview::AnimationControl* animation(int slot) const { return bySlot<preview::AnimationControl>("Animate", slot); }

    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    void click(const char* name) { click(control(name)); }
    void clickSlot(int slot) { click(thumbnail(slot)); }

    bool showsThumbnailOf(int slot, const std::string& id) const {
        return pictureOf(thumbnail(slot)->pixmap()) == pictureOf(env_.dataFile(id + "_t.jpg"));
    }
    bool showsPlaceholder(int slot) const {
        const QImage shown = pictureOf(thumbnail(slot)->pixmap());
        return shown.size() == QSize(100, 80) && QColor(shown.pixel(2, 2)) == kSilver &&
               QColor(shown.pixel(95, 75)) == kSilver && QColor(shown.pixel(96, 76)) != kSilver &&
               QColor(shown.pixel(1, 1)) != kSilver;
    }
    bool animating(int slot) const { return !animation(slot)->isHidden(); }

    std::string text(const char* name) const { return control<QLabel>(name)->text().toStdString(); }
    QColor colour(const char* name) const { return control(name)->palette().color(QPalette::WindowText); }
    Qt::CursorShape cursor(const char* name) const { return control(name)->cursor().shape(); }

    testsupport::RecordingMessageSink messages;
    std::shared_ptr<testsupport::RecordingSaveDialog> dialog;
    std::function<std::unique_ptr<TFlickr>()> clients;
    std::unique_ptr<TF_Preview> form;

private:
    template <typename T> T* bySlot(const char* prefix, int slot) const {
        for (T* candidate : form->findChildren<T*>()) {
            if (candidate->objectName().startsWith(QLatin1String(prefix)) &&
                candidate->property("tag").toInt() == slot) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no " << prefix << " control with tag " << slot;
        return nullptr;
    }
};

} // namespace previewtest
