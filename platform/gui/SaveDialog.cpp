/*
 * Shows a save dialog built from a SaveDialogRequest and returns the chosen path, or nothing when
 * it is cancelled. qtNameFilter turns each filter into a Qt name filter, titles and patterns are
 * read as Windows-1252, and the path passes to and from the dialog in the file system's local
 * encoding. CheckedFileDialog keeps the dialog open when pathMustExist is set and the folder is
 * missing.
 */
#include "platform/gui/SaveDialog.h"

#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace platform {

namespace {

// The toolkit's own file dialog with the one check it lacks: a name in a folder that does not exist is
// refused with a message and the dialog stays open.
class CheckedFileDialog : public QFileDialog {
public:
    CheckedFileDialog(QWidget* parent, bool pathMustExist) : QFileDialog(parent), pathMustExist_(pathMustExist) {}

    void accept() override {
        const QStringList files = selectedFiles();
        // Only the folder of the first selected name is checked; the file itself need not exist.
        if (pathMustExist_ && !files.isEmpty() && !QFileInfo(files.first()).dir().exists()) {
            QMessageBox::warning(this, windowTitle(),
                                 tr("%1\nThe folder does not exist.\nCheck the path and try again.")
                                     .arg(QDir::toNativeSeparators(files.first())));
            return;
        }
        QFileDialog::accept();
    }

private:
    bool pathMustExist_;
};

} // namespace

// Example: description "Bitmaps (*.bmp;*.*)" with pattern "*.bmp;*.*" loses its repeated suffix
// and gives "Bitmaps (*.bmp *)"; "*.*" becomes "*" so that names without a dot match as well.
QString qtNameFilter(const FileFilter& filter) {
    QString description = fromCp1252(filter.description).trimmed();
    const QString shown = QLatin1Char('(') + fromCp1252(filter.pattern) + QLatin1Char(')');
    if (description.endsWith(shown)) {
        description.chop(shown.size());
        description = description.trimmed();
    }
    QStringList patterns;
    for (const QString& pattern : fromCp1252(filter.pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern.trimmed());
    }
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

std::optional<std::string> QtSaveDialog::execute(const SaveDialogRequest& request) {
    CheckedFileDialog dialog(parent_, request.pathMustExist);
    dialog.setWindowTitle(fromCp1252(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The toolkit's own dialog, so that the checks above apply and it can be resized everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    dialog.setSizeGripEnabled(request.resizable);
    dialog.setDefaultSuffix(fromCp1252(request.defaultExtension));
    QStringList filters;
    for (const FileFilter& filter : request.filters) {
        filters << qtNameFilter(filter);
    }
    dialog.setNameFilters(filters);
    // fileName is decoded in the local file encoding, as encodeName encodes the result below, not
    // as Windows-1252 like the other texts.
    dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(request.fileName)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

} // namespace platform
