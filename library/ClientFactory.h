#pragma once

#include "library/AppState.h"
#include "platform/Settings.h"
#include "service/Flickr.h"

#include <memory>

namespace library {

// A new photo-service client made with the settings' key, secret, endpoint and time-outs; every client
// of the program is made here. Takes no mutex. The caller owns the client.
std::unique_ptr<TFlickr> makeFlickrClient(const platform::Settings& settings);

// The main window's client factory: makeFlickrClient while FlickrMutex is held. When the wait on the mutex
// fails (the state is closed), the client is made all the same: every caller needs a usable client.
std::unique_ptr<TFlickr> GetFlickr(AppState& state, const platform::Settings& settings);

} // namespace library
