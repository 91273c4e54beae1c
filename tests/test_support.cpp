#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tabulon::test {

QDateTime SheetFixture::fixedNow() { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); }

SheetFixture::SheetFixture(LocaleSettings locale)
    : clock_(std::make_shared<FixedClock>(fixedNow())),
      workbook_(std::make_unique<Workbook>(std::move(locale), clock_)) {
    sheet_ = addSheet(QStringLiteral("Sheet1"));
}

TAdvSpreadGrid* SheetFixture::addSheet(const QString& name) {
    TAdvSpreadGrid* grid = workbook_->AddSheet(name);
    grid->SetColCount(14);
    grid->SetRowCount(100);
    return grid;
}

Evaluation SheetFixture::eval(const QString& formula, int col, int row) { return evalIn(*sheet_, formula, col, row); }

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
        if (!QDir().mkpath(outDir) || !f.open(QIODevice::WriteOnly) || f.write(input) != input.size()) {
            result.error = QStringLiteral("cannot write ") + file;
            return result;
        }
    }
    const QString profile = QDir::temp().filePath(profileName);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"),
                            QStringLiteral("--norestore"), QStringLiteral("--convert-to"), filter,
                            QStringLiteral("--outdir"), outDir, file});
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
    QFile out(QDir(outDir).filePath(QFileInfo(inputName).completeBaseName() + QStringLiteral(".csv")));
    if (!out.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("no CSV written: ") + QString::fromLocal8Bit(process.readAll());
        return result;
    }
    result.csv = QString::fromUtf8(out.readAll());
    result.ok = true;
    return result;
}

}  // namespace tabulon::test
