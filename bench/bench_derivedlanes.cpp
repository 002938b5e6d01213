// Derived lanes evaluated in bulk, in values per second on one core, over the log's seven lanes
// in batches as scanview hands them on (a block of 16,384 lines) and as the board delivers them
// (2,010 records a pull). The baseline in the same run: the same arithmetic as a plain C++ loop
// over the same rows, which is what no expression library can beat.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/derivedeval.h"
#include "analysis/derivedlanes.h"

namespace {

constexpr int kInputs = 7;

struct Expression {
    const char* text;
    double (*plain)(const double* row);  // the same for the baseline
};

const Expression kExpressions[] = {
    {"e=c2 - c3", [](const double* r) { return r[1] - r[2]; }},
    {"e=c2*c4", [](const double* r) { return r[1] * r[3]; }},
    {"e=sqrt(c2*c2 + c3*c3)", [](const double* r) { return std::sqrt(r[1] * r[1] + r[2] * r[2]); }},
    {"e=abs(c2 - c3)*0.5 + max(c2, c3)",
     [](const double* r) { return std::abs(r[1] - r[2]) * 0.5 + std::max(r[1], r[2]); }},
    {"e=sin(c2)*exp(-abs(c3))",
     [](const double* r) { return std::sin(r[1]) * std::exp(-std::abs(r[2])); }},
    {"e=lowpass(ddt(c2), 100)", nullptr},
};

std::vector<double> Rows(int64_t n) {
    std::mt19937_64 rng(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> rows(static_cast<std::size_t>(n * (kInputs + 1)));
    for (int64_t r = 0; r < n; ++r)
        for (int i = 0; i < kInputs; ++i)
            rows[static_cast<std::size_t>(r * (kInputs + 1) + i)] =
                std::sin(0.001 * static_cast<double>(r) * (i + 1)) + 0.1 * noise(rng);
    return rows;
}

void BM_DerivedLane(benchmark::State& state) {
    const Expression& e = kExpressions[state.range(0)];
    const int64_t batch = state.range(1);
    state.SetLabel(std::string(e.text + 2) + ", batches of " + std::to_string(batch));
    std::vector<double> rows = Rows(batch);
    std::vector<std::vector<std::string>> names;
    for (int i = 0; i < kInputs; ++i) names.push_back({"c" + std::to_string(i + 1)});
    std::string why;
    DerivedLanes lanes;
    if (!lanes.Compile(names, {*ParseDerivedLane(e.text, why)}, 5e-5, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        lanes.Evaluate(rows.data(), kInputs + 1, batch, rows.data(), kInputs + 1, kInputs);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_PlainLoop(benchmark::State& state) {
    const Expression& e = kExpressions[state.range(0)];
    const int64_t batch = state.range(1);
    state.SetLabel(std::string(e.text + 2) + ", batches of " + std::to_string(batch));
    std::vector<double> rows = Rows(batch);
    for (auto _ : state) {
        for (int64_t r = 0; r < batch; ++r) {
            double* row = rows.data() + r * (kInputs + 1);
            row[kInputs] = e.plain(row);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void Table(benchmark::internal::Benchmark* b, bool stateful) {
    for (int i = 0; i < static_cast<int>(std::size(kExpressions)); ++i)
        if (stateful || kExpressions[i].plain)
            for (int batch : {2010, 16384}) b->Args({i, batch});
}

}  // namespace

BENCHMARK(BM_DerivedLane)->Apply([](auto* b) { Table(b, true); });
BENCHMARK(BM_PlainLoop)->Apply([](auto* b) { Table(b, false); });
BENCHMARK_MAIN();
