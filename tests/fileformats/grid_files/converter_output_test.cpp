// The converter's output: never the input itself unless forced, never a FIFO or device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "fileformats/converter.h"
#include "grid_files_support.h"

namespace tabulon {
namespace {

using test::errorOf;
using test::readBytes;
using test::writeBytes;

const QByteArray kInput = "1,=A1*2\r\n";

class ConverterOutput : public ::testing::Test {
protected:
    void SetUp() override { writeBytes(path("in.csv"), kInput); }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

TEST_F(ConverterOutput, TheInputIsNotWrittenOverUnderAnyNameWithoutForce) {
    ASSERT_TRUE(QFile::link(path("in.csv"), path("link.csv")));
    ASSERT_EQ(::link(QFile::encodeName(path("in.csv")).constData(), QFile::encodeName(path("hard.csv")).constData()), 0);
    const QString others[] = {path("in.csv"), dir_.path() + QStringLiteral("/./in.csv"), path("link.csv"),
                              path("hard.csv")};
    for (const QString& out : others) {
        SCOPED_TRACE(out.toStdString());
        ConvertOptions values;
        values.Mode = ConvertMode::Values;
        const QString message = errorOf([&] { ConvertFile(path("in.csv"), out, values); });
        EXPECT_TRUE(message.contains(QStringLiteral("is the input file"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("--force"))) << message.toStdString();
        EXPECT_EQ(readBytes(path("in.csv")), kInput);
    }
    // One file per sheet is checked the same way.
    ASSERT_TRUE(QFile::rename(path("in.csv"), path("Sheet1.csv")));
    EXPECT_TRUE(errorOf([&] { ConvertFile(path("Sheet1.csv"), dir_.path() + QStringLiteral("/%s.csv")); })
                    .contains(QStringLiteral("is the input file")));
    EXPECT_EQ(readBytes(path("Sheet1.csv")), kInput);

    ConvertOptions forced;
    forced.Mode = ConvertMode::Values;
    forced.Force = true;
    ConvertFile(path("Sheet1.csv"), path("Sheet1.csv"), forced);
    EXPECT_EQ(readBytes(path("Sheet1.csv")), "\xEF\xBB\xBF" "1,2\r\n");
}

TEST_F(ConverterOutput, AFifoADeviceOrAFolderIsRefusedAndLeftAsItIs) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.csv")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder.csv")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path("null.csv")));
    const struct {
        QString out;
        const char* message;
    } cases[] = {
        {path("pipe.csv"), "is not a regular file"},
        {path("null.csv"), "is not a regular file"},
        {path("folder.csv"), "is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out.toStdString());
        ConvertOptions forced;
        forced.Force = true;
        const QString message = errorOf([&] { ConvertFile(path("in.csv"), c.out, forced); });
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.message))) << message.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("pipe.csv")).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QFileInfo(path("null.csv")).symLinkTarget(), QStringLiteral("/dev/null"));
    EXPECT_TRUE(QFileInfo(path("folder.csv")).isDir());
}

}  // namespace
}  // namespace tabulon
