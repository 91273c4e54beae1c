#include "formula/workbook.h"

#include "formula/advspreadgrid.h"

namespace tabulon {

Workbook::Workbook(LocaleSettings locale, std::shared_ptr<const Clock> clock)
    : locale_(std::move(locale)), clock_(std::move(clock)) {}

Workbook::~Workbook() = default;

TAdvSpreadGrid* Workbook::AddSheet(const QString& name) {
    sheets_.push_back(std::make_unique<TAdvSpreadGrid>(this, name));
    return sheets_.back().get();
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

void Workbook::SetLocale(LocaleSettings locale) {
    locale_ = std::move(locale);
    cache_.clear();
}

}  // namespace tabulon
