/*
 * Holds three fixed tables of menu rows and turns any of them into Qt menus and actions. The
 * tables are for the main menu bar, the cell popup and the sheet-tab popup. Each table is a flat
 * list in display order, where a row's depth says how deep it sits. BuildMenus walks a table once
 * from top to bottom, keeping a stack of the submenus that are open at each depth, and records
 * every named action in a hash under its name. MenuItemAction later reads that hash back by name.
 * The row order is therefore the whole structure: a row at depth d lands in the nearest Submenu or
 * List row above it at depth d-1.
 */
#include "app/menu_table.h"

#include <vector>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace tabulon {

namespace {

using K = MenuItemDef;

// Each depth-0 row is a Submenu and so becomes a menu on the bar. Rows at depth 1 and 2 nest under
// the last Submenu or List row above them at one level less. A List row is followed by a row of
// its own depth, so it has no children here. The spaces and "Del" in the "Contents" caption are
// caption text only; that row registers no shortcut.
const MenuItemDef kMainMenu[] = {
    {0, K::Submenu, "filemenu", "&File", nullptr},
    {1, K::Item, "newitem", "&New", "Ctrl+N"},
    {1, K::Item, "openitem", "&Open", "Ctrl+O"},
    {1, K::Item, "closeitem", "&Close", nullptr},
    {1, K::Item, "saveitem", "&Save", "Ctrl+S"},
    {1, K::Item, "saveasitem", "Save &As", nullptr},
    {1, K::Item, "savecopyitem", "Save Copy", "Ctrl+Y"},
    {1, K::Separator, nullptr, nullptr, nullptr},
    {1, K::List, "recentfilesitem", "&Recent files", nullptr},
    {1, K::Item, "filepropertiesitem", "File properties", nullptr},
    {1, K::Separator, nullptr, nullptr, nullptr},
    {1, K::Item, "printitem", "&Print", nullptr},
    {1, K::Item, "printersetupitem", "Printer setup", nullptr},
    {1, K::Separator, nullptr, nullptr, nullptr},
    {1, K::Item, "exititem", "E&xit", nullptr},

    {0, K::Submenu, "editmenu", "&Edit", nullptr},
    {1, K::Item, "formatcellsitem", "&Format cells", nullptr},
    {1, K::Submenu, "conditionalformattingitem", "Conditional formatting", nullptr},
    {2, K::Item, "cfturnalloffitem", "Turn all off", nullptr},
    {2, K::Item, "cfformat1item", "Format 1", nullptr},
    {2, K::Item, "cfformat2item", "Format 2", nullptr},
    {2, K::Item, "cfformat3item", "Format 3", nullptr},
    {2, K::Item, "cfformat4item", "Format 4", nullptr},
    {1, K::Submenu, "readonlyitem", "Read-only", nullptr},
    {2, K::Item, "readonlyonitem", "Read-only ON", nullptr},
    {2, K::Item, "readonlyoffitem", "Read-only OFF", nullptr},
    {1, K::Item, "repeatlastitem", "Repeat last cell operation", "F4"},
    {1, K::Submenu, "clearitem", "&Clear", nullptr},
    {2, K::Item, "clearallitem", "All", nullptr},
    {2, K::Item, "clearformatsitem", "Formats", nullptr},
    {2, K::Item, "clearcontentsitem", "Contents       Del", nullptr},
    {2, K::Item, "clearcommentsitem", "Comments", nullptr},
    {1, K::Separator, nullptr, nullptr, nullptr},
    {1, K::Item, "finditem", "&Find", "Ctrl+F"},
    {1, K::Item, "replaceitem", "&Replace", "Ctrl+H"},
    {1, K::Item, "gotoitem", "&Go To", "Ctrl+G"},
    {1, K::Separator, nullptr, nullptr, nullptr},
    {1, K::Item, "addcolumnitem", "Add a column", nullptr},
    {1, K::Item, "deletecolumnsitem", "Delete columns", nullptr},
    {1, K::Item, "addrowitem", "Add a row", nullptr},
    {1, K::Item, "deleterowitem", "Delete a row", "Ctrl+Del"},
    {1, K::Item, "deleterowsitem", "Delete rows", nullptr},
    {1, K::Item, "deletecellsitem", "Delete cells...", nullptr},
    {1, K::Item, "addsheetitem", "Add sheet", nullptr},
    {1, K::Item, "deletesheetitem", "Delete Sheet", nullptr},
    {1, K::Item, "mergeitem", "&Merge or Un-merge cells", nullptr},
    {1, K::Separator, nullptr, nullptr, nullptr},
    {1, K::Item, "undoitem", "Undo cell edit", "Ctrl+Z"},
    {1, K::Item, "redoitem", "Redo", "Ctrl+Shift+Z"},
    {1, K::Item, "selectallitem", "Select All", "Ctrl+A"},
    {1, K::Item, "cutitem", "Cu&t", "Ctrl+X"},
    {1, K::Submenu, "copymenuitem", "Copy", nullptr},
    {2, K::Item, "copyitem", "Copy", "Ctrl+C"},
    {2, K::Item, "copyvaluesitem", "Copy values only", "Ctrl+Alt+Y"},
    {1, K::Item, "pasteitem", "&Paste", "Ctrl+V"},
    {1, K::Item, "pasteinsertrowsitem", "Paste - Insert Rows", nullptr},

    {0, K::Submenu, "viewmenu", "&View", nullptr},
    {1, K::Submenu, "zoommenuitem", "&Zoom", nullptr},
    {2, K::Item, "zoom200item", "200%", nullptr},
    {2, K::Item, "zoom150item", "150%", nullptr},
    {2, K::Item, "zoom100item", "100%", nullptr},
    {2, K::Item, "zoom75item", "75%", nullptr},
    {2, K::Item, "zoom50item", "50%", nullptr},
    {2, K::Item, "zoom25item", "25%", nullptr},
    {1, K::Item, "zoominitem", "Zoom +", nullptr},
    {1, K::Item, "zoomoutitem", "Zoom -", nullptr},
    {1, K::Item, "nozoomitem", "No Zoom", nullptr},
    {1, K::Item, "zoomitem", "Zoom", nullptr},
    {1, K::Item, "zoomresetitem", "Zoom reset", nullptr},

    {0, K::Submenu, "insertmenu", "&Insert", nullptr},
    {1, K::Item, "insertrowitem", "Row", "Ins"},
    {1, K::Item, "insertrowsitem", "Rows", nullptr},
    {1, K::Item, "insertcolumnsitem", "Columns", nullptr},
    {1, K::Item, "insertcellsitem", "Cells...", nullptr},
    {1, K::Separator, nullptr, nullptr, nullptr},
    {1, K::Item, "definecellnameitem", "Define Cell &Name", nullptr},
    {1, K::Item, "insertcommentitem", "Comment", nullptr},
    {1, K::Item, "editcommentitem", "Edit Comment", nullptr},
    {1, K::Item, "removecommentitem", "Remove Comment", nullptr},
    {1, K::Item, "insertsheetitem", "&Sheet", nullptr},
    {1, K::Separator, nullptr, nullptr, nullptr},
    {1, K::Item, "inserttimeitem", "Time", "Ctrl+T"},
    {1, K::Item, "insertdateitem", "Date", "Ctrl+Alt+D"},
    {1, K::Item, "insertdatetimeitem", "Date and Time", "Ctrl+Alt+T"},
    {1, K::Item, "insertimageitem", "&Image", nullptr},
    {1, K::List, "favoriteformulasitem", "Favorite Formulas", nullptr},
    {1, K::List, "recentformulasitem", "Recent Formulas", nullptr},
    {1, K::Submenu, "symbolitem", "Symbol", nullptr},
    {2, K::Item, "symbolcopyrightitem", "\u00A9     (Copyright)", nullptr},
    {2, K::Item, "symbolregistereditem", "\u00AE     (Registered)", nullptr},
    {2, K::Item, "symboltrademarkitem", "\u2122      (Trademark)", nullptr},
    {2, K::Item, "symboleuroitem", "\u20AC       (Euro)", nullptr},
    {2, K::Item, "symbolpounditem", "\u00A3       (English pound)", nullptr},
    {2, K::Item, "symbolyenitem", "\u00A5       (Yen)", nullptr},

    {0, K::Submenu, "toolsmenu", "&Tools", nullptr},
    {1, K::Item, "recalculateitem", "&Recalculate", "Ctrl+R"},
    {1, K::Separator, nullptr, nullptr, nullptr},
    {1, K::Item, "shrinkitem", "&Shrink Spreadsheet", nullptr},
    {1, K::Item, "removeduplicatesitem", "Remove Duplicates", nullptr},
    {1, K::Item, "transposeitem", "Transpose rows/columns", nullptr},
    {1, K::Item, "texttocolumnsitem", "Text to Columns or Rows", nullptr},
    {1, K::Item, "autosizecolumnsitem", "Auto-size all column widths", nullptr},
    {1, K::Item, "autosizerowsitem", "Auto-size all row heights", nullptr},
    {1, K::Item, "testdatavalidationitem", "Test Data Validation", nullptr},
    {1, K::Separator, nullptr, nullptr, nullptr},
    {1, K::Item, "chartitem", "&Chart", nullptr},
    {1, K::Item, "managefavoritesitem", "Manage favorite formulas", nullptr},
    {1, K::Item, "optionsitem", "&Options", nullptr},

    {0, K::Submenu, "helpmenu", "&Help", nullptr},
    {1, K::Item, "helpitem", "&Help", "F1"},
    {1, K::Item, "aboutitem", "&About", nullptr},
};

// For a popup, depth-0 rows go straight into the popup menu, and a depth-0 Submenu becomes a
// submenu of the popup. No row of this table carries a shortcut.
const MenuItemDef kCellPopup[] = {
    {0, K::Item, "pformatcellsitem", "&Format cells", nullptr},
    {0, K::Item, "popenurlitem", "Open URL or Email", nullptr},
    {0, K::Submenu, "pclearitem", "&Clear", nullptr},
    {1, K::Item, "pclearallitem", "All", nullptr},
    {1, K::Item, "pclearformatsitem", "Formats", nullptr},
    {1, K::Item, "pclearcontentsitem", "Contents", nullptr},
    {1, K::Item, "pclearcommentsitem", "Comments", nullptr},
    {0, K::Submenu, "padditem", "Add", nullptr},
    {1, K::Item, "paddcolumnitem", "Add a column", nullptr},
    {1, K::Item, "paddrowitem", "Add a row", nullptr},
    {0, K::Submenu, "pinsertitem", "Insert", nullptr},
    {1, K::Item, "pinsertcolumnsitem", "Insert columns", nullptr},
    {1, K::Item, "pinsertrowsitem", "Insert rows", nullptr},
    {1, K::Item, "pinsertcellsitem", "Insert cells...", nullptr},
    {1, K::Item, "pinserttimeitem", "Time", nullptr},
    {1, K::Item, "pinsertdateitem", "Date", nullptr},
    {1, K::Item, "pinsertdatetimeitem", "Date and Time", nullptr},
    {1, K::Item, "pinsertimageitem", "Image", nullptr},
    {1, K::List, "pfavoriteformulasitem", "Favorite Formulas", nullptr},
    {1, K::List, "precentformulasitem", "Recent Formulas", nullptr},
    {0, K::Submenu, "pdeleteitem", "Delete", nullptr},
    {1, K::Item, "pdeletecolumnsitem", "Delete columns", nullptr},
    {1, K::Item, "pdeleterowsitem", "Delete rows", nullptr},
    {1, K::Item, "pdeletecellsitem", "Delete cells...", nullptr},
    {0, K::Item, "pmergeitem", "&Merge or Un-merge cells", nullptr},
    {0, K::Separator, nullptr, nullptr, nullptr},
    {0, K::Item, "pcutitem", "Cut", nullptr},
    {0, K::Submenu, "pcopymenuitem", "Copy", nullptr},
    {1, K::Item, "pcopyitem", "Copy", nullptr},
    {1, K::Item, "pcopyvaluesitem", "Copy values only", nullptr},
    {1, K::Item, "pcopycommentitem", "Copy comment", nullptr},
    {0, K::Item, "ppasteitem", "Paste", nullptr},
    {0, K::Item, "ppasteinsertrowsitem", "Paste - Insert Rows", nullptr},
    {0, K::Separator, nullptr, nullptr, nullptr},
    {0, K::Item, "pchartitem", "Chart", nullptr},
    {0, K::Item, "paddtofavoritesitem", "Add formula to favorites", nullptr},
    {0, K::Submenu, "preadonlyitem", "Read-only", nullptr},
    {1, K::Item, "preadonlyonitem", "Read-only ON", nullptr},
    {1, K::Item, "preadonlyoffitem", "Read-only OFF", nullptr},
    {0, K::Item, "paddcommentitem", "Add a comment", nullptr},
    {0, K::Item, "peditcommentitem", "Edit comment", nullptr},
    {0, K::Item, "premovecommentitem", "Remove comment", nullptr},
    {0, K::Item, "pvisualizeitem", "Visualize formula", nullptr},
    {0, K::Item, "pcommentoutitem", "Comment out formula", nullptr},
    {0, K::Item, "pdefinecellnameitem", "Define cell name", nullptr},
};

// Four flat items with no nesting and no shortcuts.
const MenuItemDef kTabPopup[] = {
    {0, K::Item, "taddsheetitem", "Add sheet", nullptr},
    {0, K::Item, "tinsertsheetitem", "Insert sheet", nullptr},
    {0, K::Item, "tdeletesheetitem", "Delete sheet", nullptr},
    {0, K::Item, "trenamesheetitem", "Rename sheet", nullptr},
};

}  // namespace

