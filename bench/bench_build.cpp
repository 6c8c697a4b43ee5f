// A whole Build (reading both files, compiling, the companion's pass, writing and committing
// both) on scenarios of 16, 32 and 64 MiB with companion XMLs of 25,000, 50,000 and 100,000
// entries, against the floor of any tool that updates the two files all or nothing: Build's own
// output, both files' new bytes already in memory (made once, outside the timing, by Build on
// the in-memory seam), each written to a new file in the folder and flushed, renamed over a
// copy of the original, the folder flushed. Every iteration starts from fresh copies of both
// files and a fresh state, made outside the timing, in a folder on the real disk (beside this
// program, or under $SCNR_BENCH_DIR). After the runs it prints, per size:
//   Build / floor, measured in pairs (a floor, then a Build, one pair per iteration: the
//   machine's pace can change between runs), the median of the pairs   target: at most 1.5
//   the parser's bare pass over the companion, against the floor, which bounds Build from
//     below: the pass runs beside the meta file's write but must end before the commit
//   peak resident size of a Build in a child process started
//     fresh (the generator runs in another child) / both files   target: at most 1
// and the spread of the Build time per byte and per entry without flushing, largest over
// smallest across the sizes (target: within 1.3).
#include <benchmark/benchmark.h>
#include <fcntl.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/Build.h"
#include "platform/FileReplace.h"
#include "platform/FolderItem.h"
#include "platform/XmlParser.h"
#include "scenario/Loader.h"
#include "scenario/ScenarioState.h"
#include "support/MetaFileBuilder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kInput =
    "<scripts><script NameAttr=\"x\" TypeAttr=\"1\" ReTypeAttr=\"4\">"
    "<ScriptCommand Command=\"sleep\" EngineId=\"2\" ValueType=\"0\">"
    "<ScriptValue ValueType=\"7\" ExpType=\"9\" Value=\"30\"/>"
    "</ScriptCommand></script></scripts>";

struct Size {
    const char* label;
    uint32_t metaBytes;
    int entries;
};
const Size kSizes[] = {{"16MiB/25k", 16u << 20, 25000},
                       {"32MiB/50k", 32u << 20, 50000},
                       {"64MiB/100k", 64u << 20, 100000}};
constexpr int kIterations = 5;
constexpr double kRatioTarget = 1.5;
constexpr double kPeakTarget = 1.0;

fs::path ScratchRoot() {
    if (const char* dir = std::getenv("SCNR_BENCH_DIR"))
        return fs::path(dir) / "bench_build_scratch";
    return fs::read_symlink("/proc/self/exe").parent_path() / "bench_build_scratch";
}

struct Prepared {
    fs::path folder, pristineMeta, pristineXml, meta, xml;
    std::string newMeta, newXml;  // what a Build writes, for the floor
    uint64_t metaSize = 0, xmlSize = 0;
    int entries = 0;
};

std::string HexOffset(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

void FreshCopies(const Prepared& p) {
    fs::copy_file(p.pristineMeta, p.meta, fs::copy_options::overwrite_existing);
    fs::copy_file(p.pristineXml, p.xml, fs::copy_options::overwrite_existing);
}

fs::path Folder(int index) {
    return ScratchRoot() / ("size" + std::to_string(index));
}

std::vector<testsupport::CompanionEntry> Entries(const Size& size) {
    std::vector<testsupport::CompanionEntry> entries;
    entries.reserve(static_cast<std::size_t>(size.entries));
    const uint32_t span = size.metaBytes - 0x600;
    for (int i = 0; i < size.entries; ++i) {
        const uint32_t at = 0x600 + static_cast<uint32_t>(
                                        (uint64_t{2654435761u} * static_cast<uint32_t>(i)) % span);
        if (i % 2 == 0) {
            entries.push_back({"Dependency", HexOffset(at), "", ""});
        } else {
            entries.push_back(
                {"Reflexive", HexOffset(at), HexOffset(at + 0x40), std::to_string(i % 9)});
        }
    }
    return entries;
}

// Writes the pristine pair of one size in a child process, so that this process never holds
// the generator's memory and a later child's peak starts from a small process.
void GenerateInChild(int index) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            const Size& size = kSizes[index];
            fs::create_directories(Folder(index));
            testsupport::MetaSpec spec;
            spec.fileSize = size.metaBytes;
            testsupport::WriteScenario(Folder(index), spec,
                                       testsupport::BuildCompanionXml(Entries(size)), "pristine");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "generator: %s\n", e.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        throw std::runtime_error("generating the scenario files failed");
    }
}

