#pragma once

#include "service/FlickrXml.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFlickr;

// One note that someone drew on the photo.
struct TFlickrNote {
    // Creates an empty note for the client.
    explicit TFlickrNote(TFlickr* flickr) : Flickr(flickr) {}

    std::string Id;
    std::string Author;
    std::string AuthorName;
    int32_t X = 0; // -1 when the reply's value is not a number
    int32_t Y = 0;
    int32_t W = 0;
    int32_t H = 0;
    std::string Text;
    TFlickr* Flickr; // not owned
};

// One tag of the photo.
struct TFlickrTag {
    // Creates an empty tag for the client.
    explicit TFlickrTag(TFlickr* flickr) : Flickr(flickr) {}

    std::string Id;
    std::string Author;
    std::string Raw;   // the tag as typed; the element's content when the reply has no "raw"
    int32_t Count = 0; // only a tag listing grouped by "who" carries it
    TFlickr* Flickr;   // not owned
};

// One web address of the photo (its page on the service, for instance).
struct TFlickrUrl {
    // Creates an empty entry for the client.
    explicit TFlickrUrl(TFlickr* flickr) : Flickr(flickr) {}

    std::string UrlType;
    std::string Url;
    TFlickr* Flickr; // not owned
};

// The photo's notes; a plain container, filled by the photo's reader.
class TFlickrNoteList {
public:
    // Creates an empty list for the client.
    explicit TFlickrNoteList(TFlickr* flickr) : Flickr(flickr) {}

    std::vector<std::unique_ptr<TFlickrNote>> Items; // owned, in reply order
    TFlickr* Flickr;                                 // not owned
};

// The photo's tags. Inside a photo the photo's reader fills it; its own reader reads a tag listing grouped
// under "who" elements.
class TFlickrTagList : public TFlickrXml {
public:
    // Creates an empty list for the client.
    explicit TFlickrTagList(TFlickr* flickr) : Flickr(flickr) {}

    // Reads "who" (the current author, from "id") and "tag" elements (count, raw, else the content).
    void ReadXml() override;

    std::vector<std::unique_ptr<TFlickrTag>> Items; // owned, in reply order
    TFlickr* Flickr;                                // not owned
};

// The photo's web addresses, filled by the photo's reader (its own reader reads nothing).
class TFlickrUrlList : public TFlickrXml {
public:
    // Creates an empty list for the client.
    explicit TFlickrUrlList(TFlickr* flickr) : Flickr(flickr) {}

    // Number of entries.
    int Count() const { return static_cast<int>(Items.size()); }
    // The entry at a 0-based index; throws std::out_of_range (the list's index error) outside 0..Count-1.
    TFlickrUrl& Item(int index) const;

    std::vector<std::unique_ptr<TFlickrUrl>> Items; // owned, in reply order
    TFlickr* Flickr;                                // not owned
};

// Throws the index error of the reply lists: std::out_of_range "List index out of bounds (<index>)".
[[noreturn]] void ThrowListIndexError(int index);

// The entry at a 0-based index of an owned list, or the list's index error.
template <typename T> T& FlickrListItem(const std::vector<std::unique_ptr<T>>& items, int index) {
    if (index < 0 || static_cast<size_t>(index) >= items.size()) {
        ThrowListIndexError(index);
    }
    return *items[static_cast<size_t>(index)];
}
