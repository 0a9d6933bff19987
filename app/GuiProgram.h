#pragma once

#include "app/TMainForm.h"

#include <memory>

class TAboutBox;
class TF_Preview;
class TrayIcon;

// What every run with windows sets on the application: the resources, the icon, the names, and that the
// program does not end when its last window hides (the main window's close ends it).
void setUpGuiApplication();

// The program's windows as a user starts them: the hidden main window (data folder, mutexes and table
// loaded), the preview window, shown and asked to become the active window (which loads the first page),
// the about box and the tray icon.
class GuiProgram {
public:
    // The main window's (the message sink and the core's options, whose settings the preview window gets
    // too), and whether to show the tray icon.
    struct Options : TMainForm::Options {
        bool trayIcon = true; // a screenshot run needs none
    };

    explicit GuiProgram(Options options);
    // The preview window first (it waits for its download threads, which use the main window's state), then
    // the main window, whose FormDestroy saves the table and cleans the folder.
    ~GuiProgram();
    GuiProgram(const GuiProgram&) = delete;
    GuiProgram& operator=(const GuiProgram&) = delete;

    TMainForm& mainForm() { return *mainForm_; }
    TF_Preview& preview() { return *preview_; }

private:
    std::unique_ptr<TMainForm> mainForm_;
    std::unique_ptr<TF_Preview> preview_;
    std::unique_ptr<TAboutBox> about_;
    std::unique_ptr<TrayIcon> tray_;
};
