#pragma once

#include "service/XmlScanner.h"

#include <string>
#include <vector>

namespace xmltrace {

// One line per part, compact enough to compare whole documents in a table:
// "<name a=v>", "<name/>", "</name>", "text(owner):...", "cdata(owner):...", "comment:...", "pi:...",
// "decl:...", "doctype:...". Content parts name the scanner's current element in brackets.
inline std::string describe(const TXmlScanner& scanner) {
    std::string attrs;
    for (int i = 0; i < scanner.CurAttr().Count(); ++i) {
        attrs += " " + scanner.CurAttr().Name(i) + "=" + scanner.CurAttr().Value(i);
    }
    switch (scanner.PartType()) {
    case TXmlPart::StartTag:
        return "<" + scanner.CurName() + attrs + ">";
    case TXmlPart::EmptyTag:
        return "<" + scanner.CurName() + attrs + "/>";
    case TXmlPart::EndTag:
        return "</" + scanner.CurName() + ">";
    case TXmlPart::Content:
        return "text(" + scanner.CurName() + "):" + scanner.CurContent();
    case TXmlPart::CData:
        return "cdata(" + scanner.CurName() + "):" + scanner.CurContent();
    case TXmlPart::Comment:
        return "comment:" + scanner.CurContent();
    case TXmlPart::ProcessingInstruction:
        return "pi:" + scanner.CurContent();
    case TXmlPart::Declaration:
        return "decl:" + scanner.CurContent();
    case TXmlPart::Doctype:
        return "doctype:" + scanner.CurContent();
    case TXmlPart::None:
        break;
    }
    return "none";
}

// Scans the whole document. Every part takes at least one byte, so a scan that delivers more parts
// than the document has bytes is stuck; it is cut off there and the extra line "STUCK" reports it.
inline std::vector<std::string> trace(const std::string& document, bool normalize) {
    TXmlScanner scanner(document);
    scanner.SetNormalize(normalize);
    std::vector<std::string> parts;
    while (scanner.Scan()) {
        parts.push_back(describe(scanner));
        if (parts.size() > document.size()) {
            parts.push_back("STUCK");
            break;
        }
    }
    return parts;
}

} // namespace xmltrace
