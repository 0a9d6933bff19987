#include "preview/u_dlthread.h"

#include "library/ClientFactory.h"
#include "library/WallpaperDb.h"
#include "platform/Files.h"
#include "service/Flickr.h"
#include "service/FlickrPhoto.h"
#include "service/PhotoId.h"
#include "transport/Http.h"

#include <QMetaObject>

#include <exception>
#include <mutex>
#include <stdexcept>

std::atomic<int> DownloadThreadCount{0};

namespace {

// A text the service's reply lacked reads as the not-loaded marker; it must never become a name or an address.
std::string loadedOrEmpty(const std::string& text) {
    return text == NotLoaded ? std::string() : text;
}

} // namespace

TFlickrDLThread::TFlickrDLThread(const TFlickrPhoto& record, int slotIndex, Context context)
    : context_(std::move(context)), slotIndex_(slotIndex) {
    if (context_.state == nullptr || !context_.updateSlot) {
        throw std::invalid_argument("a download thread needs the program's state and a slot to update");
    }
    client_ = library::makeFlickrClient(context_.settings);
    photo_ = std::make_unique<TFlickrPhoto>(client_.get(), record.Id);
    // Counted only once nothing above can fail, so a thread that never starts is never counted.
    DownloadThreadCount.fetch_add(1);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start(QThread::LowestPriority);
}

TFlickrDLThread::~TFlickrDLThread() {
    // The photo refers to the client, so it goes first.
    photo_.reset();
    client_.reset();
}

void TFlickrDLThread::run() {
    try {
        Body();
    } catch (...) {
        // A failed photo ends its thread without a message; the window gives its slot a quiet look.
        ReportFailure();
    }
    DownloadThreadCount.fetch_sub(1);
}

void TFlickrDLThread::ReportFailure() {
    if (!context_.slotFailed) {
        return;
    }
    // As in Synchronize: a mutex of our own makes the hand-over visible to the thread sanitizer.
    std::mutex handOver;
    { const std::lock_guard<std::mutex> published(handOver); }
    QMetaObject::invokeMethod(
        this,
        [this, &handOver] {
            const std::lock_guard<std::mutex> lock(handOver);
            try {
                context_.slotFailed(slotIndex_);
            } catch (...) {
                // Nothing more to tell anybody: the slot stays as it is.
            }
        },
        Qt::BlockingQueuedConnection);
    const std::lock_guard<std::mutex> lock(handOver);
}

std::string TFlickrDLThread::readUnderFlickrMutex(const std::function<std::string()>& read) {
    // Held for the read only; an error of the read releases it on the way out.
    library::StateLock lock(*context_.state, library::AppState::Mutex::Flickr);
    return lock.granted() ? read() : std::string();
}

void TFlickrDLThread::Body() {
    library::AppState& state = *context_.state;
    ownerName_.clear();
    thumbnailUrl_.clear();
    thumbnailFileName_.clear();

    // Reading the server loads the photo's full information; the secret comes with it.
    thumbnailUrl_ = service::PhotoImageUrl(context_.settings.imageHost, *photo_, service::kThumbnailSuffix);
    const std::string& id = photo_->Id;
    if (!service::IsSafePhotoId(id)) {
        throw std::runtime_error("the photo id \"" + id + "\" cannot name a file");
    }
    thumbnailFileName_ = id + service::kThumbnailSuffix;

    library::SetPhotoField(state, id, "server", photo_->GetServer());
    library::SetPhotoField(state, id, "secret", photo_->GetSecret());

    // The last size is the largest; a photo without sizes ends here.
    TFlickrSizeList& sizes = photo_->GetSizes();
    library::SetPhotoField(state, id, "URL_large", sizes.Item(sizes.Count() - 1).Source);

    // Whatever lies under the name is used as it is, even a broken file.
    const std::string thumbnailPath = state.DataFolder + thumbnailFileName_;
    if (!platform::files::exists(thumbnailPath)) {
        transport::DownloadToFile(thumbnailUrl_, thumbnailPath, transport::timeoutsFrom(context_.settings));
    }

    if (!library::GetPhotoField(state, id, "OwnerRealName", ownerName_)) {
        ownerName_ = readUnderFlickrMutex([this] {
            std::string name = loadedOrEmpty(photo_->GetOwnerRealname());
            if (name.empty()) {
                name = loadedOrEmpty(photo_->GetOwnerUsername());
            }
            return name.empty() ? std::string("unknown Artist") : name;
        });
        library::SetPhotoField(state, id, "OwnerRealName", ownerName_);
    }

    if (!library::GetPhotoField(state, id, "OwnerURL", ownerUrl_)) {
        // A photo without URL entries ends here.
        ownerUrl_ = readUnderFlickrMutex([this] { return photo_->GetUrls().Item(0).Url; });
        if (ownerUrl_.empty()) {
            ownerUrl_ = "N/A";
        }
        library::SetPhotoField(state, id, "OwnerURL", ownerUrl_);
    }

    Synchronize();
}

void TFlickrDLThread::Synchronize() {
    // This object lives on the GUI thread, so a blocking queued call on it runs there while the GUI thread
    // processes its events. Should the event be dropped unrun (the object going away), ran stays false.
    // Qt hands the call over through a futex, which the thread sanitizer cannot see; a mutex of our own,
    // released here after this thread's last write and taken there before the first read, makes the
    // hand-over visible both ways (this thread's fields to UpdateSlot, the outcome back to this thread).
    struct Outcome {
        std::mutex mutex;
        bool ran = false;
        std::exception_ptr error;
    } outcome;
    { const std::lock_guard<std::mutex> published(outcome.mutex); }
    QMetaObject::invokeMethod(
        this,
        [this, &outcome] {
            const std::lock_guard<std::mutex> lock(outcome.mutex);
            try {
                UpdateSlot();
            } catch (...) {
                outcome.error = std::current_exception();
            }
            outcome.ran = true;
        },
        Qt::BlockingQueuedConnection);
    const std::lock_guard<std::mutex> lock(outcome.mutex);
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if (!outcome.ran) {
        throw std::runtime_error("the slot update did not run");
    }
}

void TFlickrDLThread::UpdateSlot() {
    library::StateLock lock(*context_.state, library::AppState::Mutex::DB);
    if (!lock.granted() || slotIndex_ < 0) {
        return;
    }
    context_.updateSlot(slotIndex_, context_.state->DataFolder + thumbnailFileName_, ownerName_);
}
