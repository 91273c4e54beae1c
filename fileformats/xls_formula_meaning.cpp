#include "fileformats/xls_formula_meaning.h"

#include <functional>
#include <memory>

#include "fileformats/format_error.h"
#include "fileformats/xls_adapter.h"
#include "formula/formula_errors.h"
#include "formula/formula_parser.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

// How the file's operators bind, loosest first (its comparison, concatenation, sum, term,
// power, percent and sign levels).
enum class FileLevel : int { Compare = 1, Concat = 2, Sum = 3, Term = 4, Power = 5, Percent = 6, Signed = 7, Primary = 9 };

struct FileText {
    QString text;
    FileLevel level = FileLevel::Primary;
};

QString fileOperand(const FileText& t, FileLevel needed) {
    return t.level < needed ? u'(' + t.text + u')' : t.text;
}

FileText call(const QString& name, const QStringList& args) { return {name + u'(' + args.join(u',') + u')'}; }

// Our remainder (of the truncated operands, with the dividend's sign) in the file's terms, whose
// MOD takes the divisor's sign and does not truncate.
FileText remainder(const FileText& a, const FileText& b) {
    const QString mod = QStringLiteral("MOD(ABS(TRUNC(%1)),ABS(TRUNC(%2)))").arg(a.text, b.text);
    return {mod + QStringLiteral("*SIGN(") + a.text + u')', FileLevel::Term};
}

// A function of ours written with the file's functions. Calls not listed keep their name and
// arguments: they mean the same on both sides, or the file refuses them (a function of ours only).
using ExportRule = std::function<FileText(const std::vector<FileText>&)>;

struct ExportEntry {
    const char* name;
    int minArgs;
    int maxArgs;
    ExportRule rule;
};

QString argOr(const std::vector<FileText>& a, std::size_t k, const char* fallback) {
    return k < a.size() && !a[k].text.isEmpty() ? a[k].text : QString::fromLatin1(fallback);
}

const std::vector<ExportEntry>& exportRules() {
    static const std::vector<ExportEntry> rules = {
        // Ties to even: the file's ROUND takes them away from zero, so a tie is cut instead when
        // the digit kept is even.
        {"ROUND", 1, 2,
         [](const std::vector<FileText>& a) {
             const QString x = a[0].text;
             const QString d = argOr(a, 1, "0");
             return FileText{QStringLiteral("IF(MOD(ROUND(ABS(%1)*10^(%2),9),2)=0.5,ROUNDDOWN(%1,%2),ROUND(%1,%2))").arg(x, d)};
         }},
        {"ROUND.AWAY", 1, 2, [](const std::vector<FileText>& a) { return call(QStringLiteral("ROUND"), {a[0].text, argOr(a, 1, "0")}); }},
        {"MOD", 2, 2, [](const std::vector<FileText>& a) { return remainder(a[0], a[1]); }},
        {"MOD.FLOOR", 2, 2, [](const std::vector<FileText>& a) { return call(QStringLiteral("MOD"), {a[0].text, a[1].text}); }},
        // Ours: PMT(principal, rate, periods), positive for a loan; the file's PMT(rate, nper, pv) pays it out.
        {"PMT", 3, 3,
         [](const std::vector<FileText>& a) {
             return call(QStringLiteral("PMT"), {a[1].text, a[2].text, u'-' + fileOperand(a[0], FileLevel::Signed)});
         }},
        // Our DB is the sum-of-years'-digits depreciation, the file's SYD.
        {"DB", 4, 4, [](const std::vector<FileText>& a) { return call(QStringLiteral("SYD"), {a[0].text, a[1].text, a[2].text, a[3].text}); }},
        {"DB.DECLINING", 4, 5,
         [](const std::vector<FileText>& a) {
             QStringList args;
             for (const FileText& t : a) args << t.text;
             return call(QStringLiteral("DB"), args);
         }},
        // RAND(n): a whole number from 0 to below n; the file's RAND() is a fraction.
        {"RAND", 1, 1,
         [](const std::vector<FileText>& a) {
             return FileText{QStringLiteral("INT(RAND()*") + fileOperand(a[0], FileLevel::Percent) + u')'};
         }},
    };
    return rules;
}

// Constants of ours as the file writes them.
QString fileConstant(const QString& name) {
    if (name == u"PI") return QStringLiteral("PI()");
    if (name == u"E") return QStringLiteral("EXP(1)");
    if (name == u"NOW" || name == u"TODAY") return name + QStringLiteral("()");
    return name;
}

