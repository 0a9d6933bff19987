/*
 * Builds a deterministic fake photo catalogue for a test photo service. Each photo is generated
 * from its own splitmix64 stream seeded by the catalogue seed and the photo's position, so one
 * photo's fields never depend on the others. The constructor then stamps the fixed special quirks
 * onto the positions after kFirstSpecial, optionally puts the hostile ids first, and optionally
 * moves the specials further down the list. Positions are renumbered and indexed by id last, which
 * is what find and listForDate read. Date lists are reorderings of the same photos, keyed by a
 * hash of the date text.
 */
#include "Catalogue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace photoservice {

namespace {

// Ids are this base plus the catalogue position, so they never depend on the seed.
constexpr long long kFirstId = 52000000001LL;
constexpr int kFirstSpecial = 2; // two ordinary photos come first, so "the first photo" is a plain one

// splitmix64: tiny, and the same on every platform (unlike the standard distributions).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // n must be positive, since zero would divide by zero; the modulo makes small values very
    // slightly more likely.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    template <typename T, size_t N> const T& pick(const T (&items)[N]) { return items[below(static_cast<int>(N))]; }
    // Each digit uses one draw, so hex(10) advances the generator ten times.
    std::string hex(int digits) {
        static const char* kHex = "0123456789abcdef";
        std::string out;
        for (int i = 0; i < digits; ++i) {
            out += kHex[below(16)];
        }
        return out;
    }

private:
    std::uint64_t state_;
};

const char* const kFirstNames[] = {"Anna", "Ben",   "Carla", "David", "Elif", "Farid", "Greta", "Hugo",
                                   "Ines", "Jonas", "Kira",  "Luca",  "Mara", "Nils",  "Olga",  "Pavel"};
const char* const kLastNames[] = {"Berg",   "Costa",  "Dahl", "Ernst",  "Fontaine", "Gruber", "Holm",     "Ivers",
                                  "Jansen", "Keller", "Lind", "Moreau", "Novak",    "Ortiz",  "Petersen", "Quist"};
const char* const kPlaces[] = {"Lisbon, Portugal",   "Oslo, Norway",
                               "Kyoto, Japan",       "Quito, Ecuador",
                               "Tromsø, Norway",     "Cape Town, South Africa",
                               "Reykjavík, Iceland", ""};
const char* const kAdjectives[] = {"Quiet", "Golden", "Misty",  "Bright",  "Lonely", "Frozen",
                                   "Early", "Late",   "Hidden", "Distant", "Blue",   "Autumn"};
const char* const kSubjects[] = {"harbour", "forest", "bridge", "mountain",   "street", "lake",
                                 "tower",   "meadow", "canyon", "lighthouse", "market", "glacier"};
const char* const kTags[] = {"landscape", "city", "night", "sunset", "water", "snow", "light", "travel"};
const char* const kLicenses[] = {"0", "1", "2", "3", "4", "5", "6"};

// Shapes of the originals: width and height, all modest so tests stay quick.
const int kShapes[][2] = {{1600, 1200}, {1500, 1000}, {1600, 900}, {800, 1200}, {1024, 1024},
                          {1200, 1600}, {1280, 800},  {640, 480},  {1600, 686}, {900, 1350}};

std::string twoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

Photo makePhoto(int index, std::uint64_t seed) {
    // Every field below takes its draws in this fixed order, so adding, removing or reordering a
    // draw changes every later field of every generated photo.
    Random rnd(seed * 1000003ULL + static_cast<std::uint64_t>(index));
    Photo p;
    p.index = index;
    // The id comes from the index alone, before any draw, which keeps it independent of the seed.
    p.id = Catalogue::idAt(index);
    p.secret = rnd.hex(10);
    p.originalSecret = rnd.hex(10);
    p.server = std::to_string(1000 + rnd.below(8000));
    // The number lies in 10000000..99999998, so it always has eight digits; the tag ids below rely
    // on that when they take the first eight characters.
    p.ownerNsid = std::to_string(10000000 + rnd.below(89999999)) + "@N0" + std::to_string(rnd.below(8));
    const std::string first = rnd.pick(kFirstNames);
    const std::string last = rnd.pick(kLastNames);
    p.username = first.substr(0, 1) + last + std::to_string(rnd.below(100));
    std::transform(p.username.begin(), p.username.end(), p.username.begin(), ::tolower);
    p.realname = first + " " + last;
    p.location = rnd.pick(kPlaces);
    p.title = std::string(rnd.pick(kAdjectives)) + " " + rnd.pick(kSubjects);
    p.description = "Taken on a walk with a " + std::string(rnd.pick(kAdjectives)) + " sky.";
    p.license = rnd.pick(kLicenses);
    p.dateUploaded = 1262304000LL + static_cast<long long>(rnd.below(400000000));
    // Days stop at 28, so every generated month and day form a real date.
    p.dateTaken = std::to_string(2005 + rnd.below(18)) + "-" + twoDigits(1 + rnd.below(12)) + "-" +
                  twoDigits(1 + rnd.below(28)) + " " + twoDigits(rnd.below(24)) + ":" + twoDigits(rnd.below(60)) + ":" +
                  twoDigits(rnd.below(60));
    p.comments = rnd.below(200);
    const auto& shape = kShapes[rnd.below(static_cast<int>(sizeof kShapes / sizeof kShapes[0]))];
    p.width = shape[0];
    p.height = shape[1];
    // Zero to two notes, with ids made from index * 10 + n so that they differ between photos.
    for (int n = rnd.below(3); n > 0; --n) {
        p.notes.push_back({std::to_string(72157600000000000LL + index * 10 + n), 10 * n, 20 * n, 50, 40,
                           "Look at the " + std::string(rnd.pick(kSubjects))});
    }
    // One to three tags, drawn with replacement, so a photo can carry the same tag twice under
    // different ids.
    for (int n = 1 + rnd.below(3); n > 0; --n) {
        std::string tag = rnd.pick(kTags);
        p.tags.push_back({p.ownerNsid.substr(0, 8) + "-" + p.id + "-" + std::to_string(n), tag, tag});
    }
    p.urls = {{"photopage", "/photos/" + p.ownerNsid + "/" + p.id + "/"}};
    return p;
}

