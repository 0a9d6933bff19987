/*
 * Returns the build-time addresses as function-local statics, built on the first call, so the
 * references stay valid.
 */
#include "preview/Addresses.h"

namespace preview {

const std::string& homePageAddress() {
    static const std::string address = MURALTO_HOME_PAGE_URL;
    return address;
}

const std::string& productPageAddress() {
    static const std::string address = MURALTO_PRODUCT_PAGE_URL;
    return address;
}

} // namespace preview