Prepared& Get(int index) {
    static std::map<int, Prepared> prepared;
    auto it = prepared.find(index);
    if (it != prepared.end()) return it->second;
    Prepared p;
    p.folder = Folder(index);
    p.pristineMeta = p.folder / "pristine.scnr.meta";
    p.pristineXml = p.folder / "pristine.scnr.xml";
    p.meta = p.folder / "map.scnr.meta";
    p.xml = p.folder / "map.scnr.xml";
    p.metaSize = fs::file_size(p.pristineMeta);
    p.xmlSize = fs::file_size(p.pristineXml);
    p.entries = kSizes[index].entries;
    FreshCopies(p);
    // Build's own output, from a Build on the in-memory seam.
    scenario::ScenarioState state;
    scenario::LoadScenario(state, platform::FolderItem(p.meta));
    platform::MemoryFileSystem memory;
    const fs::path metaPath = state.ScnrMeta->Path(), xmlPath = state.ScnrXml->Path();
    memory.files[metaPath].content = testsupport::ReadFile(p.meta);
    memory.files[xmlPath].content = testsupport::ReadFile(p.xml);
    if (compiler::Build(state, kInput, memory) != compiler::kBuildDone) {
        throw std::runtime_error("Build in memory failed");
    }
    p.newMeta = std::move(memory.files.at(metaPath).content);
    p.newXml = std::move(memory.files.at(xmlPath).content);
    return prepared.emplace(index, std::move(p)).first->second;
}

void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + " failed");
}

void WriteDurably(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0, "open " + path.string());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        Check(n > 0, "write " + path.string());
        done += static_cast<std::size_t>(n);
    }
    Check(::fsync(fd) == 0, "fsync " + path.string());
    Check(::close(fd) == 0, "close " + path.string());
}

void FlushPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags);
    Check(fd >= 0, "open " + path.string());
    Check(::fsync(fd) == 0, "fsync " + path.string());
    ::close(fd);
}

