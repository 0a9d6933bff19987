/*
 * Holds the shared list-index error and the reader of a tag listing, which gives each tag the id
 * of the most recent "who" seen before it.
 */
#include "service/FlickrNotes.h"

#include <stdexcept>

void ThrowListIndexError(int index) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

TFlickrUrl& TFlickrUrlList::Item(int index) const {
    return FlickrListItem(Items, index);
}

void TFlickrTagList::ReadXml() {
    // Empty until a "who" with an id appears, so tags before any "who" get an empty Author;
    // nothing clears it when a "who" closes.
    std::string author; // the "who" the following tags belong to
    while (Parser->Scan()) {
        const TXmlPart part = Parser->PartType();
        const std::string& name = Parser->CurName();
        const bool hasAttributes = Parser->CurAttr().Count() > 0;
        if (part == TXmlPart::StartTag || part == TXmlPart::EmptyTag) {
            if (name == "who" && hasAttributes) {
                ReadStrAttr("id", author);
            } else if (name == "tag") {
                auto tag = std::make_unique<TFlickrTag>(Flickr);
                tag->Author = author;
                // A tag without attributes still becomes an entry with Count 0, so its text can
                // land on it.
                if (hasAttributes) {
                    ReadIntAttr("count", tag->Count);
                    ReadStrAttr("raw", tag->Raw);
                }
                Items.push_back(std::move(tag));
            }
        } else if ((part == TXmlPart::Content || part == TXmlPart::CData) && name == "tag" && !Items.empty()) {
            std::string& raw = Items.back()->Raw;
            // A "raw" attribute wins over the text, which goes to the last tag created; for
            // <tag>sea</tag> with no raw, Raw becomes "sea".
            if (raw.empty()) {
                raw = Parser->CurContent();
            }
        }
    }
}
