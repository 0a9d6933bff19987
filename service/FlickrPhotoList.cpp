/*
 * Reads one page of a photo listing. Page counters come from any attributed "photos" tag, and each
 * attributed "photo" tag becomes a TFlickrPhoto owned by the list, with only the entry's
 * attributes filled and the rest left NotLoaded for the photo's getters to fetch later.
 * FlickrSortOrderName maps the sort enum to its wire text.
 */
#include "service/FlickrPhotoList.h"

TFlickrPhoto& TFlickrPhotoList::Photo(int index) const {
    return FlickrListItem(Items, index);
}

void TFlickrPhotoList::ReadXml() {
    while (Parser->Scan()) {
        const TXmlPart part = Parser->PartType();
        // Content and bare tags are skipped, so a "photo" without attributes adds no entry.
        if ((part != TXmlPart::StartTag && part != TXmlPart::EmptyTag) || Parser->CurAttr().Count() == 0) {
            continue;
        }
        const std::string& name = Parser->CurName();
        if (name == "photos") {
            ReadIntAttr("page", Page);
            ReadIntAttr("pages", Pages);
            ReadIntAttr("perpage", PerPage);
            ReadIntAttr("total", Total);
        } else if (name == "photo") {
            // "photo" need not lie inside "photos". An entry's "icon_server" is the owner's buddy-icon server,
            // not the photo's, so it is not read: Server keeps the server that the image addresses need.
            auto photo = std::make_unique<TFlickrPhoto>(Flickr);
            // Reply names differ from field names here: "date_upload" fills DatePosted and
            // "owner_name" fills OwnerUsername. A "title" attribute marks Title as loaded, so
            // GetTitle does not fetch.
            ReadStrAttr("id", photo->Id);
            ReadStrAttr("owner", photo->OwnerNsid);
            ReadStrAttr("secret", photo->Secret);
            ReadStrAttr("originalsecret", photo->OriginalSecret);
            ReadStrAttr("server", photo->Server);
            ReadStrAttr("title", photo->Title);
            ReadStrAttr("ispublic", photo->IsPublic);
            ReadStrAttr("isfriend", photo->IsFriend);
            ReadStrAttr("isfamily", photo->IsFamily);
            ReadStrAttr("isprimary", photo->IsPrimary);
            ReadStrAttr("license", photo->License);
            ReadStrAttr("date_upload", photo->DatePosted);
            ReadStrAttr("date_taken", photo->DateTaken);
            ReadStrAttr("owner_name", photo->OwnerUsername);
            Items.push_back(std::move(photo));
        }
    }
}

const char* FlickrSortOrderName(TFlickrSortOrder order) {
    switch (order) {
    case TFlickrSortOrder::DatePostedAsc:
        return "date-posted-asc";
    case TFlickrSortOrder::DatePostedDesc:
        return "date-posted-desc";
    case TFlickrSortOrder::DateTakenAsc:
        return "date-taken-asc";
    case TFlickrSortOrder::DateTakenDesc:
        return "date-taken-desc";
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer.
    return "";
}
