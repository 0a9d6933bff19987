/*
 * Implements a photo that loads itself on demand: a field starts as NotLoaded (texts),
 * NotLoadedNumber (integers) or absent (lists), and a getter asks the client for the photo's
 * information or sizes only while its field still holds that marker. The client hands the reply to
 * Parse, which runs ReadXml here. ReadXml overwrites only the fields whose attributes or elements
 * appear and rebuilds the note, tag and URL lists. Client() guards every load against a photo made
 * without a client.
 */
#include "service/FlickrPhoto.h"

#include "service/Flickr.h"

#include <stdexcept>

namespace {

bool isTag(TXmlPart part) {
    return part == TXmlPart::StartTag || part == TXmlPart::EmptyTag;
}

bool isText(TXmlPart part) {
    return part == TXmlPart::Content || part == TXmlPart::CData;
}

} // namespace

TFlickrPhoto::TFlickrPhoto(TFlickr* flickr) : TFlickrPhoto(flickr, NotLoaded) {}

// Reset fills the other fields with not-loaded markers; Id, Secret and IsPrimary are set here
// because Reset leaves them alone.
TFlickrPhoto::TFlickrPhoto(TFlickr* flickr, const std::string& id)
    : Id(id), Secret(NotLoaded), IsPrimary(NotLoaded), Flickr(flickr) {
    Reset();
}

TFlickrPhoto::~TFlickrPhoto() = default;

void TFlickrPhoto::Reset() {
    for (std::string* field :
         {&OwnerNsid,   &OwnerUsername, &OriginalSecret,   &OwnerRealname, &OwnerLocation, &Server,     &Title,
          &Description, &IsPublic,      &IsFriend,         &IsFamily,      &IsFavorite,    &License,    &Rotation,
          &DatePosted,  &DateTaken,     &TakenGranularity, &PermComment,   &PermAddMeta,   &CanComment, &CanAddMeta}) {
        *field = NotLoaded;
    }
    // Integers use -2, so a loaded -1 (a value that is not a number) stays distinct from not
    // loaded.
    LastUpdate = NotLoadedNumber;
    Comments = NotLoadedNumber;
    Notes.reset();
    Tags.reset();
    Urls.reset();
    Sizes.reset();
}

