/*
 * Gathers every family's definitions into one name-keyed table, built once on first use, and
 * answers lookups by exact name or by the longest usable prefix. The stored pointers point into
 * the spans the family functions return.
 */
#include "formula/functions/function_table.h"

#include <QHash>

namespace tabulon {

namespace {

const QHash<QString, const FunctionDef*>& registry() {
    static const QHash<QString, const FunctionDef*> table = [] {
        QHash<QString, const FunctionDef*> t;
        for (auto family : {MathFunctions(), LogicFunctions(), StatisticsFunctions(), LookupFunctions(), TextFunctions(), DateTimeFunctions(),
                            InformationFunctions(), DepreciationFunctions()}) {
            for (const FunctionDef& def : family) {
                // In debug builds a name defined by two families stops here. Without asserts, the
                // later insert replaces the earlier entry.
                Q_ASSERT(!t.contains(QString::fromLatin1(def.name)));
                t.insert(QString::fromLatin1(def.name), &def);
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

const FunctionDef* FindBuiltinFunction(QStringView upperName) {
    return registry().value(upperName.toString(), nullptr);
}

const FunctionDef* FindBuiltinPrefix(QStringView upperName) {
    const FunctionDef* best = nullptr;
    qsizetype bestLength = 0;
    for (auto it = registry().cbegin(); it != registry().cend(); ++it) {
        const FunctionDef* def = it.value();
        // Functions without arguments are left out, so a no-argument name such as PI never matches
        // as a prefix.
        if (def->shape == ArgShape::Constant) continue;
        const QString& name = it.key();
        // The strictly shorter length keeps the prefix proper. For "DAYSX", both "DAY" and "DAYS"
        // match, and the longer "DAYS" wins.
        if (name.size() < upperName.size() && name.size() > bestLength && upperName.startsWith(name)) {
            best = def;
            bestLength = name.size();
        }
    }
    return best;
}

}  // namespace tabulon
