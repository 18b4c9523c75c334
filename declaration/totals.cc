// The totals, the counts, the signatories and the closing tags.
#include <cstdint>
#include <string_view>

#include "declaration/declaration.h"
#include "text/text.h"

namespace {

struct TotalsColumn {
  std::string_view field;    // the DBF field
  std::string_view element;  // the XML element
};

// The totals of the income table, in document order.
constexpr TotalsColumn TotalsColumns[] = {
    {"S_NAR", "R01G03A"},
    {"S_DOX", "R01G03"},
    {"S_TAXN", "R01G04A"},
    {"S_TAXP", "R01G04"},
};

}  // namespace

void AppendTotals(Document* doc, const SettingsValues& settings,
                  const RowsSummary& rows, TDbf_File* report,
                  const LocalTime& fill_time) {
  // The totals are those stored in the last record, whatever its row number;
  // without records the reads see the cleared record of the opened table.
  report->GoRecord(report->RecordCount() - 1);
  for (const TotalsColumn& column : TotalsColumns) {
    // A total the report lacks, or has as text, reads as 0.
    const double total = report->Number(report->FieldIndex(column.field));
    doc->AddParts({"\t\t<", column.element, ">", FormatMoney(total), "</",
                   column.element, ">"});
  }

  doc->AddParts(
      {"\t\t<R02G01I>", FormatInteger(rows.largest_row_number), "</R02G01I>"});
  doc->AddParts(
      {"\t\t<R02G02I>", FormatInteger(rows.distinct_tins), "</R02G02I>"});
  doc->Add("\t\t<R02G03I>1</R02G03I>");
  doc->AddParts({"\t\t<HKBOS>", TrimText(settings.dinn), "</HKBOS>"});
  doc->AddParts({"\t\t<HBOS>", TrimText(settings.dfio), "</HBOS>"});
  doc->AddParts({"\t\t<HKBUH>", TrimText(settings.binn), "</HKBUH>"});
  doc->AddParts({"\t\t<HBUH>", TrimText(settings.bfio), "</HBUH>"});
  doc->AddParts({"\t\t<HFILL>", FormatDate("ddmmyyyy", fill_time), "</HFILL>"});
  doc->Add("\t</DECLARBODY>");
  doc->Add("</DECLAR>");
}
