#pragma once
// What the benchmark programs share: freed memory kept in the process, default repetitions
// that a command line may replace, and a reporter that keeps each case's fastest repetition so
// that the ratios come from one run and a busy machine disturbs them less.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace benchsupport {

// Without this every iteration maps and faults in fresh pages, and the kernel's page faults,
// not the work measured, decide the times.
inline void KeepFreedMemory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
}

class FastestRun : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                const std::string name = r.run_name.function_name + "/" + r.run_name.args;
                const double t = r.GetAdjustedRealTime();
                const auto it = times_.find(name);
                if (it == times_.end() || t < it->second) times_[name] = t;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The fastest time of "BM_Name/arg" in the benchmark's unit; 0 when it did not run.
    double Find(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> times_;
};

// Runs the registered benchmarks into `reporter`; the default flags apply unless the command
// line names its own repetitions.
inline void RunBenchmarks(int argc, char** argv, std::initializer_list<std::string_view> defaults,
                          FastestRun& reporter) {
    std::vector<std::string> owned;
    bool given = false;
    for (int i = 0; i < argc; ++i) {
        owned.emplace_back(argv[i]);
        given = given || owned.back().starts_with("--benchmark_repetitions");
    }
    if (!given) {
        for (const std::string_view flag : defaults) owned.emplace_back(flag);
    }
    std::vector<char*> args;
    for (std::string& arg : owned) args.push_back(arg.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

}  // namespace benchsupport
