// The rows table: one element per person row and column, column by column.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "declaration/declaration.h"
#include "declaration/distinct_tins.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/threads.h"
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
// The records of a step: one column's stretch whose lines are made, and then
// written, in one piece.
constexpr int32_t kStepRecords = 4096;
// The steps a thread may hold made and not yet written.
constexpr size_t kStepsHeld = 2;
// The room a held step's lines get for each of its records: more than the
// longest line of a number's common text, so that a step of numbers stays
// within it; a step of longer texts outgrows it. At kStepRecords records a
// step, the rooms of both threads' held steps fill one large page.
constexpr size_t kRoomPerRecord = 128;
// The kept tag ends a thread makes at a time.
constexpr int32_t kTagEndStretch = 8192;

// The text of a date cell from its trimmed characters `stored`: YYYYMMDD
// becomes DDMMYYYY; a shorter text keeps what it has.
std::string DateText(std::string_view stored) {
  return SubText(stored, 7, 2) + SubText(stored, 5, 2) + SubText(stored, 1, 4);
}

// What ends the opening tag of each of a person row's elements: its row
// number and the closing quote and bracket. Those of the numbers from 0 up
// to the report's record count, which person rows mostly have, are all
// made before any step is made, so that the threads that make the rows
// table only read them: under two megabytes, in memory that starts on a
// large page.
class TagEnds {
 public:
  /// Room for the tag ends of 0..`most_kept`; most_kept >= 0.
  explicit TagEnds(int32_t most_kept)
      : memory_((static_cast<size_t>(most_kept) + 1) * sizeof(TagEnd)),
        kept_(static_cast<TagEnd*>(memory_.data())),
        most_kept_(most_kept) {}

  /// The number of tag ends kept: most_kept + 1.
  int32_t kept_count() const { return most_kept_ + 1; }

  /// Makes the kept tag ends of `from`..`to` - 1.
  void MakeKept(int32_t from, int32_t to) {
    if (from >= to)
      return;
    Make(from, &kept_[from]);
    for (int32_t row_number = from + 1; row_number < to; ++row_number)
      MakeNext(kept_[row_number - 1], &kept_[row_number]);
  }

  /// The tag end of row number `row_number`: a kept one, or one made in
  /// `room`.
  const TagEnd& Of(int32_t row_number, TagEnd* room) const {
    if (row_number >= 0 && row_number <= most_kept_)
      return kept_[row_number];
    Make(row_number, room);
    return *room;
  }

 private:
  static void Make(int32_t row_number, TagEnd* made) {
    const NumberText number = FormatInteger(row_number);
    size_t size = number.view().copy(made->chars, TagEnd::kRoom);
    size += kClose.copy(made->chars + size, TagEnd::kRoom - size);
    made->size = static_cast<uint8_t>(size);
  }

  // The tag end of the number after that of `before`, which is not
  // negative: its digits plus one.
  static void MakeNext(const TagEnd& before, TagEnd* made) {
    *made = before;
    size_t i = before.size - kClose.size();
    while (i > 0 && made->chars[i - 1] == '9')
      made->chars[--i] = '0';
    if (i > 0) {
      ++made->chars[i - 1];
      return;
    }
    // All nines: one digit more, a 1 in front of the zeros.
    std::memmove(made->chars + 1, made->chars, before.size);
    made->chars[0] = '1';
    ++made->size;
  }

  static constexpr std::string_view kClose = "\">";
  LargeMemory memory_;
  TagEnd* kept_;
  int32_t most_kept_;
};

// False where a cell of a column of `kind` whose field (numeric where
// `numeric`) stores `stored` certainly has no element, as ForEachCell and
// WriteNumberCell decide: a date that is blank or stored as a number, or a
// relief code stored in a numeric field as blanks and zeros only, which
// reads as 0. Most cells of those columns are such.
bool MayHaveElement(ColumnKind kind, bool numeric, std::string_view stored) {
  if (kind == ColumnKind::kDate)
    return !numeric &&
           LeadingBlanks(stored.data(), stored.size()) != stored.size();
  if (kind != ColumnKind::kReliefCode || !numeric)
    return true;
  for (const char c : stored) {
    if (c != ' ' && c != '0')
      return true;
  }
  return false;
}

// A column whose cells mostly have no element, and the marks of those that
// may have one: a bit a record, the record's index in the table of all.
// Records of a step lie in words of their own, since a step's first record
// is a multiple of 64.
struct SparseColumn {
  const IncomeColumn* column;
  int32_t field;
  bool numeric;
  uint64_t* marks;  // zero until the records' block is read
};
static_assert(kStepRecords % 64 == 0);

