// The rows table: one element per person row and column, column by column.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "declaration/declaration.h"
#include "declaration/distinct_tins.h"
#include "platform/memory.h"
#include "text/text.h"

namespace {

// What a column holds, which decides how its cells are written.
enum class ColumnKind {
  kTaxNumber,   // the person's tax number; its cells are counted as distinct
  kValue,       // an amount or a code: a number, or a text as it stands
  kDate,        // a text YYYYMMDD, written DDMMYYYY; a number gives none
  kReliefCode,  // a number written with two digits at least, none when 0
};

struct IncomeColumn {
  std::string_view field;    // the DBF field
  std::string_view element;  // the XML element
  ColumnKind kind;
};

// The first column of the income table.
constexpr IncomeColumn kTaxNumberColumn = {"TIN", "T1RXXXXG02",
                                           ColumnKind::kTaxNumber};
// The columns after it, in document order.
constexpr IncomeColumn kColumnsAfterTaxNumbers[] = {
    {"S_NAR", "T1RXXXXG03A", ColumnKind::kValue},
    {"S_DOX", "T1RXXXXG03", ColumnKind::kValue},
    {"S_TAXN", "T1RXXXXG04A", ColumnKind::kValue},
    {"S_TAXP", "T1RXXXXG04", ColumnKind::kValue},
    {"OZN_DOX", "T1RXXXXG05", ColumnKind::kValue},
    {"D_PRIYN", "T1RXXXXG06D", ColumnKind::kDate},
    {"D_ZVILN", "T1RXXXXG07D", ColumnKind::kDate},
    {"OZN_PILG", "T1RXXXXG08", ColumnKind::kReliefCode},
    {"OZNAKA", "T1RXXXXG09", ColumnKind::kValue},
};

// Records with a larger row number are service records, not persons.
constexpr int32_t kLargestPersonRow = 99990;
// A cell's number still equal to this after the read was not read at all;
// a cell that holds this number has no element either.
constexpr double kUnset = -999999999.0;
// The text FormatNumber makes of kUnset.
constexpr std::string_view kUnsetText = "-999999999";
// The capacity handed with every read; a field is at most 255 bytes long,
// so every text field fits.
constexpr uint32_t kReadCapacity = 512;
constexpr size_t kReadBufferSize = 600;
// The records whose tax numbers are written between two reads of row
// numbers.
constexpr int32_t kBlockRecords = 4096;

// A cell of the report's own characters: the field's text, trimmed, or for
// a date the text made of it; escaped when written.
struct TextCell {
  std::string_view text;
  std::string made;
};

// Sets `cell` from the trimmed characters `stored` of a cell of a column of
// `kind`.
void MakeTextCell(ColumnKind kind, std::string_view stored, TextCell* cell) {
  if (kind == ColumnKind::kDate) {
    // YYYYMMDD becomes DDMMYYYY; a shorter text keeps what it has.
    cell->made =
        SubText(stored, 7, 2) + SubText(stored, 5, 2) + SubText(stored, 1, 4);
    cell->text = cell->made;
  } else {
    cell->text = stored;
  }
}

// Makes `*text`, the text of a number, whole where `whole`, the text of a
// cell of a column of `kind` other than a date; false where the cell has no
// element: a relief code of 0 has none, and one of a single character gets
// a zero in front. Never needs escaping.
bool MakeNumberCell(ColumnKind kind, bool whole, NumberText* text) {
  if (kind != ColumnKind::kReliefCode || !whole)
    return true;
  if (text->view() == "0")
    return false;
  if (text->view().size() < 2)
    *text = text->PaddedTo(2);
  return true;
}

// What ends the opening tag of each of a person row's elements: its row
// number and the closing quote and bracket, made once for each number. The
// tag ends of the numbers from 0 up to the report's record count, which
// person rows mostly have, are kept: under two megabytes, in fresh zero
// memory, so that a small report touches only the pages of its own row
// numbers and a large one the few large pages of them all.
class TagEnds {
 public:
  /// Keeps the tag ends of 0..`most_kept`; most_kept >= 0.
  explicit TagEnds(int32_t most_kept)
      : memory_((static_cast<size_t>(most_kept) + 1) * sizeof(TagEnd)),
        kept_(static_cast<TagEnd*>(memory_.data())),
        most_kept_(most_kept) {}

  /// The tag end of row number `row_number`; valid until the next call.
  const TagEnd& Of(int32_t row_number) {
    if (row_number >= 0 && row_number <= most_kept_ &&
        kept_[row_number].size != 0)
      return kept_[row_number];
    return Make(row_number);
  }

 private:
  // The tag end of a number not kept, or of a kept one not yet made.
  const TagEnd& Make(int32_t row_number) {
    TagEnd& made =
        row_number < 0 || row_number > most_kept_ ? other_ : kept_[row_number];
    const NumberText number = FormatInteger(row_number);
    size_t size = number.view().copy(made.chars, TagEnd::kRoom);
    size += kClose.copy(made.chars + size, TagEnd::kRoom - size);
    made.size = static_cast<uint8_t>(size);
    return made;
  }

