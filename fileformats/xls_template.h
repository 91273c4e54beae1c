#pragma once

#include <QByteArray>

namespace tabulon {

// The built-in template a new workbook starts from: a compound document whose
// "Workbook" stream holds the globals and one worksheet "Sheet1", with a
// SummaryInformation and a DocumentSummaryInformation stream. Built once by our
// own record code and kept in memory.
const QByteArray& xlsTemplateDocument();
// The template's workbook stream alone.
QByteArray xlsTemplateWorkbookStream();

}  // namespace tabulon
