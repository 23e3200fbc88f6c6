/*
 * Exports the shown columns of a table as tab-separated text or as a SpreadsheetML workbook, and
 * writes such texts to files. Both forms go through WriteShownColumns, which resolves the columns
 * once and lets WriteTableText walk the records, calling the form's own head and row callbacks.
 * The text leaves through a sink, which either gathers it into a string (CollectText) or writes it
 * to a file (WriteTextFile). WriteTextFile also serves exports defined elsewhere, and it alone
 * decides when the target is replaced and when the final progress report is made.
 */
#include "log/export/grid_export.h"

#include <charconv>
#include <cstdint>

#include "dbf/dbf_errors.h"
#include "log/export/chunked_text.h"
#include "log/export/table_walk.h"
#include "log/export/xml_text.h"
#include "log/table/log_schema.h"
#include "platform/atomic_file.h"

namespace ionlog {
namespace {

// A shown column and the index of its field in the table (-1 when the table lacks it).
struct ShownColumn {
  // Points into the caller's column list, which must outlive the walk.
  const ExportColumn* column;
  int field_index;
};

// Keeps the display order and drops hidden columns, so heads and rows that loop over the result
// agree on the order. Field names are looked up here once, not again for each record.
std::vector<ShownColumn> ShownColumns(const std::vector<ExportColumn>& columns,
                                      const DbfTable& table) {
  std::vector<ShownColumn> shown;
  for (const ExportColumn& column : columns) {
    if (column.shown) shown.push_back({&column, table.FieldIndex(column.field)});
  }
  return shown;
}

// The whole text of an export passed to a sink, as one string.
template <typename Write>
std::string CollectText(Write&& write) {
  std::string text;
  // The piece is copied, as the view is good only during the call: ChunkedText fills the same
  // buffer again after a flush.
  write([&text](std::string_view piece) { text.append(piece); });
  return text;
}

// Stops inside the Table tag, at the opening quote of the column count. The tag is whole only
// after the column count, kBetweenCounts, the row count and kAfterCounts have followed in that
// order. The styles it defines are used by ID further down: s21 for the table and its columns,
// s22, the bold one, for the title row.
constexpr std::string_view kWorkbookHead =
    "<?xml version=\"1.0\"?>\r"
    "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r"
    " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r"
    " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r"
    " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"\r"
    " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r"
    " <DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\">\r"
    "  </DocumentProperties>\r"
    " <OfficeDocumentSettings xmlns=\"urn:schemas-microsoft-com:office:office\">\r"
    "  <DownloadComponents/>\r"
    "  <LocationOfComponents HRef=\"/\"/>\r"
    " </OfficeDocumentSettings>\r"
    " <ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\">\r"
    "  <WindowHeight>10740</WindowHeight>\r"
    "  <WindowWidth>21000</WindowWidth>\r"
    "  <WindowTopX>240</WindowTopX>\r"
    "  <WindowTopY>60</WindowTopY>\r"
    "  <RefModeR1C1/>\r"
    "  <ProtectStructure>False</ProtectStructure>\r"
    "  <ProtectWindows>False</ProtectWindows>\r"
    " </ExcelWorkbook>\r"
    " <Styles>\r"
    "  <Style ss:ID=\"Default\" ss:Name=\"Normal\">\r"
    "   <Alignment ss:Vertical=\"Bottom\"/>\r"
    "   <Borders/>\r"
    "   <Font ss:FontName=\"Arial Unicode MS\" x:CharSet=\"204\" ss:Size=\"11\" />\r"
    "   <Interior/>\r"
    "   <NumberFormat/>\r"
    "   <Protection/>\r"
    "  </Style>\r"
    "  <Style ss:ID=\"s21\">\r"
    "   <Alignment ss:Vertical=\"Bottom\"/>\r"
    "   <Font ss:FontName=\"Arial Unicode MS\" x:CharSet=\"204\" ss:Size=\"11\"/>\r"
    "   <NumberFormat ss:Format=\"@\"/>\r"
    "  </Style>\r"
    "  <Style ss:ID=\"s22\">\r"
    "   <Alignment ss:Vertical=\"Bottom\"/>\r"
    "   <Font ss:FontName=\"Arial Unicode MS\" x:CharSet=\"204\" ss:Size=\"11\" ss:Bold=\"1\"/>\r"
    "   <NumberFormat ss:Format=\"@\"/>\r"
    "  </Style>\r"
    " </Styles>\r"
    " <Names>\r"
    "  <NamedRange ss:Name=\"Database\" ss:RefersTo=\"='TALVEN ION'!R1C1:R18C13\"/>\r"
    " </Names>\r"
    " <Worksheet ss:Name=\"TALVEN ION\">\r"
    "\r"
    "  <Table ss:ExpandedColumnCount=\"";
constexpr std::string_view kBetweenCounts = "\" ss:ExpandedRowCount=\"";
constexpr std::string_view kAfterCounts =
    "\" x:FullColumns=\"1\" x:FullRows=\"1\" ss:StyleID=\"s21\" ss:DefaultRowHeight=\"15\">\r"
    "\r";
constexpr std::string_view kColumnStart = "   <Column ss:StyleID=\"s21\" ss:Width=\"";
constexpr std::string_view kColumnEnd = "\"/>\r";
constexpr std::string_view kTitleRowStart =
    "\r   <Row ss:AutoFitHeight=\"0\" ss:StyleID=\"s22\">\r";
constexpr std::string_view kRowStart = "   <Row ss:AutoFitHeight=\"0\">\r";
constexpr std::string_view kRowEnd = "   </Row>\r\r";
// Every cell is typed String, numbers and dates too, so a spreadsheet shows the log's own text and
// does not convert it.
constexpr std::string_view kCellStart = "     <Cell><Data ss:Type=\"String\">";
constexpr std::string_view kCellEnd = "</Data><NamedCell ss:Name=\"Database\"/></Cell>\r";
constexpr std::string_view kWorkbookTail =
    "  </Table>\r"
    "\r"
    "  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">\r"
    "   <PageSetup>\r"
    "    <PageMargins x:Bottom=\"0.98\" x:Left=\"0.79\" x:Right=\"0.79\" x:Top=\"0.98\"/>\r"
    "   </PageSetup>\r"
    "   <Unsynced/>\r"
    "   <Selected/>\r"
    "   <Panes>\r"
    "    <Pane>\r"
    "     <Number>3</Number>\r"
    "     <ActiveRow>28</ActiveRow>\r"
    "     <ActiveCol>4</ActiveCol>\r"
    "    </Pane>\r"
    "   </Panes>\r"
    "   <ProtectObjects>False</ProtectObjects>\r"
    "   <ProtectScenarios>False</ProtectScenarios>\r"
    "  </WorksheetOptions>\r"
    " </Worksheet>\r"
    "</Workbook>\r";

// The longest int64_t text is 20 characters with its sign, so 24 bytes are enough and the result's
// error code is not looked at.
void AppendNumber(ChunkedText& out, int64_t number) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), number);
  out.append(digits, static_cast<size_t>(result.ptr - digits));
}

