#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace platform {

// One entry of a save dialog's file-type list: the text the user reads and the patterns it stands for,
// separated by ";" (e.g. "*.jpg;*.gif").
struct FileFilter {
    std::string description;
    std::string pattern;
};

// Everything a save dialog is asked to show and allow.
struct SaveDialogRequest {
    std::string title;
    std::string defaultExtension; // without the dot; added to a name typed without an extension
    std::vector<FileFilter> filters;
    std::string fileName;         // the name offered when the dialog opens
    bool hideReadOnly = false;    // no "open read-only" box
    bool pathMustExist = false;   // a name in a folder that does not exist is refused
    bool resizable = false;       // the user may resize the dialog
    bool overwritePrompt = false; // ask before choosing an existing file
};

// The save-file dialog.
class SaveDialog {
public:
    virtual ~SaveDialog() = default;
    // Shows the dialog and returns when the user has closed it: the chosen path, or nothing on cancel.
    virtual std::optional<std::string> execute(const SaveDialogRequest& request) = 0;
};

// The toolkit's file dialog, modal to its parent.
class QtSaveDialog : public SaveDialog {
public:
    explicit QtSaveDialog(QWidget* parent = nullptr) : parent_(parent) {}
    // Shows a QFileDialog in save mode; the path comes back in the file system's encoding.
    std::optional<std::string> execute(const SaveDialogRequest& request) override;

private:
    QWidget* parent_;
};

// The toolkit's name filter for an entry: the description without its trailing "(patterns)", then the
// patterns separated by spaces in parentheses. "*.*" becomes "*", which here matches names without a dot too.
QString qtNameFilter(const FileFilter& filter);

} // namespace platform
