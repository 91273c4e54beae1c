// A workbook file with chart, macro and dialog sheets, and what to read of it, for the tests of
// the converter and of the window.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "fileformats/byte_order.h"
#include "fileformats/xls_file.h"
#include "fileformats/xls_formula_reader.h"

namespace tabulon::test {

inline QByteArray u16s(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values) le::append16(out, quint16(v));
    return out;
}

inline QByteArray bofBody(int type) {
    return u16s({0x0600, type}) + QByteArray(12, '\0');
}

// A chart's link to its data: kind 0 title, 1 values, 2 categories; a reference when tokens are given.
inline QByteArray aiBody(int kind, const QByteArray& tokens) {
    QByteArray b;
    b.append(char(kind));
    b.append(char(tokens.isEmpty() ? 1 : 2));
    b += u16s({0, 0, int(tokens.size())}) + tokens;
    return b;
}

inline QByteArray formulaBody(int row, int col, const QByteArray& tokens) {
    return u16s({row, col, 15}) + QByteArray(8, '\0') + u16s({0}) + QByteArray(4, '\0') + u16s({int(tokens.size())}) +
           tokens;
}

inline QByteArray ref3d(int ref, int row, int col) {
    return QByteArray(1, char(0x3A)) + u16s({ref, row, col});
}

inline QByteArray area3d(int ref, int r0, int r1, int c0, int c1) {
    return QByteArray(1, char(0x3B)) + u16s({ref, r0, r1, c0, c1});
}

// The sheets a file lists: name, type and visibility of each BOUNDSHEET, in order.
inline QStringList sheetList(const QString& file) {
    TXLSFile f;
    f.OpenFile(file);
    QStringList out;
    for (const auto& s : f.workbook().globals.sheets) out << QStringLiteral("%1/%2/%3").arg(s.name).arg(s.type).arg(s.visibility);
    return out;
}

// The formulas of a kept sheet's records as text: chart links and formula cells, in record order.
inline QStringList keptFormulas(const QString& file, const QString& sheetName) {
    TXLSFile f;
    f.OpenFile(file);
    const TWorkbook& book = f.workbook();
    QStringList out;
    for (size_t i = 0; i < book.globals.sheets.size(); ++i) {
        if (book.globals.sheets[i].name != sheetName) continue;
        const XlsFormulaReader reader(book.globals.formulaWorkbook);
        for (const XlsRecord& r : static_cast<const TFlxChart&>(*book.sheets[i]).records) {
            if (r.id == xlsid::ChartAi && le::u16(r.body.constData() + 6) > 0) out << reader.decode(r.body.mid(6)).text;
            if (r.id == xlsid::Formula) out << reader.decode(r.body.mid(20)).text;
            if (r.id == xlsid::Label) out << QStringLiteral("label");
            if (r.id == xlsid::LabelSst) out << QStringLiteral("sst");
        }
    }
    return out;
}

inline QStringList nameFormulas(const QString& file) {
    TXLSFile f;
    f.OpenFile(file);
    const TWorkbook& book = f.workbook();
    const XlsFormulaReader reader(book.globals.formulaWorkbook);
    QStringList out;
    for (size_t i = 0; i < book.globals.names.size(); ++i) {
        const QByteArray& body = book.globals.names[i].body;
        const int tokensAt = 15 + quint8(body[3]);
        out << book.globals.formulaWorkbook.names[qsizetype(i)] + u' ' +
                   reader.decode(body.mid(4, 2) + body.mid(tokensAt)).text;
    }
    return out;
}