// Only the cell's text is escaped; the constants around it are markup and go out as they are.
void AppendCell(ChunkedText& out, std::string_view text) {
  out.append(kCellStart);
  AppendXmlText(out, text);
  out.append(kCellEnd);
}

// The walk of an export of the shown `columns`: `head(text, shown)` once, then for every active
// record `row(text, shown, field_text)`, where `field_text(column)` is the text of a shown column
// that the table has in that record, then `tail`.
template <typename Head, typename Row>
bool WriteShownColumns(const std::vector<ExportColumn>& columns, DbfTable& table,
                       const TextSink& sink, Head&& head, Row&& row, std::string_view tail,
                       const ProgressCallback& progress) {
  const std::vector<ShownColumn> shown = ShownColumns(columns, table);
  const std::vector<FieldInfo>& fields = table.fields();
  // One buffer serves all fields of the walk, so a row callback must append the text it got from
  // field_text before asking for the next one.
  FieldTextBuffer buffer;
  return WriteTableText(
      table, sink, [&](ChunkedText& text) { head(text, shown); },
      [&](ChunkedText& text, std::string_view record) {
        row(text, shown, [&](const ShownColumn& column) {
          // Uses field_index without a test: a row callback must deal with -1 itself before it
          // calls this.
          return FieldTextInRecord(fields[column.field_index], record, buffer);
        });
      },
      tail, progress);
}

}  // namespace

// Hidden columns stay in the list with `shown` false, since the CSV export writes them too; the
// extended view marks every column as shown.
std::vector<ExportColumn> DesignColumns(bool extended_view) {
  std::vector<ExportColumn> columns;
  columns.reserve(kGridColumns.size());
  for (const GridColumn& column : kGridColumns) {
    columns.push_back({std::string(column.title), std::string(column.field), column.width,
                       extended_view || column.shown_normally});
  }
  return columns;
}

bool WriteCopyGridText(const std::vector<ExportColumn>& columns, DbfTable& table,
                       const TextSink& sink, const ProgressCallback& progress) {
  return WriteShownColumns(
      columns, table, sink,
      [&](ChunkedText& text, const std::vector<ShownColumn>& shown) {
        for (const ShownColumn& column : shown) text.append(column.column->title).push_back('\t');
        text.append("\r\n");
      },
      [&](ChunkedText& text, const std::vector<ShownColumn>& shown, auto&& field_text) {
        for (const ShownColumn& column : shown) {
          // Must come before field_text, which would use the -1 as an index into the table's
          // fields. The call is made for its exception, and its result is not used.
          if (column.field_index < 0) {
            table.GetFieldText(column.column->field);  // throws the layer's missing-field error
          }
          text.append(field_text(column));
          text.push_back('\t');
        }
        text.append("\r\n");
      },
      {}, progress);
}

