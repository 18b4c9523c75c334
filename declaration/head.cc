// The XML declaration, the root element and the head.
#include <cstdint>
#include <string>
#include <string_view>

#include "declaration/declaration.h"
#include "text/text.h"

namespace {

// The integer of field `name` of the current record; a field the report
// lacks, or has as text, reads as 0.
int32_t ReadPeriodField(const TDbf_File& report, std::string_view name) {
  return TruncateToInteger(report.Number(report.FieldIndex(name)));
}

}  // namespace

ReportPeriod AppendHead(Document* doc, const SettingsValues& settings,
                        TDbf_File* report, const LocalTime& fill_time) {
  doc->Add("<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
  doc->Add(
      "<DECLAR xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:noNamespaceSchemaLocation=\"J0500103.xsd\">");
  doc->Add("\t<DECLARHEAD>");
  doc->AddParts({"\t\t<TIN>", settings.tin, "</TIN>"});
  doc->Add("\t\t<C_DOC>J05</C_DOC>");
  doc->Add("\t\t<C_DOC_SUB>001</C_DOC_SUB>");
  doc->Add("\t\t<C_DOC_VER>3</C_DOC_VER>");
  doc->Add("\t\t<C_DOC_TYPE>0</C_DOC_TYPE>");
  doc->Add("\t\t<C_DOC_CNT>3</C_DOC_CNT>");
  doc->AddParts({"\t\t<C_REG>", SubText(settings.c_sti, 1, 2), "</C_REG>"});
  doc->AddParts({"\t\t<C_RAJ>", SubText(settings.c_sti, 3, 2), "</C_RAJ>"});

  // The period and the year come from the first record; without records the
  // reads see the cleared record of the freshly opened table.
  report->GoRecord(0);
  ReportPeriod period;
  period.period = ReadPeriodField(*report, "PERIOD");
  period.year = ReadPeriodField(*report, "RIK");
  // The quarter's last month, in wrapping 32-bit arithmetic.
  const int32_t month =
      static_cast<int32_t>(static_cast<uint32_t>(period.period) * 3u);

  doc->AddParts(
      {"\t\t<PERIOD_MONTH>", FormatInteger(month), "</PERIOD_MONTH>"});
  doc->Add("\t\t<PERIOD_TYPE>2</PERIOD_TYPE>");
  doc->AddParts(
      {"\t\t<PERIOD_YEAR>", FormatInteger(period.year), "</PERIOD_YEAR>"});
  doc->AddParts({"\t\t<C_STI_ORIG>", settings.c_sti, "</C_STI_ORIG>"});
  doc->Add("\t\t<C_DOC_STAN>1</C_DOC_STAN>");
  doc->Add("\t\t<LINKED_DOCS xsi:nil=\"true\"></LINKED_DOCS>");
  doc->AddParts(
      {"\t\t<D_FILL>", FormatDate("ddmmyyyy", fill_time), "</D_FILL>"});
  doc->Add("\t\t<SOFTWARE>OPZ 1.30.15.2</SOFTWARE>");
  doc->Add("\t</DECLARHEAD>");
  return period;
}
