#pragma once

// The figures a benchmark program reports against its targets. The program runs its benchmarks through a
// reporter that keeps every result, then computes its figures (ratios, per-row costs, memory) from them and
// prints one line for each:
//
//     FIGURE <name>: <value> <unit> (target <op> <limit>) met
//
// or "NOT met", or "(no target)" for a figure shown for information.
// scripts/bench collects these lines from every benchmark program.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace benchfigures {

// The console reporter that also keeps every run, by its function and arguments: "BM_X/1000", and for the
// statistics of repeated runs "BM_X/1000:median".
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred) {
                std::string key = run.run_name.function_name;
                if (!run.run_name.args.empty()) {
                    key += "/" + run.run_name.args;
                }
                if (run.run_type == Run::RT_Aggregate) {
                    key += ":" + run.aggregate_name;
                }
                runs_[key] = run;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bool has(const std::string& name) const { return runs_.count(name) != 0; }

    // Wall-clock seconds per iteration of the run.
    double seconds(const std::string& name) const {
        const Run& run = find(name);
        return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    // A counter of the run.
    double counter(const std::string& name, const std::string& counterName) const {
        const Run& run = find(name);
        auto it = run.counters.find(counterName);
        if (it == run.counters.end()) {
            throw std::runtime_error("no counter " + counterName + " in " + name);
        }
        return it->second.value;
    }

private:
    const Run& find(const std::string& name) const {
        auto it = runs_.find(name);
        if (it == runs_.end()) {
            throw std::runtime_error("no benchmark run named " + name);
        }
        return it->second;
    }

    std::map<std::string, Run> runs_;
};

// Prints one figure: "<=" or "<" against limit. Returns whether the target is met.
inline bool figure(const std::string& name, double value, const std::string& unit, const std::string& op,
                   double limit) {
    const bool met = op == "<=" ? value <= limit : value < limit;
    std::printf("FIGURE %s: %.3g %s (target %s %.3g) %s\n", name.c_str(), value, unit.c_str(), op.c_str(), limit,
                met ? "met" : "NOT met");
    std::fflush(stdout);
    return met;
}

// Prints a figure that is measured for information and has no target.
inline void info(const std::string& name, double value, const std::string& unit) {
    std::printf("FIGURE %s: %.3g %s (no target)\n", name.c_str(), value, unit.c_str());
    std::fflush(stdout);
}

// Prints a figure that is a yes-or-no check.
inline bool check(const std::string& name, bool ok) {
    std::printf("FIGURE %s: %s (target yes) %s\n", name.c_str(), ok ? "yes" : "no", ok ? "met" : "NOT met");
    std::fflush(stdout);
    return ok;
}

// The process's peak resident size in kB (VmHWM) and its current size (VmRSS); -1 when unknown.
inline long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(key) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return std::atol(line.c_str() + prefix.size());
        }
    }
    return -1;
}

// Sets the peak back to the current size, so that the next reading shows what came after; false when the
// system does not allow it (the figures from the peak are then not meaningful).
inline bool resetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// Runs a program (argv ends with nullptr; looked up on PATH) to its end and returns the peak resident size
// of its whole process in kB, or -1 when it could not start, failed or was killed.
inline long peakOfProcess(const char* const* argv) {
    // posix_spawn starts the child in this process's memory, and the child's peak begins with this
    // process's peak: set it back to the current size, or a large step earlier here counts as the child's.
    resetPeakRss();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        return -1;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

// Runs the benchmarks named on the command line (all by default) through the reporter.
inline void runAll(int argc, char** argv, KeepingReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

} // namespace benchfigures
