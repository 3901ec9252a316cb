// Writing and reading the value literal of a large store.
// `bench_value_literal --write-sample FILE` writes the text the benchmarks use,
// so a comparison script can time CPython on the very same text.
#include "core/store/value_literal.h"
#include "synthetic_store.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iostream>

namespace {

constexpr int kAttos = 50000;
constexpr int kMembers = 40;

const QByteArray& text() {
    static const QByteArray t = core::writeLiteral(bench::syntheticStore(kAttos, kMembers));
    return t;
}

// The store as a program holds it after opening the project: read from the
// text, as the CPython side holds it after literal_eval of the same text.
const core::Value& store() {
    static const core::Value s = core::readLiteral(text());
    return s;
}

void BM_WriteLiteral(benchmark::State& state) {
    const core::Value& s = store();
    std::size_t bytes = 0;
    for (auto _ : state) {
        QByteArray out = core::writeLiteral(s);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteLiteral)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same into a buffer that already has room: the writer's own cost
// without the first touch of fresh memory.
void BM_WriteLiteralWarmBuffer(benchmark::State& state) {
    const core::Value& s = store();
    QByteArray out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        out.resize(0);
        core::appendLiteral(out, s);
        bytes += static_cast<std::size_t>(out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteLiteralWarmBuffer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadLiteral(benchmark::State& state) {
    const QByteArray& t = text();
    for (auto _ : state) {
        core::Value v = core::readLiteral(t);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_ReadLiteral)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-sample") == 0) {
        std::ofstream out(argv[2], std::ios::binary);
        out.write(text().constData(), text().size());
        return out ? 0 : 1;
    }
    // Build the input before timing starts.
    text();
    store();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
