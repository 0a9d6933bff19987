#pragma once

#include "platform/gui/SaveDialog.h"

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A save dialog that the test answers: it keeps every request and returns the path set beforehand, or
// nothing (the user cancelled) when none is set.
class RecordingSaveDialog : public platform::SaveDialog {
public:
    std::optional<std::string> execute(const platform::SaveDialogRequest& request) override {
        requests.push_back(request);
        return answer;
    }

    std::optional<std::string> answer;
    std::vector<platform::SaveDialogRequest> requests;
};

} // namespace testsupport
