// The evaluator's side of the function libraries: which library answers a name, and calling it.

#include "formula/advspreadgrid.h"
#include "formula/formula_errors.h"
#include "formula/functions/function_support.h"
#include "formula/grid_formula.h"
#include "formula/workbook.h"
#include "platform/number_text.h"

namespace tabulon {

// When the formula's library stamp still matches the binder's, the library and kind saved in the
// node at parse time are reused. Otherwise the name is looked up again in the current binder. With
// no binder, the result is a default-constructed resolution.
LibraryResolution TGridFormula::libraryOf(const Node& n) const {
    const TLibBinder* binder = grid_->LibBinder();
    // Parsed with the binder as it is now: the name was resolved then.
    if (f_->libraryStamp == LibraryStamp(binder)) return LibraryResolution{n.library, LibraryKind(n.libraryKind)};
    return binder ? binder->Resolve(f_->string(n.text)) : LibraryResolution{};
}

// Returns false only when no library answers the name, so the caller can treat the name some other
// way. Every other path returns true, with out set or an error raised. The cases are checked in
// order: constant, name without argument list, broken argument list, text function, then numeric
// function.
bool TGridFormula::evalLibrary(const Node& n, Operand& out) {
    const LibraryResolution found = libraryOf(n);
    if (found.kind == LibraryKind::None) return false;
    const TMathLib& library = *grid_->LibBinder()->Lib(found.library);
    const QString& name = f_->string(n.text);
    // Zeroed first, so each error path below leaves out at number 0.
    out.setNumber(0);
    if (found.kind == LibraryKind::Constant) {
        out.setNumber(library.GetConstant(name));
        checkFinite(out, n.end + 1);
        return true;
    }
    // A library function name used without an argument list.
    if (n.type != NodeType::Call) {
        raise(kErrNoOpeningParenthesis, n.end + 1, QString());
        return true;
    }
    if (n.errorType != 0) {
        // A broken argument list: the arguments read so far are still evaluated, in order.
        Operand scratch;
        for (std::int32_t k = 0; k < n.count; ++k) eval(f_->child(n, k), scratch);
        // The error and its position are the ones the parser stored on the node.
        raise(n.errorType, n.errorPos, QString());
        return true;
    }
    if (found.kind == LibraryKind::StrFunction) {
        evalLibraryStrFunction(n, name, library, out);
        return true;
    }
    // Blank cells and texts of ranges are left out of a library's numbers.
    const QByteArray latin1 = name.toLatin1();
    const FunctionDef def{latin1.constData(), ArgShape::NumberList, ResultKind::Number, nullptr, ListItem::Skip,
                          ListItem::Skip};
    evalNumberList(n, def, out, &library);
    return true;
}

// The numbers are copied into a TParamList and handed to the library. A nonzero errType from
// CalcFunction raises the library's error and sets the result to 0. The finiteness check runs in
// both cases.
void TGridFormula::finishLibraryFunction(const Node& n, const QString& name, const TMathLib& library,
                                         std::span<const double> items, Operand& out) {
    int errParam = 0;
    int errType = 0;
    const TParamList params(std::vector<double>(items.begin(), items.end()));
    out.setNumber(library.CalcFunction(name, params, errParam, errType));
    if (errType != 0) {
        reportLibraryError(n, library, errParam, errType);
        out.number = 0;
    }
    checkFinite(out, n.end + 1);
}

// Builds one text per argument, or one text per visited cell for a range, then calls the library's
// text function. A result that reads as a number under the locale becomes a number; for example,
// "12" yields 12.
void TGridFormula::evalLibraryStrFunction(const Node& n, const QString& name, const TMathLib& library, Operand& out) {
    if (n.count == 0) {
        // No arguments is an error whose message names the function, as in "in NAME".
        raise(kErrInvalidParameterCount, n.end + 1, QStringLiteral("in ") + name);
        return;
    }
    const QChar decimal = locale().decimalSeparator;
    QStringList params;
    auto add = [&](const Operand& value) {
        if (value.hasText) params.append(WithoutMarks(value.text));
        else params.append(value.number == 0 ? QString() : formatGeneral(value.number, decimal));
    };
    const QByteArray latin1 = name.toLatin1();
    const FunctionDef def{latin1.constData(), ArgShape::Custom, ResultKind::Text, nullptr};
    auto addRange = [&](const QString& text, int errorPos) {
        std::int64_t cells = 0;
        visitRangeText(text, false, def, errorPos, [&](std::int64_t, const Operand& cell) { add(cell); }, cells);
    };
    Operand value;
    for (std::int32_t k = 0; k < n.count; ++k) {
        const Node& arg = f_->node(f_->child(n, k));
        // A range written in the formula is expanded without being evaluated. Any other argument
        // is evaluated, and only a text result of range kind is expanded.
        if (arg.type == NodeType::Range) {
            addRange(rangeText(arg), arg.end + 1);
            continue;
        }
        eval(f_->child(n, k), value);
        if (value.hasText && value.kind == OperandKind::Range) addRange(WithoutMarks(value.text), arg.end + 1);
        else add(value);
    }
    if (!missing_.empty()) return;  // waits for cells that are not up to date: the result is discarded
    QString result;
    int errParam = 0;
    int errType = 0;
    library.CalcStrFunction(name, params, result, errParam, errType);
    if (errType != 0) {
        reportLibraryError(n, library, errParam, errType);
        return;
    }
    double number = 0;
    if (functions::readsAsNumber(result, locale(), number)) out.setNumber(number);
    else out.setText(result);
}

// Error types above 100 carry the library's own message. Otherwise a nonzero errParam is named, as
// in "Param 2". The error is raised just past the node.
void TGridFormula::reportLibraryError(const Node& n, const TMathLib& library, int errParam, int errType) {
    QString extra;
    if (errType > 100) extra = library.GetErrorMessage(errType);
    else if (errParam != 0) extra = QStringLiteral("Param ") + QString::number(errParam);
    raise(errType, n.end + 1, extra);
}

}  // namespace tabulon