// Each span views a namespace-scope array with static storage duration, so it stays valid for the
// whole run of the program.
std::span<const MenuItemDef> MainMenuTable() { return kMainMenu; }
std::span<const MenuItemDef> CellPopupTable() { return kCellPopup; }
std::span<const MenuItemDef> TabPopupTable() { return kTabPopup; }

// Only one of the two casts succeeds: a QMenuBar root gives a null popup, and a QMenu root gives a
// null bar. A depth-0 row therefore goes to the popup when there is one, and to the bar otherwise.
// A depth-0 Separator under a bar finds no parent and adds nothing.
void BuildMenus(QWidget* root, std::span<const MenuItemDef> table, QHash<QString, QAction*>& actions) {
    auto* bar = qobject_cast<QMenuBar*>(root);
    auto* popup = qobject_cast<QMenu*>(root);
    // The menu that receives items of each depth; depth 0 goes to the bar or the popup itself.
    std::vector<QMenu*> parents;
    for (const MenuItemDef& def : table) {
        // Cuts the stack back to the menus above this row's depth, so parents.back() is the menu
        // at depth-1. For example, "editmenu" leaves [Edit]. "conditionalformattingitem" at depth
        // 1 keeps [Edit] and pushes to get [Edit, CF]. "cfturnalloffitem" at depth 2 goes into CF.
        // "readonlyitem" at depth 1 then cuts back to [Edit] and goes into Edit. A row's depth
        // must be at most one more than the depth of the last Submenu or List row above it.
        parents.resize(std::size_t(def.depth));
        // The depth == 0 test keeps back() from being called on the vector, which is empty after
        // resize(0).
        QMenu* parent = def.depth == 0 ? popup : parents.back();
        // Separators have no caption, so a null caption becomes an empty string instead of being
        // passed to fromUtf8.
        const QString caption = QString::fromUtf8(def.caption ? def.caption : "");
        if (def.kind == K::Separator) {
            if (parent) parent->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (def.kind == K::Submenu || def.kind == K::List) {
            QMenu* menu = parent ? parent->addMenu(caption) : bar->addMenu(caption);
            // The "_menu" suffix gives the QMenu a name distinct from its menu action, which
            // receives the plain name further down. Other code finds submenus by this suffixed
            // name, as in "conditionalformattingitem_menu".
            menu->setObjectName(QString::fromUtf8(def.name) + QStringLiteral("_menu"));
            action = menu->menuAction();
            // A list is filled at run time; a submenu of items opens to show them.
            action->setEnabled(def.kind == K::Submenu);
            // Rows that follow at one depth deeper are added into this menu. A later row at this
            // depth or shallower pops it off again.
            parents.push_back(menu);
        } else {
            action = parent ? parent->addAction(caption) : bar->addAction(caption);
            // Ordinary items start disabled; the caller enables them once a handler is connected.
            action->setEnabled(false);
            // PortableText reads the shortcut text in its platform-independent form, so
            // "Ctrl+Shift+Z" means the same keys everywhere.
            if (def.shortcut) action->setShortcut(QKeySequence(QString::fromUtf8(def.shortcut), QKeySequence::PortableText));
        }
        // The object name lets findChild locate the action, and the hash entry gives direct
        // lookup. QHash::insert replaces any earlier action that has the same name.
        action->setObjectName(QString::fromUtf8(def.name));
        actions.insert(QString::fromUtf8(def.name), action);
    }
}

// value() returns nullptr for a missing name without adding the key, unlike operator[].
QAction* MenuItemAction(const QHash<QString, QAction*>& actions, const QString& name) {
    QAction* action = actions.value(name);
    // QT_NO_DEBUG is defined in release builds, so there a missing name only logs and a null
    // action is returned. In debug builds qFatal aborts the program.
    if (!action) {
#ifdef QT_NO_DEBUG
        qWarning("tabulon: no menu item is named \"%s\"", qPrintable(name));
#else
        qFatal("tabulon: no menu item is named \"%s\"", qPrintable(name));
#endif
    }
    return action;
}

}  // namespace tabulon
