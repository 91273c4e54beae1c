#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "fileformats/compound_document_reader.h"
#include "fileformats/number_format_shared.h"
#include "fileformats/xls_drawing.h"
#include "fileformats/xls_workbook.h"

namespace tabulon {

class FileBytes;

// A comment as ParseComments reads it (1-based row and column).
struct TXlsComment {
    int row = 0;
    int column = 0;
    QString text;
};

// A hyperlink of a cell range.
struct THyperLink {
    enum class Kind { Url, LocalFile, Unc, CurrentWorkbook };
    Kind LinkType = Kind::Url;
    QString Description;  // the text shown
    QString TargetFrame;
    QString TextMark;     // a place inside the target ("Sheet1!A1")
    QString Text;         // the target
    QString Hint;         // tooltip, written as HLINKTOOLTIP
};

// The workbook interface the XLS adapter works through. Sheets, rows and columns
// are 1-based; every call acts on the active sheet. Failures throw FormatError with
// the layer's messages.
class TXLSFile {
public:
    explicit TXLSFile(NumberFormatLocale locale = {});
    ~TXLSFile();

    // --- file
    void Connect() {}
    void OpenFile(const QString& fileName);
    // A document already in memory (fileName only goes into messages).
    void OpenDocument(const QByteArray& document, const QString& fileName = QString());
    void NewFile(int sheetCount);
    // Writes the workbook through the compound document of the opened file (or the template).
    void Save(const QString& fileName);
    QByteArray SaveToDocument();
    void CloseFile();
    bool IsOpen() const { return open_; }
    int SheetCount() const;
    int ActiveSheet() const;
    void SetActiveSheet(int sheet);
    QString ActiveSheetName() const;
    // Made valid first (31 characters, / \ ? [ ] * become _, : becomes .).
    void SetActiveSheetName(const QString& name);
    // Every sheet's name at once, each made valid; two names alike but for case fail with the
    // message of the second. Costs what the names cost, however many sheets there are.
    void SetSheetNames(const QStringList& names);
    // The sheet selected when the file opens.
    void SelectSheet(int sheet);
    int SelectedSheet() const;
    // Copies sheet copyFrom (1-based; 0 copies the template's empty sheet) count times before sheet insertBefore.
    void InsertAndCopySheets(int copyFrom, int insertBefore, int count);
    bool ActiveSheetIsWorksheet() const;
    // A sheet section that is no worksheet, with its BOUNDSHEET entry, before sheet insertBefore.
    void InsertSheetSection(int insertBefore, TWorkbookGlobals::BoundSheet bound, std::unique_ptr<TSheet> section);
    // The number of the reference to sheets first..last (0-based; -2, -2 for the workbook itself),
    // added to the file's reference table when it has none yet.
    int LocalExternSheet(int firstSheet, int lastSheet);
    int SheetVisibility(int sheet) const;
    void SetSheetVisibility(int sheet, int visibility);

    // --- cells
    TXlsCellValue GetCellValue(int row, int column) const;
    // xf < 0: the cell's own XF, else the row's, else the column's, else 15.
    void SetCellValue(int row, int column, const TXlsCellValue& value, int xf = -1);
    // A text stored as the value it reads as (number, Boolean, date or time, text), with a number format
    // chosen for it when the text calls for one; format is the cell's format before that.
    void SetCellString(int row, int column, const QString& text, const TFlxFormat& format,
                       const QString& dateFormat = QString(), const QString& timeFormat = QString());
    // "=" + the formula, empty when the cell holds no formula.
    QString GetCellFormula(int row, int column) const;
    void SetCellFormula(int row, int column, const QString& formula, int xf = -1);
    // A formula cell of a parsed expression as it stands (length, tokens, extra data).
    void SetCellExpression(int row, int column, const QByteArray& expression, int xf = -1);
    // The cached result of the formula cell (Number, Text, Boolean, Error or Empty); nothing for other cells.
    void SetCellFormulaResult(int row, int column, const TXlsCellValue& value);
    int GetCellXF(int row, int column) const;  // -1 without a cell
    void SetCellXF(int row, int column, int xf);
    int MaxRow() const;
    int MaxCol() const;
    // The merged area holding the cell (1-based, inclusive); the cell itself when it is in none.
    XlsRange CellMergedBounds(int row, int column) const;
    void MergeCells(int firstRow, int firstColumn, int lastRow, int lastColumn);
    const std::vector<XlsRange>& MergedCells() const;

