// Load time of generated scenarios, each iteration into a fresh state.
// (a) 0, 1,000, 8,000 and 32,767 syntax records in a 16 MiB file, with 1,000 scripts and 1,000
//     globals each; target: the marginal time per record, (T(n) - T(0)) / n, within 1.3 times
//     across the three sizes. T(0) is the same scenario with last slot index 0.
// (b) 32,767 records in files of 1, 16 and 64 MiB; target: the 64 MiB file within 1.3 times
//     the time of the 1 MiB file.
// The program prints both ratios after the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "FastestRun.h"
#include "platform/FolderItem.h"
#include "scenario/Loader.h"
#include "scenario/MetaLayout.h"
#include "scenario/ScenarioState.h"
#include "support/MetaFileBuilder.h"

namespace {

namespace L = scenario::layout;

constexpr int kHeaders = 1000;
constexpr uint32_t kMiB = 1u << 20;
const std::vector<int> kRecordCounts = {1000, 8000, 32767};
const std::vector<int> kFileMiB = {1, 16, 64};
constexpr int kCaseAFileMiB = 16;
constexpr int kCaseBRecords = 32767;

// The same layout for every case: syntax data first, then the two lists, then the texts; only
// the last slot index and the file's length change.
constexpr uint32_t kSyntaxData = 0x600;
constexpr uint32_t kScriptsOffset = 0xA1000;
constexpr uint32_t kGlobalsOffset = 0xB8000;
constexpr uint32_t kScriptTable = 0xD0000;

std::string Le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

std::string Le32(uint32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    return b;
}

testsupport::MetaSpec Spec(int records, int fileMiB) {
    testsupport::MetaSpec spec;
    spec.fileSize = static_cast<uint32_t>(fileMiB) * kMiB;
    spec.syntaxData = kSyntaxData;
    spec.syntaxDataSize = static_cast<int32_t>(kScriptsOffset - kSyntaxData);
    spec.scriptsOffset = kScriptsOffset;
    spec.globalsOffset = kGlobalsOffset;
    spec.scriptTable = kScriptTable;

    // Texts of the sizes scripts use, most of them short.
    std::vector<uint32_t> textAt;
    std::string& strings = spec.stringData;
    strings += std::string("begin") + '\0';
    for (int t = 0; t < 300; ++t) {
        textAt.push_back(static_cast<uint32_t>(strings.size()));
        std::string text = (t % 3 == 0 ? "ai_command_" : t % 3 == 1 ? "sleep_" : "unit_placement_for_") +
                           std::to_string(t);
        strings += text + '\0';
    }
    spec.scriptTableSize = static_cast<int32_t>(strings.size() + L::kStringTrailerSize);

    // Call, name and value nodes in turn, with each of the value field's readings.
    static const int kValueTypes[] = {0, 2, L::kValueTypeInt16, L::kValueTypeFloat, L::kValueTypeInt32, 5};
    spec.lastSlot = static_cast<int16_t>(records - 1);
    spec.syntaxRecords.reserve(static_cast<std::size_t>(records));
    for (int k = 0; k < records; ++k) {
        const int id = scenario::kIdentityStart + k;
        const int valueType = kValueTypes[k % 6];
        std::string rec = Le16(id) + Le16(k % 400) + Le16(valueType) + Le16(k % 3 == 0 ? 8 : 9) +
                          Le32(static_cast<uint32_t>(((id + 1) << 16) | ((k + 1) & 0xFFFF))) +
                          Le32(k % 5 == 0 ? 0u : textAt[static_cast<std::size_t>(k) % textAt.size()]);
        rec += valueType == L::kValueTypeFloat ? Le32(0x41F00000) : Le16(k % 100) + Le16(id + 1);
        spec.syntaxRecords.push_back(rec);
    }
    for (int h = 0; h < kHeaders; ++h) {
        spec.scripts.push_back({"script_" + std::to_string(h), 1, 4, static_cast<int16_t>(-7000 + h)});
        spec.globals.push_back({"global_" + std::to_string(h), 3, 0, static_cast<int16_t>(-6000 + h)});
    }
    return spec;
}

// One file per size, each holding 32,767 records; a case with fewer records has the last slot
// index patched in place, so the scenarios of (a) differ in that field alone.
class Scenarios {
public:
    platform::FolderItem Get(int records, int fileMiB) {
        const std::filesystem::path path = dir_.Path() / ("bench" + std::to_string(fileMiB) + ".scnr.meta");
        if (written_.insert(fileMiB).second) {
            testsupport::WriteFile(path, testsupport::BuildMeta(Spec(kCaseBRecords, fileMiB)));
        }
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(kSyntaxData + L::kHeadLastSlot);
        file.write(Le16(std::max(records - 1, 0)).data(), 2);
        if (!file) throw std::runtime_error("cannot patch " + path.string());
        return platform::FolderItem(path);
    }

private:
    testsupport::TempDir dir_;
    std::set<int> written_;
};

Scenarios& Files() {
    static Scenarios files;
    return files;
}

void RunLoads(benchmark::State& st, int records, int fileMiB) {
    const platform::FolderItem file = Files().Get(records, fileMiB);
    for (auto _ : st) {
        scenario::ScenarioState state;
        scenario::LoadScenario(state, file);
        if (state.SyntaxCache.size() != static_cast<std::size_t>(records) ||
            state.ScriptHeaderCache.size() != kHeaders || state.GlobalHeaderCache.size() != kHeaders) {
            st.SkipWithError("the load read the wrong number of records");
            break;
        }
        benchmark::DoNotOptimize(state);
    }
    st.counters["records"] = records;
    st.counters["MiB"] = fileMiB;
}

// (a): the argument is the number of syntax records, 0 for last slot index 0.
void BM_LoadRecords(benchmark::State& st) { RunLoads(st, static_cast<int>(st.range(0)), kCaseAFileMiB); }
// (b): the argument is the file's size in MiB.
void BM_LoadFileSize(benchmark::State& st) { RunLoads(st, kCaseBRecords, static_cast<int>(st.range(0))); }

BENCHMARK(BM_LoadRecords)->Arg(0)->Arg(1000)->Arg(8000)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFileSize)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::KeepFreedMemory();
    // Twenty short repetitions, interleaved: the ratios compare each case's fastest repetition,
    // and interleaving spreads a busy machine over all cases.
    benchsupport::FastestRun collector;
    benchsupport::RunBenchmarks(argc, argv,
                                {"--benchmark_repetitions=20", "--benchmark_min_time=0.2",
                                 "--benchmark_enable_random_interleaving=true"},
                                collector);

    bool okA = true, okB = true;
    std::printf("\n(a) %d MiB file, %d scripts and %d globals\n", kCaseAFileMiB, kHeaders, kHeaders);
    const double t0 = collector.Find("BM_LoadRecords/0");
    std::printf("%-8s %12s %16s\n", "records", "load us", "marginal ns/rec");
    std::printf("%-8d %12.1f %16s\n", 0, t0, "-");
    double lo = 0, hi = 0;
    for (const int n : kRecordCounts) {
        const double t = collector.Find("BM_LoadRecords/" + std::to_string(n));
        if (t == 0 || t0 == 0) continue;  // filtered out
        const double marginal = (t - t0) / n * 1000.0;
        lo = lo == 0 ? marginal : std::min(lo, marginal);
        hi = std::max(hi, marginal);
        std::printf("%-8d %12.1f %16.2f\n", n, t, marginal);
    }
    if (lo > 0) {
        okA = hi / lo <= 1.3;
        std::printf("marginal time per record, largest / smallest: %.2f (target <= 1.30): %s\n",
                    hi / lo, okA ? "met" : "NOT met");
    }

    std::printf("\n(b) %d records\n", kCaseBRecords);
    std::printf("%-8s %12s %12s\n", "MiB", "load us", "vs 1 MiB");
    const double t1 = collector.Find("BM_LoadFileSize/1");
    for (const int mib : kFileMiB) {
        const double t = collector.Find("BM_LoadFileSize/" + std::to_string(mib));
        if (t == 0 || t1 == 0) continue;
        std::printf("%-8d %12.1f %12.2f\n", mib, t, t / t1);
    }
    const double t64 = collector.Find("BM_LoadFileSize/64");
    if (t1 > 0 && t64 > 0) {
        okB = t64 / t1 <= 1.3;
        std::printf("64 MiB / 1 MiB: %.2f (target <= 1.30): %s\n", t64 / t1, okB ? "met" : "NOT met");
    }
    return 0;
}
