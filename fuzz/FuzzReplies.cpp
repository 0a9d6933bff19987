// Feeds arbitrary bytes to Parse of every reply class. A failed reply (EFlickrError) is an answer; any
// other exception, a crash, a leak or a hang is a fault.
#include "service/Flickr.h"
#include "service/FlickrAuth.h"
#include "service/FlickrNotes.h"
#include "service/FlickrPhoto.h"
#include "service/FlickrPhotoList.h"
#include "service/FlickrSizes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Reads every text a reader filled, so the sanitizers see any bad string.
size_t touch(const std::string& text) {
    // Adds the first and last byte of a text, so "ab" gives 97 + 98 = 195 and an empty text gives
    // 0; both ends of each filled string are read.
    return text.empty() ? 0 : static_cast<unsigned char>(text.front()) + static_cast<unsigned char>(text.back());
}

// Sums every string field of a photo with its counters, then walks its notes, tags and URLs, so
// one call reads all that Parse can fill.
size_t touch(const TFlickrPhoto& p) {
    size_t sum = 0;
    for (const std::string* field : {&p.Id,
                                     &p.OwnerNsid,
                                     &p.OwnerUsername,
                                     &p.OwnerRealname,
                                     &p.OwnerLocation,
                                     &p.Secret,
                                     &p.OriginalSecret,
                                     &p.Server,
                                     &p.Title,
                                     &p.Description,
                                     &p.IsPublic,
                                     &p.IsFriend,
                                     &p.IsFamily,
                                     &p.IsFavorite,
                                     &p.License,
                                     &p.Rotation,
                                     &p.DatePosted,
                                     &p.DateTaken,
                                     &p.TakenGranularity,
                                     &p.PermComment,
                                     &p.PermAddMeta,
                                     &p.CanComment,
                                     &p.CanAddMeta,
                                     &p.IsPrimary}) {
        sum += touch(*field);
    }
    // The numeric fields are folded in too, so an unset value is read and shows up under the
    // memory sanitizer.
    sum += static_cast<size_t>(p.LastUpdate) + static_cast<size_t>(p.Comments);
    // Notes, Tags and Urls are walked only when set; a reply without them leaves these null.
    if (p.Notes) {
        for (const auto& note : p.Notes->Items) {
            sum += touch(note->Id) + touch(note->Author) + touch(note->AuthorName) + touch(note->Text);
            sum += static_cast<size_t>(note->X + note->Y + note->W + note->H);
        }
    }
    if (p.Tags) {
        for (const auto& tag : p.Tags->Items) {
            sum += touch(tag->Id) + touch(tag->Author) + touch(tag->Raw) + static_cast<size_t>(tag->Count);
        }
    }
    if (p.Urls) {
        // The URL list is reached by index through Count and Item rather than through Items.
        for (int i = 0; i < p.Urls->Count(); ++i) {
            sum += touch(p.Urls->Item(i).UrlType) + touch(p.Urls->Item(i).Url);
        }
    }
    return sum;
}

// True when Parse finished, false when it threw EFlickrError; any other exception leaves this
// function and the fuzzer reports it. The client's LastError is the slot the reader fills on a
// failed reply.
template <typename Reader> bool parse(Reader& reader, const std::string& xml, TFlickr& client) {
    try {
        reader.Parse(xml, client.LastError);
        return true;
    } catch (const EFlickrError&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    // Nothing listens on port 9; the client is only the readers' back reference and never sends.
    TFlickr client("key", "secret", "http://127.0.0.1:9", transport::Timeouts{});
    // Volatile, so each sum is really stored and the reads behind it cannot be dropped.
    volatile size_t sink = 0;

    TFlickrPhotoList list(&client);
    if (parse(list, xml, client)) {
        sink = sink + static_cast<size_t>(list.Page + list.Pages + list.PerPage + list.Total);
        for (int i = 0; i < list.Count(); ++i) {
            sink = sink + touch(list.Photo(i));
        }
    }
    // LastError is read whether the list parsed or not, since a failed reply is what fills it.
    sink = sink + touch(client.LastError.Response) + touch(client.LastError.Code) + touch(client.LastError.Msg);

    TFlickrPhoto photo(&client, "1");
    // The same bytes go to every reader in turn, each with a fresh object, except that client and
    // its LastError are shared by all.
    if (parse(photo, xml, client)) {
        sink = sink + touch(photo);
        // A second read rebuilds the lists from scratch.
        parse(photo, xml, client);
        // The photo is read again after the second Parse, so lists it rebuilt are walked once
        // more.
        sink = sink + touch(photo);
    }

    TFlickrSizeList sizes(&client);
    if (parse(sizes, xml, client)) {
        for (int i = 0; i < sizes.Count(); ++i) {
            const TFlickrSize& s = sizes.Item(i);
            sink = sink + touch(s.Label) + touch(s.Source) + touch(s.Url) + static_cast<size_t>(s.Width + s.Height);
        }
    }

    TFlickrTagList tags(&client);
    if (parse(tags, xml, client)) {
        for (const auto& tag : tags.Items) {
            sink = sink + touch(tag->Author) + touch(tag->Raw) + static_cast<size_t>(tag->Count);
        }
    }

    TFlickrUrlList urls(&client);
    // Nothing of the URL list or the client is read back: only a crash, a leak or a stray
    // exception would count.
    parse(urls, xml, client);
    parse(client, xml, client);

    // Auth is dereferenced without a check, and its reply fills the client's Frob, Token, Perms
    // and user fields, which are read after.
    if (parse(*client.Auth, xml, client)) {
        sink = sink + touch(client.Frob) + touch(client.Token) + touch(client.Perms) + touch(client.UserNsid) +
               touch(client.UserName) + touch(client.FullName);
    }
    (void)sink;
    // Zero for every input: faults end the run through the sanitizers or an exception, not through
    // the result.
    return 0;
}
