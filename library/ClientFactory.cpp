#include "library/ClientFactory.h"

namespace library {

std::unique_ptr<TFlickr> GetFlickr(AppState& state, const platform::Settings& settings) {
    // The lock is released on every path, also when the constructor throws.
    StateLock lock(state, AppState::Mutex::Flickr);
    return std::make_unique<TFlickr>(settings.apiKey, settings.sharedSecret, settings.restEndpoint,
                                     transport::Timeouts{settings.connectTimeoutSeconds, settings.stallTimeoutSeconds});
}

} // namespace library
