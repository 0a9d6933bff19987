/*
 * Derives the paging arrows' looks and click targets from the page number and the held page count;
 * a target that would fall below page 1 or beyond the held count comes back as nothing.
 */
#include "preview/Paging.h"

namespace preview {

ArrowLooks arrowLooks(int pageNumber, std::optional<int> heldPages) {
    ArrowLooks looks;
    looks.previousActive = pageNumber != 1;
    if (heldPages) {
        // Page 25 of 25 leaves the next arrow inactive.
        looks.nextActive = pageNumber < *heldPages;
    }
    return looks;
}

std::optional<int> nextPage(int pageNumber, std::optional<int> heldPages) {
    if (heldPages && pageNumber < *heldPages) {
        return pageNumber + 1;
    }
    return std::nullopt;
}

std::optional<int> previousPage(int pageNumber) {
    if (pageNumber > 1) {
        return pageNumber - 1;
    }
    return std::nullopt;
}

std::string pageLabel(int page, int pages) {
    return "Page " + std::to_string(page) + " of " + std::to_string(pages);
}

} // namespace preview
