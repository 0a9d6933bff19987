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

template <typename F> void TF_Preview::showingErrors(F&& handler) {
    platform::runShowingErrors(*options_.messages, std::forward<F>(handler));
}
