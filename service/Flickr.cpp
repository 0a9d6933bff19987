/*
 * Builds and sends the photo service's REST requests. RequestUrl starts with the method and API
 * key. When FlickrRequestIsSigned finds the level signed, FlickrCheckPermission first throws for a
 * permission that falls short, and then the MD5 digest of SignatureBase is appended with the token
 * and frob. SignatureBase is the shared secret followed by SignatureEntries, each name joined to
 * its value and sorted without regard to case. Call posts the finished URL through the client's
 * own Http, and each request reads the client's current Frob, Token and Perms.
 */
#include "service/Flickr.h"

#include "platform/Settings.h"
#include "service/MD5.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// The only method that carries the frob, recognised by its exact spelling.
const char* const kGetTokenMethod = "flickr.auth.getToken";

// The cast keeps bytes above 127 from reaching std::tolower as negative values, which it does not
// accept; only ASCII letters change in the default locale.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

[[noreturn]] void refuse(const std::string& method, const char* required) {
    throw std::runtime_error("Not enough permissions to run " + method + " (" + required + " required)");
}

} // namespace

// With fpOptional and perms "" the request goes unsigned; with "read" it is signed. fpNone, and
// any value outside the enumerators, reach the final false.
bool FlickrRequestIsSigned(TFlickrPermission level, const std::string& perms) {
    switch (level) {
    case fpSign:
    case fpRead:
    case fpDelete:
    case fpWrite:
        return true;
    case fpOptional:
        return !perms.empty();
    case fpNone:
        break;
    }
    return false;
}

// fpNone, fpSign and fpOptional are never refused. Comparisons are exact, so a perms of "delete"
// or any unlisted spelling passes every level; fpDelete with "write" is refused.
void FlickrCheckPermission(const std::string& method, TFlickrPermission level, const std::string& perms) {
    if (level == fpRead && perms.empty()) {
        refuse(method, "read");
    }
    if (level == fpWrite && (perms.empty() || perms == "read")) {
        refuse(method, "write");
    }
    if (level == fpDelete && (perms.empty() || perms == "read" || perms == "write")) {
        refuse(method, "delete");
    }
}

TFlickr::TFlickr(const std::string& apiKey, const std::string& sharedSecret)
    : TFlickr(apiKey, sharedSecret, platform::Settings::load()) {}

TFlickr::TFlickr(const std::string& apiKey, const std::string& sharedSecret, const platform::Settings& settings)
    : TFlickr(apiKey, sharedSecret, settings.restEndpoint, transport::timeoutsFrom(settings)) {}

TFlickr::TFlickr(const std::string& apiKey, const std::string& sharedSecret, const std::string& restEndpoint,
                 transport::Timeouts timeouts)
    : ApiKey(apiKey), SharedSecret(sharedSecret), Http(std::make_unique<transport::Http>(timeouts)),
      restEndpoint_(restEndpoint) {}

TFlickr::~TFlickr() = default;

std::vector<std::string> TFlickr::SignatureEntries(const std::string& method, const TFlickrParamArray& params) const {
    std::vector<std::string> entries;
    // The four extra slots are for method, api_key, frob and auth_token, the most added before the
    // parameters.
    entries.reserve(params.size() + 4);
    entries.push_back("method" + method);
    entries.push_back("api_key" + ApiKey);
    if (method == kGetTokenMethod && !Frob.empty()) {
        entries.push_back("frob" + Frob);
    }
    if (!Token.empty()) {
        entries.push_back("auth_token" + Token);
    }
    for (const TFlickrParam& p : params) {
        entries.push_back(p.Name + p.Value);
    }
    // Whole entries without regard to case; equal entries keep their order. For the service's parameter
    // names (lower-case, unique, none a prefix of another) this is the alphabetical order of the names.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(entries.size());
    for (std::string& e : entries) {
        keyed.emplace_back(lowerAscii(e), std::move(e));
    }
    // Entries "methodM", "auth_tokenT" and "api_keyK" come out as api_keyK, auth_tokenT, methodM.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    entries.clear();
    for (auto& k : keyed) {
        entries.push_back(std::move(k.second));
    }
    return entries;
}

std::string TFlickr::SignatureBase(const std::string& method, const TFlickrParamArray& params) const {
    std::string base = SharedSecret;
    for (const std::string& e : SignatureEntries(method, params)) {
        base += e;
    }
    return base;
}

std::string TFlickr::RequestUrl(const std::string& method, const TFlickrParamArray& params,
                                TFlickrPermission level) const {
    // The endpoint has no trailing "/", so the path is joined on directly.
    std::string url = restEndpoint_ + "/services/rest/?method=" + method + "&api_key=" + ApiKey;
    if (FlickrRequestIsSigned(level, Perms)) {
        FlickrCheckPermission(method, level, Perms);
        // The digest covers the parameters as well, although they are appended only after the
        // signature.
        url += "&api_sig=" + service::MD5(SignatureBase(method, params));
        if (!Token.empty()) {
            url += "&auth_token=" + Token;
        }
        if (method == kGetTokenMethod && !Frob.empty()) {
            url += "&frob=" + Frob;
        }
    }
    // Names and values go in as they are: the service reads the query unencoded.
    for (const TFlickrParam& p : params) {
        url += "&" + p.Name + "=" + p.Value;
    }
    return url;
}

std::string TFlickr::Call(const std::string& method, const TFlickrParamArray& params, TFlickrPermission level) {
    // Building the URL checks the permission, so a refused request never reaches the transport.
    const std::string url = RequestUrl(method, params, level);
    return Http->post(url);
}
