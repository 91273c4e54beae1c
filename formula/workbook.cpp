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
    index = std::clamp(index, 0, SheetCount());
    sheets_.insert(sheets_.begin() + index, std::make_unique<TAdvSpreadGrid>(this, name));
    sheets_[std::size_t(index)]->SetLibBinder(LibBinder());
    sheets_[std::size_t(index)]->SetGridBinder(GridBinder());
    if (SheetCount() > 1 && index <= active_) ++active_;
    return sheets_[std::size_t(index)].get();
}

bool Workbook::RemoveSheet(int index) {
    if (SheetCount() < 2 || index < 0 || index >= SheetCount()) return false;
    sheets_.erase(sheets_.begin() + index);
    if (active_ > index || active_ >= SheetCount()) --active_;
    active_ = std::clamp(active_, 0, SheetCount() - 1);
    return true;
}

void Workbook::MoveSheet(int from, int to) {
    if (from < 0 || from >= SheetCount() || to < 0 || to >= SheetCount() || from == to) return;
    TAdvSpreadGrid* active = ActiveSheet();
    auto moving = std::move(sheets_[std::size_t(from)]);
    sheets_.erase(sheets_.begin() + from);
    sheets_.insert(sheets_.begin() + to, std::move(moving));
    active_ = IndexOf(active);
}

bool Workbook::RenameSheet(int index, const QString& name) {
    TAdvSpreadGrid* sheet = Sheet(index);
    if (!sheet) return false;
    TAdvSpreadGrid* holder = FindSheet(name);
    if (holder && holder != sheet) return false;
    sheet->SetSheetName(name);
    return true;
}

QString Workbook::FreeSheetName() const {
    for (int n = SheetCount() + 1;; ++n) {
        const QString name = QStringLiteral("Sheet%1").arg(n);
        if (!FindSheet(name)) return name;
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
