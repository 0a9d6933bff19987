#include "preview/u_preview.h"

#include "library/JpegToBmp.h"
#include "library/OriginalPhoto.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "preview/JpegPicture.h"
#include "preview/PreviewInternals.h"
#include "service/PhotoId.h"
#include "transport/Http.h"
#include "ui_u_preview.h"

#include <QPixmap>

#include <stdexcept>

// The selection of a photo and what a user does with it: install it as the wallpaper or save it.

using preview::detail::AtScopeEnd;

namespace {

constexpr int kInfoRightEdge = 666;

// The dialog of "Save to Disk...", offering the full-size image's file name.
platform::SaveDialogRequest saveWallpaperRequest(const std::string& fileName) {
    platform::SaveDialogRequest request;
    request.title = "Save Wallpaper to Disk";
    request.defaultExtension = "jpg";
    request.filters = {
        {"Any Picture (*.jpg;*.gif;*.bmp;*.png;*.tif;*.tiff;*.psd)", "*.jpg;*.gif;*.bmp;*.png;*.tif;*.tiff;*.psd"},
        {"Any File (*.*)", "*.*"},
    };
    request.fileName = fileName;
    request.hideReadOnly = true;
    request.pathMustExist = true;
    request.resizable = true;
    request.overwritePrompt = false;
    return request;
}

// Ids come from the service; one that could not be a plain file name is refused before it names a file.
const std::string& checkedId(const std::string& id) {
    if (!service::IsSafePhotoId(id)) {
        throw std::runtime_error("The photo id \"" + id + "\" cannot name a file");
    }
    return id;
}

} // namespace

void TF_Preview::Image2Click(QObject* sender) {
    showingErrors([this, sender] {
        // One action at a time: a click while a selection, install or save runs is let go.
        if (actionRunning_) {
            return;
        }
        actionRunning_ = true;
        BeginBusy();
        ui_->bigAnimate->show();
        AtScopeEnd done([this] {
            ui_->bigAnimate->hide();
            EndBusy();
            actionRunning_ = false;
        });
        processEvents();
        const int index = sender != nullptr ? sender->property("tag").toInt() - 1 : -1;
        // Held for the click: a page loaded while events are processed below must not take the record away.
        const std::shared_ptr<Page> page = page_;
        if (!page || index < 0 || index >= page->list->Count()) {
            return; // a slot without a photo selects nothing
        }
        TFlickrPhoto& record = page->list->Photo(index);
        const std::string id = checkedId(record.Id);
        const std::string url = service::PhotoImageUrl(options_.settings.imageHost, record, service::kMediumSuffix);
        const std::string path = pathInDataFolder(id + service::kMediumSuffix);
        if (!platform::files::exists(path)) {
            // Beside the event loop: the window repaints and fades while the image comes. A failed download
            // shows as the unreadable file below.
            runBesideEventLoop([url, path, timeouts = transport::timeoutsFrom(options_.settings)] {
                transport::DownloadToFile(url, path, timeouts);
            });
        }
        processEvents();
        BeginBusy();
        // Loaded before anything changes, so an unreadable file leaves the previous selection in place.
        const QImage picture = preview::loadJpegPicture(path);
        ui_->bigImage->setPixmap(QPixmap::fromImage(picture));
        selectedId_ = id;
        std::string name;
        setRightAligned(ui_->lInfo1,
                        GetPhotoField(id, "OwnerRealName", name) ? QStringLiteral("by ") + platform::fromCp1252(name)
                                                                 : QString(),
                        kInfoRightEdge);
        std::string ownerUrl;
        const bool linked = GetPhotoField(id, "OwnerURL", ownerUrl) && ownerUrl != "N/A";
        ui_->lInfo1->setCursor(linked ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
}

void TF_Preview::bigImageClick() {
    showingErrors([this] { install(); });
}

void TF_Preview::InstallasWallpaper1Click() {
    showingErrors([this] { install(); });
}

void TF_Preview::install() {
    // Taken now: a selection made while events are processed below does not change what is installed.
    const std::string id = selectedId_;
    if (id.empty() || actionRunning_) {
        return;
    }
    actionRunning_ = true;
    const std::string name = id + service::kOriginalSuffix;
    const std::string path = pathInDataFolder(name);
    AtScopeEnd done([this] {
        ui_->bigAnimate->hide();
        EndBusy();
        actionRunning_ = false;
    });
    ui_->bigAnimate->show();
    BeginBusy();
    processEvents();
    // The import or an earlier install may have fetched the file already.
    if (!platform::files::exists(path)) {
        std::string url;
        if (!GetPhotoField(id, "URL_large", url) || url.empty() || url == "N/A") {
            throw std::runtime_error("The photo cannot be installed: the service gave no address of its full-size "
                                     "image.");
        }
        BeginBusy();
        processEvents();
        runBesideEventLoop([this, id, url, timeouts = transport::timeoutsFrom(options_.settings)] {
            std::string reason;
            if (!library::DownloadOriginal(*options_.state, id, url, timeouts, reason)) {
                throw std::runtime_error("The photo could not be installed: its download failed (" + reason + ").");
            }
        });
        processEvents();
    }
    // The bitmap is made here, beside the event loop, rather than by ChangeWallpaper on the GUI thread: a large
    // original takes a while, and a photo that cannot be converted is reported instead of passed over.
    runBesideEventLoop([path] {
        if (!platform::files::exists(path + ".bmp")) {
            try {
                library::ConvertJpegToBmp(path);
            } catch (const std::exception& e) {
                throw std::runtime_error(std::string("The photo could not be installed: ") + e.what());
            }
        }
    });
    // ChangeWallpaper finds the row to mark active by this name.
    SetPhotoField(id, "filename", name);
    options_.changeWallpaper(name);
}

void TF_Preview::SavetoDisk1Click() {
    showingErrors([this] {
        const std::string id = selectedId_;
        const std::string name = id + service::kOriginalSuffix;
        if (id.empty() || actionRunning_) {
            return;
        }
        const std::optional<std::string> target = options_.saveDialog->execute(saveWallpaperRequest(name));
        if (!target) {
            return;
        }
        actionRunning_ = true;
        BeginBusy();
        AtScopeEnd endBusy([this] {
            EndBusy();
            actionRunning_ = false;
        });
        const std::string local = pathInDataFolder(name);
        const std::string shown = platform::toCp1252(QString::fromLocal8Bit(target->c_str()));
        std::string url;
        if (platform::files::exists(local)) {
            const std::string source = local;
            const std::string copy = *target;
            bool copied = false;
            // Never replaces a file the user has; saying nothing then would look like success.
            runBesideEventLoop([&copied, source, copy] { copied = platform::files::copyNoOverwrite(source, copy); });
            if (!copied) {
                throw std::runtime_error(
                    "Nothing was saved: " + shown +
                    (platform::files::exists(copy) ? " exists already." : " could not be written."));
            }
        } else if (GetPhotoField(id, "URL_large", url) && !url.empty() && url != "N/A") {
            bool fetched = false;
            std::string reason;
            runBesideEventLoop(
                [&fetched, &reason, url, copy = *target, timeouts = transport::timeoutsFrom(options_.settings)] {
                    fetched = transport::DownloadToFile(url, copy, timeouts, reason);
                });
            if (!fetched) {
                throw std::runtime_error("Nothing was saved: the download of the photo failed (" + reason + ").");
            }
        } else {
            throw std::runtime_error("Nothing was saved: the service gave no address of the photo's full-size image.");
        }
    });
}
