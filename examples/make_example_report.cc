// Writes the example 1DF report, examples/report.dbf: six person rows of an
// invented firm for the third quarter of 2013, two service records and the
// totals record.
//
//   make_example_report examples/report.dbf

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "dbf/dbf_test_util.h"

namespace {

struct Row {
  const char* np;
  const char* tin;
  long long accrued_cents;
  long long paid_cents;
  long long tax_accrued_cents;
  long long tax_paid_cents;
  const char* income_code;
  const char* hired;  // YYYYMMDD or blank
  const char* fired;
  const char* relief;
  const char* mark;
};

// Amounts in cents, so that the totals add up exactly.
// clang-format off
const Row kRows[] = {
    {"1", "2987654321", 1250000, 1250000, 187500, 187500, "101", "", "", "0", "0"},
    {"2", "3012345678", 873550, 873550, 131033, 131033, "101", "20130715", "", "1", "0"},
    {"3", "2876543210", 410000, 410000, 61500, 61500, "101", "", "20130830", "0", "0"},
    {"4", "3123456789", 156025, 156025, 23404, 23404, "102", "", "", "0", "0"},
    {"5", "2987654321", 50000, 50000, 7500, 7500, "128", "", "", "0", "0"},
    {"6", "3234567890", 1999999, 1999999, 300000, 299999, "101", "", "", "0", "0"},
};
// clang-format on

std::string Money(long long cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example_report out.dbf\n");
    return 2;
  }
  DbfBuilder table;
  table.Field("PERIOD", 'N', 1)
      .Field("RIK", 'N', 4)
      .Field("KOD", 'C', 10)
      .Field("NP", 'N', 5)
      .Field("TIN", 'C', 10)
      .Field("S_NAR", 'N', 12)
      .Field("S_DOX", 'N', 12)
      .Field("S_TAXN", 'N', 12)
      .Field("S_TAXP", 'N', 12)
      .Field("OZN_DOX", 'N', 3)
      .Field("D_PRIYN", 'D', 8)
      .Field("D_ZVILN", 'D', 8)
      .Field("OZN_PILG", 'N', 2)
      .Field("OZNAKA", 'N', 1);

  // Every record starts with the quarter, the year and the firm's code; the
  // cells after those given are left blank.
  auto firm_record = [&table](std::vector<std::string> cells) {
    cells.insert(cells.begin(), {"3", "2013", "34567890"});
    table.Record(std::move(cells));
  };
  long long totals[4] = {0, 0, 0, 0};
  for (const Row& r : kRows) {
    firm_record({r.np, r.tin, Money(r.accrued_cents), Money(r.paid_cents),
                 Money(r.tax_accrued_cents), Money(r.tax_paid_cents),
                 r.income_code, r.hired, r.fired, r.relief, r.mark});
    totals[0] += r.accrued_cents;
    totals[1] += r.paid_cents;
    totals[2] += r.tax_accrued_cents;
    totals[3] += r.tax_paid_cents;
  }
  // Service records: the count of pages and of persons, then the totals.
  firm_record({"99997", "", "1"});
  firm_record({"99998", "", "5"});
  firm_record({"99999", "", Money(totals[0]), Money(totals[1]),
               Money(totals[2]), Money(totals[3])});

  std::string bytes = table.Build();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