// The text without its spaces outside double and single quotes.
QString withoutSpaces(const QString& text) {
    QString out;
    out.reserve(text.size());
    QChar quote;
    for (const QChar c : text) {
        if (quote.isNull() && c == u' ') continue;
        if (quote.isNull() && (c == u'"' || c == u'\'')) quote = c;
        else if (c == quote) quote = QChar();
        out += c;
    }
    return out;
}

class Exporter {
public:
    explicit Exporter(const ParsedFormula& f) : f_(f) {}

    FileText translate(std::int32_t index) {
        const Node& n = f_.node(index);
        switch (n.type) {
        case NodeType::Number:
            return {formatRoundTrip(n.number)};
        case NodeType::String: {
            QString s = f_.string(n.text);
            s.remove(QChar(0));
            return {u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"'};
        }
        case NodeType::CellRef:
        case NodeType::Range:
            return {f_.string(n.text)};
        case NodeType::Identifier:
            if (n.errorType != 0) fail();
            return {n.function ? fileConstant(f_.string(n.text)) : f_.string(n.text)};
        case NodeType::Empty:
            return {QString()};
        case NodeType::Negate:
            // Our sign applies to the power after it; the file's binds tighter than "^".
            return {u'-' + fileOperand(translate(f_.child(n, 0)), FileLevel::Signed), FileLevel::Signed};
        case NodeType::Power: {
            // Ours is right-associative and its base a primary; the file's is left-associative.
            const FileText base = translate(f_.child(n, 0));
            const FileText exponent = translate(f_.child(n, 1));
            const QString b = base.level == FileLevel::Signed || base.level < FileLevel::Percent ? u'(' + base.text + u')' : base.text;
            return {b + u'^' + fileOperand(exponent, FileLevel::Percent), FileLevel::Power};
        }
        case NodeType::Chain:
            return chain(n);
        case NodeType::Call:
            return callNode(n);
        case NodeType::Error:
            if (n.errorType == kErrInvalidCellReference && n.text >= 0 && f_.string(n.text) == kInvalidReference) {
                return {QString(kInvalidReference)};
            }
            fail();
        }
        return source(n);
    }

private:
    [[noreturn]] static void fail() { throw FormatError(QStringLiteral("The formula cannot be written to the file")); }

    // A node this unit does not know, as written: it keeps its own meaning, whatever that is.
    FileText source(const Node& n) { return {u'(' + f_.working.mid(n.start, n.end - n.start) + u')'}; }

    FileText chain(const Node& n) {
        FileText acc = translate(f_.child(n, 0));
        for (std::int32_t k = 1; k < n.count; ++k) {
            const std::int32_t childIndex = f_.child(n, k);
            const Node& child = f_.node(childIndex);
            const FileText rhs = translate(childIndex);
            const QChar op = [&] {
                switch (child.op) {
                case ChainOp::Add: return QChar(u'+');
                case ChainOp::Subtract: return QChar(u'-');
                case ChainOp::Multiply: return QChar(u'*');
                case ChainOp::Divide: return QChar(u'/');
                default: return QChar();
                }
            }();
            if (child.op == ChainOp::Remainder) {
                acc = remainder(acc, rhs);
            } else if (!op.isNull()) {
                const bool sum = op == u'+' || op == u'-';
                const FileLevel level = sum ? FileLevel::Sum : FileLevel::Term;
                acc = {fileOperand(acc, level) + op + fileOperand(rhs, FileLevel(int(level) + 1)), level};
            } else if (child.op == ChainOp::Join) {
                acc = {fileOperand(acc, FileLevel::Concat) + u'&' + fileOperand(rhs, FileLevel::Sum), FileLevel::Concat};
            } else {
                // A comparison, which the file writes alike: taken from the text.
                const std::int32_t prevEnd = f_.node(f_.child(n, k - 1)).end;
                QString written = f_.working.mid(prevEnd, child.start - prevEnd);
                written.remove(u'(');
                written.remove(u')');
                acc = {fileOperand(acc, FileLevel::Compare) + written + fileOperand(rhs, FileLevel::Concat), FileLevel::Compare};
            }
        }
        return acc;
    }

    FileText callNode(const Node& n) {
        if (n.errorType != 0) fail();
        const QString name = f_.string(n.text);
        std::vector<FileText> args;
        for (std::int32_t k = 0; k < n.count; ++k) args.push_back(translate(f_.child(n, k)));
        for (const ExportEntry& e : exportRules()) {
            if (name == QLatin1String(e.name) && int(args.size()) >= e.minArgs && int(args.size()) <= e.maxArgs) return e.rule(args);
        }
        QStringList texts;
        for (const FileText& t : args) texts << t.text;
        return call(name, texts);
    }

    const ParsedFormula& f_;
};

}  // namespace