// Reads the row numbers of the records from `first` on into `row_numbers`,
// one a record: each record's NP field (`np_field`) cut to an integer; 0
// without NP or with NP as text. Marks, in each of `sparse`, the records
// whose cell may have an element.
void ReadRowNumbers(TDbf_File* report, int32_t np_field, int32_t first,
                    std::span<int32_t> row_numbers,
                    std::span<const SparseColumn> sparse = {}) {
  char buffer[kReadBufferSize];
  for (size_t i = 0; i < row_numbers.size(); ++i) {
    report->GoRecord(first + static_cast<int32_t>(i));
    double number = 0.0;
    report->GetField(np_field, &number, buffer, kReadCapacity);
    row_numbers[i] = TruncateToInteger(number);
  }
  // The records are in the cache by now.
  for (const SparseColumn& column : sparse) {
    const ColumnKind kind = column.column->kind;
    for (size_t i = 0; i < row_numbers.size(); ++i) {
      const int32_t record = first + static_cast<int32_t>(i);
      report->GoRecord(record);
      std::string_view stored;
      report->GetStoredText(column.field, &stored);
      if (MayHaveElement(kind, column.numeric, stored))
        column.marks[record / 64] |= uint64_t{1} << (record % 64);
    }
  }
}

// Writes at `out`, which has room for NumberText::kCapacity bytes, the
// text of the current record's number cell of `column`, read from its field
// `field`, which stores `stored`. Returns the end of the text; null where
// the cell has no element.
char* WriteNumberCell(const TDbf_File& report, const IncomeColumn& column,
                      int32_t field, std::string_view stored, char* out) {
  // A numeric field's common text is written from its characters; any
  // other is read as a number.
  bool whole = false;
  char* end = report.IsNumeric(field) ? WriteStoredDecimal(stored, &whole, out)
                                      : nullptr;
  if (!end) {
    double value = kUnset;
    char buffer[kReadBufferSize];
    report.GetField(field, &value, buffer, kReadCapacity);
    const NumberText number = FormatNumber(value, &whole);
    CopyBytes(number.view().data(), number.view().size(), out);
    end = out + number.view().size();
  }
  const std::string_view text(out, static_cast<size_t>(end - out));
  if (whole && text == kUnsetText)
    return nullptr;
  // A relief code of 0 has none, and one of a single character gets a zero
  // in front.
  if (column.kind == ColumnKind::kReliefCode && whole) {
    if (text == "0")
      return nullptr;
    if (text.size() == 1) {
      out[1] = out[0];
      out[0] = '0';
      ++end;
    }
  }
  return end;
}

// Goes through the cells of `column`, read from its field `field`, of the
// records from `first` on whose row numbers are `row_numbers`: of those that
// are person rows and may have an element. Hands each to `text_cell` (the
// row number and the report's own text, to be escaped) or `number_cell`
// (the row number and the field's stored text, for WriteNumberCell). With
// `marks` (a bit a record, from bit 0 of its first word on), only the
// marked records are gone through: the others have no element.
template <typename TextCellUse, typename NumberCellUse>
void ForEachCell(TDbf_File* report, const IncomeColumn& column, int32_t field,
                 int32_t first, std::span<const int32_t> row_numbers,
                 const uint64_t* marks, TextCellUse text_cell,
                 NumberCellUse number_cell) {
  const bool numeric = report->IsNumeric(field);
  const size_t count = row_numbers.size();
  for (size_t word = 0; word * 64 < count; ++word) {
    // Without marks, every record of the word's 64, or of those left.
    const size_t left = count - word * 64;
    uint64_t bits = marks       ? marks[word]
                    : left < 64 ? (uint64_t{1} << left) - 1
                                : ~uint64_t{0};
    for (; bits != 0; bits &= bits - 1) {
      const size_t i = word * 64 + static_cast<size_t>(std::countr_zero(bits));
      const int32_t row_number = row_numbers[i];
      if (row_number > kLargestPersonRow)
        continue;
      report->GoRecord(first + static_cast<int32_t>(i));
      std::string_view stored;
      report->GetStoredText(field, &stored);
      if (!numeric) {
        // A text field's characters, trimmed, are the cell's text.
        const std::string_view trimmed = TrimmedView(stored);
        if (!trimmed.empty()) {
          if (column.kind == ColumnKind::kDate)
            text_cell(row_number, DateText(trimmed));
          else
            text_cell(row_number, trimmed);
          continue;
        }
      }
      // A blank text field, or a numeric one: the number decides. A date
      // made of a number has no element.
      if (column.kind != ColumnKind::kDate)
        number_cell(row_number, stored);
    }
  }
}