// Records the quirk even when it changes no field, so that later checks of p.quirk see it.
void applyQuirk(Photo& p, Quirk quirk) {
    p.quirk = quirk;
    switch (quirk) {
    case Quirk::NoRealName:
        p.realname.clear();
        break;
    case Quirk::NoNames:
        p.realname.clear();
        p.username.clear();
        break;
    case Quirk::NonAscii:
        p.title = "Caf\xc3\xa9 \xe2\x80\x93 Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac \xe2\x9c\xa8";
        p.username = "j\xc3\xbcrgen_\xc3\xb8ster";
        p.realname = "Zo\xc3\xab \xc3\x91\xc3\xba\xc3\xb1"
                     "ez \xe5\xb1\xb1\xe7\x94\xb0";
        p.location = "S\xc3\xa3o Paulo, Brasil";
        p.description = "\xc2\xbb"
                        "Fr\xc3\xbchling\xc2\xab \xe2\x82\xac 5 \xf0\x9f\x93\xb7";
        p.tags = {{p.id + "-1",
                   "Stra\xc3\x9f"
                   "e",
                   "strasse"}};
        break;
    case Quirk::MarkupTitle:
        p.title = "Fish & Chips <\"best\"> in 'town'";
        p.description = "<b>bold</b> & \"quoted\" \xe2\x80\x94 a < b > c";
        break;
    case Quirk::NoUrls:
        p.urls.clear();
        break;
    case Quirk::FirstUrlEmpty:
        p.urls = {{"photopage", ""}, {"photopage", "/photos/" + p.ownerNsid + "/" + p.id + "/"}};
        break;
    // Stored landscape; the smaller, turned sizes are not held in the photo.
    case Quirk::TurnedOriginal:
        p.width = 1600;
        p.height = 1200;
        break;
    // These leave the photo's fields as generated.
    case Quirk::None:
    case Quirk::NoSizes:
    case Quirk::ThumbNotJpeg:
    case Quirk::InfoFails:
    case Quirk::NoOwner:
        break;
    }
}

} // namespace

// Entry i sits at catalogue position kFirstSpecial + i and its id must match idAt of that
// position: the first entry is base + 2 + 0, the ...003 id. Reordering or inserting entries shifts
// both positions and ids.
const std::vector<SpecialPhoto>& specialPhotos() {
    // Built on first use, so that static initialisers elsewhere may ask for them.
    static const std::vector<SpecialPhoto> specials = {
        {"52000000003", Quirk::NoRealName, "owner has an empty realname"},
        {"52000000004", Quirk::NoNames, "owner has neither username nor realname (owner_name is empty in lists too)"},
        {"52000000005", Quirk::NonAscii, "UTF-8 title, names, description and tag, some outside Windows-1252"},
        {"52000000006", Quirk::MarkupTitle, "title and description full of & < > \" ' (escaped in the XML)"},
        {"52000000007", Quirk::NoUrls, "getInfo carries no <url> entries"},
        {"52000000008", Quirk::FirstUrlEmpty, "getInfo's first <url> entry is empty, the second is not"},
        {"52000000009", Quirk::NoSizes, "getSizes lists no size"},
        {"52000000010", Quirk::ThumbNotJpeg, "the thumbnail (_t.jpg) is a GIF, not a JPEG"},
        {"52000000011", Quirk::InfoFails, "getInfo answers with the failure form (code 2)"},
        {"52000000012", Quirk::NoOwner, "getInfo carries no <owner> element"},
        {"52000000013", Quirk::TurnedOriginal,
         "the original is stored on its side with Exif orientation 6 and listed so (1600 x 1200); shown and in the "
         "smaller sizes 1200 x 1600"},
    };
    return specials;
}

