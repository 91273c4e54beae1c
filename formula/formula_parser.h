#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QStringView>

#include "formula/cell_address.h"
#include "formula/formula_tree.h"
#include "platform/locale_settings.h"

namespace tabulon {

// Deeper nesting of parentheses, calls and powers than this is refused with error 14,
// so that neither parsing nor evaluation can exhaust the stack.
inline constexpr int kMaxFormulaNesting = 200;

// The formula text as the evaluator reads it: spaces outside double and single
// quotes removed, a doubled quote inside a text made the escape character 27.
// map, when given, receives for every working index its index in the original.
QString MakeWorkingText(const QString& original, std::vector<std::int32_t>* map = nullptr);

// A key under which formulas that read the same cells relative to their own
// position share one parse: =A1*2 in B1 and =A2*2 in B2 have the same key.
QString RelativeFormulaKey(const QString& expression, int col, int row, const LocaleSettings& locale);
// A reference the key encodes: the cell or range [start, end) of the text, after any sheet name.
struct KeyedReference {
    qsizetype start = 0;
    qsizetype end = 0;
    bool range = false;
    CellReference first;
    CellReference second;
};
// The same key written into key (emptied first, its capacity kept); false, with key unspecified,
// for a formula that is keyed as written and shared only with the same text. references, when
// given, receives the references the key encodes, in text order.
bool WriteRelativeFormulaKey(QStringView expression, int col, int row, const LocaleSettings& locale,
                             std::u16string& key, std::vector<KeyedReference>* references = nullptr);

// Parses a formula (the text after "=") into its tree. Never fails: syntax
// errors become error nodes that report themselves when evaluated.
// Names that a library of the binder knows are resolved to it here, once, for the state of the
// binder at this moment (its stamp).
class TLibBinder;
std::shared_ptr<ParsedFormula> ParseFormula(const QString& expression, const LocaleSettings& locale,
                                            const TLibBinder* libraries = nullptr);

}  // namespace tabulon