    // --- formats
    TFlxFormat GetFormat(int xf) const;
    int AddFormat(const TFlxFormat& format);
    int AddFont(const TFlxFont& font);
    int FormatCount() const;
    quint32 GetColorPalette(int index) const;  // 1..56, 0x00BBGGRR
    void SetColorPalette(int index, quint32 colour);
    // The palette entry 1..55 nearest to a colour.
    int NearestColorIndex(quint32 colour) const;
    int GetRowXF(int row) const;  // -1 when the row has no format
    int GetColXF(int column) const;

    // --- sizes
    int GetColWidth(int column) const;  // 1/256 of a character
    void SetColWidth(int column, int width);
    int GetRowHeight(int row) const;  // twips
    void SetRowHeight(int row, int height);
    bool GetRowHidden(int row) const;
    void SetRowHidden(int row, bool hidden);
    bool GetColHidden(int column) const;
    void SetColHidden(int column, bool hidden);
    int DefaultRowHeight() const;  // twips
    void SetDefaultRowHeight(int height);
    int DefaultColWidth() const;  // 1/256 of a character
    void SetDefaultColWidth(int width);
    int GetRowOutlineLevel(int row) const;
    void SetRowOutlineLevel(int row, int level);
    int GetColOutlineLevel(int column) const;
    void SetColOutlineLevel(int column, int level);

    // --- objects
    std::vector<TXlsComment> ParseComments() const;
    int CommentCount() const { return int(ParseComments().size()); }
    // A comment on the cell in a box anchored at box.
    void SetCellComment(int row, int column, const TImageProperties& box, const QString& text);
    int ImageCount() const;
    // The image of that index (0-based, in drawing order).
    TXlsPicture GetPicture(int index) const;
    void AddImage(const QByteArray& data, TXlsImgType type, const TImageProperties& anchor);
    void AddHyperLink(int firstRow, int firstColumn, int lastRow, int lastColumn, const THyperLink& link);
    // A defined name with its formula ("=$A$1:$B$2", parts of a union joined by ", "); local to the
    // active sheet when localToSheet. The name of one character 0x07 is the sheet's print titles.
    void AddRange(const QString& name, const QString& formula, bool localToSheet);

    // --- sheet view and print
    // Panes frozen above row and left of column (1-based first unfrozen cell).
    void FreezePanes(int row, int column);
    void GetFrozenPanes(int& row, int& column) const;
    int SheetZoom() const;
    void SetSheetZoom(int percent);
    bool ShowGridLines() const;
    void SetShowGridLines(bool show);
    int PrintOptions() const;  // SETUP flags: 0x02 portrait, 0x04 no printer settings
    void SetPrintOptions(int flags);
    int PrintScale() const;
    void SetPrintScale(int percent);
    QString PageHeader() const;
    void SetPageHeader(const QString& text);
    QString PageFooter() const;
    void SetPageFooter(const QString& text);
    bool Dates1904() const;
    void SetDates1904(bool on);
    // Outline summary rows below the detail and summary columns right of it (WSBOOL).
    bool OutlineSummaryRowsBelowDetail() const;
    void SetOutlineSummaryRowsBelowDetail(bool below);
    bool OutlineSummaryColsRightOfDetail() const;
    void SetOutlineSummaryColsRightOfDetail(bool right);

    TWorkbook& workbook() { return *book_; }
    const TWorkbook& workbook() const { return *book_; }

private:
    void checkOpen() const;
    void checkRow(int row) const;
    void checkColumn(int column) const;
    TWorkSheet& sheet();
    const TWorkSheet& sheet() const;
    TSheet& anySheet(int sheet) const;
    int defaultXf(int row0, int column0) const;
    void releaseCell(XlsCell& cell);
    XlsRecord& headerRecord(quint16 id, const QByteArray& body);
    XlsRecord* windowRecord(quint16 id) const;
    QString validSheetName(const QString& name) const;
    void refreshSheetNames();
    void writeReferences();

    NumberFormatLocale locale_;
    // The opened file's bytes, which document_ reads in place: declared first, freed last.
    std::unique_ptr<FileBytes> fileBytes_;
    std::unique_ptr<TWorkbook> book_;
    std::unique_ptr<CompoundDocumentReader> document_;
    QString streamName_;
    int active_ = 0;  // 0-based
    bool open_ = false;
};

}  // namespace tabulon
