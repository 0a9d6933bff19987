#pragma once

#include "service/XmlScanner.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// The last service error a client met: the failed reply and what it said.
struct TFlickrError {
    std::string Response; // the failed reply, every line feed turned into CR+LF
    std::string Code;     // the service's error code, as text
    std::string Msg;      // the service's error message
};

// Raised for a reply that reports a service error; the message is Code "=" Msg.
class EFlickrError : public std::runtime_error {
public:
    // Carries the message as given.
    explicit EFlickrError(const std::string& message) : std::runtime_error(message) {}
    // Builds the message Code "=" Msg from an error record; for a refused API key (code 100) it goes on to
    // say where the key is set, so that the user can act on it.
    explicit EFlickrError(const TFlickrError& error) : std::runtime_error(messageOf(error)) {}

    static std::string messageOf(const TFlickrError& error);
};

// Reads text as a whole decimal 32-bit integer (optional sign, digits only); false when it is not one.
bool TryParseDecimal(const std::string& text, int32_t& value);

// Base of every object filled from a service reply. Parse checks the reply for the service's failure
// forms and raises EFlickrError for them; any other reply is handed to the object's own ReadXml, which
// loops over Parser's parts.
class TFlickrXml {
public:
    TFlickrXml();
    virtual ~TFlickrXml();
    TFlickrXml(const TFlickrXml&) = delete;
    TFlickrXml& operator=(const TFlickrXml&) = delete;

    // Clears error, then raises EFlickrError (filling error) for a failed reply, else runs ReadXml over it.
    // A reply handed over with std::move is read without a copy of it.
    void Parse(std::string xml, TFlickrError& error);

    // Stores the text in Xml (taking it over when moved in) and creates Parser over it, normalising,
    // before the first part. The scanner reads Xml where it lies, so Xml stays as it is until CloseXml.
    void OpenXml(std::string xml);
    // Frees Parser.
    void CloseXml();

    // Copies the current tag's attribute of exactly this name into field; leaves field alone when absent.
    void ReadStrAttr(const std::string& name, std::string& field);
    // Stores the attribute read as a decimal integer, -1 when it is not one; leaves field alone when absent.
    void ReadIntAttr(const std::string& name, int32_t& field);

    // Reads the "<rsp stat="fail"><err code=".." msg=".."/></rsp>" form into error.
    void ReadRspError(std::string xml, TFlickrError& error);
    // Reads the "<status>fail</status><error>..</error><verbose>..</verbose>" form into error.
    void ReadStatusError(std::string xml, TFlickrError& error);

    // The object's reader, run between OpenXml and CloseXml; does nothing here.
    virtual void ReadXml();

    std::string Xml;                     // the reply text most recently handed to the scanner
    std::unique_ptr<TXmlScanner> Parser; // valid only while a reader runs
};
