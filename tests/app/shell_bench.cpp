#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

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

// A full screen painted right after a structure command: a row inserted at the top of a sheet of
// rows x 10 columns with a formula in every row (or, every other time, that row deleted again),
// with bands and red negatives on, so that every visible cell's colours, alignment and graph are
// asked for. Only the painting is timed; its cost follows the cells on screen, not the sheet.
void BM_PaintAfterInsertRow(benchmark::State& state) {
    const int rows = int(state.range(0));
    tabulon::TForm1 form;
    form.show();
    QApplication::processEvents();
    tabulon::TAdvSpreadGrid* grid = form.CurrentGrid();
    tabulon::GridView* view = form.CurrentView();
    grid->SetRowCount(rows + 1);
    grid->SetColCount(11);
    grid->AutoRecalc = false;
    for (int r = 1; r <= rows; ++r) {
        grid->SetCells(1, r, QString::number(r % 500 - 250));
        grid->SetCells(2, r, QStringLiteral("=A%1*2+1").arg(r));
        for (int c = 3; c <= 10; ++c) grid->SetCells(c, r, c % 2 ? QString::number(r * c) : QStringLiteral("t%1").arg(r));
    }
    grid->Recalc();
    grid->AutoRecalc = true;
    view->GridSizeChanged();
    form.Settings.ShowBands = true;
    form.Settings.NegativeValuesRed = true;
    bool insert = true;
    for (auto _ : state) {
        state.PauseTiming();
        view->SetCurrentCell(1, 1);
        if (insert) {
            form.InsertRowCommand();
        } else {
            form.DeleteRowCommand();
        }
        insert = !insert;
        form.ResetUndoHistories();  // a snapshot per command would pile up over the iterations
        state.ResumeTiming();
        view->viewport()->repaint();
    }
    state.counters["visible_cells"] = double(view->VisibleRowCount()) * view->VisibleColCount();
}
BENCHMARK(BM_PaintAfterInsertRow)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);


// A sheet of 100,000 rows (a number and a formula in each) with one formula rule over the whole used
// range. Scrolling: each step is a repaint whose rule results are worked out for the cells on screen.
// After an edit: a cell changed, the sheet recalculated and the screen's rule results worked out
// again by the repaint that follows. Neither cost follows the number of rows.
void setUpRuleSheet(tabulon::TForm1& form) {
    form.show();
    QApplication::processEvents();
    tabulon::TAdvSpreadGrid* grid = form.CurrentGrid();
    grid->SetRowCount(100002);
    grid->SetColCount(6);
    for (int r = 1; r <= 100000; ++r) {
        grid->SetCells(1, r, QString::number(r % 2000));
        grid->SetCells(2, r, QStringLiteral("=A%1*2").arg(r));
    }
    grid->Recalc();
    tabulon::TSavformatrec rule;
    rule.enabled = true;
    rule.dovaluecondition = false;
    rule.formula = QStringLiteral("=LT(B1, 1000)");
    rule.formulastartcellcol = 1;
    rule.formulastartcellrow = 1;
    rule.cfbackcol = 0x00FFFF;
    form.ConditionalFormatsArray[0] = rule;
    form.UpdateConditionalFormatChecks();
    form.CurrentView()->GridSizeChanged();
}

