#include "app/GuiProgram.h"

#include "app/TrayIcon.h"
#include "preview/Resources.h"
#include "preview/u_about.h"
#include "preview/u_preview.h"
#include "service/Flickr.h"

#include <QApplication>
#include <QIcon>

void setUpGuiApplication() {
    preview::initResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/muralto.ico")));
    // The main window stays hidden; the program ends when it closes, not when the last window hides.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Muralto"));
}

GuiProgram::GuiProgram(Options options) {
    platform::MessageSink* messages = options.messages;
    const bool trayIcon = options.trayIcon;
    mainForm_ = std::make_unique<TMainForm>(std::move(static_cast<TMainForm::Options&>(options)));
    TMainForm* form = mainForm_.get();

    TF_Preview::Options previewOptions;
    previewOptions.state = &form->state();
    previewOptions.messages = messages;
    previewOptions.settings = form->core().settings();
    previewOptions.getFlickr = [form] { return form->GetFlickr(); };
    previewOptions.changeWallpaper = [form](const std::string& name) { form->ChangeWallpaper(name); };
    // The preview window's close label ends the program by closing the main window.
    previewOptions.closeMainWindow = [form] { form->close(); };
    preview_ = std::make_unique<TF_Preview>(std::move(previewOptions));
    preview_->show();
    // Activation loads the first page; where no window manager hands out the focus, ask for it.
    preview_->activateWindow();
    form->setPreviewWindow(preview_.get());

    about_ = std::make_unique<TAboutBox>(
        [preview = preview_.get()](const std::string& address) { preview->OpenUrl(address); });
    form->setAboutBox(about_.get());

    // The tray is how a user gets a hidden preview window back.
    if (trayIcon) {
        tray_ = std::make_unique<TrayIcon>(form->PopupMenu1());
    }
}

GuiProgram::~GuiProgram() {
    tray_.reset();
    about_.reset();
    preview_.reset();
    mainForm_.reset();
}
