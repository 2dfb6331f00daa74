// The page readers that find tags as a browser does (the refresh reader of
// the page clients and both engines, with the base it resolves against, and
// the form parser) on 300 KB pages: ordinary markup, and hostile shapes whose
// raw-text elements (title, script, style, textarea) are opened on every line
// and never closed, quotes and comments left open. Each hostile shape should cost at most a few
// times the ordinary page: the reader looks for an element's end tag once per name, not once per
// start tag.
#include "common/HtmlTags.h"
#include "forms/FormParser.h"
#include "net/MetaRefresh.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <string>

namespace {

constexpr std::size_t kPage = 300 * 1024;

struct Shape {
    const char* name;
    // One line of the page; "{n}" stands for the line's number.
    const char* line;
};

const Shape kShapes[] = {
    {"Ordinary", "<p class=\"t\">説明 {n}</p><a href=\"a{n}.html\">A</a> <img src=\"i{n}.png\">"
                 "<script>var x = '</p>';</script><input name=f{n} value=\"v\"></p>\n"},
    {"UnclosedTitle", "<title>題 {n} <a href=\"a{n}.html\">A</a></p>\n"},
    {"UnclosedScript", "<script>var a{n} = 1; <a href=\"a{n}.html\">A</a></p>\n"},
    {"UnclosedStyle", "<style>p{n} { color: red } <a href=\"a{n}.html\">A</a></p>\n"},
    {"UnclosedTextarea", "<textarea name=t{n}>text <input name=f{n} value=v></p>\n"},
    {"UnclosedQuotes", "<a title=\"x{n}>t</a><input name=f{n} value='y>z</p>\n"},
    {"UnclosedComments", "<!-- c{n} <a href=\"a{n}.html\">A</a><!x{n} <input name=f{n}>\n"},
    {"EveryUnclosedElement",
     "<title>t</p><script>s</p><style>y</p><textarea name=t{n}>x</p><input name=f{n}>\n"},
};

std::string page(const Shape& shape) {
    std::string s = "<html><head><base href=\"http://bench.example/dir/\"></head><body><form "
                    "method=post action=go>\n";
    s.reserve(kPage + 1024);
    const std::string line = shape.line;
    for (int n = 0; s.size() < kPage; ++n) {
        std::string l = line;
        for (std::size_t at = l.find("{n}"); at != std::string::npos; at = l.find("{n}", at))
            l.replace(at, 3, std::to_string(n));
        s += l;
    }
    s.resize(kPage);
    return s;
}

void BM_TagReader(benchmark::State& state, const Shape& shape) {
    const std::string text = page(shape);
    std::size_t tags = 0;
    for (auto _ : state) {
        tags = 0;
        HtmlTags reader(text);
        while (reader.Next())
            ++tags;
        benchmark::DoNotOptimize(tags);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["tags"] = static_cast<double>(tags);
}

void BM_RefreshReader(benchmark::State& state, const Shape& shape) {
    const std::string text = page(shape);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            MetaRefresh::Resolved(text, "http://bench.example/dir/index.html", false));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_FormParser(benchmark::State& state, const Shape& shape) {
    const std::string text = page(shape);
    std::size_t fields = 0;
    for (auto _ : state) {
        const std::optional<forms::ParsedForm> form = forms::ParseForm(text);
        fields = form ? form->rows.size() : 0;
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["fields"] = static_cast<double>(fields);
}

const bool kRegistered = [] {
    for (const Shape& shape : kShapes) {
        benchmark::RegisterBenchmark((std::string("TagReader/") + shape.name).c_str(), BM_TagReader,
                                     shape)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("RefreshReader/") + shape.name).c_str(),
                                     BM_RefreshReader, shape)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("FormParser/") + shape.name).c_str(),
                                     BM_FormParser, shape)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