void BM_ScrollWithFormulaRule(benchmark::State& state) {
    tabulon::TForm1 form;
    setUpRuleSheet(form);
    tabulon::GridView* view = form.CurrentView();
    int top = 1;
    for (auto _ : state) {
        top = (top + 7919) % 99000 + 1;
        view->SetTopRow(top);
        view->viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollWithFormulaRule)->Unit(benchmark::kMillisecond);

void BM_FormulaRuleAfterEdit(benchmark::State& state) {
    tabulon::TForm1 form;
    setUpRuleSheet(form);
    tabulon::TAdvSpreadGrid* grid = form.CurrentGrid();
    tabulon::GridView* view = form.CurrentView();
    view->SetTopRow(50000);
    view->viewport()->repaint();
    int n = 0;
    for (auto _ : state) {
        grid->SetCellEx(1, 50001, QString::number(++n % 1000));
        grid->Recalc();
        view->viewport()->repaint();
    }
}
BENCHMARK(BM_FormulaRuleAfterEdit)->Unit(benchmark::kMillisecond);

// A million formulas in the window: 200,000 rows of a number in A and five formulas in B..F that
// all read A1, from a CSV file. Each step as a user does it, timed until the screen is painted:
// opening the file, typing a new A1 (every formula changes), inserting a row at the top and its undo.
class MillionFormulas {
public:
    static constexpr int kRows = 200000;
    MillionFormulas() {
        path_ = dir_.filePath(QStringLiteral("million.csv"));
        QFile f(path_);
        if (!f.open(QIODevice::WriteOnly)) return;
        QByteArray text;
        text.reserve(kRows * 80);
        for (int r = 1; r <= kRows; ++r) {
            text += QByteArray::number(r) + ",=$A$1*" + QByteArray::number(r) + ",=$A$1+" + QByteArray::number(r) +
                    ",=B" + QByteArray::number(r) + "-$A$1,=MAX($A$1," + QByteArray::number(r % 97) +
                    "),=$A$1/2+A" + QByteArray::number(r) + "\n";
        }
        f.write(text);
    }
    // Shows the window and opens the sheet in it.
    void open(tabulon::TForm1& form, benchmark::State& state) const {
        form.show();
        QApplication::processEvents();
        if (!form.LoadFile(path_)) state.SkipWithError("the file did not open");
    }

    static void waitForPaint(tabulon::TForm1& form) {
        tabulon::GridView* view = form.CurrentView();
        const int before = view->PaintCount();
        view->viewport()->update();
        while (view->PaintCount() == before) QApplication::processEvents();
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_MillionFormulasOpen(benchmark::State& state) {
    MillionFormulas sheet;
    for (auto _ : state) {
        tabulon::TForm1 form;
        sheet.open(form, state);
        MillionFormulas::waitForPaint(form);
        state.PauseTiming();
        form.hide();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_MillionFormulasOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MillionFormulasEditA1(benchmark::State& state) {
    MillionFormulas sheet;
    tabulon::TForm1 form;
    sheet.open(form, state);
    tabulon::GridView* view = form.CurrentView();
    int n = 1;
    for (auto _ : state) {
        view->SetCurrentCell(1, 1);
        QTest::keyClicks(view, QString::number(++n));
        QTest::keyClick(view, Qt::Key_Return);
        MillionFormulas::waitForPaint(form);
    }
    if (form.CurrentGrid()->GetCalculatedValue(2, MillionFormulas::kRows).toDouble() != double(n) * MillionFormulas::kRows) {
        state.SkipWithError("the formulas did not follow A1");
    }
}
BENCHMARK(BM_MillionFormulasEditA1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Arg 0: insert a row at the top; arg 1: its undo.
void BM_MillionFormulasInsertRowAndUndo(benchmark::State& state) {
    MillionFormulas sheet;
    tabulon::TForm1 form;
    sheet.open(form, state);
    tabulon::GridView* view = form.CurrentView();
    const bool timeUndo = state.range(0) == 1;
    for (auto _ : state) {
        if (timeUndo) state.PauseTiming();
        view->SetCurrentCell(1, 1);
        form.InsertRowCommand();
        MillionFormulas::waitForPaint(form);
        if (timeUndo) {
            state.ResumeTiming();
        } else {
            state.PauseTiming();
        }
        form.UndoCommand();
        MillionFormulas::waitForPaint(form);
        if (!timeUndo) state.ResumeTiming();
    }
    if (form.CurrentGrid()->Cells(1, 1) != QStringLiteral("1")) state.SkipWithError("undo did not bring the sheet back");
}
BENCHMARK(BM_MillionFormulasInsertRowAndUndo)->Name("BM_MillionFormulasInsertRow")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MillionFormulasInsertRowAndUndo)->Name("BM_MillionFormulasUndoInsertRow")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
