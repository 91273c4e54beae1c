#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QTimer>

#include "app/mainform.h"
#include "formula/advspreadgrid.h"
#include "widgets/grid_view.h"

// Starts the main window with a few cells filled in and saves a picture of it:
//   tabulon_screenshot out.png              (QT_QPA_PLATFORM=offscreen works without a display)
//   tabulon_screenshot out.png completion   with a formula ending in "su" typed into the formula
//                                           bar: the function list open, its hint drawn in,
//                                           bracket marks under SUM's brackets
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: tabulon_screenshot out.png\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    tabulon::TForm1 form;
    form.show();
    QApplication::processEvents();
    tabulon::TAdvSpreadGrid* grid = form.CurrentGrid();
    tabulon::GridView* view = form.CurrentView();
    const char* rows[][3] = {{"Item", "Amount", "Share"},
                             {"Rent", "1200", "=B2/B$6"},
                             {"Food", "450.5", "=B3/B$6"},
                             {"Travel", "310", "=B4/B$6"},
                             {"Other", "95.25", "=B5/B$6"},
                             {"Total", "=SUM(B2:B5)", "=SUM(C2:C5)"}};
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 3; ++c) grid->SetCells(c + 1, r + 1, QString::fromUtf8(rows[r][c]));
    }
    form.Recalculate();
    view->SetSelection({2, 2, 2, 5});
    form.UpdateStatusBar(view->Col(), view->Row());
    QApplication::processEvents();
    QPixmap picture;
    if (argc > 2 && QByteArray(argv[2]) == "completion") {
        view->SetCurrentCell(3, 8);
        form.formulaed->setFocus();
        QTest::keyClicks(form.formulaed, QStringLiteral("=B2*2+B3*3+B4*4+SUM(B2:B5)/su"));
        // The caret before the bracket of SUM marks it and its match; then back to the end.
        form.formulaed->setCursorPosition(19);
        QTest::keyClick(form.formulaed, Qt::Key_Right);
        form.formulaed->setCursorPosition(form.formulaed->text().size());
        QApplication::processEvents();
        picture = form.grab();
        // The hint is a window of its own; it is drawn in where it stands over the main window.
        QWidget* hint = view->HintWindow();
        if (hint->isVisible()) {
            QPainter painter(&picture);
            painter.drawPixmap(hint->pos() - form.mapToGlobal(QPoint(0, 0)), hint->grab());
        }
    } else {
        picture = form.grab();
    }
    const bool saved = picture.save(QString::fromLocal8Bit(argv[1]));
    std::printf("%s %s\n", saved ? "saved" : "could not save", argv[1]);
    return saved ? 0 : 1;
}
