/*
 * Checks that saving replaces the target only once the new content is complete. A hook that throws
 * mid-save, a CSV save failing after pieces were flushed, or a process dying mid-write must each
 * leave the previous file and no leftover. It also checks that readers given damaged bytes either
 * load them or throw FormatError. damaged() makes a fixed list of truncated and mutated copies of
 * each fixture, and everyPayloadSeed adds a binary file rich in graphic payloads to damage.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include "fileformats/csv_reader.h"
#include "fileformats/csv_writer.h"
#include "fileformats/format_error.h"
#include "fileformats/tbbin_reader.h"
#include "fileformats/tbbin_writer.h"
#include "fileformats/text_writer.h"
#include "fileformats/xml_reader.h"
#include "grid_files_support.h"

namespace tabulon {
namespace {

using test::errorOf;
using test::readBytes;
using test::Sheet;
using test::writeBytes;

// A type of its own, so EXPECT_THROW shows that the hook's exception passes through the writers
// unchanged.
struct SaveFailure {};

TEST(AtomicSave, AFailedSaveLeavesThePreviousFileAndNoLeftovers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("sheet.tbbin");
    writeBytes(target, "the previous file");
    Sheet s;
    for (int r = 1; r < 100; ++r) s->SetCells(1, r, QString::number(r));
    GridFileOptions failing;
    // Rows run from 1 to 99, so the throw on row 50 comes half way through the save.
    failing.SavedText = [](int, int row, const QString& text) -> QString {
        if (row == 50) throw SaveFailure();
        return text;
    };
    const std::function<void()> saves[] = {
        [&] { SaveToBinFile(s.grid(), target, failing); },
        [&] { SaveToCSV(s.grid(), target, true, CsvSettings(), failing); },
        [&] { SaveToASCII(s.grid(), target, true, false, failing); },
    };
    for (const auto& save : saves) {
        EXPECT_THROW(save(), SaveFailure);
        EXPECT_EQ(readBytes(target), "the previous file");
        // The directory listing shows only the target, so no temporary file survived.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"sheet.tbbin"});
    }
    // A missing directory fails when the file is created, with the "Cannot create file" message.
    EXPECT_TRUE(errorOf([&] { SaveToBinFile(s.grid(), dir.filePath("missing/sheet.tbbin")); }).startsWith("Cannot create file"));

    SaveToBinFile(s.grid(), target);
    Sheet back;
    LoadFromBinFile(back.grid(), target);
    EXPECT_EQ(back->Cells(1, 99), "99");
}

// A CSV file is written in pieces as its lines are made: one that fails after pieces went to
// the temporary file still leaves the previous file and nothing else.
TEST(AtomicSave, ACsvSaveFailingAfterWholePiecesLeavesThePreviousFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("big.csv");
    writeBytes(target, "the previous file");
    Sheet s;
    // 70000 rows of 90 characters come to over 6 MB, enough for several pieces to reach the
    // temporary file first.
    constexpr int kRows = 70000;  // about 6 MB of text: more than one piece
    s->SetRowCount(kRows + 1);
    const QString text(90, u'x');
    for (int r = 1; r <= kRows; ++r) s->SetCells(1, r, text);
    GridFileOptions failing;
    failing.SavedText = [](int, int row, const QString& text) -> QString {
        // Failing on the last row means most pieces have already been written.
        if (row == kRows) throw SaveFailure();
        return text;
    };
    EXPECT_THROW(SaveToCSV(s.grid(), target, true, CsvSettings(), failing), SaveFailure);
    EXPECT_EQ(readBytes(target), "the previous file");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"big.csv"});
    SaveToCSV(s.grid(), target);
    Sheet back;
    LoadFromCSV(back.grid(), target);
    EXPECT_EQ(back->Cells(1, kRows), text);
}

TEST(AtomicSave, AKilledSaveLeavesThePreviousFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("big.csv");
    writeBytes(target, "the previous file");
    const QByteArray content(5 << 20, 'x');
    // The save runs in a forked child so it can die with _exit, skipping every destructor and
    // cleanup step as a killed process would.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Dies half-way through writing, as a killed program would.
        WriteFileAtomically(target, content, [](qint64 written) {
            // The callback receives the byte count written so far, and the child leaves at 2 MiB
            // of the 5 MiB content.
            if (written >= (2 << 20)) _exit(9);
        });
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 9 shows that the child died in the callback instead of finishing the write.
    EXPECT_EQ(WEXITSTATUS(status), 9);
    EXPECT_EQ(readBytes(target), "the previous file");

    WriteFileAtomically(target, content);
    EXPECT_EQ(readBytes(target), content);
}

// Deterministic damage: every truncation of a small file, bytes set to edge values, and
// runs of bytes overwritten as huge little-endian lengths.
std::vector<QByteArray> damaged(const QByteArray& seed) {
    std::vector<QByteArray> out;
    // The step is the size divided by 400, but at least 1. A 1000-byte seed gives a step of 2 and
    // 500 prefixes, starting with the empty one.
    const qsizetype step = std::max<qsizetype>(1, seed.size() / 400);
    for (qsizetype n = 0; n < seed.size(); n += step) out.push_back(seed.left(n));
    // A xorshift generator with a fixed seed yields the same damaged copies on every run.
    quint32 x = 2463534242u;
    const auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    const char edges[] = {'\0', '\x01', '\x7f', '\x80', '\xff', '"', ',', '\r', '\n', '<', '&', '\x0b', '\x14', '\x12'};
    // This makes 600 mutated copies, or none for an empty seed, which also keeps the modulo below
    // from dividing by zero.
    for (int i = 0; i < 600 && !seed.isEmpty(); ++i) {
        QByteArray m = seed;
        const int changes = 1 + int(next() % 4);
        for (int k = 0; k < changes; ++k) {
            const qsizetype at = qsizetype(next() % quint32(m.size()));
            switch (next() % 4) {
            case 0: m[at] = edges[next() % sizeof edges]; break;
            case 1: m[at] = char(next()); break;
            case 2:
                // The bytes FF FF FF 7F read little-endian as 0x7FFFFFFF, the largest signed
                // 32-bit length.
                for (int b = 0; b < 4 && at + b < m.size(); ++b) m[at + b] = b == 3 ? '\x7f' : '\xff';
                break;
            // Inserts 1–8 copies of one edge byte, which shifts everything after it.
            default: m.insert(at, QByteArray(int(next() % 8) + 1, edges[next() % sizeof edges])); break;
            }
        }
        out.push_back(m);
    }
    return out;
}

// Every reader either reads the bytes or fails with its FormatError; a crash, a hang or an
// exception of another kind fails the test (and the sanitizers watch every step).
// A binary grid file with a graphic of every payload kind and some sizes.
QByteArray everyPayloadSeed() {
    // Twelve columns give room for one graphic kind in each of columns 1–8. The 301 rows reach the
    // far cell in row 300.
    Sheet s(LocaleSettings::englishUS(), 12, 301);
    const TCellType kinds[] = {TCellType::ctBitmap, TCellType::ctIcon,        TCellType::ctRadio,
                               TCellType::ctImages, TCellType::ctPicture,     TCellType::ctFilePicture,
                               TCellType::ctProgress, TCellType::ctCheckBox};
    int col = 1;
    for (TCellType kind : kinds) {
        CellProperties p;
        p.FontName = QStringLiteral("Arial");
        // Odd columns get a comment and a TBitmap kind, and even columns get none and TPngImage,
        // so both forms are in the stream.
        p.Comment = col % 2 ? QStringLiteral("note") : QString();
        CellGraphic g;
        g.CellType = kind;
        g.ImageData = "BMimage";
        g.PictureKind = col % 2 ? QStringLiteral("TBitmap") : QStringLiteral("TPngImage");
        g.Strings = {"1", "two"};
        g.FileName = "/x.png";
        g.CellValue = 0.5;
        p.SetGraphic(g);
        s->SetCellProps(col, 1, p);
        s->SetCells(col++, 1, QStringLiteral("c\u00e9ll"));
    }
    s->SetCells(1, 300, QStringLiteral("far"));
    s->SetColWidths(3, 120);
    return SaveToBinStream(s.grid());
}

TEST(DamagedFiles, EveryReaderFailsCleanly) {
    const QDir data(QStringLiteral(TABULON_GRID_FILES_DATA));
    std::vector<std::pair<QString, QByteArray>> seeds;
    // Every fixture in the data directory is a seed. Its name prefix later picks the reader.
    for (const QString& name : data.entryList(QDir::Files)) seeds.emplace_back(name, readBytes(data.filePath(name)));
    seeds.emplace_back(QStringLiteral("tbbin_every_payload"), everyPayloadSeed());
    int loaded = 0, failed = 0;
    for (const auto& [name, seed] : seeds) {
        for (const QByteArray& bytes : damaged(seed)) {
            Sheet s(LocaleSettings::englishUS(), 5, 5);
            s->SaveFixedCells = false;
            try {
                if (name.startsWith("tbbin_")) LoadFromBinStream(s.grid(), bytes);
                else if (name.startsWith("csv_")) LoadFromCSVBytes(s.grid(), bytes);
                else LoadFromXMLBytes(s.grid(), bytes);
                ++loaded;
                // What was read can be written again.
                (void)SaveToBinStream(s.grid());
                (void)CsvBytes(s.grid());
            } catch (const FormatError& e) {
                ++failed;
                // A FormatError must explain itself.
                EXPECT_FALSE(e.message().isEmpty());
            }
        }
    }
    // Both counts above 100 show that the damage leaves some files loadable and breaks others.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(failed, 100);
}

TEST(DamagedFiles, AStreamOfRandomBytesNeverAllocatesWhatItClaims) {
    // Any 4 bytes after a tag can claim gigabytes; the reader checks them against what is left.
    quint32 x = 88172645u;
    for (int i = 0; i < 2000; ++i) {
        // A fixed header followed by 12 random bytes; any four of them can be read as a huge
        // length.
        QByteArray bytes = "TPF0\x0bTGridCellIO\x00\x04" "Cell";
        for (int k = 0; k < 12; ++k) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            bytes += char(x);
        }
        Sheet s(LocaleSettings::englishUS(), 3, 3);
        // Every such stream must fail with a message.
        EXPECT_FALSE(errorOf([&] { LoadFromBinStream(s.grid(), bytes); }).isEmpty());
    }
}

}  // namespace
}  // namespace tabulon
