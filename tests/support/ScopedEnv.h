#pragma once

#include <QByteArray>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Sets or unsets environment variables for one scope and puts the old values back at its end. Through Qt's
// calls, which reach the system's own environment on Windows too (the program reads it there).
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            apply(it->first, it->second);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& name, const std::string& value) {
        remember(name);
        apply(name, value);
    }
    void unset(const std::string& name) {
        remember(name);
        apply(name, std::nullopt);
    }
    // Sets the variable when a value is given, unsets it otherwise.
    void put(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            set(name, *value);
        } else {
            unset(name);
        }
    }

private:
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            qputenv(name.c_str(), QByteArray::fromStdString(*value));
        } else {
            qunsetenv(name.c_str());
        }
    }
    void remember(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace testsupport
