/*
 * Builds the XML replies of the REST interface from request parameters and the catalogue.
 * answerRest checks api_key, then dispatches on method: getList for the interestingness list, or
 * getInfo and getSizes after the photo is looked up by photo_id. Every reply starts with the same
 * XML declaration and is either an ok wrapper from okReply around the method's body or a fail
 * element from failReply. Attribute values and element text go through xmlEscape, mostly via attr.
 * No state is kept between calls, and each reply is returned whole as a string.
 */
#include "Replies.h"

#include "Images.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace photoservice {

namespace {

// Shared by okReply and failReply, so every reply starts with the same declaration.
const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";

// Builds one element's attribute list: attr("id", x) gives ` id="x"` with the value escaped.
std::string attr(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + xmlEscape(value) + "\"";
}

// The body is placed between the tags unchanged; each builder ends its body with a newline so the
// closing tag starts a fresh line.
std::string okReply(const std::string& body) {
    return std::string(kDeclaration) + "<rsp stat=\"ok\">\n" + body + "</rsp>\n";
}

// A missing parameter and one given as empty both come back as an empty string, so callers cannot
// tell the two apart.
std::string param(const Params& params, const std::string& name) {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

// A positive decimal number, or the fallback for an empty, malformed or non-positive value.
int positive(const std::string& text, int fallback) {
    // The nine-digit limit keeps stoi from overflowing int, since 999999999 fits; "0", "-3" and
    // "1e2" all give the fallback, while "0012" gives 12.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
        return fallback;
    }
    const int n = std::stoi(text);
    return n > 0 ? n : fallback;
}

// "license, date_taken,,license" gives {"date_taken", "license"}: items are trimmed of spaces,
// empty ones dropped and duplicates collapse in the set. For an all-space item find_first_not_of
// returns npos, which erases the whole item, and the trailing trim then erases from npos + 1, that
// is 0.
std::set<std::string> splitExtras(const std::string& text) {
    std::set<std::string> extras;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (!item.empty()) {
            extras.insert(item);
        }
    }
    return extras;
}

// The fixed attributes are always written; an extra adds its attribute only when named,
// original_format adds two, and unknown extras are ignored.
std::string listEntry(const Photo& p, const std::set<std::string>& extras) {
    std::string out = "\t<photo" + attr("id", p.id) + attr("owner", p.ownerNsid) + attr("secret", p.secret) +
                      attr("server", p.server) + attr("farm", "1") + attr("title", p.title) + attr("ispublic", "1") +
                      attr("isfriend", "0") + attr("isfamily", "0");
    if (extras.count("license")) {
        out += attr("license", p.license);
    }
    if (extras.count("date_upload")) {
        out += attr("date_upload", std::to_string(p.dateUploaded));
    }
    if (extras.count("date_taken")) {
        out += attr("date_taken", p.dateTaken);
    }
    if (extras.count("owner_name")) {
        out += attr("owner_name", p.username);
    }
    if (extras.count("original_format")) {
        out += attr("originalsecret", p.originalSecret) + attr("originalformat", "jpg");
    }
    return out + " />\n";
}

// An empty date gives the undated list; a date is checked only when given. per_page defaults to
// 100 and is capped at 500, and page has no upper bound, so with 60 photos and per_page 21 there
// are 3 pages, page 3 lists the 18 photos from index 42 on, and page 4 lists none with the same
// counts.
std::string getList(const RestContext& context, const Params& params) {
    const std::string date = param(params, "date");
    if (!date.empty() && !isValidDate(date)) {
        return failReply(1, "Not a valid date string.");
    }
    const std::vector<const Photo*> list = context.catalogue.listForDate(date);
    const int perPage = std::min(positive(param(params, "per_page"), 100), 500);
    const int page = positive(param(params, "page"), 1);
    const int total = static_cast<int>(list.size());
    const int pages = (total + perPage - 1) / perPage;
    const std::set<std::string> extras = splitExtras(param(params, "extras"));

    std::string body = "<photos" + attr("page", std::to_string(page)) + attr("pages", std::to_string(pages)) +
                       attr("perpage", std::to_string(perPage)) + attr("total", std::to_string(total)) + ">\n";
    // Computed in long long because page can be as large as 999999999, and times 500 that would
    // overflow int.
    const long long first = static_cast<long long>(page - 1) * perPage;
    for (long long i = first; i < first + perPage && i < total; ++i) {
        body += listEntry(*list[static_cast<size_t>(i)], extras);
    }
    return okReply(body + "</photos>\n");
}

