// Micro-benchmarks of the converter's hot paths, on reports made in memory:
// the rows table as a whole, the numbers it copies from their stored text,
// and the count of distinct tax numbers.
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
#include "platform/platform.h"
#include "text/text.h"

namespace {

// An output that takes every byte and keeps none.
class NullOutput : public OutputFile {
 public:
  bool Write(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    return true;
  }
  PlaceResult PlaceIfFree(const std::string&, SaveError*) override {
    return PlaceResult::kPlaced;
  }
  bool Replace(const std::string&, const std::function<SaveError()>&,
               SaveError*) override {
    return true;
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
  for (auto _ : state) {
    Document doc;
    doc.AttachOutput(&out);
    RowsSummary rows = AppendRowsTable(&doc, &report);
    doc.Flush();
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RowsTable)->Arg(100000)->Unit(benchmark::kMillisecond);

// Numeric fields as a report stores them: amounts of one to seven digits
// before the point in a field of 12, relief codes and flags.
std::vector<std::string> StoredNumbers(int count) {
  std::vector<std::string> stored;
  stored.reserve(count);
  uint64_t state = 1;
  for (int i = 0; i < count; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const uint64_t r = state >> 33;
    switch (i % 7) {
      case 4:
        stored.push_back(std::to_string(100 + r % 30));
        break;
      case 5:
        stored.push_back(r % 4 ? " 0" : "12");
        break;
      case 6:
        stored.push_back("0");
        break;
      default: {
        const uint64_t cents = r % (uint64_t{1} << (10 + r % 18));
        const std::string amount =
            std::to_string(cents / 100) + "." + std::to_string(10 + cents % 90);
        stored.push_back(std::string(12 - amount.size(), ' ') + amount);
      }
    }
  }
  return stored;
}

void BM_WriteStoredDecimal(benchmark::State& state) {
  // More texts than the branch predictor learns in turn: a few thousand,
  // gone through again and again, it learns by heart, and the call then
  // costs a third of what it costs on a report's column.
  const std::vector<std::string> stored = StoredNumbers(1 << 16);
  char room[NumberText::kShort];
  for (auto _ : state) {
    for (const std::string& text : stored) {
      bool whole = false;
      char* end = WriteStoredDecimal(text, &whole, room);
      benchmark::DoNotOptimize(end);
      benchmark::DoNotOptimize(whole);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * stored.size());
}
BENCHMARK(BM_WriteStoredDecimal);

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
