#pragma once

#include "library/AppState.h"
#include "platform/Settings.h"
#include "service/Flickr.h"

#include <memory>

namespace library {

// Hands out a new photo-service client made with the program's key, secret, endpoint and time-outs,
// created while FlickrMutex is held. The caller owns the client. When the wait on the mutex fails (the
// state is closed), the client is made all the same: every caller needs a usable client.
std::unique_ptr<TFlickr> GetFlickr(AppState& state, const platform::Settings& settings);

} // namespace library