void TFlickrPhoto::ReadXml() {
    // Fresh lists replace and free any earlier ones, and Sizes is left as it is. Scalar fields are
    // not reset, so a field missing from this reply keeps its earlier value.
    Notes = std::make_unique<TFlickrNoteList>(Flickr);
    Tags = std::make_unique<TFlickrTagList>(Flickr);
    Urls = std::make_unique<TFlickrUrlList>(Flickr);
    // The entry that content of "note", "tag" or "url" belongs to: the last one created.
    TFlickrNote* note = nullptr;
    TFlickrTag* tag = nullptr;
    TFlickrUrl* url = nullptr;

    while (Parser->Scan()) {
        const TXmlPart part = Parser->PartType();
        const std::string& name = Parser->CurName();
        if (isTag(part)) {
            // Only attributed tags are read for attributes; the title, description and comments
            // checks below run for any tag.
            if (Parser->CurAttr().Count() > 0) {
                if (name == "photo") {
                    ReadStrAttr("nsid", Id);
                    ReadStrAttr("secret", Secret);
                    ReadStrAttr("originalsecret", OriginalSecret);
                    ReadStrAttr("server", Server);
                    ReadStrAttr("isfavorite", IsFavorite);
                    ReadStrAttr("license", License);
                    ReadStrAttr("rotation", Rotation);
                } else if (name == "owner") {
                    ReadStrAttr("nsid", OwnerNsid);
                    ReadStrAttr("username", OwnerUsername);
                    ReadStrAttr("realname", OwnerRealname);
                    ReadStrAttr("location", OwnerLocation);
                } else if (name == "visibility") {
                    ReadStrAttr("ispublic", IsPublic);
                    ReadStrAttr("isfriend", IsFriend);
                    ReadStrAttr("isfamily", IsFamily);
                } else if (name == "dates") {
                    ReadStrAttr("posted", DatePosted);
                    ReadStrAttr("taken", DateTaken);
                    ReadStrAttr("takengranularity", TakenGranularity);
                    ReadIntAttr("lastupdate", LastUpdate);
                } else if (name == "permissions") {
                    ReadStrAttr("permcomment", PermComment);
                    ReadStrAttr("permaddmeta", PermAddMeta);
                } else if (name == "editability") {
                    ReadStrAttr("cancomment", CanComment);
                    ReadStrAttr("canaddmeta", CanAddMeta);
                } else if (name == "note") {
                    Notes->Items.push_back(std::make_unique<TFlickrNote>(Flickr));
                    // The pointer targets the heap object, not the vector slot, so it stays valid
                    // as Items grows.
                    note = Notes->Items.back().get();
                    ReadStrAttr("id", note->Id);
                    ReadStrAttr("author", note->Author);
                    ReadStrAttr("authorname", note->AuthorName);
                    ReadIntAttr("x", note->X);
                    ReadIntAttr("y", note->Y);
                    ReadIntAttr("w", note->W);
                    ReadIntAttr("h", note->H);
                } else if (name == "tag") {
                    Tags->Items.push_back(std::make_unique<TFlickrTag>(Flickr));
                    tag = Tags->Items.back().get();
                    ReadStrAttr("id", tag->Id);
                    ReadStrAttr("author", tag->Author);
                    ReadStrAttr("raw", tag->Raw);
                } else if (name == "url") {
                    Urls->Items.push_back(std::make_unique<TFlickrUrl>(Flickr));
                    url = Urls->Items.back().get();
                    ReadStrAttr("type", url->UrlType);
                }
            }
            // An element that is present but empty still counts as loaded.
            if (name == "title") {
                Title.clear();
            } else if (name == "description") {
                Description.clear();
            } else if (name == "comments") {
                // An empty "comments" element leaves -1; for <comments>7</comments> the content
                // part follows and sets 7.
                Comments = -1;
            }
        } else if (isText(part)) {
            const std::string& content = Parser->CurContent();
            if (name == "title") {
                Title = content;
            } else if (name == "description") {
                Description = content;
            } else if (name == "comments") {
                int32_t number = 0;
                // Text such as "12x" also gives -1, the same as an empty element.
                Comments = TryParseDecimal(content, number) ? number : -1;
            } else if (name == "note" && note != nullptr) {
                // Each content part replaces Text, while a tag or URL keeps only its first
                // content.
                note->Text = content;
            } else if (name == "tag" && tag != nullptr && tag->Raw.empty()) {
                // The content fills Raw only when the "raw" attribute was absent or empty.
                tag->Raw = content;
            } else if (name == "url" && url != nullptr && url->Url.empty()) {
                url->Url = content;
            }
        }
    }
}

TFlickr& TFlickrPhoto::Client() const {
    // A photo built without a client cannot load, so this throws std::logic_error rather than
    // dereferencing null.
    if (Flickr == nullptr) {
        throw std::logic_error("The photo has no client to load its information with");
    }
    return *Flickr;
}

void TFlickrPhoto::LoadInfo() {
    // The bool from PhotosGetInfo is ignored; a failed load reaches the caller as an exception.
    Client().PhotosGetInfo(*this);
}

const std::string& TFlickrPhoto::GetTitle() {
    // A field that the reply lacked stays NotLoaded, so every later call of this getter loads
    // again.
    if (Title == NotLoaded) {
        LoadInfo();
    }
    return Title;
}

const std::string& TFlickrPhoto::GetSecret() {
    if (Secret == NotLoaded) {
        LoadInfo();
    }
    return Secret;
}

const std::string& TFlickrPhoto::GetServer() {
    if (Server == NotLoaded) {
        LoadInfo();
    }
    return Server;
}

const std::string& TFlickrPhoto::GetOwnerRealname() {
    if (OwnerRealname == NotLoaded) {
        LoadInfo();
    }
    return OwnerRealname;
}

const std::string& TFlickrPhoto::GetOwnerUsername() {
    if (OwnerUsername == NotLoaded) {
        LoadInfo();
    }
    return OwnerUsername;
}

TFlickrUrlList& TFlickrPhoto::GetUrls() {
    // ReadXml creates Urls at its start, so after one load this getter does not fetch again, even
    // for a photo without URLs.
    if (!Urls) {
        LoadInfo();
    }
    return *Urls;
}

TFlickrSizeList& TFlickrPhoto::GetSizes() {
    // Sizes come from their own request; PhotosGetSizes drops the list when its reply fails, so a
    // later call retries.
    if (!Sizes) {
        Client().PhotosGetSizes(*this);
    }
    return *Sizes;
}
