/*
 * Pairs a Workbook with one GridView per sheet in a QStackedWidget and a movable tab bar below it.
 * views_, the stack and the tabs are kept parallel to the workbook's sheet order, and each method
 * that changes sheets updates all of them. Tab changes made by this class are wrapped in
 * syncingTabs_ so that currentChanged does not re-enter SetActiveSheet. User clicks go through
 * tabChanged into SetActiveSheet, where OnSheetChange can refuse them. Views point into the
 * workbook's sheets, so views are deleted before the sheet or workbook they show.
 */
#include "widgets/advgridworkbook.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "formula/advspreadgrid.h"
#include "widgets/grid_view.h"

namespace tabulon {

// workbook_ is built from locale_ and clock_ after they are moved in, which works because both are
// declared before workbook_ in the class.
TAdvGridWorkbook::TAdvGridWorkbook(LocaleSettings locale, std::shared_ptr<const Clock> clock, QWidget* parent)
    : QWidget(parent),
      locale_(std::move(locale)),
      clock_(std::move(clock)),
      workbook_(std::make_unique<Workbook>(locale_, clock_)),
      stack_(new QStackedWidget(this)),
      tabs_(new QTabBar(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(stack_, 1);
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->addWidget(tabs_);
    tabRow->addStretch(1);
    layout->addLayout(tabRow);
    tabs_->setObjectName(QStringLiteral("sheettabs"));
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    tabs_->setContextMenuPolicy(Qt::CustomContextMenu);
    tabs_->setMovable(true);
    // A tab drag reorders views_ and the workbook to match; the stack's own order does not matter,
    // since views are shown by pointer.
    connect(tabs_, &QTabBar::tabMoved, this, [this](int from, int to) { tabMoved(from, to); });
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { tabChanged(index); });
    // Right-clicking a tab activates that sheet first, subject to OnSheetChange, so the menu acts
    // on it. tabAt returns -1 off any tab, and the menu still pops up; tabMenu_ is a QPointer, so
    // a deleted menu reads as null.
    connect(tabs_, &QTabBar::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int index = tabs_->tabAt(pos);
        if (index >= 0) SetActiveSheet(index);
        if (tabMenu_) tabMenu_->popup(tabs_->mapToGlobal(pos));
    });
}

// views_ holds raw pointers; deleting them in the destructor body runs before the workbook_ member
// is destroyed.
TAdvGridWorkbook::~TAdvGridWorkbook() {
    // The views refer to the workbook's sheets: they go first.
    for (GridView* view : views_) delete view;
    views_.clear();
}

TAdvSpreadGrid* TAdvGridWorkbook::Grid(int index) const {
    // SheetCount counts views, so this relies on views and sheets having the same length; an index
    // out of range gives nullptr.
    return index >= 0 && index < SheetCount() ? workbook_->Sheet(index) : nullptr;
}

GridView* TAdvGridWorkbook::View(int index) const {
    return index >= 0 && index < SheetCount() ? views_[std::size_t(index)] : nullptr;
}

void TAdvGridWorkbook::SetTabContextMenu(QMenu* menu) { tabMenu_ = menu; }

// Returns -1 when there are no sheets, so ActiveGrid and ActiveView then return nullptr.
int TAdvGridWorkbook::ActiveSheet() const { return SheetCount() == 0 ? -1 : workbook_->ActiveSheetIndex(); }

GridView* TAdvGridWorkbook::AddSheet(const QString& name) {
    TAdvSpreadGrid* grid = workbook_->AddSheet(name);
    auto* view = new GridView(grid, stack_);
    view->setObjectName(QStringLiteral("grid_") + name);
    views_.push_back(view);
    stack_->addWidget(view);
    // addTab on an empty bar makes the new tab current and emits currentChanged; the guard keeps
    // that from reaching SetActiveSheet.
    syncingTabs_ = true;
    tabs_->addTab(name);
    syncingTabs_ = false;
    // The first sheet is shown explicitly; later sheets are added without becoming active.
    if (SheetCount() == 1) {
        stack_->setCurrentWidget(view);
        tabs_->setCurrentIndex(0);
    }
    return view;
}

void TAdvGridWorkbook::removeViews() {
    syncingTabs_ = true;
    while (tabs_->count() > 0) tabs_->removeTab(tabs_->count() - 1);
    syncingTabs_ = false;
    for (auto it = views_.rbegin(); it != views_.rend(); ++it) delete *it;
    views_.clear();
}

void TAdvGridWorkbook::RemoveAllSheets() {
    removeViews();
    // The new workbook keeps the old one's SafeMode and library binders, because CreateWorkbook
    // copies them before the old workbook is dropped.
    workbook_ = CreateWorkbook();
}

std::unique_ptr<Workbook> TAdvGridWorkbook::CreateWorkbook() const {
    auto workbook = std::make_unique<Workbook>(locale_, clock_);
    // SafeMode and the binders are copied from the current workbook so that a workbook filled by a
    // reader behaves like the one it replaces.
    workbook->SafeMode = workbook_->SafeMode;
    workbook->SetLibraries(workbook_->LibBinder(), workbook_->GridBinder());
    return workbook;
}

