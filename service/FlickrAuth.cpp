/*
 * Scans an authentication reply into the client's identity fields. Attributes of each attributed
 * "user" tag are copied every time one appears, while the text of "frob", "token" and "perms" goes
 * through keepFirst, so a field that already holds a real value keeps it across later replies.
 */
#include "service/FlickrAuth.h"

#include "service/Flickr.h"
#include "service/FlickrPhoto.h"

namespace {

// Keeps the first value a client ever reads: a field that is empty or not loaded takes the content.
void keepFirst(std::string& field, const std::string& content) {
    if (field.empty() || field == NotLoaded) {
        field = content;
    }
}

} // namespace

void TFlickrAuth::ReadXml() {
    while (Parser->Scan()) {
        const TXmlPart part = Parser->PartType();
        const std::string& name = Parser->CurName();
        if (part == TXmlPart::StartTag || part == TXmlPart::EmptyTag) {
            // A "user" tag without attributes is skipped, and ReadStrAttr leaves a field alone
            // when its attribute is missing, so a partial tag keeps the earlier values.
            if (name == "user" && Parser->CurAttr().Count() > 0) {
                ReadStrAttr("nsid", Flickr->UserNsid);
                ReadStrAttr("username", Flickr->UserName);
                ReadStrAttr("fullname", Flickr->FullName);
            }
        } else if (part == TXmlPart::Content || part == TXmlPart::CData) {
            if (name == "frob") {
                keepFirst(Flickr->Frob, Parser->CurContent());
            } else if (name == "token") {
                keepFirst(Flickr->Token, Parser->CurContent());
            } else if (name == "perms") {
                keepFirst(Flickr->Perms, Parser->CurContent());
            }
        }
    }
}
