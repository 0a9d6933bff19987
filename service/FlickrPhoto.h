#pragma once

#include "service/FlickrNotes.h"
#include "service/FlickrSizes.h"
#include "service/FlickrXml.h"

#include <cstdint>
#include <memory>
#include <string>

class TFlickr;

// A text field that has not been loaded from the service holds these five bytes.
inline const std::string NotLoaded("\x01\x02\x03\x04\x05", 5);
// An integer field that has not been loaded holds this value.
constexpr int32_t NotLoadedNumber = -2;

// One photo of the service. A list entry fills some fields; the rest hold NotLoaded (texts), -2 (integers)
// or are absent (lists) until a getter loads the photo's full information through the photo's client.
// Flags, numbers and dates are kept as the texts the service sent. Not safe to share between threads.
class TFlickrPhoto : public TFlickrXml {
public:
    // A photo known by nothing yet: Id, IsPrimary, Secret and every other field not loaded.
    explicit TFlickrPhoto(TFlickr* flickr);
    // A photo known by its id alone.
    TFlickrPhoto(TFlickr* flickr, const std::string& id);
    ~TFlickrPhoto() override;

    // Marks everything but Id, Secret and IsPrimary as not loaded and frees the four lists.
    void Reset();

    // The full-information reader (flickr.photos.getInfo): rebuilds Notes, Tags and Urls, leaves Sizes.
    void ReadXml() override;

    // Each getter loads the photo's full information (its sizes, for GetSizes) through Flickr when the
    // field is not loaded, then returns the field as it stands; a field the reply lacked stays NotLoaded.
    // A failed load throws out of the getter (EFlickrError, transport errors).

    // Title, loaded when missing.
    const std::string& GetTitle();
    // Secret, loaded when missing.
    const std::string& GetSecret();
    // Server, loaded when missing.
    const std::string& GetServer();
    // OwnerRealname, loaded when missing.
    const std::string& GetOwnerRealname();
    // OwnerUsername, loaded when missing.
    const std::string& GetOwnerUsername();
    // Urls, loaded when absent.
    TFlickrUrlList& GetUrls();
    // Sizes, loaded when absent; once present it is never fetched again.
    TFlickrSizeList& GetSizes();

    std::string Id;
    std::string OwnerNsid;
    std::string OwnerUsername;
    std::string OwnerRealname;
    std::string OwnerLocation;
    std::string Secret;
    std::string OriginalSecret; // read, never used in an address
    std::string Server;
    std::string Title;
    std::string Description;
    std::string IsPublic;
    std::string IsFriend;
    std::string IsFamily;
    std::string IsFavorite;
    std::string License;
    std::string Rotation;
    std::string DatePosted;
    std::string DateTaken;
    std::string TakenGranularity;
    int32_t LastUpdate = NotLoadedNumber;
    std::string PermComment;
    std::string PermAddMeta;
    std::string CanComment;
    std::string CanAddMeta;
    int32_t Comments = NotLoadedNumber;
    std::string IsPrimary;
    std::unique_ptr<TFlickrNoteList> Notes; // absent until loaded
    std::unique_ptr<TFlickrTagList> Tags;   // absent until loaded
    std::unique_ptr<TFlickrSizeList> Sizes; // absent until loaded
    std::unique_ptr<TFlickrUrlList> Urls;   // absent until loaded
    TFlickr* Flickr;                        // not owned; the client that loads missing fields

private:
    TFlickr& Client() const;
    void LoadInfo();
};
