#pragma once

#include "Catalogue.h"

#include <map>
#include <string>

namespace photoservice {

// One REST request's parameters by name (the first value of a repeated name wins).
using Params = std::map<std::string, std::string>;

// What every REST answer needs to know besides the parameters.
struct RestContext {
    const Catalogue& catalogue;
    std::string apiKey;  // the key a request must carry
    std::string baseUrl; // "http://127.0.0.1:PORT": the prefix of every address in a reply
};

// The reply XML (UTF-8, with a declaration) to one REST request: the method's "ok" form, or the failure
// form for a wrong key, an unknown method, an unknown photo or a bad argument.
std::string answerRest(const RestContext& context, const Params& params);

// The service's failure form with the given code and message.
std::string failReply(int code, const std::string& message);

// Text escaped for an XML attribute value or element content.
std::string xmlEscape(const std::string& text);

} // namespace photoservice
