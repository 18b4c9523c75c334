// The body's header fields.
#include <cstdint>

#include "declaration/declaration.h"
#include "text/text.h"

void AppendBodyHeader(Document* doc, const SettingsValues& settings,
                      const ReportPeriod& period, const TDbf_File& report) {
  // The record count less the three service records a report carries, in
  // wrapping 32-bit arithmetic; the records themselves are not looked at.
  const int32_t rows =
      static_cast<int32_t>(static_cast<uint32_t>(report.RecordCount()) - 3u);

  doc->Add("\t<DECLARBODY>");
  doc->AddParts({"\t\t<HTIN>", settings.tin, "</HTIN>"});
  doc->Add("\t\t<HPAGES>1</HPAGES>");
  doc->Add("\t\t<HZ>1</HZ>");
  doc->AddParts({"\t\t<HNAME>", settings.name, "</HNAME>"});
  doc->AddParts({"\t\t<HLOC>", settings.adress, "</HLOC>"});
  doc->AddParts({"\t\t<HTINSTI>", settings.c_sti_tin, "</HTINSTI>"});
  doc->AddParts({"\t\t<HSTI>", settings.name_sti, "</HSTI>"});
  doc->AddParts({"\t\t<HZKV>", FormatInteger(period.period), "</HZKV>"});
  doc->AddParts({"\t\t<HZY>", FormatInteger(period.year), "</HZY>"});
  doc->AddParts({"\t\t<R00G01I>", FormatInteger(rows), "</R00G01I>"});
  doc->Add("\t\t<R00G02I>0</R00G02I>");
  doc->Add("\t\t<R00G03I>1</R00G03I>");
  doc->Add("\t\t<R00G04>0.00</R00G04>");
}
