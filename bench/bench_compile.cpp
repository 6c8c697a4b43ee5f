// Compile time against the parser's bare pass over the same text (expat reading it as UTF-8,
// as the platform reads Input, with empty handlers for the element and text events), for
// documents of 1,800, 3,600 and 7,200 records over 100 scripts. Prints, after the runs, the
// ratio compile / parse per size (target: at most 3) and the time per statement record relative
// to the smallest size (target: within 1.3; why not per record of all records is said where
// the results are printed), with expat without any handler and the platform's own parse (the
// document model built from the events) to show where the time goes.
// Run: build-<name>/bench_compile (fifteen repetitions in random order, the fastest counts; any
// Google Benchmark flag, such as --benchmark_filter or --benchmark_repetitions, may be added).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "FastestRun.h"
#include "compiler/Compile.h"
#include "compiler/ScriptXml.h"
#include "platform/FolderItem.h"
#include "scenario/ScenarioState.h"

namespace {

constexpr int kScripts = 100;
constexpr int kRecordsPerScriptFrame = 7;  // fixed, begin and closing records
const std::vector<int> kSizes = {1800, 3600, 7200};

// A document of `records` records in all, spread evenly over the scripts: commands with a
// value argument, truth values, floats, globals and texts.
std::string MakeDocument(int records) {
    const int statements = records - kScripts * kRecordsPerScriptFrame;
    std::string doc = "<?xml version=\"1.0\"?>\n<scripts>\n";
    for (int s = 0; s < kScripts; ++s) {
        int budget = statements / kScripts + (s < statements % kScripts ? 1 : 0);
        doc += "  <script NameAttr=\"script_" + std::to_string(s) +
               "\" TypeAttr=\"1\" ReTypeAttr=\"4\">\n";
        int k = 0;
        while (budget > 0) {
            if (budget >= 3) {
                doc += "    <ScriptCommand Command=\"command_" + std::to_string(k % 17) +
                       "\" EngineId=\"" + std::to_string(k % 300) + "\" ValueType=\"0\">\n";
                switch (k % 4) {
                    case 0: doc += "      <ScriptValue ValueType=\"7\" ExpType=\"9\" Value=\"30\"/>\n"; break;
                    case 1: doc += "      <ScriptValue ValueType=\"5\" ExpType=\"9\" Value=\"true\"/>\n"; break;
                    case 2: doc += "      <ScriptValue ValueType=\"6\" ExpType=\"9\" Value=\"2.5\"/>\n"; break;
                    default: doc += "      <GlobalValue ValueType=\"0\" ExpType=\"13\" Value=\"1\" ValueCommand=\"global_x\"/>\n"; break;
                }
                doc += "    </ScriptCommand>\n";
                budget -= 3;
            } else if (budget == 2) {
                doc += "    <ScriptCommand Command=\"wake\" EngineId=\"5\" ValueType=\"0\"/>\n";
                budget -= 2;
            } else {
                doc += "    <ScriptValue ValueType=\"0\" ExpType=\"9\" Value=\"some text\"/>\n";
                budget -= 1;
            }
            ++k;
        }
        doc += "  </script>\n";
    }
    doc += "</scripts>\n";
    return doc;
}

const std::string& Document(int records) {
    static std::map<int, std::string> docs;
    auto it = docs.find(records);
    if (it == docs.end()) {
        it = docs.emplace(records, MakeDocument(records)).first;
    }
    return it->second;
}

scenario::ScenarioState LoadedState() {
    scenario::ScenarioState state;
    state.ScnrMeta = platform::FolderItem("bench.scnr.meta");
    state.ScriptTableSize = 0x400;
    return state;
}

void BM_Compile(benchmark::State& st) {
    const int records = static_cast<int>(st.range(0));
    const std::string& doc = Document(records);
    const auto state = LoadedState();
    for (auto _ : st) {
        auto result = compiler::Compile(state, doc);
        if (result.SyntaxBlock.Size() != static_cast<std::size_t>(records) * 20) {
            st.SkipWithError("wrong record count");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    st.counters["records"] = records;
}

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

// One pass of expat over the document as characters (UTF-8, as Compile reads Input); with
// `events`, empty handlers take the elements and texts, so expat reports them as it must for
// any reader of the document.
void ExpatPass(benchmark::State& st, bool events) {
    const std::string& doc = Document(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        XML_Parser parser = XML_ParserCreate("UTF-8");
        if (events) {
            XML_SetElementHandler(parser, NoStart, NoEnd);
            XML_SetCharacterDataHandler(parser, NoText);
        }
        const XML_Status status = XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1);
        XML_ParserFree(parser);
        if (status != XML_STATUS_OK) {
            st.SkipWithError("expat refused the document");
            break;
        }
    }
}

void BM_Parse(benchmark::State& st) { ExpatPass(st, true); }
void BM_ParseNoHandlers(benchmark::State& st) { ExpatPass(st, false); }

// The platform's parse (the document model built from expat's events), which Compile starts
// with: shows how the compile time divides between parsing and the walk.
void BM_PlatformParse(benchmark::State& st) {
    const std::string& doc = Document(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        auto xml = compiler::ParseScriptXml(doc);
        benchmark::DoNotOptimize(xml);
    }
}

BENCHMARK(BM_Compile)->Arg(1800)->Arg(3600)->Arg(7200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse)->Arg(1800)->Arg(3600)->Arg(7200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseNoHandlers)->Arg(1800)->Arg(3600)->Arg(7200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlatformParse)->Arg(1800)->Arg(3600)->Arg(7200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::KeepFreedMemory();
    // Fifteen repetitions in random order: on a busy machine the load changes from second to
    // second, and a compile measured in a quiet moment must not be set against a parse measured
    // in a busy one. The fastest of each counts.
    benchsupport::FastestRun collector;
    benchsupport::RunBenchmarks(
        argc, argv,
        {"--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true"}, collector);

    // Time per record, read fairly. Every document holds the same 700 fixed, begin and closing
    // records, which have no XML of their own and cost almost nothing, so the time per record
    // of all records grows with the share of statement records even for a perfectly linear
    // compile: expat's own pass over these documents shows it (its "vs 1800" column). The
    // target is judged on the time per statement record, the records whose XML the compile
    // reads; the time per record of all records is printed beside it.
    std::printf("\n%-8s %10s %9s %9s %11s %13s %12s %11s | %10s %8s %8s | %14s %8s\n",
                "records", "compile us", "expat us", "bare us", "platform us", "compile/expat",
                "compile/bare", "walk/expat", "us/record", "vs 1800", "expat", "us/statement",
                "vs 1800");
    double base = 0;
    double parseBase = 0;
    double statementBase = 0;
    bool ratioMet = true;
    bool linear = true;
    for (const int n : kSizes) {
        const auto find = [&](const char* name) {
            return collector.Find(std::string(name) + "/" + std::to_string(n));
        };
        const double compile = find("BM_Compile");
        const double parse = find("BM_Parse");
        const double bare = find("BM_ParseNoHandlers");
        const double platformParse = find("BM_PlatformParse");
        if (compile == 0 || parse == 0) {
            continue;  // filtered out
        }
        const double perRecord = compile / n;
        const double perStatement = compile / (n - kScripts * kRecordsPerScriptFrame);
        if (base == 0) {
            base = perRecord;
            parseBase = parse / n;
            statementBase = perStatement;
        }
        const double ratio = compile / parse;
        const double scale = perStatement / statementBase;
        ratioMet = ratioMet && ratio <= 3.0;
        linear = linear && scale <= 1.3 && scale >= 1 / 1.3;
        std::printf("%-8d %10.1f %9.1f %9.1f %11.1f %13.2f %12.2f %11.2f | %10.4f %8.2f %8.2f | "
                    "%14.4f %8.2f\n",
                    n, compile, parse, bare, platformParse, ratio, bare > 0 ? compile / bare : 0.0,
                    platformParse > 0 ? (compile - platformParse) / parse : 0.0, perRecord,
                    perRecord / base, parse / n / parseBase, perStatement, scale);
    }
    std::printf("targets: compile/expat <= 3.00: %s; us/statement within 1.3x across sizes: %s\n",
                ratioMet ? "met" : "NOT met", linear ? "met" : "NOT met");
    std::printf("(expat: its pass with empty element and text handlers; bare: without any handler; "
                "walk/expat: compile minus the platform's parse, over expat's pass; the middle "
                "columns: time per record of all records, the compile's and expat's, against the "
                "smallest size)\n");
    return 0;
}
