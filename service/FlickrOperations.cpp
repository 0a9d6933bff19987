#include "service/Flickr.h"

#include "service/FlickrPhoto.h"
#include "service/FlickrPhotoList.h"

#include <utility>

// Every reply is handed to its reader with std::move: the reader keeps it as its Xml and scans it there,
// so a reply is held once while it is read.

namespace {

// A count goes out in decimal when positive and as an empty value otherwise.
std::string positiveOrEmpty(int value) {
    return value > 0 ? std::to_string(value) : std::string();
}

} // namespace

std::unique_ptr<TFlickrPhotoList> TFlickr::InterestingnessGetList(const std::string& date, const std::string& extras,
                                                                  int perPage, int page) {
    const TFlickrParamArray params = {
        {"date", date},
        {"extras", extras},
        {"per_page", positiveOrEmpty(perPage)},
        {"page", positiveOrEmpty(page)},
    };
    std::string reply = Call("flickr.interestingness.getList", params, fpOptional);
    // A failed parse throws past the list, which frees it with the photos read so far.
    auto list = std::make_unique<TFlickrPhotoList>(this);
    list->Parse(std::move(reply), LastError);
    return list;
}

bool TFlickr::PhotosGetInfo(TFlickrPhoto& photo) {
    const TFlickrParamArray params = {
        {"photo_id", photo.Id},
        {"secret", photo.Secret == NotLoaded ? std::string() : photo.Secret},
    };
    std::string reply = Call("flickr.photos.getInfo", params, fpOptional);
    photo.Parse(std::move(reply), LastError);
    return true;
}

bool TFlickr::PhotosGetSizes(TFlickrPhoto& photo) {
    const TFlickrParamArray params = {{"photo_id", photo.Id}};
    std::string reply = Call("flickr.photos.getSizes", params, fpOptional);
    // The old list goes before the reply is judged: after a failed reply the photo has no sizes, so the
    // next GetSizes asks again.
    photo.Sizes = std::make_unique<TFlickrSizeList>(this);
    try {
        photo.Sizes->Parse(std::move(reply), LastError);
    } catch (...) {
        photo.Sizes.reset();
        throw;
    }
    return true;
}
