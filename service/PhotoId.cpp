/*
 * Checks photo ids before they become file names and builds a photo's image address from its
 * server, id and secret plus a size suffix. The two-argument form takes the host from the settings
 * that Settings::load returns.
 */
#include "service/PhotoId.h"

#include "platform/Settings.h"
#include "service/FlickrPhoto.h"

namespace service {

bool IsSafePhotoId(const std::string& id) {
    if (id.empty()) {
        return false;
    }
    for (const char c : id) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' ||
                          c == '_' || c == '-';
        if (!safe) {
            return false;
        }
    }
    return true;
}

std::string PhotoImageUrl(const std::string& imageHost, TFlickrPhoto& photo, const std::string& suffix) {
    // Server before secret: either getter may load the photo's information, which fills both.
    const std::string server = photo.GetServer();
    const std::string secret = photo.GetSecret();
    // With host "h", server "5", id "42", secret "ab" and suffix "_t.jpg", the result is
    // "h/5/42_ab_t.jpg".
    return imageHost + "/" + server + "/" + photo.Id + "_" + secret + suffix;
}

std::string PhotoImageUrl(TFlickrPhoto& photo, const std::string& suffix) {
    return PhotoImageUrl(platform::Settings::load().imageHost, photo, suffix);
}

} // namespace service
