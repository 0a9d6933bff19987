/*
 * Hidden main window that wraps a ProgramCore. The constructor routes the core's log into the
 * window's text box, builds the grid's model and the popup menu, connects the buttons and runs
 * FormCreate. Each command runs through showingErrors, which counts the busy depth and passes
 * errors to the message sink. FormDestroy shuts the core down once; the destructor calls it if
 * nobody else did.
 */
#include "app/TMainForm.h"

#include "app/TableModel.h"
#include "platform/Text.h"
#include "platform/gui/ErrorBox.h"
#include "preview/u_preview.h"
#include "service/Flickr.h"
#include "ui_TMainForm.h"

#include <QCloseEvent>
#include <QMenu>
#include <QPlainTextEdit>

#include <stdexcept>

TMainForm::TMainForm(Options options, QWidget* parent)
    : QWidget(parent), messages_(options.messages), ui_(std::make_unique<Ui::TMainForm>()) {
    // Checked before anything else, since every command's errors are reported through it.
    if (messages_ == nullptr) {
        throw std::invalid_argument("TMainForm needs a message sink");
    }
    // Set before the core is built, and it replaces any log the caller gave.
    options.core.log = [this](const std::string& line) { log(line); };
    core_ = std::make_unique<library::ProgramCore>(std::move(options.core));
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("Muralto"));

    dataSource1_ = new TableModel(core_->state(), this);
    ui_->DBGrid1->setModel(dataSource1_);

    ui_->N1->setSeparator(true);
    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    for (QAction* a :
         {ui_->DownloadNewWallpapers1, ui_->SkipWallpaper1, ui_->SelectWallpaper1, ui_->N1, ui_->About1, ui_->Exit1}) {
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

template <typename F> void TMainForm::showingErrors(F&& handler) {
    // Busy while the handler runs, not while its error box is up: the table is free again by then.
    platform::runShowingErrors(*messages_, [this, &handler] {
        // Scoped guard, so busy_ drops back even when the handler throws.
        struct Busy {
            int& depth;
            explicit Busy(int& d) : depth(d) { ++depth; }
            ~Busy() { --depth; }
        } busy(busy_);
        std::forward<F>(handler)();
    });
}

void TMainForm::FormCreate() {
    showingErrors([this] {
        core_->openMutexes();
        resize(1, 1);
        setVisible(false);
        core_->openDataFolder();
    });
    // Runs outside showingErrors, so the grid is refreshed even when opening the folder failed.
    // refresh shows no rows when DBMutex is not granted.
    dataSource1_->refresh();
}

void TMainForm::FormDestroy() {
    // Set first, so the destructor skips a second shutdown even when shutDown throws.
    destroyed_ = true;
    showingErrors([this] { core_->shutDown(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Closing the main window is always allowed; it ends the program.
    event->accept();
    emit closed();
}

std::unique_ptr<TFlickr> TMainForm::GetFlickr() {
    return core_->GetFlickr();
}

void TMainForm::log(const std::string& line) {
    // The line is in the program's 8-bit text and is converted only for the widget. The listener
    // gets it unconverted.
    ui_->MemoResponse->appendPlainText(platform::fromCp1252(line));
    if (logListener_) {
        logListener_(line);
    }
}

std::string TMainForm::logText() const {
    return platform::toCp1252(ui_->MemoResponse->toPlainText());
}

void TMainForm::ChangeWallpaper(const std::string& fileName) {
    core_->ChangeWallpaper(fileName);
}

void TMainForm::bGetInterestingClick() {
    // The search text is converted to the program's 8-bit text before it reaches the core.
    showingErrors([this] { core_->GetInteresting(platform::toCp1252(ui_->eSearch->text())); });
}

void TMainForm::bSaveInterestingClick() {
    showingErrors([this] { core_->SaveInteresting(); });
}

void TMainForm::bChangeWallpaperClick() {
    // An error of the walk itself is not the log's: it reaches the default handling (a message box).
    showingErrors([this] { core_->NextWallpaper(); });
}

void TMainForm::Button1Click() {
    showingErrors([this] { core_->ListSizes(); });
}

void TMainForm::DownloadNewWallpapers1Click() {
    // The menu entry shares the button's error handling and busy count.
    bSaveInterestingClick();
}

void TMainForm::SkipWallpaper1Click() {
    bChangeWallpaperClick();
}

void TMainForm::SelectWallpaper1Click() {
    if (preview_ == nullptr) {
        return;
    }
    // Not shown again, nor hidden a second time, while it fades out.
    const auto* previewForm = qobject_cast<TF_Preview*>(preview_);
    if (previewForm != nullptr && previewForm->FadingOut()) {
        return;
    }
    preview_->setVisible(!preview_->isVisible());
}

void TMainForm::About1Click() {
    // Both windows are optional; while one is unset, its command does nothing.
    if (about_ == nullptr) {
        return;
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void TMainForm::Exit1Click() {
    // Goes through closeEvent, which emits closed.
    close();
}
