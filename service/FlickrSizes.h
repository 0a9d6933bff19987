#pragma once

#include "service/FlickrXml.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFlickr;

// One size in which the service stores a photo.
struct TFlickrSize {
    // Creates an empty size for the client.
    explicit TFlickrSize(TFlickr* flickr) : Flickr(flickr) {}

    std::string Label;
    std::string Source; // the image file's address
    std::string Url;    // the address of the size's page
    int32_t Width = 0;  // 0 when the reply has none, -1 when it is not a number
    int32_t Height = 0;
    TFlickr* Flickr; // not owned
};

// The sizes of one photo in reply order; the program takes the last one as the largest.
class TFlickrSizeList : public TFlickrXml {
public:
    // Creates an empty list for the client.
    explicit TFlickrSizeList(TFlickr* flickr) : Flickr(flickr) {}

    // Reads every "size" element that has attributes: label, source, url, width, height.
    void ReadXml() override;

    // Number of sizes.
    int Count() const { return static_cast<int>(Items.size()); }
    // The size at a 0-based index; throws std::out_of_range (the list's index error) outside 0..Count-1.
    TFlickrSize& Item(int index) const;

    std::vector<std::unique_ptr<TFlickrSize>> Items; // owned, in reply order
    TFlickr* Flickr;                                 // not owned
};