// Only quirks in the specials list are found, so Quirk::None gives -1; NoRealName, the first
// entry, gives 2.
int specialPosition(Quirk quirk) {
    const std::vector<SpecialPhoto>& specials = specialPhotos();
    for (size_t i = 0; i < specials.size(); ++i) {
        if (specials[i].quirk == quirk) {
            return kFirstSpecial + static_cast<int>(i);
        }
    }
    return -1;
}

std::string Catalogue::idAt(int index) {
    return std::to_string(kFirstId + index);
}

const std::vector<std::string>& hostileIds() {
    static const std::vector<std::string> ids = {"../../escaped", "sub/dir", "with space", "with\"quote"};
    return ids;
}

Catalogue::Catalogue(int count, std::uint64_t seed, const CatalogueVariant& variant) {
    // Room for the hostile photos is reserved whether or not they are used; a negative count
    // reserves none and adds no ordinary photo.
    photos_.reserve(static_cast<size_t>(std::max(count, 0)) + hostileIds().size());
    if (variant.hostileIds) {
        // Made like the photos after the ordinary ones would be, so that no ordinary photo changes.
        for (const std::string& id : hostileIds()) {
            // photos_.size() counts the hostile photos made so far, so they take indices count,
            // count + 1 and so on, the draws the following photos would have had.
            Photo p = makePhoto(count + static_cast<int>(photos_.size()), seed);
            p.id = id;
            p.urls = {{"photopage", "/photos/" + p.ownerNsid + "/hostile/"}};
            photos_.push_back(std::move(p));
        }
    }
    for (int i = 0; i < count; ++i) {
        Photo p = makePhoto(i, seed);
        // Only positions kFirstSpecial up to kFirstSpecial + specials - 1 get a quirk; the loop
        // counts ordinary photos only, so hostile ids do not move the specials.
        const int special = i - kFirstSpecial;
        if (special >= 0 && special < static_cast<int>(specialPhotos().size())) {
            applyQuirk(p, specialPhotos()[static_cast<size_t>(special)].quirk);
        }
        photos_.push_back(std::move(p));
    }
    // Hostile photos have Quirk::None and stay among the plain ones. Example: count 20 gives 11
    // specials and 9 plain; awkwardFrom 5 puts the specials at list positions 5..15, and a value
    // above the plain count puts them at the end.
    if (variant.awkwardFrom > 0) {
        std::vector<Photo> awkward;
        std::vector<Photo> plain;
        for (Photo& p : photos_) {
            (p.quirk != Quirk::None ? awkward : plain).push_back(std::move(p));
        }
        const auto at = plain.begin() + std::min<long>(variant.awkwardFrom, static_cast<long>(plain.size()));
        plain.insert(at, std::make_move_iterator(awkward.begin()), std::make_move_iterator(awkward.end()));
        photos_ = std::move(plain);
    }
    // Indices are reassigned here because the hostile photos and the awkward move change
    // positions; find and the id map must be built after that.
    for (size_t i = 0; i < photos_.size(); ++i) {
        Photo& p = photos_[i];
        p.index = static_cast<int>(i);
        if (variant.originalWidth > 0 && variant.originalHeight > 0) {
            p.width = variant.originalWidth;
            p.height = variant.originalHeight;
        }
        byId_[p.id] = static_cast<int>(i);
    }
}

const Photo* Catalogue::find(const std::string& id) const {
    auto it = byId_.find(id);
    // The pointer stays valid as long as the catalogue, whose photos are only changed by the
    // constructor.
    return it == byId_.end() ? nullptr : &photos_[static_cast<size_t>(it->second)];
}

std::vector<const Photo*> Catalogue::listForDate(const std::string& date) const {
    std::vector<const Photo*> list;
    for (const Photo& p : photos_) {
        list.push_back(&p);
    }
    // An empty date keeps catalogue order. Otherwise the rotation starts the list at h mod size,
    // e.g. h mod 5 = 2 puts the third photo first, and bit 32 of h decides the reversal.
    if (!date.empty() && !list.empty()) {
        // Another day, another order: a rotation plus a reversal decided by the date's digits.
        std::uint64_t h = 1469598103934665603ULL;
        for (unsigned char c : date) {
            h = (h ^ c) * 1099511628211ULL;
        }
        std::rotate(list.begin(), list.begin() + static_cast<long>(h % list.size()), list.end());
        if ((h >> 32) & 1) {
            std::reverse(list.begin(), list.end());
        }
    }
    return list;
}

bool isValidDate(const std::string& text) {
    int y = 0, m = 0, d = 0;
    // The shape is checked fully first, so the scan below always reads three numbers.
    if (text.size() != 10) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : !std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    std::sscanf(text.c_str(), "%4d-%2d-%2d", &y, &m, &d);
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) {
        return false;
    }
    // Gregorian rule: 2000-02-29 is accepted, 1900-02-29 is not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + ((m == 2 && leap) ? 1 : 0);
}

} // namespace photoservice
