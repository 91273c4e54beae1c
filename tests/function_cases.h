#pragma once

// Tables of formulas and what they must give, for the tests of the built-in functions.

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <gtest/gtest.h>

#include "formula/formula_errors.h"
#include "test_support.h"

namespace tabulon::test {

struct FunctionCase {
    const char* formula;
    double number = 0;
    const char* text = nullptr;   // expected text result, when not null (also with an error)
    int error = 0;                // expected error type, 0 for none
    const char* extra = nullptr;  // expected extra text of the error, when not null
};

inline FunctionCase num(const char* f, double n) { return FunctionCase{f, n}; }
inline FunctionCase txt(const char* f, const char* t) { return FunctionCase{f, 0, t}; }
inline FunctionCase err(const char* f, int type, const char* extra = nullptr) {
    return FunctionCase{f, 0, nullptr, type, extra};
}
// An error that still leaves a text in the cell (IFS and SWITCH show #N/A).
inline FunctionCase errText(const char* f, int type, const char* extra, const char* t) {
    return FunctionCase{f, 0, t, type, extra};
}

// Evaluates each formula in the fixture's scratch cell and compares value, error type and extra text.
inline void checkFunctionCases(SheetFixture& fx, std::initializer_list<FunctionCase> cases) {
    for (const FunctionCase& c : cases) {
        SCOPED_TRACE(c.formula);
        const Evaluation e = fx.eval(QString::fromUtf8(c.formula));
        EXPECT_EQ(e.errorType, c.error) << "extra: " << e.extra.toStdString();
        if (c.extra) {
            EXPECT_EQ(e.extra.toStdString(), c.extra);
        }
        if (c.error != 0) {
            EXPECT_EQ(fx.sheet().CellCalcState(12, 90), CalcState::Error);
            if (c.text) {
                ASSERT_TRUE(e.value.isText());
                EXPECT_EQ(e.value.toText().toStdString(), c.text);
            }
            continue;
        }
        EXPECT_NE(fx.sheet().CellCalcState(12, 90), CalcState::Error);
        if (c.text) {
            ASSERT_TRUE(e.value.isText()) << "number " << e.value.toDouble();
            EXPECT_EQ(e.value.toText().toStdString(), c.text);
        } else {
            ASSERT_TRUE(e.value.isNumeric()) << "text " << e.value.toText().toStdString();
            EXPECT_NEAR(e.value.toDouble(), c.number, 1e-12 * std::max(1.0, std::fabs(c.number)));
        }
    }
}

}  // namespace tabulon::test
