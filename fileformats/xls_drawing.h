#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include "fileformats/xls_workbook.h"

namespace tabulon {

// Where a drawing object sits: 1-based columns and rows of its two corners, x-offsets in
// 1/1024 of the column width and y-offsets in 1/256 of the row height.
struct TImageProperties {
    int Col1 = 1, Dx1 = 0, Row1 = 1, Dy1 = 0;
    int Col2 = 1, Dx2 = 0, Row2 = 1, Dy2 = 0;
    bool operator==(const TImageProperties&) const = default;
};

// Kinds of pictures the picture store holds (the OfficeArt blip types).
enum class TXlsImgType { Emf = 2, Wmf = 3, Pict = 4, Jpeg = 5, Png = 6, Bmp = 7, Unknown = 0 };

struct TXlsPicture {
    QByteArray data;  // the image file's bytes (a BMP with its file header)
    TXlsImgType type = TXlsImgType::Unknown;
    TImageProperties anchor;
};

// The OfficeArt drawing of a sheet and the workbook's drawing group: comments (a text box
// shape with a NOTE record) and pictures (a picture frame whose image is in the picture store).
// Drawings written by other programs are extended in place when their layout is the plain one
// (a drawing container holding the shape group last); anything else is refused.
void addCommentShape(TWorkbookGlobals& globals, TWorkSheet& sheet, int row0, int column0,
                     const TImageProperties& box, const QString& text, const QString& author = QString());
void addPictureShape(TWorkbookGlobals& globals, TWorkSheet& sheet, const QByteArray& data, TXlsImgType type,
                     const TImageProperties& anchor);
// The pictures of a sheet in drawing order; shapes whose image is missing are left out.
std::vector<TXlsPicture> sheetPictures(const TWorkbookGlobals& globals, const TWorkSheet& sheet);

}  // namespace tabulon
