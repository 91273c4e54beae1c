// Formula errors as the converter writes their values: CSV and TXT hold the error value that fits
// (#DIV/0!, #N/A ...) or "#ERR:" and the type, .XLS the error's code; what we write reads back as
// the same errors, and xlrd and LibreOffice read the same error values from it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "fileformats/converter.h"
#include "interop_support.h"

namespace tabulon {
namespace {

using test::readFile;
using test::writeFile;

const QByteArray kBom = "\xEF\xBB\xBF";

// Row 1: errors of formulas; row 2: cells holding error values and formulas reading them.
const QByteArray kInput =
    "=1/0,=FOO(1),=LOG(0),=ZZ1,=1E308*10,=(1\r\n"
    "#N/A,=A2,#NULL!,=C2,#ERR:7,=E2\r\n";
const QByteArray kValues =
    "#DIV/0!,#NAME?,#VALUE!,#REF!,#NUM!,#ERR:10\r\n"
    "#N/A,#N/A,#NULL!,#NULL!,#ERR:7,#ERR:7\r\n";

QStringList expectedValues() {
    return QString::fromLatin1(kValues).replace(QStringLiteral("\r\n"), QStringLiteral(",")).split(u',').mid(0, 12);
}

class ErrorValuesOut : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QByteArray convert(const QString& in, const char* out, ConvertMode mode = ConvertMode::Values) {
        ConvertOptions options;
        options.Mode = mode;
        ConvertFile(in, path(out), options);
        return readFile(path(out));
    }
    void SetUp() override { writeFile(path("in.csv"), kInput); }
    QTemporaryDir dir_;
};

TEST_F(ErrorValuesOut, CsvHoldsTheErrorValuesAndReadsBackAsTheSameErrors) {
    EXPECT_EQ(convert(path("in.csv"), "values.csv"), kBom + kValues);
    // Read back, every error is the same error: its value is written again unchanged.
    EXPECT_EQ(convert(path("values.csv"), "again.csv"), kBom + kValues);
    const QString text = QString::fromUtf8(convert(path("in.csv"), "values.txt"));
    for (const QString& value : expectedValues()) EXPECT_TRUE(text.contains(value + u' ')) << value.toStdString();
}

// Error codes as xlrd reads them (row 0 and 1, column 0 to 5): an error value, or a text.
QStringList xlrdValues(const QString& file) {
    const QJsonObject dump = test::xlrdDump(file);
    QStringList shown(12);
    static const QMap<int, QString> kCodes = {{0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"},
                                              {0x17, "#REF!"},  {0x1D, "#NAME?"}, {0x24, "#NUM!"}, {0x2A, "#N/A"}};
    for (const QJsonValue& v : dump["sheets"].toArray()[0].toObject()["cells"].toArray()) {
        const QJsonArray cell = v.toArray();
        const int at = cell[0].toInt() * 6 + cell[1].toInt();
        if (at >= 12) continue;
        shown[at] = cell[2].toInt() == 5 ? kCodes.value(cell[3].toInt(), QStringLiteral("?")) : cell[3].toString();
    }
    return shown;
}

TEST_F(ErrorValuesOut, XlsHoldsTheErrorCodesAndReadsBackAsTheSameErrors) {
    REQUIRE_PYTHON("xlrd");
    convert(path("in.csv"), "values.xls");
    EXPECT_EQ(xlrdValues(path("values.xls")), expectedValues());
    EXPECT_EQ(convert(path("values.xls"), "from_values.csv"), kBom + kValues);
    // Formulas with their results: what the file holds recalculates to the same errors.
    convert(path("in.csv"), "formulas.xls", ConvertMode::Formulas);
    EXPECT_EQ(xlrdValues(path("formulas.xls"))[0], QStringLiteral("#DIV/0!"));
    EXPECT_EQ(convert(path("formulas.xls"), "from_formulas.csv"), kBom + kValues);
}

TEST_F(ErrorValuesOut, LibreOfficeShowsTheSameErrorValues) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "no soffice";
    QDir().mkpath(path("lo"));
    convert(path("in.csv"), "lo/errors_xls.xls");
    convert(path("in.csv"), "lo/errors_csv.csv");
    for (const char* name : {"errors_xls.xls", "errors_csv.csv"}) {
        SCOPED_TRACE(name);
        const test::ToolRun run = test::convertWithLibreOffice(path("lo/") + QString::fromLatin1(name),
                                                               QStringLiteral("csv"), path("shown"), path("profile"));
        ASSERT_TRUE(run.finished) << run.output.constData();
        QByteArray shown = readFile(path("shown/") + QString::fromLatin1(name).section(u'.', 0, 0) + QStringLiteral(".csv"));
        if (shown.startsWith(kBom)) shown = shown.mid(3);
        EXPECT_EQ(shown.replace("\r\n", "\n"), QByteArray(kValues).replace("\r\n", "\n"));
    }
}

}  // namespace
}  // namespace tabulon
