#pragma once

// What the preview window's source files (u_preview, u_preview_frame, u_preview_selection) share; nothing
// else includes this.

#include "platform/gui/ErrorBox.h"
#include "preview/u_preview.h"
#include "service/Flickr.h"
#include "service/FlickrPhotoList.h"

#include <QColor>

#include <memory>
#include <utility>

namespace preview::detail {

inline const QColor kSilver(0xC0, 0xC0, 0xC0);

// Runs a function when the scope ends, however it ends.
template <typename F> class AtScopeEnd {
public:
    explicit AtScopeEnd(F f) : f_(std::move(f)) {}
    ~AtScopeEnd() { f_(); }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    F f_;
};

} // namespace preview::detail

// The page on display with the client its records were read through: a record that lacks a field loads it
// through that client, so the client lives as long as the page.
struct TF_Preview::Page {
    std::unique_ptr<TFlickr> client;
    std::unique_ptr<TFlickrPhotoList> list; // declared after the client, so it goes first
};

namespace preview::detail {

// Passes messages on, except once the window is closing: then nothing may stop the program from ending.
class QuietWhileClosing : public platform::MessageSink {
public:
    QuietWhileClosing(platform::MessageSink& sink, const bool& closing) : sink_(sink), closing_(closing) {}
    void show(Kind kind, const std::string& text) override {
        if (!closing_) {
            sink_.show(kind, text);
        }
    }

private:
    platform::MessageSink& sink_;
    const bool& closing_;
};

} // namespace preview::detail

template <typename F> void TF_Preview::showingErrors(F&& handler) {
    preview::detail::QuietWhileClosing sink(*options_.messages, closing_);
    platform::runShowingErrors(sink, std::forward<F>(handler));
}