QString FormulaToFileMeaning(const QString& formula, const LocaleSettings& locale) {
    if (!formula.startsWith(u'=')) return FormulaToFileSyntax(formula, locale);
    const std::shared_ptr<ParsedFormula> parsed = ParseFormula(formula.mid(1), locale);
    // What the parser left unread (an operator it does not know) would be lost: such a formula
    // is written as it stands.
    const Node& root = parsed->node(parsed->root);
    if (root.type == NodeType::Error && root.errorType == kErrInvalidToken && root.count == 1) {
        return FormulaToFileSyntax(formula, locale);
    }
    for (qsizetype i = root.end; i < parsed->working.size(); ++i) {
        if (parsed->working[i] != u')') return FormulaToFileSyntax(formula, locale);
    }
    const QString translated = u'=' + Exporter(*parsed).translate(parsed->root).text;
    // Where only spaces tell the two apart, the formula keeps the spaces it was written with.
    const QString asWritten = FormulaToFileSyntax(formula, locale);
    return withoutSpaces(asWritten) == translated ? asWritten : translated;
}

QString OurOperand(const QString& text, OurLevel level, OurLevel needed) {
    return int(level) < int(needed) ? u'(' + text + u')' : text;
}

namespace {

using ImportRule = std::function<OurCall(const QStringList&, const std::vector<OurLevel>&)>;

struct ImportEntry {
    const char* name;
    int minArgs;
    int maxArgs;
    ImportRule rule;
};

OurCall ourCall(const QString& name, const QStringList& args) { return {true, name + u'(' + args.join(u',') + u')'}; }

const std::vector<ImportEntry>& importRules() {
    static const std::vector<ImportEntry> rules = {
        {"ROUND", 2, 2, [](const QStringList& a, const auto&) { return ourCall(QStringLiteral("ROUND.AWAY"), a); }},
        {"MOD", 2, 2, [](const QStringList& a, const auto&) { return ourCall(QStringLiteral("MOD.FLOOR"), a); }},
        {"DB", 4, 5, [](const QStringList& a, const auto&) { return ourCall(QStringLiteral("DB.DECLINING"), a); }},
        {"SYD", 4, 4, [](const QStringList& a, const auto&) { return ourCall(QStringLiteral("DB"), a); }},
        {"PMT", 3, 3,
         [](const QStringList& a, const std::vector<OurLevel>& l) {
             return ourCall(QStringLiteral("PMT"), {u'-' + OurOperand(a[2], l[2], OurLevel::Power), a[0], a[1]});
         }},
        // The guess only helps the iteration find the rate.
        {"RATE", 3, 6, [](const QStringList& a, const auto&) { return ourCall(QStringLiteral("RATE"), a.mid(0, 5)); }},
        {"TRUNC", 1, 2,
         [](const QStringList& a, const auto&) { return ourCall(a.size() == 2 ? QStringLiteral("ROUNDDOWN") : QStringLiteral("TRUNC"), a); }},
        {"FACT", 1, 1, [](const QStringList& a, const auto&) { return ourCall(QStringLiteral("FACT"), {QStringLiteral("TRUNC(") + a[0] + u')'}); }},
        {"RAND", 0, 0,
         [](const QStringList&, const auto&) { return OurCall{true, QStringLiteral("RAND(1E15)/1E15"), OurLevel::Term}; }},
        // Ours are constants: TRUE()+1 would end at its parentheses.
        {"TRUE", 0, 0, [](const QStringList&, const auto&) { return OurCall{true, QStringLiteral("TRUE")}; }},
        {"FALSE", 0, 0, [](const QStringList&, const auto&) { return OurCall{true, QStringLiteral("FALSE")}; }},
        // Ours take exactly three arguments.
        {"PV", 3, 3, [](const QStringList& a, const auto&) { return ourCall(QStringLiteral("PV"), a); }},
    };
    return rules;
}

// Functions whose further arguments ours cannot take: the formula is not read.
struct ArgumentLimit {
    const char* name;
    int maxArgs;
};
constexpr ArgumentLimit kLimits[] = {{"PMT", 3}, {"PV", 3}, {"SLN", 3}};

}  // namespace

OurCall FileCallInOurTerms(const QString& upperName, const QStringList& args, const std::vector<OurLevel>& levels) {
    for (const ArgumentLimit& limit : kLimits) {
        if (upperName == QLatin1String(limit.name) && args.size() > limit.maxArgs) return OurCall{false, QString(), OurLevel::Primary};
    }
    for (const ImportEntry& e : importRules()) {
        if (upperName == QLatin1String(e.name) && args.size() >= e.minArgs && args.size() <= e.maxArgs) {
            return e.rule(args, levels);
        }
    }
    return ourCall(upperName, args);
}

}  // namespace tabulon
