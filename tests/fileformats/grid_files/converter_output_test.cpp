// The converter's output: never the input itself unless forced, never a FIFO or device.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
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

// In value form this reads back as 1,2.
const QByteArray kInput = "1,=A1*2\r\n";

class ConverterOutput : public ::testing::Test {
protected:
    void SetUp() override { writeBytes(path("in.csv"), kInput); }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

TEST_F(ConverterOutput, TheInputIsNotWrittenOverUnderAnyNameWithoutForce) {
    // A symbolic link and a hard link give two more names for the same input file.
    ASSERT_TRUE(QFile::link(path("in.csv"), path("link.csv")));
    ASSERT_EQ(::link(QFile::encodeName(path("in.csv")).constData(), QFile::encodeName(path("hard.csv")).constData()), 0);
    // The same file through its own path, through a path with "/./", through the symbolic link and
    // through the hard link. Each one must be recognised as the input.
    const QString others[] = {path("in.csv"), dir_.path() + QStringLiteral("/./in.csv"), path("link.csv"),
                              path("hard.csv")};
    for (const QString& out : others) {
        SCOPED_TRACE(out.toStdString());
        ConvertOptions values;
        values.Mode = ConvertMode::Values;
        // With Force off, every name is refused before anything is written, so the input keeps its
        // bytes.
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
    // With Force set, the input is overwritten by its own values, with a BOM and the formula
    // replaced by 2.
    ConvertFile(path("Sheet1.csv"), path("Sheet1.csv"), forced);
    EXPECT_EQ(readBytes(path("Sheet1.csv")), "\xEF\xBB\xBF" "1,2\r\n");
}

TEST_F(ConverterOutput, AFifoADeviceOrAFolderIsRefusedAndLeftAsItIs) {
    // The FIFO, the folder and the link to /dev/null all have a .csv name, so only their file type
    // can cause the refusal.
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
        // Force allows writing over the input but not over a file that is not regular.
        forced.Force = true;
        const QString message = errorOf([&] { ConvertFile(path("in.csv"), c.out, forced); });
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.message))) << message.toStdString();
    }
    // After the refusals, each target must still be a FIFO, the same link or a folder, so none was
    // replaced by a regular file.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("pipe.csv")).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QFileInfo(path("null.csv")).symLinkTarget(), QStringLiteral("/dev/null"));
    EXPECT_TRUE(QFileInfo(path("folder.csv")).isDir());
}

// Every failure names the file and its cause.
TEST_F(ConverterOutput, MessagesNameTheFileAndTheCause) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder.csv")));
    writeBytes(path("text.xls"), "no workbook");
    EXPECT_EQ(errorOf([&] { ConvertFile(path("folder.csv"), path("out.csv")); }),
              QStringLiteral("\"%1\" is a folder, not a file.").arg(path("folder.csv")));
    EXPECT_EQ(errorOf([&] { ConvertFile(path("text.xls"), path("out.csv")); }),
              QStringLiteral("The file \"%1\" is invalid").arg(path("text.xls")));

    // Memory running out while reading, and while writing (after the reading's progress reached 100).
    for (const bool reading : {true, false}) {
        ConvertOptions options;
        bool loaded = false;
        // When reading, the first progress call throws. Otherwise calls pass until one reports
        // 100, and loaded is only set after the check, so the next call, which the test takes to
        // be during writing, throws.
        options.OnFileProgress = [&](int percent) {
            if (reading || loaded) throw std::bad_alloc();
            loaded = percent == 100;
        };
        const QString message = errorOf([&] { ConvertFile(path("in.csv"), path("out.xls"), options); });
        EXPECT_EQ(message, QStringLiteral("Not enough memory to %1 file \"%2\": the memory ran out.")
                               .arg(reading ? "read" : "write", reading ? path("in.csv") : path("out.xls")));
    }
    // Neither failure leaves an output file behind.
    EXPECT_FALSE(QFileInfo::exists(path("out.xls")));
}

// A write the system refuses half-way (a full disk, a size limit) gives the system's reason.
TEST_F(ConverterOutput, AWriteTheSystemRefusesSaysWhy) {
    QByteArray big;
    // 2000 rows of 17 bytes make 34000 bytes, well above the 4096-byte limit set below.
    for (int i = 0; i < 2000; ++i) big += "some text,=A1+1\r\n";
    writeBytes(path("big.csv"), big);
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // With SIGXFSZ ignored, a write past the size limit fails with EFBIG instead of ending the
    // process.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 4096;
    // The input is already written, so only the outputs meet the limit.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QStringList messages;
    for (const char* out : {"big_out.csv", "big_out.tbbin", "big_out.xls"}) {
        messages << errorOf([&] { ConvertFile(path("big.csv"), path(out)); });
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);
    for (const QString& message : messages) {
        EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot create file"))) << message.toStdString();
        // Each message, whatever the output format, must end with the system's text for EFBIG.
        EXPECT_TRUE(message.endsWith(QString::fromLocal8Bit(strerror(EFBIG)))) << message.toStdString();
    }
}

}  // namespace
}  // namespace tabulon
