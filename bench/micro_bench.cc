// Micro-benchmarks of the converter's hot paths, on reports made in memory:
// the rows table as a whole, and the count of distinct tax numbers.
//
//   build-bench/bench/micro_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/big_report.h"
#include "dbf/dbf_file.h"
#include "declaration/declaration.h"
#include "declaration/distinct_tins.h"
#include "platform/real_platform.h"

namespace {

// An output that takes every byte and keeps none.
class NullOutput : public OutputFile {
 public:
  bool Write(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    return true;
  }
  bool Replace(const std::string&, SaveError*) override { return true; }
  PlaceResult PlaceNew(const std::string&, SaveError*) override {
    return PlaceResult::kPlaced;
  }
};

// The bytes of a generated report of `rows` person rows.
std::string MakeReport(uint64_t rows) {
  std::string image;
  WriteBigReport(rows, 1, [&image](std::string_view bytes) { image += bytes; });
  return image;
}

void BM_RowsTable(benchmark::State& state) {
  TDbf_File report;
  if (!report.Open(MakeReport(state.range(0))))
    state.SkipWithError("the report does not open");
  NullOutput out;
  RealPlatform platform;
  for (auto _ : state) {
    Document doc;
    doc.AttachOutput(&out);
    RowsSummary rows = AppendRowsTable(&doc, &report, &platform);
    doc.Flush();
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RowsTable)->Arg(100000)->Unit(benchmark::kMillisecond);

// Tax numbers as the rows table hands them over: 10 digits, one in twenty a
// repeat of an earlier one.
std::vector<std::string> Tins(int count) {
  std::vector<std::string> tins;
  tins.reserve(count);
  for (int i = 0; i < count; ++i) {
    const long long n = i % 20 == 19 ? i / 2 : i;
    tins.push_back(std::to_string(2000000000 + n * 387420489 % 1000000000));
  }
  return tins;
}

void BM_DistinctTins(benchmark::State& state) {
  const std::vector<std::string> tins = Tins(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DistinctTins distinct;
    distinct.Reserve(tins.size());
    for (const std::string& tin : tins)
      distinct.Add(tin);
    benchmark::DoNotOptimize(distinct.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DistinctTins)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