// Worksheets Data and Summary with a chart sheet between them whose series reads Data, a
// hidden macro sheet after them reading a name and a cell of Data, and a dialog sheet last.
// The file numbers its references and names so that a writer numbering afresh must remap them.
inline void WriteKeptSheetsFixture(const QString& file) {
    TXLSFile f;
    f.NewFile(2);
    f.SetSheetNames({QStringLiteral("Data"), QStringLiteral("Summary")});
    f.SetActiveSheet(1);
    for (int r = 1; r <= 3; ++r) {
        f.SetCellValue(r, 1, TXlsCellValue::Number(r));
        f.SetCellValue(r, 2, TXlsCellValue::Number(10 * r));
    }
    f.SetCellValue(1, 3, TXlsCellValue::Text(QStringLiteral("hello")));
    const auto section = [&](int before, const QString& name, int type, int visibility, TSheet::Kind kind) {
        TWorkbookGlobals::BoundSheet bound;
        bound.name = name;
        bound.type = quint8(type);
        bound.visibility = quint8(visibility);
        f.InsertSheetSection(before, bound, std::make_unique<TFlxChart>(kind));
    };
    section(2, QStringLiteral("Chart1"), 2, 0, TSheet::Kind::Chart);
    section(4, QStringLiteral("Macro1"), 1, 1, TSheet::Kind::Other);
    section(5, QStringLiteral("Dialog1"), 0, 0, TSheet::Kind::Other);
    const int summaryRef = f.LocalExternSheet(2, 2);
    const int dataRef = f.LocalExternSheet(0, 0);
    EXPECT_EQ(dataRef, 1);
    f.SetActiveSheet(3);
    f.SetCellFormula(1, 1, QStringLiteral("=Data!A1+1"));
    f.SetActiveSheet(1);
    f.AddRange(QStringLiteral("Unused"), QStringLiteral("=Summary!$A$1"), false);
    f.AddRange(QStringLiteral("Total"), QStringLiteral("=Data!$B$1:$B$3"), false);
    f.AddRange(QStringLiteral("Auto_Open"), QStringLiteral("=Macro1!$A$1"), false);
    Q_UNUSED(summaryRef);

    auto& sheets = f.workbook().sheets;
    static_cast<TFlxChart&>(*sheets[1]).records = {
        XlsRecord(xlsid::Bof, bofBody(0x0020)),
        XlsRecord(0x1002, QByteArray(16, '\0')),
        XlsRecord(xlsid::ChartBegin, {}),
        XlsRecord(0x1003, u16s({1, 1, 3, 3, 1, 0})),
        XlsRecord(xlsid::ChartBegin, {}),
        XlsRecord(xlsid::ChartAi, aiBody(0, ref3d(dataRef, 0, 1))),
        XlsRecord(xlsid::ChartAi, aiBody(1, area3d(dataRef, 0, 2, 1, 1))),
        XlsRecord(xlsid::ChartAi, aiBody(2, area3d(dataRef, 0, 2, 0, 0))),
        XlsRecord(xlsid::ChartAi, aiBody(3, {})),
        XlsRecord(xlsid::ChartEnd, {}),
        XlsRecord(xlsid::ChartEnd, {}),
        XlsRecord(xlsid::Eof, {}),
    };
    static_cast<TFlxChart&>(*sheets[3]).records = {
        XlsRecord(xlsid::Bof, bofBody(0x0040)),
        XlsRecord(xlsid::Formula, formulaBody(0, 0, QByteArray(1, char(0x23)) + u16s({2, 0}))),  // =Total
        XlsRecord(xlsid::Formula, formulaBody(1, 0, ref3d(dataRef, 0, 0))),
        XlsRecord(xlsid::LabelSst, u16s({2, 0, 15}) + QByteArray(4, '\0')),  // "hello", string 0
        XlsRecord(xlsid::Eof, {}),
    };
    static_cast<TFlxChart&>(*sheets[4]).records = {
        XlsRecord(xlsid::Bof, bofBody(0x0010)),
        XlsRecord(xlsid::WsBool, u16s({0x0411})),  // a dialog sheet
        XlsRecord(xlsid::Window2, u16s({0x06B6, 0, 0, 0x40}) + QByteArray(10, '\0')),
        XlsRecord(xlsid::Eof, {}),
    };
    f.Save(file);
}

inline const QStringList kSheets = {QStringLiteral("Data/0/0"), QStringLiteral("Chart1/2/0"), QStringLiteral("Summary/0/0"),
                             QStringLiteral("Macro1/1/1"), QStringLiteral("Dialog1/0/0")};
inline const QStringList kChart = {QStringLiteral("='Data'!$B$1"), QStringLiteral("='Data'!$B$1:$B$3"),
                            QStringLiteral("='Data'!$A$1:$A$3")};
inline const QStringList kMacro = {QStringLiteral("=Total"), QStringLiteral("='Data'!$A$1"), QStringLiteral("label")};

}  // namespace tabulon::test
