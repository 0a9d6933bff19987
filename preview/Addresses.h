#pragma once

#include <string>

namespace preview {

// The publisher's home page, ending with "/"; shown when the default browser cannot be found. Set at build
// time (MURALTO_HOME_PAGE_URL).
const std::string& homePageAddress();
// The product's page on the same site, ending with "/"; the about box links to it. Set at build time
// (MURALTO_PRODUCT_PAGE_URL).
const std::string& productPageAddress();

} // namespace preview
