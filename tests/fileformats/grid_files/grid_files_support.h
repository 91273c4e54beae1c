#pragma once

#include "../format_error_text.h"

#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "platform/locale_settings.h"

namespace tabulon::test {

// A workbook with one sheet "Sheet1" of `rows` rows and `cols` columns (header row and column
// included) in the given locale, automatic recalculation off.
class Sheet {
public:
    explicit Sheet(LocaleSettings locale = LocaleSettings::englishUS(), int cols = 14, int rows = 100);
    TAdvSpreadGrid& grid() { return *grid_; }
    TAdvSpreadGrid* operator->() { return grid_; }
    Workbook& workbook() { return *workbook_; }

private:
    std::unique_ptr<Workbook> workbook_;
    TAdvSpreadGrid* grid_;
};


QString dataFile(const QString& name);
QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);

// The stored texts of a rectangle of cells, one row per line, cells separated by "|".
QString cellTexts(const TAdvStringGrid& grid, int left, int top, int right, int bottom);

}  // namespace tabulon::test
