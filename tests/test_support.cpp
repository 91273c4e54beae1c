/*
 * Helpers for the tests. SheetFixture builds a workbook on a fixed clock, adds sheets of 14
 * columns by 100 rows, and evaluates one formula at a time in a given cell, keeping the first
 * error that the grid's callback reports. The interop helpers run in sequence: OpenFormulaText
 * rewrites a formula in the file's syntax, and FlatSpreadsheet wraps table rows into a flat .fods
 * document. ConvertWithLibreOffice then runs soffice headless to turn that document into CSV, and
 * CsvRows splits the CSV into fields.
 */
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tabulon::test {

// Every fixture gets the same instant as its workbook's clock.
QDateTime SheetFixture::fixedNow() { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); }

// clock_ is declared before workbook_, so it is built first and can be handed to the workbook.
// Sheet1 is added at once, so sheet() always refers to it.
SheetFixture::SheetFixture(LocaleSettings locale)
    : clock_(std::make_shared<FixedClock>(fixedNow())),
      workbook_(std::make_unique<Workbook>(std::move(locale), clock_)) {
    sheet_ = addSheet(QStringLiteral("Sheet1"));
}

TAdvSpreadGrid* SheetFixture::addSheet(const QString& name) {
    TAdvSpreadGrid* grid = workbook_->AddSheet(name);
    // 14 columns by 100 rows keeps the default evaluation cell (12, 90) inside the grid, while a
    // reference such as B500 falls outside it.
    grid->SetColCount(14);
    grid->SetRowCount(100);
    return grid;
}

Evaluation SheetFixture::eval(const QString& formula, int col, int row) { return evalIn(*sheet_, formula, col, row); }

// The callback is installed before the formula is set and recalculated. Only the first error is
// kept: its type, its position and the grid's extra information at that moment. The callback is
// cleared before returning because it refers to this function's locals. When the cell has no
// calculation record, the value stays default.
Evaluation SheetFixture::evalIn(TAdvSpreadGrid& grid, const QString& formula, int col, int row) {
    Evaluation result;
    bool first = true;
    grid.OnFormulaErrorInfo = [&](TAdvSpreadGrid*, int, int, const QString&, int, int pos, int type) {
        if (!first) return;
        first = false;
        result.errorType = type;
        result.errorPos = pos;
        result.extra = grid.ExtraFormulaErrorInfo;
    };
    grid.SetCells(col, row, formula);
    grid.RecalcCell(col, row);
    grid.OnFormulaErrorInfo = nullptr;
    if (const auto record = grid.CalcRecordOf(col, row)) result.value = record->value;
    return result;
}

LibreOfficeCsv ConvertWithLibreOffice(const QByteArray& input, const QString& profileName, const QString& inputName,
                                      const QString& filter) {
    LibreOfficeCsv result;
    // findExecutable searches PATH; when soffice is not found, only missing is set and ok stays
    // false.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        result.missing = true;
        return result;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        result.error = QStringLiteral("no temporary folder");
        return result;
    }
    const QString file = dir.filePath(inputName);
    const QString outDir = dir.filePath(QStringLiteral("out"));  // apart, for an input that is a .csv itself
    {
        QFile f(file);
        // The output folder must exist and the whole input must be written; a short write counts
        // as a failure.
        if (!QDir().mkpath(outDir) || !f.open(QIODevice::WriteOnly) || f.write(input) != input.size()) {
            result.error = QStringLiteral("cannot write ") + file;
            return result;
        }
    }
    // The profile sits in the system temporary folder, outside the QTemporaryDir, so it outlives
    // this call and is reused on later runs.
    const QString profile = QDir::temp().filePath(profileName);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LibreOffice runs in a fixed en-US UTF-8 locale, whatever the caller's environment is.
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"),
                            QStringLiteral("--norestore"), QStringLiteral("--convert-to"), filter,
                            QStringLiteral("--outdir"), outDir, file});
    // It has 30 seconds to start and 180 seconds to finish. A run that overruns is killed and
    // given 5 more seconds to exit.
    if (!process.waitForStarted(30000)) {
        result.error = QStringLiteral("LibreOffice did not start");
        return result;
    }
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished(5000);
        result.error = QStringLiteral("LibreOffice did not finish");
        return result;
    }
    // The CSV is named after the input's complete base name, so "cases.fods" becomes
    // out/cases.csv. When that file is missing, LibreOffice's merged console output goes into the
    // error.
    QFile out(QDir(outDir).filePath(QFileInfo(inputName).completeBaseName() + QStringLiteral(".csv")));
    if (!out.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("no CSV written: ") + QString::fromLocal8Bit(process.readAll());
        return result;
    }
    result.csv = QString::fromUtf8(out.readAll());
    result.ok = true;
    return result;
}

// Text inside double quotes is copied as it is, and every other stretch is rewritten by flush when
// a quote opens and at the end. The reference pattern matches only upper-case one- or two-letter
// columns. Order matters, because ":" becomes ":." only after the brackets are placed. For
// example, =SUM(A1:B2, "x,y") becomes of:=SUM([.A1:.B2]; "x,y"), and the quotes are then escaped
// as &quot;.
QString OpenFormulaText(const QString& formula) {
    static const QRegularExpression reference(QStringLiteral("\\b([A-Z]{1,2}[0-9]+)(:([A-Z]{1,2}[0-9]+))?\\b"));
    QString out;
    QString plain;
    bool quoted = false;
    auto flush = [&] {
        plain.replace(reference, QStringLiteral("[.\\1\\2]"));
        plain.replace(QStringLiteral(":"), QStringLiteral(":."));
        plain.replace(u',', u';');
        out += plain;
        plain.clear();
    };
    for (QChar ch : formula) {
        if (ch == u'"') {
            if (!quoted) flush();
            quoted = !quoted;
            out += ch;
            continue;
        }
        if (quoted) out += ch;
        else plain += ch;
    }
    flush();
    return QStringLiteral("of:") + out.toHtmlEscaped();
}

QByteArray FlatSpreadsheet(const QString& tableRows, const QString& calculationSettings) {
    // The settings element appears before the table only when attributes are given.
    const QString settings = calculationSettings.isEmpty()
                                 ? QString()
                                 : QStringLiteral("<table:calculation-settings %1/>\n").arg(calculationSettings);
    // Both placeholders are filled in one arg call, so a "%1" inside the rows is not substituted
    // again.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
               "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.2\" "
               "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
               "<office:body><office:spreadsheet>\n%1<table:table table:name=\"Cases\">\n%2"
               "</table:table></office:spreadsheet></office:body></office:document>\n")
        .arg(settings, tableRows)
        .toUtf8();
}

// Splits with a small state machine. Inside quotes, "" gives one quote and commas, newlines and
// carriage returns stay in the field. Outside quotes, a comma ends a field, a newline ends a row
// and a carriage return is dropped. For example, a,"b""c" on one line gives the fields a and b"c.
std::vector<QStringList> CsvRows(const QString& csv) {
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar ch = csv[i];
        if (quoted) {
            if (ch == u'"' && i + 1 < csv.size() && csv[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            row << field;
            field.clear();
        } else if (ch == u'\n') {
            row << field;
            field.clear();
            rows.push_back(row);
            row.clear();
        } else if (ch != u'\r') {
            field += ch;
        }
    }
    // A last line with no newline is still kept, unless it holds nothing at all.
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace tabulon::test
