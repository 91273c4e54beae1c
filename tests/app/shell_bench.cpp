#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include "app/mainform.h"
#include "formula/advspreadgrid.h"
#include "platform/grid_limits.h"
#include "widgets/grid_view.h"

namespace {

// From creating the main window to its first painted sheet.
void BM_StartupToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        tabulon::TForm1 form;
        form.show();
        tabulon::GridView* view = form.CurrentView();
        while (!view || view->PaintCount() == 0) {
            QApplication::processEvents();
            view = form.CurrentView();
        }
        state.PauseTiming();
        form.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMillisecond);

// One scroll step and a full repaint of a sheet of 1,048,576 rows, anywhere in it.
void BM_ScrollMillionRows(benchmark::State& state) {
    tabulon::TForm1 form;
    form.show();
    QApplication::processEvents();
    tabulon::TAdvSpreadGrid* grid = form.CurrentGrid();
    tabulon::GridView* view = form.CurrentView();
    grid->SetRowCount(tabulon::kMaxRowCount);
    for (int r = 1; r < tabulon::kMaxRowCount; r += 997) grid->SetCellEx(1 + r % 13, r, QStringLiteral("=2+3*4"));
    view->GridSizeChanged();
    int top = 1;
    for (auto _ : state) {
        top = (top + 104729) % (tabulon::kMaxRowIndex - 100) + 1;
        view->SetTopRow(top);
        view->viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollMillionRows)->Unit(benchmark::kMicrosecond);

// Copy of 10,000 x 10 cells (a formula in each row) and their paste beside, as the menu commands do
// them: the clipboard's texts and private format written and read, formulas moved, recalculated.
void BM_CopyPasteTenThousandRows(benchmark::State& state) {
    tabulon::TForm1 form;
    form.show();
    QApplication::processEvents();
    tabulon::TAdvSpreadGrid* grid = form.CurrentGrid();
    tabulon::GridView* view = form.CurrentView();
    grid->SetRowCount(10002);
    grid->SetColCount(22);
    for (int r = 1; r <= 10000; ++r) {
        grid->SetCells(1, r, QString::number(r));
        grid->SetCells(2, r, QStringLiteral("=A%1*2").arg(r));
        for (int c = 3; c <= 10; ++c) grid->SetCells(c, r, QStringLiteral("t%1").arg(r * c));
    }
    view->GridSizeChanged();
    for (auto _ : state) {
        view->SetSelection({1, 1, 10, 10000});
        form.CopyCommand();
        view->SetCurrentCell(12, 1);
        form.PasteCommand(false);
    }
}
BENCHMARK(BM_CopyPasteTenThousandRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
