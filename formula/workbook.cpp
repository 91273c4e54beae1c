/*
 * Owns a workbook's sheets in tab order. It keeps the active index, the kept sheets and the
 * references to sheets consistent as sheets are added, inserted, removed, moved and renamed. Each
 * new sheet gets the workbook's current library and grid binders, and SetLibraries pushes new
 * binders to every existing sheet. Sheet names are compared without regard to case, against live
 * and kept sheets alike.
 */
#include "formula/workbook.h"

#include <algorithm>

#include "formula/advspreadgrid.h"

namespace tabulon {

Workbook::Workbook(LocaleSettings locale, std::shared_ptr<const Clock> clock)
    : locale_(std::move(locale)), clock_(std::move(clock)) {}

Workbook::~Workbook() = default;

TAdvSpreadGrid* Workbook::AddSheet(const QString& name) {
    sheets_.push_back(std::make_unique<TAdvSpreadGrid>(this, name));
    sheets_.back()->SetLibBinder(LibBinder());
    sheets_.back()->SetGridBinder(GridBinder());
    return sheets_.back().get();
}

TAdvSpreadGrid* Workbook::InsertSheet(int index, const QString& name) {
    // Out-of-range indexes are clamped, so -1 inserts first and any index past the end appends.
    index = std::clamp(index, 0, SheetCount());
    sheets_.insert(sheets_.begin() + index, std::make_unique<TAdvSpreadGrid>(this, name));
    sheets_[std::size_t(index)]->SetLibBinder(LibBinder());
    sheets_[std::size_t(index)]->SetGridBinder(GridBinder());
    // Inserting at or before the active tab shifts active_ right so the same sheet stays active.
    // The first sheet of an empty workbook leaves active_ as it was.
    if (SheetCount() > 1 && index <= active_) ++active_;
    return sheets_[std::size_t(index)].get();
}

namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

// Kept sheets anchored before the sheet at index are re-anchored before the sheet that follows it,
// or nullptr when it is the last. They are placed ahead of entries already anchored there, keeping
// their own order. This must run while the sheet still stands at index.
void Workbook::unanchorKeptSheets(int index) {
    const TAdvSpreadGrid* leaving = Sheet(index);
    const TAdvSpreadGrid* next = Sheet(index + 1);
    // They go, in their order, before those that stood before the next sheet already.
    std::vector<KeptSheet> moving;
    std::vector<KeptSheet> staying;
    for (KeptSheet& k : Kept.Sheets) {
        if (k.Before == leaving) {
            k.Before = next;
            moving.push_back(std::move(k));
        } else {
            staying.push_back(std::move(k));
        }
    }
    if (moving.empty()) {
        Kept.Sheets = std::move(staying);
        return;
    }
    // find_if yields end() when no entry is anchored at next, and the moving entries then go last.
    auto at = std::find_if(staying.begin(), staying.end(), [&](const KeptSheet& k) { return k.Before == next; });
    staying.insert(at, std::make_move_iterator(moving.begin()), std::make_move_iterator(moving.end()));
    Kept.Sheets = std::move(staying);
}

bool Workbook::RemoveSheet(int index) {
    // The only remaining sheet cannot be removed, and neither can an index out of range.
    if (SheetCount() < 2 || index < 0 || index >= SheetCount()) return false;
    // Kept sheets before it stay where they stood; what referred to it refers to nothing now.
    unanchorKeptSheets(index);
    const QString name = sheets_[std::size_t(index)]->SheetName();
    for (KeptSheetReference& r : Kept.References) {
        // Both ends of a reference are cleared when either end names the removed sheet.
        if (sameName(r.First, name) || sameName(r.Last, name)) r.First.clear(), r.Last.clear();
    }
    sheets_.erase(sheets_.begin() + index);
    // Removing a tab before the active one, or the active last tab, moves active_ down one. With
    // three sheets and tab 2 active, removing tab 2 leaves tab 1 active. Removing an active middle
    // tab activates the sheet that slides into its place.
    if (active_ > index || active_ >= SheetCount()) --active_;
    active_ = std::clamp(active_, 0, SheetCount() - 1);
    return true;
}

void Workbook::MoveSheet(int from, int to) {
    if (from < 0 || from >= SheetCount() || to < 0 || to >= SheetCount() || from == to) return;
    // The active sheet is remembered by pointer, and its index is found again after the move.
    TAdvSpreadGrid* active = ActiveSheet();
    // The kept sheets stay where they stand: moving a tab does not move them.
    unanchorKeptSheets(from);
    auto moving = std::move(sheets_[std::size_t(from)]);
    sheets_.erase(sheets_.begin() + from);
    // to is an index into the list after the erase, so moving tab 0 to 2 among three sheets puts
    // it last.
    sheets_.insert(sheets_.begin() + to, std::move(moving));
    active_ = IndexOf(active);
}

bool Workbook::RenameSheet(int index, const QString& name) {
    TAdvSpreadGrid* sheet = Sheet(index);
    if (!sheet) return false;
    TAdvSpreadGrid* holder = FindSheet(name);
    // Fails when another live sheet or any kept sheet already has the name in any case. Recasing a
    // sheet's own name succeeds.
    if ((holder && holder != sheet) || FindKeptSheet(name)) return false;
    const QString old = sheet->SheetName();
    // References follow the sheet by name, so they are rewritten before the sheet takes its new
    // name.
    for (KeptSheetReference& r : Kept.References) {
        if (sameName(r.First, old)) r.First = name;
        if (sameName(r.Last, old)) r.Last = name;
    }
    sheet->SetSheetName(name);
    return true;
}

QString Workbook::FreeSheetName() const {
    // Counts up from the sheet count plus one until a name is used by no live or kept sheet. With
    // two sheets it tries Sheet3 first.
    for (int n = SheetCount() + 1;; ++n) {
        const QString name = QStringLiteral("Sheet%1").arg(n);
        if (!FindSheet(name) && !FindKeptSheet(name)) return name;
    }
}

int Workbook::IndexOf(const TAdvSpreadGrid* sheet) const {
    for (int i = 0; i < SheetCount(); ++i) {
        if (sheets_[std::size_t(i)].get() == sheet) return i;
    }
    return -1;
}

TAdvSpreadGrid* Workbook::Sheet(int index) const {
    if (index < 0 || index >= int(sheets_.size())) return nullptr;
    return sheets_[std::size_t(index)].get();
}

TAdvSpreadGrid* Workbook::FindSheet(const QString& name) const {
    for (const auto& sheet : sheets_) {
        if (sheet->SheetName().compare(name, Qt::CaseInsensitive) == 0) return sheet.get();
    }
    return nullptr;
}

const KeptSheet* Workbook::FindKeptSheet(const QString& name) const {
    for (const KeptSheet& k : Kept.Sheets) {
        if (sameName(k.Name, name)) return &k;
    }
    return nullptr;
}

void Workbook::SetActiveSheet(int index) {
    if (index >= 0 && index < int(sheets_.size())) active_ = index;
}

void Workbook::SetLibraries(TLibBinder* libraries, TGridBinder* grids) {
    libBinder_.Set(libraries);
    gridBinder_.Set(grids);
    for (const auto& sheet : sheets_) {
        sheet->SetLibBinder(libraries);
        sheet->SetGridBinder(grids);
    }
}

void Workbook::SetLocale(LocaleSettings locale) {
    locale_ = std::move(locale);
    cache_.clear();
}

}  // namespace tabulon
