// Photo ids that may become file names, and the image addresses built from a photo.
#include "service/PhotoId.h"

#include "service/FlickrPhoto.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The cases accept ids made of ASCII letters, digits, '-', '_' and '@'. They reject empty ids, the
// NotLoaded value, dot names, path separators, a drive colon, spaces, control bytes, an embedded
// NUL, non-ASCII bytes and shell characters.
TEST(PhotoId, OnlyPlainIdsAreSafe) {
    struct Case {
        std::string id;
        bool safe;
    };
    const Case cases[] = {
        {"52000000001", true},
        {"41894176046@N01", true},
        {"a-Z_9", true},
        {"-", true},
        {"", false},
        {NotLoaded, false},
        {".", false},
        {"..", false},
        {"../etc/passwd", false},
        {"a/b", false},
        {"a\\b", false},
        {"C:x", false},
        {"12 34", false},
        {"id\n", false},
        {std::string("12\0"
                     "34",
                     5),
         false},
        {"caf\xE9", false},
        {"\xC3\xA9", false},
        {"~user", false},
        {"$(reboot)", false},
        {"a*b?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(service::IsSafePhotoId(c.id), c.safe);
    }
}

TEST(PhotoId, ImageAddressJoinsHostServerIdSecretAndSuffix) {
    // Server and secret loaded, no client: building the address sends nothing.
    TFlickrPhoto photo(nullptr, "53120418873");
    photo.Server = "65535";
    photo.Secret = "7d1f0c2b9a";
    photo.OriginalSecret = "e4b1a7d39c";
    // The address is the host, then the server, then id, secret and suffix joined by '_' with
    // ".jpg". Secret is used even for the original suffix, not OriginalSecret.
    EXPECT_EQ(service::PhotoImageUrl("https://img.example", photo, service::kThumbnailSuffix),
              "https://img.example/65535/53120418873_7d1f0c2b9a_t.jpg");
    EXPECT_EQ(service::PhotoImageUrl("http://127.0.0.1:8765", photo, service::kMediumSuffix),
              "http://127.0.0.1:8765/65535/53120418873_7d1f0c2b9a_m.jpg");

    // The overload without a host takes it from MURALTO_IMAGE_HOST, set through env within this
    // lambda.
    const std::string fromSettings = [&] {
        testsupport::ScopedEnv env;
        env.set("MURALTO_IMAGE_HOST", "http://images.test:81");
        return service::PhotoImageUrl(photo, service::kOriginalSuffix);
    }();
    EXPECT_EQ(fromSettings, "http://images.test:81/65535/53120418873_7d1f0c2b9a_o.jpg");
}

} // namespace