std::optional<std::string> CopyGridText(const std::vector<ExportColumn>& columns, DbfTable& table) {
  // CollectText returns just the string, so the walk's own answer is carried out through `any`; it
  // tells "nothing to copy" apart from a text.
  bool any = false;
  std::string text =
      CollectText([&](const TextSink& sink) { any = WriteCopyGridText(columns, table, sink); });
  if (!any) return std::nullopt;
  return text;
}

bool WriteSpreadsheetXml(const std::vector<ExportColumn>& columns, DbfTable& table,
                         const TextSink& sink, const ProgressCallback& progress) {
  return WriteShownColumns(
      columns, table, sink,
      [&](ChunkedText& xml, const std::vector<ShownColumn>& shown) {
        xml.append(kWorkbookHead);
        AppendNumber(xml, static_cast<int64_t>(shown.size()));
        xml.append(kBetweenCounts);
        // The counts stand ahead of the rows in the file, so the number comes from the table
        // before any record is walked. The 1 added is the title row: 100 records give 101.
        AppendNumber(xml, table.RecordCount() + 1);
        xml.append(kAfterCounts);
        // SpreadsheetML wants the Column elements ahead of the first Row.
        for (const ShownColumn& column : shown) {
          xml.append(kColumnStart);
          AppendNumber(xml, column.column->width);
          xml.append(kColumnEnd);
        }
        xml.append(kTitleRowStart);
        for (const ShownColumn& column : shown) AppendCell(xml, column.column->title);
        xml.append(kRowEnd);
      },
      [&](ChunkedText& xml, const std::vector<ShownColumn>& shown, auto&& field_text) {
        xml.append(kRowStart);
        for (const ShownColumn& column : shown) {
          if (column.field_index >= 0) AppendCell(xml, field_text(column));
        }
        xml.append(kRowEnd);
      },
      kWorkbookTail, progress);
}

std::string GridToSpreadsheetXml(const std::vector<ExportColumn>& columns, DbfTable& table) {
  // The walk's result can be dropped: without records the sink is not called and the string stays
  // empty.
  return CollectText([&](const TextSink& sink) { WriteSpreadsheetXml(columns, table, sink); });
}

bool WriteSpreadsheetXmlFile(const std::string& path, const std::vector<ExportColumn>& columns,
                             DbfTable& table, const ProgressCallback& progress) {
  return WriteTextFile(
      path, table,
      [&](const TextSink& sink, const ProgressCallback& walk_progress) {
        return WriteSpreadsheetXml(columns, table, sink, walk_progress);
      },
      progress);
}

bool WriteTextFile(const std::string& path, const DbfTable& table,
                   const std::function<bool(const TextSink&, const ProgressCallback&)>& write,
                   const ProgressCallback& progress) {
  // Tested before the ReplacingFile is made, so a table without records does not even start a
  // temporary file.
  if (!HasStoredRecords(table)) return false;
  ReplacingFile file(path);
  // A failure to open is reported here, before any record is read.
  ThrowIfReplaceFailed(path, file.failure());
  // The walk's last report, the total, waits until the file is on the disk: a stop is heard up
  // to the rename.
  int64_t total = -1;
  // Wraps `progress` to hold back the report where `done` equals `of`. Of 300 records, (100, 300)
  // is passed on at once, while (300, 300) is only noted in `total` and answered with true, which
  // lets the walk go on to its end. Without a `progress` the wrapper is empty too, so `total`
  // stays -1.
  const ProgressCallback walk_progress = progress ? ProgressCallback([&](int64_t done, int64_t of) {
    if (done == of) {
      total = of;
      return true;
    }
    return progress(done, of);
  })
                                                  : ProgressCallback();
  write(
      [&file](std::string_view piece) {
        // The exception leaves through the walk, so Commit is not reached and the target is not
        // replaced.
        if (!file.Write(piece)) ThrowWriteFailed();
      },
      walk_progress);
  // Makes the held-back report from inside Commit, where throwing Cancelled still prevents the
  // replacement. The test of `total` also protects an empty `progress`, which would throw if
  // called; a total of 0 still counts as a report. A failure that Commit returns is thrown by
  // ThrowIfReplaceFailed, so true is returned only for a finished file.
  ThrowIfReplaceFailed(path, file.Commit([&] {
    if (total >= 0 && !progress(total, total)) throw Cancelled();
  }));
  return true;
}

void WriteWorkbookFile(const std::string& path, std::string_view text) {
  // For a text already whole in memory: no table, no walk and no progress, but the same wording of
  // errors.
  ThrowIfReplaceFailed(path, WriteFileAtomically(path, text));
}

std::string ForceExtension(const std::string& path, std::string_view ext) {
  const size_t slash = path.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A dot counts only inside the file name: in "/logs.d/run" the last dot is at 5 and the name
  // starts at 8, so ".xls" is appended to the whole path. Only the last extension goes, so
  // "run.old.txt" becomes "run.old.xls". A name that starts with its only dot, such as ".log", is
  // replaced entirely.
  std::string result = dot != std::string::npos && dot >= name_start ? path.substr(0, dot) : path;
  result.append(ext);
  return result;
}

}  // namespace ionlog