void TAdvGridWorkbook::ReplaceWorkbook(std::unique_ptr<Workbook> workbook) {
    // A null workbook leaves everything untouched.
    if (!workbook) return;
    // The views refer to the sheets of the present workbook: they go before it does.
    removeViews();
    workbook_ = std::move(workbook);
    // The guard spans the whole rebuild: otherwise the first addTab would fire currentChanged for
    // tab 0 and call SetActiveSheet, raising the sheet-change events that this method must not
    // raise.
    syncingTabs_ = true;
    for (int i = 0; i < workbook_->SheetCount(); ++i) {
        TAdvSpreadGrid* grid = workbook_->Sheet(i);
        auto* view = new GridView(grid, stack_);
        view->setObjectName(QStringLiteral("grid_") + grid->SheetName());
        views_.push_back(view);
        stack_->addWidget(view);
        tabs_->addTab(grid->SheetName());
    }
    // ActiveView is null when the new workbook has no sheets, and then the stack and tabs stay
    // empty.
    if (GridView* active = ActiveView()) {
        stack_->setCurrentWidget(active);
        tabs_->setCurrentIndex(ActiveSheet());
    }
    syncingTabs_ = false;
}

GridView* TAdvGridWorkbook::InsertSheet(int index, const QString& name) {
    // An index past the end appends, and a negative index inserts first.
    index = std::clamp(index, 0, SheetCount());
    TAdvSpreadGrid* grid = workbook_->InsertSheet(index, name);
    auto* view = new GridView(grid, stack_);
    view->setObjectName(QStringLiteral("grid_") + name);
    views_.insert(views_.begin() + index, view);
    stack_->addWidget(view);
    syncingTabs_ = true;
    tabs_->insertTab(index, name);
    if (SheetCount() == 1) stack_->setCurrentWidget(view);
    // Inserting before the active sheet raises its index by one, so the tab selection is set again
    // from the workbook's active index.
    tabs_->setCurrentIndex(ActiveSheet());
    syncingTabs_ = false;
    return view;
}

bool TAdvGridWorkbook::RemoveSheet(int index) {
    if (SheetCount() < 2 || index < 0 || index >= SheetCount()) return false;
    // A neighbour is activated before the active sheet goes: removing active index 2 of 3
    // activates index 1. If OnSheetChange refuses, the removal is abandoned.
    if (index == ActiveSheet()) {
        SetActiveSheet(index + 1 < SheetCount() ? index + 1 : index - 1);
        if (index == ActiveSheet()) return false;  // the change was refused
    }
    // The view and tab go before the sheet, since the view points at that sheet.
    GridView* view = views_[std::size_t(index)];
    views_.erase(views_.begin() + index);
    syncingTabs_ = true;
    tabs_->removeTab(index);
    syncingTabs_ = false;
    delete view;
    workbook_->RemoveSheet(index);
    syncingTabs_ = true;
    // Indices after the removed sheet shift down by one, so the tab selection is realigned with
    // the workbook's active index.
    tabs_->setCurrentIndex(ActiveSheet());
    syncingTabs_ = false;
    return true;
}

bool TAdvGridWorkbook::RenameSheet(int index, const QString& name) {
    // The workbook enforces a unique name with letter case ignored; the tab text and view name
    // change only after it accepts.
    if (!workbook_->RenameSheet(index, name)) return false;
    tabs_->setTabText(index, name);
    views_[std::size_t(index)]->setObjectName(QStringLiteral("grid_") + name);
    return true;
}

// QTabBar has already moved the tab; this brings views_ and the workbook into the same order and
// ignores indices out of range.
void TAdvGridWorkbook::tabMoved(int from, int to) {
    if (from < 0 || to < 0 || from >= SheetCount() || to >= SheetCount()) return;
    GridView* view = views_[std::size_t(from)];
    views_.erase(views_.begin() + from);
    views_.insert(views_.begin() + to, view);
    workbook_->MoveSheet(from, to);
    if (OnSheetMoved) OnSheetMoved(from, to);
}

void TAdvGridWorkbook::SetActiveSheet(int index) {
    // Choosing the sheet that is already active does nothing and raises no events.
    if (index < 0 || index >= SheetCount() || index == ActiveSheet()) return;
    bool allow = true;
    if (OnSheetChange) OnSheetChange(index, allow);
    // On refusal the tab bar is turned back to the sheet that is still active, because a click has
    // already moved the tab.
    if (!allow) {
        syncingTabs_ = true;
        tabs_->setCurrentIndex(ActiveSheet());
        syncingTabs_ = false;
        return;
    }
    // The order is workbook, stack, tab (under the guard), then OnSheetChanged, so the handler
    // sees every part already switched.
    workbook_->SetActiveSheet(index);
    stack_->setCurrentWidget(views_[std::size_t(index)]);
    syncingTabs_ = true;
    tabs_->setCurrentIndex(index);
    syncingTabs_ = false;
    if (OnSheetChanged) OnSheetChanged(index);
}

void TAdvGridWorkbook::tabChanged(int index) {
    // Ignored while this class changes the tab itself; a user's click goes through SetActiveSheet.
    if (syncingTabs_) return;
    SetActiveSheet(index);
}

}  // namespace tabulon