  static constexpr std::string_view kClose = "\">";
  // Every tag end not yet made has the size 0.
  LargeMemory memory_;
  TagEnd* kept_;
  int32_t most_kept_;
  TagEnd other_;
};

// Reads the row numbers of the records from `first` on into `row_numbers`,
// one a record: each record's NP field (`np_field`) cut to an integer; 0
// without NP or with NP as text.
void ReadRowNumbers(TDbf_File* report, int32_t np_field, int32_t first,
                    std::span<int32_t> row_numbers) {
  char buffer[kReadBufferSize];
  for (size_t i = 0; i < row_numbers.size(); ++i) {
    report->GoRecord(first + static_cast<int32_t>(i));
    double number = 0.0;
    report->GetField(np_field, &number, buffer, kReadCapacity);
    row_numbers[i] = TruncateToInteger(number);
  }
}

// Appends the cells of `column`, read from its field `field`, of the records
// from `first` on whose row numbers are `row_numbers`: of those that are
// person rows. Hands each cell's text to `tins` where one is given.
void AppendCells(Document* doc, TDbf_File* report, const IncomeColumn& column,
                 int32_t field, int32_t first,
                 std::span<const int32_t> row_numbers, TagEnds* tag_ends,
                 DistinctTins* tins) {
  const ShortText line_start("\t\t<" + std::string(column.element) +
                             " ROWNUM=\"");
  const ShortText line_end("</" + std::string(column.element) + ">\r\n");
  char buffer[kReadBufferSize];
  TextCell text_cell;
  const bool numeric = report->IsNumeric(field);
  for (size_t i = 0; i < row_numbers.size(); ++i) {
    const int32_t row_number = row_numbers[i];
    if (row_number > kLargestPersonRow)
      continue;
    report->GoRecord(first + static_cast<int32_t>(i));
    std::string_view stored;
    report->GetStoredText(field, &stored);

    // A numeric field's common text is written from its characters; any
    // other is read as a number.
    bool whole = false;
    NumberText number = numeric && column.kind != ColumnKind::kDate
                            ? FormatStoredDecimal(stored, &whole)
                            : NumberText();
    if (number.view().empty()) {
      // A text field's characters, trimmed, are the cell's text.
      const std::string_view trimmed =
          numeric ? std::string_view() : TrimmedView(stored);
      if (!trimmed.empty()) {
        MakeTextCell(column.kind, trimmed, &text_cell);
        if (tins)
          tins->Add(text_cell.text);
        doc->AddTextRowLine(line_start, tag_ends->Of(row_number),
                            text_cell.text, line_end);
        continue;
      }
      // A blank text field, or a numeric one of another text: the number
      // decides. A date made of a number has no element.
      if (column.kind == ColumnKind::kDate)
        continue;
      double value = kUnset;
      report->GetField(field, &value, buffer, kReadCapacity);
      number = FormatNumber(value, &whole);
    }
    if ((whole && number.view() == kUnsetText) ||
        !MakeNumberCell(column.kind, whole, &number))
      continue;
    if (tins)
      tins->Add(number);
    doc->AddRowLine(line_start, tag_ends->Of(row_number), number, line_end);
  }
}

}  // namespace

RowsSummary AppendRowsTable(Document* doc, TDbf_File* report) {
  const int32_t record_count = report->RecordCount();
  // A report without NP, or with NP as text, numbers every record 0.
  const int32_t np_field = report->FieldIndex("NP");
  TagEnds tag_ends(std::min(record_count, kLargestPersonRow));
  RowsSummary summary;

  // The tax numbers first, a block of records at a time, the block's row
  // numbers read just before: the set of distinct tax numbers and the row
  // numbers that the other columns share are never held at once, which
  // keeps the memory of a large report low. A column the report lacks has
  // no elements.
  if (const int32_t field = report->FieldIndex(kTaxNumberColumn.field);
      field >= 0) {
    DistinctTins tins;
    tins.Reserve(record_count);
    std::vector<int32_t> block(std::min(record_count, kBlockRecords));
    for (int32_t first = 0; first < record_count; first += kBlockRecords) {
      const std::span<int32_t> row_numbers(
          block.data(), std::min(kBlockRecords, record_count - first));
      ReadRowNumbers(report, np_field, first, row_numbers);
      AppendCells(doc, report, kTaxNumberColumn, field, first, row_numbers,
                  &tag_ends, &tins);
    }
    summary.distinct_tins = tins.Count();
  }

  // Every record's row number, read once for the other columns.
  LargeMemory row_number_memory(static_cast<size_t>(record_count) *
                                sizeof(int32_t));
  const std::span<int32_t> row_numbers(
      static_cast<int32_t*>(row_number_memory.data()),
      static_cast<size_t>(record_count));
  ReadRowNumbers(report, np_field, 0, row_numbers);
  for (const int32_t row_number : row_numbers) {
    if (row_number <= kLargestPersonRow &&
        row_number > summary.largest_row_number)
      summary.largest_row_number = row_number;
  }
  for (const IncomeColumn& column : kColumnsAfterTaxNumbers) {
    if (const int32_t field = report->FieldIndex(column.field); field >= 0)
      AppendCells(doc, report, column, field, 0, row_numbers, &tag_ends,
                  nullptr);
  }
  return summary;
}
