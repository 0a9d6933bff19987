#pragma once

#include "service/FlickrPhoto.h"
#include "service/FlickrXml.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFlickr;

// One page of the service's list of interesting photos.
class TFlickrPhotoList : public TFlickrXml {
public:
    // Creates an empty page for the client; every photo read into it gets the same client.
    explicit TFlickrPhotoList(TFlickr* flickr) : Flickr(flickr) {}

    // Reads the page numbers from "photos" and one photo from each "photo" element that has attributes.
    void ReadXml() override;

    // Number of photos.
    int Count() const { return static_cast<int>(Items.size()); }
    // The photo at a 0-based index; throws std::out_of_range (the list's index error) outside 0..Count-1.
    // The photo lives as long as the list.
    TFlickrPhoto& Photo(int index) const;

    int32_t Page = 0; // each -1 when the reply's value is not a number
    int32_t Pages = 0;
    int32_t PerPage = 0;
    int32_t Total = 0;
    std::vector<std::unique_ptr<TFlickrPhoto>> Items; // owned, in reply order
    TFlickr* Flickr;                                  // not owned
};

// The service's sort orders; no operation of this client sends one.
enum class TFlickrSortOrder {
    DatePostedAsc,
    DatePostedDesc,
    DateTakenAsc,
    DateTakenDesc,
};

// The sort order's name on the wire, e.g. "date-posted-asc".
const char* FlickrSortOrderName(TFlickrSortOrder order);