// The floor: both new contents written to new files and flushed, renamed over the copies,
// the folder flushed.
double FloorOnce(const Prepared& p) {
    const fs::path metaTmp = p.folder / "floor.meta.tmp";
    const fs::path xmlTmp = p.folder / "floor.xml.tmp";
    const auto t0 = Clock::now();
    WriteDurably(metaTmp, p.newMeta);
    WriteDurably(xmlTmp, p.newXml);
    fs::rename(metaTmp, p.meta);
    fs::rename(xmlTmp, p.xml);
    FlushPath(p.folder, O_RDONLY | O_DIRECTORY);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Outside the timing: the files a timed run left are the floor's bytes (the whole of them on
// the first iteration, the sizes on the others).
void CheckOutput(const Prepared& p, bool whole) {
    if (whole) {
        Check(testsupport::ReadFile(p.meta) == p.newMeta && testsupport::ReadFile(p.xml) == p.newXml,
              "the written files are Build's output");
    } else {
        Check(fs::file_size(p.meta) == p.newMeta.size() && fs::file_size(p.xml) == p.newXml.size(),
              "the written files' sizes");
    }
}

double BuildOnce(const Prepared& p, platform::FileSystemSeam& seam) {
    scenario::ScenarioState state;
    scenario::LoadScenario(state, platform::FolderItem(p.meta));
    const auto t0 = Clock::now();
    const std::string result = compiler::Build(state, kInput, seam);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    Check(result == compiler::kBuildDone, "Build");
    return seconds;
}

// The parser's bare pass over the companion's bytes, in memory.
double ParseOnce(const Prepared& p) {
    static std::map<std::string, std::string> bytes;
    std::string& xml = bytes[p.xml.string()];
    if (xml.empty()) xml = testsupport::ReadFile(p.xml);
    struct Nothing final : platform::XmlHandler {
        Nothing() : XmlHandler(/*characterData=*/false) {}
    } nothing;
    const auto t0 = Clock::now();
    platform::ParseXml(xml, platform::XmlSource::FileBytes, nothing);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

enum Kind { kFloor, kBuild, kBuildNoFlush, kParse };
std::map<std::pair<int, Kind>, std::vector<double>> gTimes;

void Run(benchmark::State& st, int index, Kind kind) {
    const Prepared& p = Get(index);
    platform::FaultyFileSystem noFlush(platform::RealFileSystem());
    noFlush.noFlush = true;
    bool first = true;
    for (auto _ : st) {
        double seconds = 0;
        switch (kind) {
            case kBuild:  // a pair: the floor, then a Build, each from fresh copies
                FreshCopies(p);  // outside the timing: the time is set by hand
                gTimes[{index, kFloor}].push_back(FloorOnce(p));
                CheckOutput(p, first);
                FreshCopies(p);
                seconds = BuildOnce(p, platform::RealFileSystem());
                break;
            case kBuildNoFlush:
                FreshCopies(p);
                seconds = BuildOnce(p, noFlush);
                break;
            default:
                seconds = ParseOnce(p);
                break;
        }
        st.SetIterationTime(seconds);
        gTimes[{index, kind}].push_back(seconds);
        if (kind != kParse) CheckOutput(p, first);
        first = false;
    }
    st.counters["bytes"] = static_cast<double>(p.metaSize + p.xmlSize);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Peak resident size of a Build in a fresh process (this program, re-run in child mode).
long PeakKiB(int index) {
    const fs::path folder = Folder(index);
    const fs::path meta = folder / "map.scnr.meta";
    fs::copy_file(folder / "pristine.scnr.meta", meta, fs::copy_options::overwrite_existing);
    fs::copy_file(folder / "pristine.scnr.xml", folder / "map.scnr.xml",
                  fs::copy_options::overwrite_existing);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(self.c_str(), self.c_str(), "--peak-build", meta.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

int ChildBuild(const char* meta) {
    try {
        scenario::ScenarioState state;
        scenario::LoadScenario(state, platform::FolderItem(meta));
        return compiler::Build(state, kInput) == compiler::kBuildDone ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "child Build: %s\n", e.what());
        return 1;
    }
}

std::vector<long> gPeakKiB;

void Report() {
    const int n = static_cast<int>(std::size(kSizes));
    for (int i = 0; i < n; ++i) {
        for (Kind k : {kFloor, kBuild, kBuildNoFlush, kParse}) {
            if (gTimes[{i, k}].empty()) {
                std::printf(
                    "\n(ratios need every benchmark of this program; run without a filter)\n");
                return;
            }
        }
    }
    std::printf("\n%-11s %9s %9s %7s %5s %9s %7s | %10s %10s | %9s %9s %6s %5s\n", "size",
                "build ms", "floor ms", "ratio", "<=1.5", "parse ms", "/floor", "ns/byte",
                "us/entry", "peak MiB", "files MiB", "ratio", "<=1");
    std::vector<double> perByte, perEntry;
    for (int i = 0; i < n; ++i) {
        const Prepared& p = Get(i);
        const std::vector<double>& builds = gTimes[{i, kBuild}];
        const std::vector<double>& floors = gTimes[{i, kFloor}];
        std::vector<double> ratios;
        for (std::size_t k = 0; k < builds.size() && k < floors.size(); ++k) {
            ratios.push_back(builds[k] / floors[k]);
        }
        const double ratio = Median(ratios);
        const double parse = Median(gTimes[{i, kParse}]);
        const double floor = Median(floors);
        const double noFlush = Median(gTimes[{i, kBuildNoFlush}]);
        perByte.push_back(noFlush / static_cast<double>(p.metaSize + p.xmlSize));
        perEntry.push_back(noFlush / p.entries);
        const long peak = gPeakKiB[static_cast<std::size_t>(i)];
        const double filesMiB = static_cast<double>(p.metaSize + p.xmlSize) / (1 << 20);
        const double peakMiB = peak / 1024.0;
        std::printf("%-11s %9.1f %9.1f %7.2f %5s %9.1f %7.2f | %10.3f %10.3f | %9.1f %9.1f %6.2f %5s\n",
                    kSizes[i].label, Median(builds) * 1e3, floor * 1e3, ratio,
                    ratio <= kRatioTarget ? "ok" : "MISS", parse * 1e3, parse / floor,
                    perByte.back() * 1e9, perEntry.back() * 1e6, peakMiB, filesMiB,
                    peakMiB / filesMiB, peak > 0 && peakMiB / filesMiB <= kPeakTarget ? "ok" : "MISS");
    }
    const auto spread = [](const std::vector<double>& v) {
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return *hi / *lo;
    };
    const double byteSpread = spread(perByte), entrySpread = spread(perEntry);
    std::printf(
        "Build without flushing, largest / smallest across the sizes: per byte %.2f, per entry "
        "%.2f (target <= 1.3: %s)\n",
        byteSpread, entrySpread, std::max(byteSpread, entrySpread) <= 1.3 ? "ok" : "MISS");
    std::printf("(ratio: the median of Build / floor over pairs run back to back; parse: the "
                "parser's bare pass over the companion, which Build cannot beat)\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--peak-build") return ChildBuild(argv[2]);
#if defined(__GLIBC__)
    // A fixed threshold: every file-sized buffer comes fresh from the system at every size, as
    // in the one Build a run allows, instead of smaller sizes reusing freed heap pages.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    benchmark::Initialize(&argc, argv);
    // Files and peaks first, while this process is still small.
    for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i) {
        GenerateInChild(i);
        gPeakKiB.push_back(PeakKiB(i));
    }
    for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i) {
        const std::string label = kSizes[i].label;
        for (const auto& [name, kind] :
             {std::pair{"FloorThenBuild", kBuild}, std::pair{"BuildNoFlush", kBuildNoFlush},
              std::pair{"Parse", kParse}}) {
            benchmark::RegisterBenchmark(
                (std::string(name) + "/" + label).c_str(),
                [i, kind = kind](benchmark::State& st) { Run(st, i, kind); })
                ->UseManualTime()
                ->Iterations(kIterations)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    Report();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(ScratchRoot(), ec);
    return 0;
}