// The InfoFails quirk answers with fail code 2 instead of the photo, and the NoOwner quirk leaves
// out the owner element entirely.
std::string getInfo(const RestContext& context, const Photo& p) {
    if (p.quirk == Quirk::InfoFails) {
        return failReply(2, "Permission denied");
    }
    const std::string base = context.baseUrl;
    std::string body =
        "<photo" + attr("id", p.id) + attr("secret", p.secret) + attr("server", p.server) + attr("farm", "1") +
        attr("dateuploaded", std::to_string(p.dateUploaded)) + attr("isfavorite", "0") + attr("license", p.license) +
        attr("safety_level", "0") + attr("rotation", "0") + attr("originalsecret", p.originalSecret) +
        attr("originalformat", "jpg") + attr("views", std::to_string(p.comments * 37)) + attr("media", "photo") + ">\n";
    if (p.quirk != Quirk::NoOwner) {
        body += "\t<owner" + attr("nsid", p.ownerNsid) + attr("username", p.username) + attr("realname", p.realname) +
                attr("location", p.location) + attr("iconserver", "0") + attr("iconfarm", "0") + " />\n";
    }
    body += "\t<title>" + xmlEscape(p.title) + "</title>\n";
    body += "\t<description>" + xmlEscape(p.description) + "</description>\n";
    body += "\t<visibility ispublic=\"1\" isfriend=\"0\" isfamily=\"0\" />\n";
    body += "\t<dates" + attr("posted", std::to_string(p.dateUploaded)) + attr("taken", p.dateTaken) +
            attr("takengranularity", "0") + attr("takenunknown", "0") +
            attr("lastupdate", std::to_string(p.dateUploaded + 86400)) + " />\n";
    body += "\t<permissions permcomment=\"3\" permaddmeta=\"2\" />\n";
    body += "\t<editability cancomment=\"0\" canaddmeta=\"0\" />\n";
    body += "\t<publiceditability cancomment=\"1\" canaddmeta=\"0\" />\n";
    body += "\t<comments>" + std::to_string(p.comments) + "</comments>\n";
    body += "\t<notes>\n";
    for (const Note& n : p.notes) {
        body += "\t\t<note" + attr("id", n.id) + attr("author", p.ownerNsid) + attr("authorname", p.username) +
                attr("x", std::to_string(n.x)) + attr("y", std::to_string(n.y)) + attr("w", std::to_string(n.w)) +
                attr("h", std::to_string(n.h)) + ">" + xmlEscape(n.text) + "</note>\n";
    }
    body += "\t</notes>\n\t<people haspeople=\"0\" />\n\t<tags>\n";
    for (const Tag& t : p.tags) {
        body += "\t\t<tag" + attr("id", t.id) + attr("author", p.ownerNsid) + attr("authorname", p.username) +
                attr("raw", t.raw) + attr("machine_tag", "0") + ">" + xmlEscape(t.text) + "</tag>\n";
    }
    body += "\t</tags>\n\t<urls>\n";
    for (const PhotoUrl& u : p.urls) {
        // An empty url gives an empty url element; any other is a path, prefixed here with the
        // server's base URL.
        body += "\t\t<url" + attr("type", u.type) + ">" + (u.url.empty() ? "" : xmlEscape(base + u.url)) + "</url>\n";
    }
    body += "\t</urls>\n\t<media>photo</media>\n</photo>\n";
    return okReply(body);
}

// The NoSizes quirk gives an empty sizes element. Dereferencing size needs no check because each
// suffix comes from sizeKinds, and imageSize returns a value for every suffix of that table.
std::string getSizes(const RestContext& context, const Photo& p) {
    std::string body = "<sizes canblog=\"0\" canprint=\"0\" candownload=\"1\">\n";
    if (p.quirk != Quirk::NoSizes) {
        for (const SizeKind& kind : sizeKinds()) {
            const auto size = imageSize(p, kind.suffix);
            const std::string page = "/photos/" + p.ownerNsid + "/" + p.id + "/sizes/" + kind.suffix + "/";
            body += "\t<size" + attr("label", kind.label) + attr("width", std::to_string(size->first)) +
                    attr("height", std::to_string(size->second)) +
                    attr("source", context.baseUrl + imagePath(p, kind.suffix)) + attr("url", context.baseUrl + page) +
                    attr("media", "photo") + " />\n";
        }
    }
    return okReply(body + "</sizes>\n");
}

} // namespace

// Escapes the five characters XML reserves; every other byte, control characters and non-ASCII
// included, is copied unchanged.
std::string xmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Also used by getList and getInfo, so method-level failures share the envelope of the checks in
// answerRest.
std::string failReply(int code, const std::string& message) {
    return std::string(kDeclaration) + "<rsp stat=\"fail\">\n\t<err" + attr("code", std::to_string(code)) +
           attr("msg", message) + " />\n</rsp>\n";
}

// The key is checked first, so a wrong key answers 100 even for an unknown method or photo, and an
// unknown method answers 112 before any photo lookup.
std::string answerRest(const RestContext& context, const Params& params) {
    if (param(params, "api_key") != context.apiKey) {
        return failReply(100, "Invalid API Key (Key has invalid format)");
    }
    const std::string method = param(params, "method");
    if (method == "flickr.interestingness.getList") {
        return getList(context, params);
    }
    if (method != "flickr.photos.getInfo" && method != "flickr.photos.getSizes") {
        return failReply(112, "Method \"" + method + "\" not found");
    }
    const Photo* photo = context.catalogue.find(param(params, "photo_id"));
    if (photo == nullptr) {
        return failReply(1, "Photo not found");
    }
    return method == "flickr.photos.getInfo" ? getInfo(context, *photo) : getSizes(context, *photo);
}

} // namespace photoservice
