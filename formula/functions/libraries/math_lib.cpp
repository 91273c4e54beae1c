/*
 * Gives the library base class its default answers and keeps two kinds of binder: an ordered list
 * of libraries and a list of grids under names. Each binder watches the free notice of every item
 * it holds, so a library or grid that is destroyed drops out of the list, and it unwatches the
 * items it removes itself. A library binder also takes a fresh stamp on every change, so parses
 * made against it can tell whether the list still matches.
 */
#include "formula/functions/libraries/math_lib.h"

#include <atomic>

#include "formula/advspreadgrid.h"

namespace tabulon {

// The base library knows no names, so Resolve passes over it unless a subclass overrides these.
bool TMathLib::HandlesConstant(const QString&) const { return false; }
double TMathLib::GetConstant(const QString&) const { return 0; }
bool TMathLib::HandlesFunction(const QString&) const { return false; }
bool TMathLib::HandlesStrFunction(const QString&) const { return false; }

// Reached only for a name the library does not claim; it gives 0 and clears both error outputs.
double TMathLib::CalcFunction(const QString&, const TParamList&, int& errParam, int& errType) const {
    errParam = 0;
    errType = 0;
    return 0;
}

void TMathLib::CalcStrFunction(const QString&, const QStringList&, QString& result, int& errParam, int& errType) const {
    result.clear();
    errParam = 0;
    errType = 0;
}

QString TMathLib::GetEditHint(const QString&, int) const { return {}; }

QString TMathLib::GetErrorMessage(int) const { return QStringLiteral("No error"); }

// The counter starts at 1 and is shared by every binder, so no two stamps handed out in one
// process are equal and none is 0 until the counter wraps.
std::uint64_t TLibBinder::NextStamp() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// Watchers of the binder are told first, while its list is still whole; Clear then unwatches every
// library still listed.
TLibBinder::~TLibBinder() {
    freeNotice_.NotifyFreed();
    Clear();
}

void TLibBinder::changed() { stamp_ = NextStamp(); }

void TLibBinder::Add(TMathLib* library) {
    if (!library) return;
    // The notifier is kept beside the library so that Freed can match the item after the library
    // itself is gone. Adding one library twice lists it and watches it twice.
    libs_.push_back(Item{library, &library->FreeNotice()});
    library->FreeNotice().Watch(this);
    changed();
}

void TLibBinder::Remove(int index) {
    // An index out of range is ignored and leaves the stamp unchanged.
    if (index < 0 || index >= Count()) return;
    libs_[std::size_t(index)].notice->Unwatch(this);
    libs_.erase(libs_.begin() + index);
    changed();
}

void TLibBinder::Clear() {
    while (!libs_.empty()) Remove(Count() - 1);
}

void TLibBinder::Freed(const FreeNotifier* notifier) {
    // The notifier has dropped all its watchers already.
    std::erase_if(libs_, [notifier](const Item& item) { return item.notice == notifier; });
    changed();
}

// Libraries are asked in list order and, within one library, constant before function before text
// function. No match gives index -1 and kind None.
LibraryResolution TLibBinder::Resolve(const QString& upperName) const {
    for (int i = 0; i < Count(); ++i) {
        const TMathLib* lib = libs_[std::size_t(i)].lib;
        if (lib->HandlesConstant(upperName)) return {i, LibraryKind::Constant};
        if (lib->HandlesFunction(upperName)) return {i, LibraryKind::Function};
        if (lib->HandlesStrFunction(upperName)) return {i, LibraryKind::StrFunction};
    }
    return {};
}

TGridBinder::~TGridBinder() {
    freeNotice_.NotifyFreed();
    Clear();
}

void TGridBinder::Add(TAdvSpreadGrid* grid, const QString& name) {
    if (!grid) return;
    // Names are not checked for duplicates; GetGridByName returns the earliest.
    grids_.push_back(Item{grid, &grid->FreeNotice(), name});
    grid->FreeNotice().Watch(this);
}

void TGridBinder::Clear() {
    for (const Item& item : grids_) item.notice->Unwatch(this);
    grids_.clear();
}

// Every item of the freed grid goes, however many names it was added under.
void TGridBinder::Freed(const FreeNotifier* notifier) {
    std::erase_if(grids_, [notifier](const Item& item) { return item.notice == notifier; });
}

TAdvSpreadGrid* TGridBinder::GetGridByName(const QString& name) const {
    for (const Item& item : grids_) {
        if (item.name.compare(name, Qt::CaseInsensitive) == 0) return item.grid;
    }
    return nullptr;
}

}  // namespace tabulon
