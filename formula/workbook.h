#pragma once

#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QString>

#include "formula/formula_cache.h"
#include "formula/functions/libraries/math_lib.h"
#include "platform/clock.h"
#include "platform/locale_settings.h"

namespace tabulon {

class TAdvSpreadGrid;

// A sheet of a workbook file that is no worksheet (a chart, macro or dialog sheet). The program
// cannot show it; it is carried as the file's records so that saving to the same kind of file
// writes it back in its place.
struct KeptSheet {
    QString Name;
    int Type = 0;        // the file's sheet type: 1 macro sheet, 2 chart, 0 dialog
    int Visibility = 0;  // 0 visible, 1 hidden, 2 very hidden
    QByteArray Records;  // its records as the file had them, BOF to EOF
    // The worksheet it stands before; nullptr when it comes after the last one.
    const TAdvSpreadGrid* Before = nullptr;
};

// A range of sheets that kept records refer to, by name, so that the reference follows a rename
// and dies with a deleted sheet. Both names empty: a reference to nothing the workbook has.
struct KeptSheetReference {
    QString First, Last;
    bool WholeWorkbook = false;  // a reference to the workbook itself, not to a sheet
    bool valid() const { return WholeWorkbook || !First.isEmpty(); }
};

// What a workbook carries of a file for its kept sheets: the sheets, the file's references by
// their number there, and defined names the kept records use, as the file's records.
struct KeptFileParts {
    std::vector<KeptSheet> Sheets;
    std::vector<KeptSheetReference> References;
    std::vector<QByteArray> Names;        // bodies of the names, in the order the kept records number them
    std::vector<int> NameLocalTo;         // per name: the reference of the sheet it is local to, -1 global
    std::vector<int> NameNumbers;         // per name: its number (1-based) in the file it came from
    // The cell formats the kept records use, numbered as they now number them.
    struct Format {
        QByteArray Xf, Font;  // the XF and FONT record bodies
        QString NumberFormat;
    };
    std::vector<Format> Formats;
    // Formulas kept with the values the file stored: the file's parsed expression by formula text,
    // so that they are written back as they came.
    std::unordered_map<QString, QByteArray> Expressions;
    bool empty() const { return Sheets.empty(); }
};

// The sheets of one document and what their formulas share: the locale, the
// clock, the parse cache, safe mode and the count of nested sheet reads.
class Workbook {
public:
    explicit Workbook(LocaleSettings locale = LocaleSettings::englishUS(),
                      std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>());
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    TAdvSpreadGrid* AddSheet(const QString& name);
    // Inserts a sheet at index (clamped to 0..SheetCount); the active index follows its sheet.
    TAdvSpreadGrid* InsertSheet(int index, const QString& name);
    // Removes a sheet; the last one is never removed (false). The active sheet becomes its
    // neighbour when it was the one removed.
    bool RemoveSheet(int index);
    void MoveSheet(int from, int to);
    // False when another sheet, a kept one too, already has that name (letter case ignored) or
    // index is invalid.
    bool RenameSheet(int index, const QString& name);
    // "Sheet" and the first number from SheetCount()+1 up that no sheet, kept or not, has as its name.
    QString FreeSheetName() const;
    int IndexOf(const TAdvSpreadGrid* sheet) const;
    int SheetCount() const { return int(sheets_.size()); }
    TAdvSpreadGrid* Sheet(int index) const;
    // The sheet of that name, compared ignoring case; nullptr when there is none.
    TAdvSpreadGrid* FindSheet(const QString& name) const;
    int ActiveSheetIndex() const { return active_; }
    void SetActiveSheet(int index);
    TAdvSpreadGrid* ActiveSheet() const { return Sheet(active_); }

    const LocaleSettings& locale() const { return locale_; }
    // A new locale changes how formula texts parse: cached parses are dropped.
    void SetLocale(LocaleSettings locale);
    const Clock& clock() const { return *clock_; }
    void SetClock(std::shared_ptr<const Clock> clock) { clock_ = std::move(clock); }
    FormulaCache& formulaCache() { return cache_; }

    // The function libraries and the grid binder given to every sheet, those there are and those
    // added later. Not owned.
    void SetLibraries(TLibBinder* libraries, TGridBinder* grids);
    TLibBinder* LibBinder() const { return libBinder_.Get(); }
    TGridBinder* GridBinder() const { return gridBinder_.Get(); }

    // RAND and RANDBETWEEN draw from this source; tests seed it.
    double random01() { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }
    void SetRandomSeed(std::uint64_t seed) { random_.seed(seed); }

    // Chart, macro and dialog sheets of the file the workbook came from. Removing, moving and
    // renaming worksheets keeps them in their places and their references on the same sheets.
    KeptFileParts Kept;
    // The kept sheet of that name (letter case ignored), nullptr when there is none.
    const KeptSheet* FindKeptSheet(const QString& name) const;

    // The full path of the document, empty until it has been saved (FILENAME).
    QString FileName;
    // Formulas may not read other sheets in safe mode.
    bool SafeMode = false;
    // How deeply reads of other sheets are nested right now, and how many there were.
    int SheetsFollowed = 0;
    int TotSheetsFollowed = 0;
    // Each outermost recalculation starts a new epoch; a sheet read from another sheet is
    // recalculated at most once per epoch.
    std::uint64_t RecalcEpoch = 0;
    int RecalcDepth = 0;

private:
    // Kept sheets standing before the sheet at index stand before the one after it instead.
    void unanchorKeptSheets(int index);

    std::vector<std::unique_ptr<TAdvSpreadGrid>> sheets_;
    int active_ = 0;
    LocaleSettings locale_;
    std::shared_ptr<const Clock> clock_;
    FormulaCache cache_;
    WeakRef<TLibBinder> libBinder_;
    WeakRef<TGridBinder> gridBinder_;
    std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace tabulon
