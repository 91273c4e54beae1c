// The converter computes formulas of the function libraries as the window does.
#include <cmath>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "fileformats/converter.h"
#include "grid_files_support.h"

namespace tabulon {
namespace {

using test::readBytes;
using test::writeBytes;

TEST(LibraryConversion, LibraryFormulasAreComputed) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.csv"));
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    writeBytes(in, "=KGTOLB(2),=PV(0;12;-100),=HARMEAN(1;2;4),=SQRT2,=ESBFACT(171),=REVERSE(1)\r\n");
    ConvertOptions values;
    values.Mode = ConvertMode::Values;
    ConvertFile(in, out, values);
    QString text = QString::fromUtf8(readBytes(out));
    text.remove(QChar(0xFEFF));
    const QStringList fields = text.trimmed().split(u',');
    ASSERT_EQ(fields.size(), 6) << text.toStdString();
    const double expected[] = {2 / 0.45359237, 1200, 12.0 / 7, std::sqrt(2.0)};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(fields[i].toDouble(), expected[i]) << fields[i].toStdString();
    EXPECT_EQ(fields[4], QStringLiteral("#NUM!"));
    EXPECT_EQ(fields[5], QStringLiteral("#NAME?"));  // the string library is bound to no grid
}

}  // namespace
}  // namespace tabulon
