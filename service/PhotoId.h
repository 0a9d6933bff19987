#pragma once

#include <string>

class TFlickrPhoto;

namespace service {

// The size suffixes of the image addresses and of the local copies (id followed by the suffix).
inline const char* const kThumbnailSuffix = "_t.jpg";
inline const char* const kMediumSuffix = "_m.jpg";
inline const char* const kOriginalSuffix = "_o.jpg";

// True when the id may become part of a file name: one or more ASCII letters, digits, '@', '_' or '-'.
// Ids come from the service, so every path built from one checks it first.
bool IsSafePhotoId(const std::string& id);

// The image's address on the static image host: host "/" server "/" id "_" secret suffix. Server and
// secret come through the photo's getters, so a photo that lacks them loads its information first.
std::string PhotoImageUrl(const std::string& imageHost, TFlickrPhoto& photo, const std::string& suffix);
// The same on the image host of the program's settings.
std::string PhotoImageUrl(TFlickrPhoto& photo, const std::string& suffix);

} // namespace service
