#pragma once

#include <string>
#include <vector>
#include <windows.h>

// The test program starts copies of itself as helper processes: "--hold-mutex NAME READY_EVENT" takes the
// named mutex, signals the event and waits to be killed; "--write-args FILE ..." writes the arguments
// after FILE into FILE, one per line: as the C runtime parsed them, a line "--", then as CommandLineToArgvW did.
namespace wintest {

// Runs a helper mode when argv names one; true when it did (main then exits).
bool runHelper(int argc, char** argv, int wideCount, wchar_t** wide, int& status);

// This program's own path.
std::wstring selfPath();

// A helper started with CreateProcessW; the handle is closed (and the process killed) when it goes.
class HelperProcess {
public:
    explicit HelperProcess(const std::wstring& arguments);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;
    bool started() const { return process_ != nullptr; }
    void kill();
    // Waits for it to end; its exit code.
    DWORD wait();

private:
    HANDLE process_ = nullptr;
};

// A fresh folder below %TEMP%, removed with its files when it goes; its path ends with a backslash.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool writeFile(const std::string& path, const std::string& bytes);

} // namespace wintest