// Appends the lines of the cells of `column` (see ForEachCell, which
// takes `marks`); with `tins`, also adds the cells' texts to it through
// part `part`.
void AppendCells(Document* doc, TDbf_File* report, const IncomeColumn& column,
                 int32_t field, int32_t first,
                 std::span<const int32_t> row_numbers, const uint64_t* marks,
                 const TagEnds& tag_ends, DistinctTins* tins, int part) {
  const ShortText line_start("\t\t<" + std::string(column.element) +
                             " ROWNUM=\"");
  const ShortText line_end("</" + std::string(column.element) + ">\r\n");
  TagEnd room;
  ForEachCell(
      report, column, field, first, row_numbers, marks,
      [&](int32_t row_number, std::string_view text) {
        if (tins)
          tins->Add(text, part);
        doc->AddTextRowLine(line_start, tag_ends.Of(row_number, &room), text,
                            line_end);
      },
      // A number's text never needs escaping: it is written in its place in
      // the line.
      [&](int32_t row_number, std::string_view stored) {
        char* const cell = doc->BeginRowLine(
            line_start, tag_ends.Of(row_number, &room), NumberText::kCapacity);
        char* const end = WriteNumberCell(*report, column, field, stored, cell);
        if (!end)
          return;
        if (tins)
          tins->Add(std::string_view(cell, static_cast<size_t>(end - cell)),
                    part);
        doc->EndRowLine(end, line_end);
      });
}

// A stretch of one column's records whose lines are made, and then written,
// in one piece.
struct Step {
  const IncomeColumn* column;
  int32_t field;
  int32_t first;          // its first record
  int32_t count;          // its records
  const uint64_t* marks;  // of its column where that is sparse, else null
};

// What the threads that make the rows table share. The steps are the
// table's stretches in document order: the tax-number column's, then the
// later columns'. A thread takes the next step nobody has taken, makes its
// lines, and writes them when the step's turn comes. The threads first
// make the kept tag ends, a stretch at a time, each taking the next
// stretch nobody has taken, so that a thread that starts late leaves its
// share to the other instead of keeping it waiting. A tax-number step
// reads its records' row numbers into the table of every record's, for the
// later columns' steps; one that finds its records' row numbers not yet
// there reads them for itself. It also adds its cells' texts to the
// distinct set, through the part of the thread that makes it. The thread
// that makes the last tax-number step counts the set; without tax numbers,
// the first thread reads the row numbers. Whoever reads a block's row
// numbers into the table also marks the cells of the sparse columns that
// may have an element, so that their steps go through those only, instead
// of through every record once more.
struct RowsWork {
  Document* doc;
  const TDbf_File* report;  // each thread reads through its own copy
  int32_t np_field;
  TagEnds* tag_ends;
  std::atomic<int32_t> next_tag_ends{0};  // the first stretch not taken
  std::atomic<int32_t> tag_ends_done{0};  // the stretches made
  Turns tag_ends_made;                    // 1 once every stretch is made
  std::vector<Step> steps;
  std::atomic<uint32_t> next_step{0};  // the first step nobody has taken
  std::unique_ptr<DistinctTins> tins;  // null once counted
  uint32_t tax_number_steps = 0;       // set before the threads start
  std::atomic<uint32_t> tax_number_steps_left{0};  // not yet made
  Turns turns;  // the step whose lines go out next
  // Every record's row number, a block of kStepRecords records at a time;
  // a block's flag is set once its row numbers and marks are in.
  std::span<int32_t> row_numbers;
  std::unique_ptr<std::atomic<bool>[]> blocks_read;
  // The columns of dates and relief codes the report has.
  std::vector<SparseColumn> sparse;
  // Holds the row numbers and the sparse columns' marks.
  LargeMemory record_memory;
  // The rooms of the steps the threads hold, kStepsHeld a thread, each
  // held_room bytes: in memory that starts on a large page, where each
  // fresh small page of theirs would cost a fault.
  LargeMemory held_rooms;
  size_t held_room = 0;
  RowsSummary summary;
  std::atomic<bool> failed{false};
  std::exception_ptr error;  // the first failure, set once
};

