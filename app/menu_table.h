#pragma once

#include <span>

#include <QHash>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace tabulon {

// One line of a menu table. Depth 0 is a menu of the bar (or an item of a popup),
// each deeper level an item of the submenu above it.
struct MenuItemDef {
    enum Kind { Item, Submenu, List, Separator };
    int depth;
    Kind kind;
    const char* name;      // object name of the action, the handle the shell uses
    const char* caption;
    const char* shortcut;  // portable key sequence text, or nullptr
};

std::span<const MenuItemDef> MainMenuTable();
std::span<const MenuItemDef> CellPopupTable();
std::span<const MenuItemDef> TabPopupTable();

// Builds the menus of a table under a menu bar or a popup menu. Every action is
// registered under its name and starts disabled (a submenu with items starts enabled).
void BuildMenus(QWidget* root, std::span<const MenuItemDef> table, QHash<QString, QAction*>& actions);

// The action of a menu item by its name. A name that no item has is a mistake in the program:
// it stops a debug build at once and is logged as a warning otherwise (the result is then null).
QAction* MenuItemAction(const QHash<QString, QAction*>& actions, const QString& name);

}  // namespace tabulon
