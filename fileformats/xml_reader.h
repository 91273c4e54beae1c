#pragma once

#include <QByteArray>
#include <QString>

#include "fileformats/grid_file_shared.h"

namespace tabulon {

class TAdvStringGrid;

// Reads an XML file into the grid: each child element of the document element is one row
// from the first non-fixed row, its attributes and leaf elements the cells from the first
// non-fixed column. With loadFieldDescr, and when the grid saves its fixed cells or rows,
// empty header cells of row 0 get the attribute and element names. The whole document is
// checked before any cell changes; failures are "XML file not found",
// "XMLDOM Parsing error <code> on line <line>", the nesting limit's message, and the sheet's
// limits (an element with more attributes than the sheet has columns is refused before it is
// parsed). Runs the grid's after-load step.
void LoadFromXML(TAdvStringGrid& grid, const QString& fileName, bool loadFieldDescr = true,
                 const GridFileOptions& options = {});
void LoadFromXMLBytes(TAdvStringGrid& grid, const QByteArray& bytes, bool loadFieldDescr = true,
                      const GridFileOptions& options = {});

// Elements may nest this deep at most; deeper documents fail with a message that says so.
inline constexpr int kMaxXmlDepth = 256;

}  // namespace tabulon