// Reads the row numbers of the records from `first` on, `count` of them,
// into the table, and marks their block read.
std::span<const int32_t> ReadBlockOfRowNumbers(RowsWork* work,
                                               TDbf_File* report, int32_t first,
                                               int32_t count) {
  const std::span<int32_t> block = work->row_numbers.subspan(
      static_cast<size_t>(first), static_cast<size_t>(count));
  ReadRowNumbers(report, work->np_field, first, block, work->sparse);
  work->blocks_read[first / kStepRecords].store(true,
                                                std::memory_order_release);
  return block;
}

// Once every tax-number step is made: counts the distinct tax numbers and
// gives back their memory, or, without tax numbers, reads every record's
// row number; then finds the largest row number of a person row.
void CountAndFindLargest(RowsWork* work, TDbf_File* report) {
  if (work->tins) {
    work->summary.distinct_tins = work->tins->Count();
    work->tins.reset();
  } else {
    const int32_t record_count = report->RecordCount();
    for (int32_t first = 0; first < record_count; first += kStepRecords)
      ReadBlockOfRowNumbers(work, report, first,
                            std::min(kStepRecords, record_count - first));
  }
  for (const int32_t row_number : work->row_numbers) {
    if (row_number <= kLargestPersonRow &&
        row_number > work->summary.largest_row_number)
      work->summary.largest_row_number = row_number;
  }
}

// Makes stretches of the kept tag ends while any is left, then makes and
// writes steps until none is left, once every tag end is made; `first`
// tells the first thread from the second. Returns early once the other
// thread has failed.
void MakeSteps(RowsWork* work, bool first) {
  TDbf_File report = *work->report;
  const int part = first ? 0 : 1;
  TagEnds* const tag_ends = work->tag_ends;
  const int32_t kept = tag_ends->kept_count();
  const int32_t stretches = (kept + kTagEndStretch - 1) / kTagEndStretch;
  for (int32_t stretch;
       (stretch = work->next_tag_ends.fetch_add(1)) < stretches;) {
    tag_ends->MakeKept(stretch * kTagEndStretch,
                       std::min(kept, (stretch + 1) * kTagEndStretch));
    if (work->tag_ends_done.fetch_add(1, std::memory_order_acq_rel) + 1 ==
        stretches)
      work->tag_ends_made.PassTo(1);
  }
  if (!work->tag_ends_made.WaitFor(1))
    return;
  // Whether this thread is to count the tax numbers: the one that makes the
  // last tax-number step, or the first where there are none, which reads
  // the row numbers instead. It does so once it has written every step it
  // holds, so that the other thread never waits for one of them meanwhile.
  bool count_due = first && work->tax_number_steps == 0;
  // The steps this thread has made and not yet written, oldest first. It
  // makes the next while it waits for the turn of the one before, so that
  // whichever thread runs slower holds the other back only once that one
  // is a whole step ahead.
  Document held[kStepsHeld];
  for (size_t i = 0; i < kStepsHeld; ++i)
    held[i].HoldIn(std::span<char>(
        static_cast<char*>(work->held_rooms.data()) +
            (static_cast<size_t>(part) * kStepsHeld + i) * work->held_room,
        work->held_room));
  uint32_t held_steps[kStepsHeld];
  size_t oldest = 0;
  size_t held_count = 0;
  bool steps_left = true;
  std::vector<int32_t> block;
  for (;;) {
    // The held steps whose turn has come are written.
    while (held_count > 0 && work->turns.Reached(held_steps[oldest])) {
      work->doc->Take(&held[oldest]);
      work->turns.PassTo(held_steps[oldest] + 1);
      oldest = (oldest + 1) % kStepsHeld;
      --held_count;
    }
    if (count_due && held_count == 0) {
      CountAndFindLargest(work, &report);
      count_due = false;
    }
    if (!count_due && steps_left && held_count < kStepsHeld) {
      const uint32_t step = work->next_step.fetch_add(1);
      if (step < work->steps.size()) {
        const Step& s = work->steps[step];
        const bool tax_numbers = s.column == &kTaxNumberColumn;
        std::span<const int32_t> row_numbers;
        // Marks are there only where the block's row numbers are.
        const uint64_t* marks = nullptr;
        if (tax_numbers) {
          row_numbers = ReadBlockOfRowNumbers(work, &report, s.first, s.count);
        } else if (work->blocks_read[s.first / kStepRecords].load(
                       std::memory_order_acquire)) {
          row_numbers = work->row_numbers.subspan(static_cast<size_t>(s.first),
                                                  static_cast<size_t>(s.count));
          if (s.marks)
            marks = s.marks + s.first / 64;
        } else {
          block.resize(static_cast<size_t>(s.count));
          ReadRowNumbers(&report, work->np_field, s.first, block);
          row_numbers = block;
        }
        const size_t free = (oldest + held_count) % kStepsHeld;
        AppendCells(&held[free], &report, *s.column, s.field, s.first,
                    row_numbers, marks, *tag_ends,
                    tax_numbers ? work->tins.get() : nullptr, part);
        held_steps[free] = step;
        ++held_count;
        if (tax_numbers && work->tax_number_steps_left.fetch_sub(
                               1, std::memory_order_acq_rel) == 1)
          count_due = true;
        continue;
      }
      steps_left = false;
    }
    if (held_count == 0)
      return;
    if (!work->turns.WaitFor(held_steps[oldest]))
      return;
  }
}

