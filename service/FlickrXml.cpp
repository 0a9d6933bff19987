/*
 * Turns a service reply into either an EFlickrError or a run of the object's ReadXml. Parse looks
 * for the two failure markers as plain substrings; on a match it converts line feeds to CR+LF,
 * scans that text again with ReadRspError or ReadStatusError for the code and message, stores the
 * record and throws. Otherwise OpenXml keeps the text in Xml and builds the scanner over it,
 * ReadXml runs, and CloseXml frees the scanner whether ReadXml returns or throws.
 */
#include "service/FlickrXml.h"

#include "platform/Settings.h"

#include <limits>
#include <utility>

namespace {

// The service's two failure forms, searched byte for byte in this order.
const char kRspFail[] = "<rsp stat=\"fail\">";
const char kStatusFail[] = "<status>fail";

// The failed reply as kept in the error record: every line feed becomes CR+LF.
std::string withCrLf(const std::string& text) {
    std::string out;
    // Reserves one extra byte per 16 as a guess for line feeds; push_back still grows the string
    // when there are more.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            out.push_back('\r');
        }
        out.push_back(c);
    }
    return out;
}

bool isTag(const TXmlScanner& parser) {
    return parser.PartType() == TXmlPart::StartTag || parser.PartType() == TXmlPart::EmptyTag;
}

bool isText(const TXmlScanner& parser) {
    return parser.PartType() == TXmlPart::Content || parser.PartType() == TXmlPart::CData;
}

} // namespace

bool TryParseDecimal(const std::string& text, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // An empty text or a lone sign is not a number: "" and "-" both give false.
    if (i == text.size()) {
        return false;
    }
    // The negative limit is 2147483648, one more than the positive one, so "-2147483648" parses
    // while "2147483648" fails.
    const int64_t limit =
        negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        magnitude = magnitude * 10 + (text[i] - '0');
        // Checked after each digit, so magnitude stays below limit*10+10 and int64 cannot
        // overflow.
        if (magnitude > limit) {
            return false;
        }
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

std::string EFlickrError::messageOf(const TFlickrError& error) {
    std::string message = error.Code + "=" + error.Msg;
    if (error.Code == "100") {
        message += ". The service refused the API key: set the key of your account in the environment variable "
                   "MURALTO_API_KEY, or as api_key under [service] in " +
                   platform::Settings::configFilePath();
    }
    return message;
}

TFlickrXml::TFlickrXml() = default;

TFlickrXml::~TFlickrXml() = default;

void TFlickrXml::Parse(std::string xml, TFlickrError& error) {
    // Cleared first, so after a successful parse the record holds no older error.
    error = TFlickrError{};
    const bool rspFail = xml.find(kRspFail) != std::string::npos;
    if (rspFail || xml.find(kStatusFail) != std::string::npos) {
        std::string crLf = withCrLf(xml);
        // Frees the original reply before the second scan, so only the CR+LF copy is held.
        std::string().swap(xml); // the reply as it came is not needed any more
        TFlickrError fresh;
        if (rspFail) {
            ReadRspError(std::move(crLf), fresh);
        } else {
            ReadStatusError(std::move(crLf), fresh);
        }
        error = std::move(fresh);
        throw EFlickrError(error);
    }
    OpenXml(std::move(xml));
    // The catch frees the scanner when ReadXml throws, so Parser never outlives the read.
    try {
        ReadXml();
    } catch (...) {
        CloseXml();
        throw;
    }
    CloseXml();
}

void TFlickrXml::OpenXml(std::string xml) {
    Parser.reset(); // it may still look into the old text
    Xml = std::move(xml);
    Parser = std::make_unique<TXmlScanner>(TXmlScanner::InPlace{}, Xml);
    Parser->SetNormalize(true);
    Parser->StartScan();
}

void TFlickrXml::CloseXml() {
    Parser.reset();
}

void TFlickrXml::ReadStrAttr(const std::string& name, std::string& field) {
    if (const std::string* value = Parser->CurAttr().Find(name)) {
        field = *value;
    }
}

void TFlickrXml::ReadIntAttr(const std::string& name, int32_t& field) {
    if (const std::string* value = Parser->CurAttr().Find(name)) {
        int32_t number = 0;
        // For example "42" gives 42, while "4.2" or an empty value gives -1.
        field = TryParseDecimal(*value, number) ? number : -1;
    }
}

void TFlickrXml::ReadRspError(std::string xml, TFlickrError& error) {
    error.Response = xml;
    OpenXml(std::move(xml));
    while (Parser->Scan()) {
        // Each attributed "err" tag overwrites code and message, so when there are several the
        // last one wins.
        if (isTag(*Parser) && Parser->CurName() == "err" && Parser->CurAttr().Count() > 0) {
            ReadStrAttr("code", error.Code);
            ReadStrAttr("msg", error.Msg);
        }
    }
    CloseXml();
}

void TFlickrXml::ReadStatusError(std::string xml, TFlickrError& error) {
    error.Response = xml;
    OpenXml(std::move(xml));
    while (Parser->Scan()) {
        if (!isText(*Parser)) {
            continue;
        }
        if (Parser->CurName() == "error") {
            // Content parts are matched by the element they sit in; a later "error" or "verbose"
            // overwrites an earlier one.
            error.Code = Parser->CurContent();
        } else if (Parser->CurName() == "verbose") {
            error.Msg = Parser->CurContent();
        }
    }
    CloseXml();
}

void TFlickrXml::ReadXml() {}
