#pragma once

#include "service/FlickrAuth.h"
#include "service/FlickrPhotoList.h"
#include "service/FlickrXml.h"
#include "transport/Http.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
struct Settings;
}

// One parameter of a REST request; the array order is the order of the parameters in the URL.
struct TFlickrParam {
    std::string Name;
    std::string Value;
};

using TFlickrParamArray = std::vector<TFlickrParam>;

// The level an operation asks for: whether its request is signed and which permission it needs.
enum TFlickrPermission {
    fpNone = 0,     // never signed
    fpSign = 1,     // always signed
    fpOptional = 2, // signed once the client holds a permission
    fpRead = 3,     // signed; needs any permission
    fpDelete = 4,   // signed; needs a permission other than "read" and "write"
    fpWrite = 5,    // signed; needs a permission other than "read"
};

// The photo service's REST client. It holds the credentials, its own HTTP exchange and the
// authentication state; a client serves one operation on one thread and is then freed.
class TFlickr : public TFlickrXml {
public:
    // Creates a client for the REST endpoint and transport time-outs of the program's settings.
    TFlickr(const std::string& apiKey, const std::string& sharedSecret);
    // Creates a client for the given endpoint ("scheme://host:port", no trailing "/") and time-outs.
    TFlickr(const std::string& apiKey, const std::string& sharedSecret, const std::string& restEndpoint,
            transport::Timeouts timeouts);
    ~TFlickr() override;
    TFlickr(const TFlickr&) = delete;
    TFlickr& operator=(const TFlickr&) = delete;

    // Sends one request as a POST and returns the reply body unread. Throws std::runtime_error when the
    // client's permission does not allow the level, before anything is sent; transport errors pass through.
    std::string Call(const std::string& method, const TFlickrParamArray& params, TFlickrPermission level);

    // The request URL that Call posts, signed when the level asks for it; throws as Call does on a
    // missing permission.
    std::string RequestUrl(const std::string& method, const TFlickrParamArray& params, TFlickrPermission level) const;
    // The signature entries (name immediately followed by value) in signing order.
    std::vector<std::string> SignatureEntries(const std::string& method, const TFlickrParamArray& params) const;
    // The text whose digest is the signature: the shared secret followed by the sorted entries.
    std::string SignatureBase(const std::string& method, const TFlickrParamArray& params) const;
    // The REST endpoint this client sends to.
    const std::string& RestEndpoint() const { return restEndpoint_; }

    // One page of the interesting list (flickr.interestingness.getList). perPage and page go out empty
    // when not positive; every parameter is sent, empty or not. Throws EFlickrError for a failed reply.
    std::unique_ptr<TFlickrPhotoList> InterestingnessGetList(const std::string& date, const std::string& extras,
                                                             int perPage, int page);
    // Loads the photo's full information (flickr.photos.getInfo) into it; true, or throws with the photo
    // unchanged.
    bool PhotosGetInfo(TFlickrPhoto& photo);
    // Replaces the photo's Sizes with a fresh list (flickr.photos.getSizes); true, or throws. A failed
    // reply leaves Sizes absent; a transport failure leaves the old list in place.
    bool PhotosGetSizes(TFlickrPhoto& photo);

    std::string ApiKey;
    std::string SharedSecret;
    std::unique_ptr<transport::Http> Http;
    std::string Frob;
    std::string Token;
    std::string Perms;
    std::string UserNsid;
    std::string UserName;
    std::string FullName;
    std::unique_ptr<TFlickrAuth> Auth{std::make_unique<TFlickrAuth>(this)}; // reads authentication replies
    TFlickrError LastError;

private:
    TFlickr(const std::string& apiKey, const std::string& sharedSecret, const platform::Settings& settings);

    std::string restEndpoint_;
};

// Whether a request at this level is signed for a client holding the permission perms.
bool FlickrRequestIsSigned(TFlickrPermission level, const std::string& perms);
// Throws std::runtime_error "Not enough permissions to run <method> (<level> required)" when perms does
// not grant the level.
void FlickrCheckPermission(const std::string& method, TFlickrPermission level, const std::string& perms);
