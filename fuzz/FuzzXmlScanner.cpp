// Scans arbitrary bytes with the XML scanner, with and without normalising. The scanner must never throw,
// must end, must give the same parts when it starts over and when it scans the text in place, and must
// keep its promises about normalised content and the current element's name.
#include "service/XmlScanner.h"

#include "FuzzScratch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// One scanned part captured by value, so that two whole scans can be compared with ==; attributes
// keep their scan order, so the same attributes in another order count as a difference.
struct Part {
    TXmlPart kind;
    std::string name;
    std::string content;
    std::vector<std::pair<std::string, std::string>> attrs;
    bool operator==(const Part& o) const {
        return kind == o.kind && name == o.name && content == o.content && attrs == o.attrs;
    }
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Scans until Scan returns false, copying each part and checking its promises on the way.
// lastTagName starts empty, so content before any tag must carry an empty name, and after "<a>"
// content must carry "a".
std::vector<Part> scanAll(TXmlScanner& scanner) {
    std::vector<Part> parts;
    std::string lastTagName;
    while (scanner.Scan()) {
        Part p{scanner.PartType(), scanner.CurName(), scanner.CurContent(), {}};
        const TXmlAttrList& attrs = scanner.CurAttr();
        for (int i = 0; i < attrs.Count(); ++i) {
            p.attrs.emplace_back(attrs.Name(i), attrs.Value(i));
        }
        switch (p.kind) {
        case TXmlPart::StartTag:
        case TXmlPart::EmptyTag:
        case TXmlPart::EndTag:
            lastTagName = p.name;
            break;
        case TXmlPart::Content:
        case TXmlPart::CData:
            // A reader learns whose text this is from the name of the last tag.
            if (p.name != lastTagName) {
                fuzzsupport::finding("a content part changed the current element's name");
            }
            break;
        case TXmlPart::None:
            fuzzsupport::finding("Scan returned true with no part");
        default:
            break;
        }
        // Normalised content must be non-empty, have no space at either end, contain no tab, CR or
        // LF at all, and have no space right after a blank; "a  b" is reported at index 2.
        if (p.kind == TXmlPart::Content && scanner.Normalize()) {
            const std::string& c = p.content;
            if (c.empty() || c.front() == ' ' || c.back() == ' ') {
                fuzzsupport::finding("normalised content is empty or not trimmed");
            }
            for (std::size_t i = 0; i < c.size(); ++i) {
                if (c[i] == '\t' || c[i] == '\r' || c[i] == '\n' || (c[i] == ' ' && i > 0 && isBlank(c[i - 1]))) {
                    fuzzsupport::finding("normalised content keeps a run of blanks");
                }
            }
        }
        parts.push_back(std::move(p));
    }
    // Once Scan has returned false, the part kind must fall back to None.
    if (scanner.PartType() != TXmlPart::None) {
        fuzzsupport::finding("the part kind is not None after the end");
    }
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Both modes run the same checks: scan to the end, scan again after StartScan, and scan a
    // second scanner that works in place.
    for (bool normalize : {false, true}) {
        TXmlScanner scanner(text);
        scanner.SetNormalize(normalize);
        const std::vector<Part> first = scanAll(scanner);
        // Scan must keep answering false after the end, not wrap round to the start.
        if (scanner.Scan()) {
            fuzzsupport::finding("Scan found a part after the end");
        }
        // StartScan rewinds the same scanner; its parts must equal those of the first pass.
        scanner.StartScan();
        if (!(scanAll(scanner) == first)) {
            fuzzsupport::finding("a second scan of the same text gave other parts");
        }
        if (scanner.Text() != text) {
            fuzzsupport::finding("the scanner changed its text");
        }
        // The in-place scanner works on text's own buffer, which the pointer comparison confirms,
        // so text must outlive inPlace.
        TXmlScanner inPlace(TXmlScanner::InPlace{}, text);
        inPlace.SetNormalize(normalize);
        if (!(scanAll(inPlace) == first) || inPlace.Text().data() != text.data()) {
            fuzzsupport::finding("scanning the text in place gave other parts");
        }
    }
    return 0;
}
