#include "app/TMainForm.h"

#include "app/TableModel.h"
#include "library/ClientFactory.h"
#include "library/DataFolderCleanup.h"
#include "library/NextWallpaper.h"
#include "library/Wallpaper.h"
#include "library/TableFile.h"
#include "library/WallpaperDb.h"
#include "platform/DataFolder.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/Screen.h"
#include "service/Flickr.h"
#include "ui_TMainForm.h"

#include <QCloseEvent>
#include <QMenu>
#include <QPlainTextEdit>

#include <stdexcept>

namespace {
constexpr const char* kSeparator = "------------------------------";
}

TMainForm::TMainForm(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), ui_(std::make_unique<Ui::TMainForm>()),
      state_(options_.mutexPrefix) {
    if (options_.messages == nullptr || options_.clock == nullptr) {
        throw std::invalid_argument("TMainForm needs a message sink and a clock");
    }
    if (!options_.desktop) {
        options_.desktop = std::make_shared<platform::DesktopWallpaper>(options_.settings.wallpaperCommand);
    }
    if (!options_.screenSize) {
        options_.screenSize = [configured = options_.settings.screenSize] {
            return platform::Screen::primarySize(configured);
        };
    }
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("Muralto"));

    dataSource1_ = new TableModel(state_, this);
    ui_->DBGrid1->setModel(dataSource1_);

    ui_->N1->setSeparator(true);
    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    for (QAction* a : {ui_->DownloadNewWallpapers1, ui_->SkipWallpaper1, ui_->SelectWallpaper1, ui_->N1,
                       ui_->About1, ui_->Exit1}) {
        popupMenu_->addAction(a);
    }

    connect(ui_->bGetInteresting, &QPushButton::clicked, this, &TMainForm::bGetInterestingClick);
    connect(ui_->bSaveInteresting, &QPushButton::clicked, this, &TMainForm::bSaveInterestingClick);
    connect(ui_->bChangeWallpaper, &QPushButton::clicked, this, &TMainForm::bChangeWallpaperClick);
    connect(ui_->Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connect(ui_->DownloadNewWallpapers1, &QAction::triggered, this, &TMainForm::DownloadNewWallpapers1Click);
    connect(ui_->SkipWallpaper1, &QAction::triggered, this, &TMainForm::SkipWallpaper1Click);
    connect(ui_->SelectWallpaper1, &QAction::triggered, this, &TMainForm::SelectWallpaper1Click);
    connect(ui_->About1, &QAction::triggered, this, &TMainForm::About1Click);
    connect(ui_->Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);

    FormCreate();
}

TMainForm::~TMainForm() {
    if (!destroyed_) {
        FormDestroy();
    }
}

template <typename F>
void TMainForm::guarded(F&& handler) {
    platform::runGuarded(*options_.messages, std::forward<F>(handler));
}

void TMainForm::FormCreate() {
    guarded([this] {
        state_.openMutexes();
        resize(1, 1);
        setVisible(false);
        state_.DataFolder = platform::dataFolderFromEnvironment();
        platform::files::createFolderWithParents(state_.DataFolder);
        const std::string tableFile = library::TableFilePath(state_);
        if (platform::files::exists(tableFile)) {
            try {
                library::loadTableFile(state_.table(), tableFile);
            } catch (const std::exception& e) {
                // Keep the unreadable file: the save at exit would otherwise replace it with an empty table.
                std::string text = e.what();
                if (library::moveDamagedTableAside(tableFile)) {
                    text += "\nThe file was kept as " + tableFile + ".damaged";
                }
                throw std::runtime_error(text);
            }
        }
    });
    dataSource1_->refresh();
}

void TMainForm::FormDestroy() {
    destroyed_ = true;
    guarded([this] {
        state_.closeMutexes();
        library::saveTableFile(state_.table(), library::TableFilePath(state_));
        library::CleanupDataFolder(state_.DataFolder, library::GetActiveWallpaper(state_));
    });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Closing the main window is always allowed; it ends the program.
    event->accept();
    emit closed();
}

std::unique_ptr<TFlickr> TMainForm::GetFlickr() {
    return library::GetFlickr(state_, options_.settings);
}

void TMainForm::log(const std::string& line) {
    ui_->MemoResponse->appendPlainText(platform::fromCp1252(line));
}

std::string TMainForm::logText() const {
    return platform::toCp1252(ui_->MemoResponse->toPlainText());
}

void TMainForm::notAvailable(const char* command) {
    log(std::string("Error: \"") + command + "\" is not available in this version");
    log(kSeparator);
}

void TMainForm::ChangeWallpaper(const std::string& fileName) {
    library::ChangeWallpaper(state_, fileName, *options_.desktop, [this](const std::string& line) { log(line); });
}

void TMainForm::bGetInterestingClick() {
    notAvailable("Interesting Photos");
}

void TMainForm::bSaveInterestingClick() {
    notAvailable("Save Interesting to Disk");
}

void TMainForm::bChangeWallpaperClick() {
    // An error of the walk itself is not the log's: it reaches the default handling (a message box).
    guarded([this] { ChangeWallpaper(library::ChooseNextWallpaper(state_, options_.screenSize, *options_.clock)); });
}

void TMainForm::Button1Click() {
    notAvailable("Button1");
}

void TMainForm::DownloadNewWallpapers1Click() {
    bSaveInterestingClick();
}

void TMainForm::SkipWallpaper1Click() {
    bChangeWallpaperClick();
}

void TMainForm::SelectWallpaper1Click() {
    if (preview_ == nullptr) {
        return;
    }
    preview_->setVisible(!preview_->isVisible());
}

void TMainForm::About1Click() {
    if (about_ == nullptr) {
        return;
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void TMainForm::Exit1Click() {
    close();
}
