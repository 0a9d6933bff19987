#include "app/QuitOnSignal.h"

#include <QMetaObject>
#include <atomic>
#include <windows.h>

namespace {

std::atomic<QuitOnSignal*> g_instance{nullptr};

// Runs on a thread of its own that the system starts: the request is queued to the window's thread.
BOOL WINAPI onConsoleEvent(DWORD event) {
    QuitOnSignal* instance = g_instance.load();
    if (instance == nullptr) {
        return FALSE;
    }
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        QMetaObject::invokeMethod(instance, &QuitOnSignal::quitRequested, Qt::QueuedConnection);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent) {
    g_instance = this;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

QuitOnSignal::~QuitOnSignal() {
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    g_instance = nullptr;
}
