// The toolkit's save dialog: how a request shows in it and what comes back, answered by the test.
#include "platform/gui/SaveDialog.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using platform::FileFilter;
using platform::QtSaveDialog;
using platform::SaveDialogRequest;

namespace {

// Runs act on the first modal widget of type T once it is shown (polling, since exec() blocks the caller).
// Each attempt hands the next one its own copy of act, so nothing is left once act has run.
template <typename T> void whenShown(std::function<void(T*)> act, int delayMs = 0) {
    QTimer::singleShot(delayMs, [act] {
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
            widget != nullptr && widget->isVisible()) {
            act(widget);
            return;
        }
        whenShown<T>(act, 10);
    });
}

SaveDialogRequest pictureRequest() {
    SaveDialogRequest r;
    r.title = "Save Wallpaper to Disk";
    r.defaultExtension = "jpg";
    r.filters = {{"Any Picture (*.jpg;*.png)", "*.jpg;*.png"}, {"Any File (*.*)", "*.*"}};
    r.fileName = "52000000001_o.jpg";
    r.pathMustExist = true;
    r.resizable = true;
    return r;
}

} // namespace

TEST(SaveDialog, FilterEntriesBecomeTheToolkitsNameFilters) {
    struct Case {
        FileFilter filter;
        const char* expected;
    };
    const Case cases[] = {
        {{"Any Picture (*.jpg;*.gif;*.bmp)", "*.jpg;*.gif;*.bmp"}, "Any Picture (*.jpg *.gif *.bmp)"},
        {{"Any File (*.*)", "*.*"}, "Any File (*)"}, // every name, with a dot or without
        {{"Pictures", "*.png"}, "Pictures (*.png)"},
        {{"Mixed (*.a)", "*.b;*.c"}, "Mixed (*.a) (*.b *.c)"}, // the description's own text is kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::qtNameFilter(c.filter).toStdString(), c.expected) << c.filter.description;
    }
}

TEST(SaveDialog, ShowsTheRequestAndReturnsTheChosenPath) {
    testsupport::TempDir dir;
    const std::string chosen = dir.file("picked.jpg");
    bool checked = false;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Save Wallpaper to Disk");
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(d->nameFilters(), QStringList({"Any Picture (*.jpg *.png)", "Any File (*)"}));
        EXPECT_EQ(d->defaultSuffix(), "jpg");
        EXPECT_TRUE(d->testOption(QFileDialog::DontConfirmOverwrite)) << "no overwrite prompt";
        EXPECT_TRUE(d->isSizeGripEnabled());
        ASSERT_FALSE(d->selectedFiles().isEmpty());
        EXPECT_TRUE(d->selectedFiles().first().endsWith("/52000000001_o.jpg"));
        checked = true;
        d->selectFile(QString::fromStdString(chosen));
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    const std::optional<std::string> path = QtSaveDialog().execute(pictureRequest());
    EXPECT_TRUE(checked);
    EXPECT_EQ(path, chosen);
}

TEST(SaveDialog, ANameInAMissingFolderIsRefusedAndTheDialogStaysOpen) {
    bool warned = false;
    bool stillOpen = false;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(QStringLiteral("/no/such/folder/here/x.jpg"));
        whenShown<QMessageBox>([&, d](QMessageBox* box) {
            warned = true;
            box->accept();
            QTimer::singleShot(0, [&, d] {
                stillOpen = d->isVisible();
                d->reject();
            });
        });
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    EXPECT_EQ(QtSaveDialog().execute(pictureRequest()), std::nullopt);
    EXPECT_TRUE(warned);
    EXPECT_TRUE(stillOpen);
}

TEST(SaveDialog, CancelReturnsNothing) {
    whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(QtSaveDialog().execute(pictureRequest()), std::nullopt);
}
