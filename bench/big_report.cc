// A large 1DF report for the benchmarks: person rows of an invented
// employer with mostly distinct tax numbers, amounts with cents, a few hiring
// and leaving dates and relief codes, then the two service records and the
// totals record. The same rows and seed always give the same bytes.

#include "bench/big_report.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dbf/dbf_test_util.h"
#include "dbf/report_check.h"

namespace {

struct Column {
  const char* name;
  char type;
  uint8_t length;
};

// The layout of the example report.
constexpr Column kColumns[] = {
    {"PERIOD", 'N', 1},   {"RIK", 'N', 4},     {"KOD", 'C', 10},
    {"NP", 'N', 5},       {"TIN", 'C', 10},    {"S_NAR", 'N', 12},
    {"S_DOX", 'N', 12},   {"S_TAXN", 'N', 12}, {"S_TAXP", 'N', 12},
    {"OZN_DOX", 'N', 3},  {"D_PRIYN", 'D', 8}, {"D_ZVILN", 'D', 8},
    {"OZN_PILG", 'N', 2}, {"OZNAKA", 'N', 1},
};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// A number in 0..n-1.
  uint64_t Below(uint64_t n) { return Next() % n; }
  /// True with the chance `per_mille` in 1000.
  bool PerMille(unsigned per_mille) { return Below(1000) < per_mille; }

 private:
  uint64_t state_;
};

// The record being written, one field after another.
class RecordWriter {
 public:
  RecordWriter() {
    size_t length = 1;
    for (const Column& column : kColumns)
      length += column.length;
    bytes_.reserve(length);
  }
  void Start() {
    bytes_.assign(1, ' ');
    next_ = 0;
  }
  /// Puts the next field's value, cut to its length and padded with blanks.
  void Put(std::string_view value) {
    const Column& column = kColumns[next_++];
    if (value.size() > column.length)
      value = value.substr(0, column.length);
    const size_t blanks = column.length - value.size();
    if (column.type == 'N')
      bytes_.append(blanks, ' ');
    bytes_.append(value);
    if (column.type != 'N')
      bytes_.append(blanks, ' ');
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t next_ = 0;
};

std::string Money(int64_t cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld",
                static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return text;
}

std::string Number(int64_t n) { return std::to_string(n); }

// A date of the quarter (July to September 2013) as YYYYMMDD.
std::string DateOfQuarter(Random& random) {
  char text[16];
  std::snprintf(text, sizeof text, "2013%02d%02d",
                static_cast<int>(7 + random.Below(3)),
                static_cast<int>(1 + random.Below(28)));
  return text;
}

// The k-th distinct tax number: ten digits from a bijection of 0..10^9-1.
std::string DistinctTin(uint64_t k, uint64_t seed) {
  constexpr uint64_t kSpace = 1000000000ull;
  const uint64_t mixed = (k * 387420489ull + seed * 7919ull) % kSpace;
  return Number(static_cast<int64_t>(2000000000ull + mixed));
}

// A passport number for a person without a tax number: two capital
// Cyrillic letters in code page 1251 and six digits.
std::string Passport(Random& random) {
  std::string text;
  for (int i = 0; i < 2; ++i)
    text += static_cast<char>(0xC0 + random.Below(32));
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06d",
                static_cast<int>(random.Below(1000000)));
  return text + digits;
}

}  // namespace

void WriteBigReport(uint64_t rows, uint64_t seed,
                    const std::function<void(std::string_view)>& write) {
  // The header and descriptors as the tests' builder makes them, with the
  // record count set afterwards; the records are streamed.
  DbfBuilder table;
  for (const Column& column : kColumns)
    table.Field(column.name, column.type, column.length);
  std::string header = table.EndMark(false).Build();
  const uint64_t record_count = rows + 3;
  PutLe32(&header, 4, static_cast<uint32_t>(record_count));

  write(header);

  Random random(seed);
  RecordWriter record;
  std::vector<std::string> tins;  // every tax number so far, for repeats
  tins.reserve(rows);
  uint64_t distinct = 0;
  int64_t totals[4] = {0, 0, 0, 0};
  static const char* const kIncomeCodes[] = {"101", "101", "101", "101",
                                             "102", "126", "128", "157"};
  for (uint64_t k = 0; k < rows; ++k) {
    // Some persons have a second row (another kind of income); a few have a
    // passport instead of a tax number.
    std::string tin;
    if (!tins.empty() && random.PerMille(50))
      tin = tins[random.Below(tins.size())];
    else if (random.PerMille(5))
      tin = Passport(random);
    else
      tin = DistinctTin(distinct++, seed);
    tins.push_back(tin);

    // Amounts from 100.00 to 60000.00, a third of them whole; tax at 18%.
    int64_t accrued = 10000 + static_cast<int64_t>(random.Below(5990000));
    if (random.PerMille(333))
      accrued -= accrued % 100;
    const int64_t paid = random.PerMille(50) ? 0 : accrued;
    const int64_t tax_accrued = (accrued * 18 + 50) / 100;
    const int64_t tax_paid = (paid * 18 + 50) / 100;
    totals[0] += accrued;
    totals[1] += paid;
    totals[2] += tax_accrued;
    totals[3] += tax_paid;

    record.Start();
    record.Put("3");
    record.Put("2013");
    record.Put("34567890");
    record.Put(Number(static_cast<int64_t>(k % kLargestPersonRow) + 1));
    record.Put(tin);
    record.Put(Money(accrued));
    record.Put(Money(paid));
    record.Put(Money(tax_accrued));
    record.Put(Money(tax_paid));
    record.Put(kIncomeCodes[random.Below(8)]);
    record.Put(random.PerMille(30) ? DateOfQuarter(random) : "");
    record.Put(random.PerMille(20) ? DateOfQuarter(random) : "");
    record.Put(random.PerMille(50) ? "1" : "0");
    record.Put("0");
    write(record.bytes());
  }

  // The service records: pages, persons, then the totals.
  const std::string service[3][9] = {
      {"99997", "", "1"},
      {"99998", "", Number(static_cast<int64_t>(distinct))},
      {"99999", "", Money(totals[0]), Money(totals[1]), Money(totals[2]),
       Money(totals[3])},
  };
  for (const auto& values : service) {
    record.Start();
    record.Put("3");
    record.Put("2013");
    record.Put("34567890");
    for (size_t i = 0; i + 3 < kColumnCount; ++i)
      record.Put(i < 9 ? values[i] : "");
    write(record.bytes());
  }
  write("\x1A");
}
