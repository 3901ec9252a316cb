// Saving and opening a large project as the program does it, without the
// disk: value literal + Fernet token, and token + literal reader.
// `bench_project_file --write-sample TEXT_FILE TOKEN_FILE` writes the
// literal and its token so a script can time CPython on the same input.
#include "core/files/generator.h"
#include "core/store/value_literal.h"
#include "synthetic_store.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>

namespace {

// The key the comparison script uses too (bytes 0..31).
QByteArray benchKey() {
    QByteArray key(32, '\0');
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<char>(i);
    return key;
}

const core::Value& store() {
    static const core::Value s =
        core::readLiteral(core::writeLiteral(bench::syntheticStore(50000, 40)));
    return s;
}

const QByteArray& token() {
    static const QByteArray t = core::Generator::encodeBytes(core::writeLiteral(store()));
    return t;
}

void BM_SaveProject(benchmark::State& state) {
    for (auto _ : state) {
        QByteArray t = core::Generator::encodeValue(store());
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The two halves of a save: the literal, then the token of it.
void BM_EncodeToken(benchmark::State& state) {
    const QByteArray text = core::writeLiteral(store());
    for (auto _ : state) {
        QByteArray t = core::Generator::encodeBytes(text);
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(BM_EncodeToken)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WriteStoreLiteral(benchmark::State& state) {
    for (auto _ : state) {
        QByteArray text = core::writeLiteral(store());
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_WriteStoreLiteral)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenProject(benchmark::State& state) {
    for (auto _ : state) {
        core::Value v = core::readLiteral(core::Generator::decodeBytes(token()));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

bool writeFile(const char* path, const QByteArray& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.constData(), bytes.size());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    core::Generator::DECODE_KEY = benchKey();
    if (argc == 4 && std::strcmp(argv[1], "--write-sample") == 0) {
        return writeFile(argv[2], core::writeLiteral(store())) && writeFile(argv[3], token()) ? 0
                                                                                              : 1;
    }
    // Build the input before timing starts.
    store();
    token();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
