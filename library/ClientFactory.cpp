#include "library/ClientFactory.h"

#include "transport/Http.h"

namespace library {

std::unique_ptr<TFlickr> makeFlickrClient(const platform::Settings& settings) {
    return std::make_unique<TFlickr>(settings.apiKey, settings.sharedSecret, settings.restEndpoint,
                                     transport::timeoutsFrom(settings));
}

std::unique_ptr<TFlickr> GetFlickr(AppState& state, const platform::Settings& settings) {
    // The lock is released on every path, also when the constructor throws.
    StateLock lock(state, AppState::Mutex::Flickr);
    return makeFlickrClient(settings);
}

} // namespace library
