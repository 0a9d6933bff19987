#pragma once

#include "library/ProgramCore.h"
#include "platform/MessageSink.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QMenu;
class TFlickr;
class TableModel;

namespace Ui {
class TMainForm;
}

// The hidden main window. It owns the program's shared state (data folder, mutexes, wallpaper table) and
// offers the developer commands; the user sees the preview window and the about box instead.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    struct Options {
        platform::MessageSink* messages = nullptr; // required
        // What the window's core runs with (programOptions() for the program's own); the window sets its log
        // to its own.
        library::ProgramCore::Options core;
    };

    // Creates the window and runs FormCreate.
    explicit TMainForm(Options options, QWidget* parent = nullptr);
    // Runs FormDestroy unless it already ran.
    ~TMainForm() override;

    // The shared state: DataFolder, DBMutex, FlickrMutex and the table.
    library::AppState& state() { return core_->state(); }
    const std::string& DataFolder() const { return core_->state().DataFolder; }
    library::ProgramCore& core() { return *core_; }

    // A new photo-service client; the caller owns it.
    std::unique_ptr<TFlickr> GetFlickr();

    // Installs a JPEG of the data folder as the desktop wallpaper.
    void ChangeWallpaper(const std::string& fileName);

    // The windows the menu commands reach; set by the program entry once they exist.
    void setPreviewWindow(QWidget* preview) { preview_ = preview; }
    void setAboutBox(QWidget* about) { about_ = about; }

    // Appends one whole line to the log.
    void log(const std::string& line);
    // Hands every later log line to the listener as well (the lines of a command a command line handed over);
    // an empty one: nobody.
    void setLogListener(std::function<void(const std::string&)> listener) { logListener_ = std::move(listener); }
    // True while one of the window's own commands runs (it may let events through).
    bool busy() const { return busy_ > 0; }
    // The log's text, as the program's 8-bit text.
    std::string logText() const;

    QMenu* PopupMenu1() const { return popupMenu_; }
    Ui::TMainForm* ui() const { return ui_.get(); }

    // Exit steps: close the mutexes, save the table, clean the data folder. Safe to call once only; the
    // destructor calls it when nobody did.
    void FormDestroy();

public slots:
    void bGetInterestingClick();
    void bSaveInterestingClick();
    void bChangeWallpaperClick();
    void Button1Click();
    void DownloadNewWallpapers1Click();
    void SkipWallpaper1Click();
    void SelectWallpaper1Click();
    void About1Click();
    void Exit1Click();

signals:
    // The window has closed: the program's message loop should end.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    template <typename F> void showingErrors(F&& handler);

    platform::MessageSink* messages_;
    std::unique_ptr<Ui::TMainForm> ui_;
    std::unique_ptr<library::ProgramCore> core_;
    TableModel* dataSource1_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    QWidget* preview_ = nullptr;
    QWidget* about_ = nullptr;
    bool destroyed_ = false;
    int busy_ = 0;
    std::function<void(const std::string&)> logListener_;
};
