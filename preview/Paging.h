#pragma once

#include <optional>
#include <string>

namespace preview {

// How the two paging arrows look: active ones are black with the hand cursor, inactive ones silver with the
// default cursor.
struct ArrowLooks {
    bool previousActive = false;
    std::optional<bool> nextActive; // nothing: no page is held, the arrow keeps its look
};

// The arrows for the page number, judged by the page count of the page held now (heldPages), which is the
// previous page while a new one is being fetched.
ArrowLooks arrowLooks(int pageNumber, std::optional<int> heldPages);

// The page a click on the next arrow goes to: nothing without a held page or on its last page.
std::optional<int> nextPage(int pageNumber, std::optional<int> heldPages);
// The page a click on the previous arrow goes to: nothing on page 1.
std::optional<int> previousPage(int pageNumber);

// The page label, from the numbers a list reply carried: "Page 3 of 25".
std::string pageLabel(int page, int pages);

} // namespace preview
