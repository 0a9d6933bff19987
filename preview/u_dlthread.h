#pragma once

#include "library/AppState.h"
#include "platform/Settings.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class TFlickr;
class TFlickrPhoto;

// Download threads constructed and whose body has not yet ended. Changed only atomically: plus one by the
// constructor on the GUI thread, minus one at the end of the body on the download thread.
extern std::atomic<int> DownloadThreadCount;

// Fetches one photo's details and thumbnail in the background: stores server, secret, the largest size's
// address, the owner's name and page in the photo's table row, downloads the thumbnail into the data folder
// when it is not there, and then has the GUI thread put it into the photo's grid slot. It starts when
// constructed, at the lowest priority, and deletes itself once its body has ended. Every error ends the body
// without a message; the GUI thread is told through slotFailed, so the slot can stop its loading animation.
class TFlickrDLThread : public QThread {
    Q_OBJECT
public:
    // What a thread needs of the program.
    struct Context {
        library::AppState* state = nullptr; // required: data folder, table, mutexes
        // Key, secret, endpoint, image host and time-outs of the thread's own client.
        platform::Settings settings;
        // Runs on the GUI thread: shows the thumbnail file (a path) in the slot with this 0-based index and,
        // unless ownerName is empty, "by " + ownerName as its hint; then hides the slot's animation. Throws
        // when the picture cannot be loaded.
        std::function<void(int slotIndex, const std::string& thumbnailPath, const std::string& ownerName)> updateSlot;
        // Runs on the GUI thread when the body ended with an error (the slot update's own included), before
        // the thread stops counting; may be empty.
        std::function<void(int slotIndex)> slotFailed;
    };

    // Reads only the record's Id; keeps no reference to it. Adds one to DownloadThreadCount and starts.
    // Must be called on the GUI thread, which the thread's UpdateSlot runs on.
    TFlickrDLThread(const TFlickrPhoto& record, int slotIndex, Context context);
    ~TFlickrDLThread() override;

    // On the GUI thread, holding DBMutex: hands the slot its thumbnail and hint. A negative slot index changes
    // nothing.
    void UpdateSlot();

protected:
    void run() override;

private:
    void Body();
    // Runs UpdateSlot on the GUI thread and waits for it; an error it raised is raised again here.
    void Synchronize();
    // Runs slotFailed on the GUI thread and waits for it.
    void ReportFailure();
    // Reads one of the photo's texts under FlickrMutex; empty when the wait failed.
    std::string readUnderFlickrMutex(const std::function<std::string()>& read);

    Context context_;
    std::unique_ptr<TFlickr> client_;
    std::unique_ptr<TFlickrPhoto> photo_;
    int slotIndex_;
    std::string thumbnailUrl_;
    std::string thumbnailFileName_;
    std::string ownerName_;
    std::string ownerUrl_;
};
