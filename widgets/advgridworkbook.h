#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "formula/workbook.h"

class QMenu;
class QStackedWidget;
class QTabBar;

namespace tabulon {

class GridView;
class TAdvSpreadGrid;

// The workbook control: one grid view per sheet of the workbook, the sheet tabs
// along the bottom edge and the active sheet.
class TAdvGridWorkbook : public QWidget {
    Q_OBJECT
public:
    TAdvGridWorkbook(LocaleSettings locale, std::shared_ptr<const Clock> clock, QWidget* parent = nullptr);
    ~TAdvGridWorkbook() override;

    Workbook& workbook() { return *workbook_; }
    const Workbook& workbook() const { return *workbook_; }

    int SheetCount() const { return int(views_.size()); }
    TAdvSpreadGrid* Grid(int index) const;
    GridView* View(int index) const;
    int ActiveSheet() const;
    // Raises OnSheetChange (which may refuse) and OnSheetChanged.
    void SetActiveSheet(int index);
    TAdvSpreadGrid* ActiveGrid() const { return Grid(ActiveSheet()); }
    GridView* ActiveView() const { return View(ActiveSheet()); }

    // A new sheet at the end, with its view and tab.
    GridView* AddSheet(const QString& name);
    // Every sheet goes; the workbook keeps its locale, clock and safe mode.
    void RemoveAllSheets();
    // A new workbook without sheets, with this control's locale, clock and safe mode: a reader
    // fills it while the open sheets stay as they are, and ReplaceWorkbook then takes it over.
    std::unique_ptr<Workbook> CreateWorkbook() const;
    // The sheets of `workbook` replace every sheet: each gets a view and a tab, in its order and
    // under its name, and its active sheet is the active one. The sheet-change events are not raised.
    void ReplaceWorkbook(std::unique_ptr<Workbook> workbook);
    // A new sheet at index (its view and tab too); the active sheet stays active.
    GridView* InsertSheet(int index, const QString& name);
    // Removes a sheet; the last one stays (false). When it is the active one, its neighbour
    // (the next, else the previous) is activated first through SetActiveSheet.
    bool RemoveSheet(int index);
    // False when another sheet has that name (letter case ignored).
    bool RenameSheet(int index, const QString& name);

    QTabBar* TabBar() const { return tabs_; }
    void SetTabContextMenu(QMenu* menu);

    std::function<void(int newIndex, bool& allow)> OnSheetChange;
    std::function<void(int index)> OnSheetChanged;
    // A sheet's tab was dragged to another place; the workbook's order follows it.
    std::function<void(int from, int to)> OnSheetMoved;

private:
    void tabChanged(int index);
    void tabMoved(int from, int to);
    // Deletes every view and tab; the workbook stays.
    void removeViews();

    LocaleSettings locale_;
    std::shared_ptr<const Clock> clock_;
    std::unique_ptr<Workbook> workbook_;
    std::vector<GridView*> views_;
    QStackedWidget* stack_;
    QTabBar* tabs_;
    QPointer<QMenu> tabMenu_;
    bool syncingTabs_ = false;
};

}  // namespace tabulon
