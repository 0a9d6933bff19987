#pragma once

#include <memory>
#include <string>

namespace platform {

// A mutex known by name to every running copy of the program. It excludes other threads and other
// processes, may be taken again by the thread that holds it, and waits have no time limit. When a
// holder ended without releasing it, the next wait reports it abandoned, which counts as acquired.
class NamedMutex {
public:
    enum class Wait { Acquired, Abandoned, Failed };

    // Opens the mutex of that name, creating it when no copy has it yet. Never throws; a mutex that
    // could not be opened answers every wait with Failed.
    explicit NamedMutex(const std::string& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Blocks until this thread holds the mutex (again, when it already holds it).
    Wait wait();
    // Gives up one hold of the calling thread; the mutex is free when every hold is given up.
    void release();
    // The name it was opened with.
    const std::string& name() const { return name_; }
    // False when opening failed.
    bool valid() const;
    // The file that carries the mutex of a name, in the runtime folder (platform::runtimeFolder), so that a
    // copy started by cron finds the session's mutexes. Its name holds the user id and the mutex name, whose
    // characters other than letters, digits, "_" and "-" become "_". Empty when there is no runtime folder. On
    // Windows no file carries it: the kernel mutex has the name itself, which this returns.
    static std::string backingFile(const std::string& name);

    struct Impl;

private:
    std::string name_;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
