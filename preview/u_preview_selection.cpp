#include "preview/u_preview.h"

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
        BeginBusy();
        ui_->bigAnimate->show();
        AtScopeEnd done([this] {
            ui_->bigAnimate->hide();
            EndBusy();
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
            transport::DownloadToFile(url, path, transport::timeoutsFrom(options_.settings));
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
    if (id.empty()) {
        return;
    }
    const std::string name = id + service::kOriginalSuffix;
    const std::string path = pathInDataFolder(name);
    AtScopeEnd done([this] {
        ui_->bigAnimate->hide();
        EndBusy();
    });
    ui_->bigAnimate->show();
    BeginBusy();
    processEvents();
    // The import or an earlier install may have fetched the file already.
    if (!platform::files::exists(path)) {
        std::string url;
        GetPhotoField(id, "URL_large", url); // without one the download fails and nothing is installed
        BeginBusy();
        processEvents();
        std::string reason; // a failed download installs nothing, as ChangeWallpaper finds no file
        library::DownloadOriginal(*options_.state, id, url, transport::timeoutsFrom(options_.settings), reason);
        processEvents();
    }
    // ChangeWallpaper finds the row to mark active by this name.
    SetPhotoField(id, "filename", name);
    options_.changeWallpaper(name);
}

void TF_Preview::SavetoDisk1Click() {
    showingErrors([this] {
        const std::string id = selectedId_;
        const std::string name = id + service::kOriginalSuffix;
        if (id.empty()) {
            return;
        }
        const std::optional<std::string> target = options_.saveDialog->execute(saveWallpaperRequest(name));
        if (!target) {
            return;
        }
        BeginBusy();
        AtScopeEnd endBusy([this] { EndBusy(); });
        const std::string local = pathInDataFolder(name);
        std::string url;
        if (platform::files::exists(local)) {
            platform::files::copyNoOverwrite(local, *target); // never replaces a file the user has
        } else if (GetPhotoField(id, "URL_large", url)) {
            transport::DownloadToFile(url, *target, transport::timeoutsFrom(options_.settings));
        }
    });
}
