#pragma once

#include "library/WallpaperDataSet.h"
#include "platform/NamedMutex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <filesystem>
#include <string>

namespace librarytest {

// A local date and time from "yyyy-MM-dd hh:mm:ss".
inline QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// A mutex name prefix of our own, so tests never share the real program's mutexes or each other's. The
// mutexes' backing files are removed when it goes out of scope.
class MutexPrefix {
public:
    MutexPrefix() {
        static std::atomic<int> counter{0};
        value = "MURALTO_TEST_" + std::to_string(QCoreApplication::applicationPid()) + "_" + std::to_string(counter++) +
                "_";
    }
    ~MutexPrefix() {
        for (const char* name : {"DBMutex", "FlickrMutex"}) {
            std::error_code ignored; // on Windows the kernel object has the name, and no file is left
            std::filesystem::remove(platform::NamedMutex::backingFile(value + name), ignored);
        }
    }
    MutexPrefix(const MutexPrefix&) = delete;
    MutexPrefix& operator=(const MutexPrefix&) = delete;

    std::string value;
};

// Every cell of a row, for comparing whole rows.
inline std::vector<library::WallpaperDataSet::Value> cellsOf(const library::WallpaperDataSet& t,
                                                             library::WallpaperDataSet::RowId row) {
    std::vector<library::WallpaperDataSet::Value> cells;
    for (int i = 0; i < library::field::Count; ++i) {
        cells.push_back(t.value(row, i));
    }
    return cells;
}

} // namespace librarytest