// MakeSteps, which on a failure keeps the failure for the caller and stops
// the other thread's waits.
void RunMakeSteps(RowsWork* work, bool first) {
  try {
    MakeSteps(work, first);
  } catch (...) {
    if (!work->failed.exchange(true))
      work->error = std::current_exception();
    work->turns.Stop();
    work->tag_ends_made.Stop();
  }
}

}  // namespace

RowsSummary AppendRowsTable(Document* doc, TDbf_File* report,
                            Platform* platform) {
  const int32_t record_count = report->RecordCount();
  TagEnds tag_ends(std::min(record_count, kLargestPersonRow));
  RowsWork work;
  work.doc = doc;
  work.report = report;
  // A report without NP, or with NP as text, numbers every record 0.
  work.np_field = report->FieldIndex("NP");
  work.blocks_read = std::make_unique<std::atomic<bool>[]>(
      static_cast<size_t>(record_count / kStepRecords + 1));
  work.tag_ends = &tag_ends;
  for (const IncomeColumn& column : kColumnsAfterTaxNumbers) {
    const int32_t field = report->FieldIndex(column.field);
    if (field >= 0 && (column.kind == ColumnKind::kDate ||
                       column.kind == ColumnKind::kReliefCode))
      work.sparse.push_back(
          {&column, field, report->IsNumeric(field), nullptr});
  }
  // Every record's row number, and then the marks of each sparse column, a
  // bit a record: in one block, whose end past its last large page stays
  // small pages where the marks alone would take a large one.
  const size_t row_number_words =
      (static_cast<size_t>(record_count) * sizeof(int32_t) + 7) / 8;
  const size_t mark_words = (static_cast<size_t>(record_count) + 63) / 64;
  work.record_memory = LargeMemory(
      (row_number_words + work.sparse.size() * mark_words) * sizeof(uint64_t));
  uint64_t* const words = static_cast<uint64_t*>(work.record_memory.data());
  work.row_numbers = std::span<int32_t>(reinterpret_cast<int32_t*>(words),
                                        static_cast<size_t>(record_count));
  for (size_t i = 0; i < work.sparse.size(); ++i)
    work.sparse[i].marks = words + row_number_words + i * mark_words;
  work.held_room = static_cast<size_t>(std::min(record_count, kStepRecords)) *
                   kRoomPerRecord;
  work.held_rooms = LargeMemory(2 * kStepsHeld * work.held_room);
  // A column the report lacks has no elements.
  auto add_steps = [&](const IncomeColumn& column) {
    const int32_t field = report->FieldIndex(column.field);
    if (field < 0)
      return;
    const uint64_t* marks = nullptr;
    for (const SparseColumn& sparse : work.sparse) {
      if (sparse.column == &column)
        marks = sparse.marks;
    }
    for (int32_t first = 0; first < record_count; first += kStepRecords)
      work.steps.push_back({&column, field, first,
                            std::min(kStepRecords, record_count - first),
                            marks});
  };
  add_steps(kTaxNumberColumn);
  if (!work.steps.empty()) {
    work.tins = std::make_unique<DistinctTins>();
    work.tins->Reserve(record_count);
    work.tax_number_steps = static_cast<uint32_t>(work.steps.size());
    work.tax_number_steps_left = work.tax_number_steps;
  }
  for (const IncomeColumn& column : kColumnsAfterTaxNumbers)
    add_steps(column);

  // A second thread where the system gives one.
  std::unique_ptr<SideWork> side =
      platform->StartSideWork([&work] { RunMakeSteps(&work, false); });
  RunMakeSteps(&work, true);
  side.reset();
  if (work.error)
    std::rethrow_exception(work.error);
  return work.summary;
}
