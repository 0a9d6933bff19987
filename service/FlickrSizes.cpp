/*
 * Reads a sizes reply: every attributed "size" tag becomes one owned TFlickrSize, in reply order,
 * and Item checks bounds through the shared list helper.
 */
#include "service/FlickrSizes.h"

#include "service/FlickrNotes.h"

TFlickrSize& TFlickrSizeList::Item(int index) const {
    return FlickrListItem(Items, index);
}

void TFlickrSizeList::ReadXml() {
    while (Parser->Scan()) {
        const TXmlPart part = Parser->PartType();
        // Content and all other tags are skipped, so the nesting of "size" does not matter.
        if ((part != TXmlPart::StartTag && part != TXmlPart::EmptyTag) || Parser->CurName() != "size" ||
            Parser->CurAttr().Count() == 0) {
            continue;
        }
        auto size = std::make_unique<TFlickrSize>(Flickr);
        ReadStrAttr("label", size->Label);
        ReadStrAttr("source", size->Source);
        ReadStrAttr("url", size->Url);
        ReadIntAttr("width", size->Width);
        ReadIntAttr("height", size->Height);
        Items.push_back(std::move(size));
    }
}
