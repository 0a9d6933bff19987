#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace photoservice {

// Special photos at fixed ids, whatever the seed. They sit on the first page of the undated list so that
// the offline demo shows them. A catalogue smaller than an entry's position simply lacks that entry.
enum class Quirk {
    None,
    NoRealName,    // owner's realname is empty
    NoNames,       // owner's username and realname both empty (owner_name too)
    NonAscii,      // UTF-8 title, names, description and tag, some outside Windows-1252
    MarkupTitle,   // title and description full of &, <, >, quotes (escaped in the XML)
    NoUrls,        // getInfo has an empty <urls> element
    FirstUrlEmpty, // the first <url> element has no content, the second has
    NoSizes,       // getSizes lists no size
    ThumbNotJpeg,  // the _t.jpg image is a GIF
    InfoFails,     // getInfo answers with the failure form
    NoOwner,       // getInfo carries no <owner> element
    // The original is stored on its side with Exif orientation 6, as a phone stores a portrait photo:
    // 1600 x 1200 as stored and in the size list, 1200 x 1600 as shown and in the smaller sizes.
    TurnedOriginal,
};

struct SpecialPhoto {
    const char* id;
    Quirk quirk;
    const char* description; // for --help
};

// The specials, in catalogue order.
const std::vector<SpecialPhoto>& specialPhotos();

// The catalogue position of the special photo with this quirk (without --hostile-ids, also its position in
// today's list); -1 for Quirk::None.
int specialPosition(Quirk quirk);

struct PhotoUrl {
    std::string type;
    std::string url; // a path on this server, or empty; the server prefixes its own address
};

struct Note {
    std::string id;
    int x, y, w, h;
    std::string text;
};

struct Tag {
    std::string id;
    std::string raw;  // as the owner typed it
    std::string text; // the normalised form (element content)
};

// One photo of the catalogue, with everything the replies and images need.
struct Photo {
    int index = 0; // position in the catalogue
    std::string id;
    std::string secret;
    std::string originalSecret;
    std::string server;
    std::string ownerNsid;
    std::string username;
    std::string realname;
    std::string location;
    std::string title;
    std::string description;
    std::string license;
    long long dateUploaded = 0; // seconds since the epoch
    std::string dateTaken;      // "YYYY-MM-DD HH:MM:SS"
    int comments = 0;
    int width = 0; // the original's size as stored
    int height = 0;
    std::vector<Note> notes;
    std::vector<Tag> tags;
    std::vector<PhotoUrl> urls; // already shaped by the quirk
    Quirk quirk = Quirk::None;
};

// Changes to the catalogue for tests of awkward services.
struct CatalogueVariant {
    int originalWidth = 0; // every original at this size (0: each its own)
    int originalHeight = 0;
    bool hostileIds = false; // hostileIds() lead the catalogue, before the count of ordinary photos
    // When positive, the special photos are listed from this 0-based position of the list on (in their own
    // order, the others closing up), instead of from their usual place near the start; ids stay.
    int awkwardFrom = 0;
};

// The ids of the photos that --hostile-ids puts first: none is a plain file name.
const std::vector<std::string>& hostileIds();

// A deterministic set of photos: the same count and seed always give the same photos, and the ids do not
// depend on the seed.
class Catalogue {
public:
    Catalogue(int count, std::uint64_t seed, const CatalogueVariant& variant = {});

    const std::vector<Photo>& photos() const { return photos_; }
    // The photo with this id, or nullptr.
    const Photo* find(const std::string& id) const;
    // The whole list in the order of the given day ("YYYY-MM-DD"; empty: today's list, catalogue order).
    // Every day lists every photo, in an order of its own.
    std::vector<const Photo*> listForDate(const std::string& date) const;

    // The id of the photo at a catalogue position.
    static std::string idAt(int index);

private:
    std::vector<Photo> photos_;
    std::map<std::string, int> byId_;
};

// True when text is a real calendar date written "YYYY-MM-DD".
bool isValidDate(const std::string& text);

} // namespace photoservice
