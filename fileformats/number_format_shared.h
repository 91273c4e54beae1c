#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "platform/locale_settings.h"

namespace tabulon {

// The regional settings number formats are built and rendered with. Date and time
// formats are pictures in the workbook's own format language (d, m, y, h, mm, ss, AM/PM).
struct NumberFormatLocale {
    LocaleSettings settings;  // separators, AM/PM texts, month and day names, short date order
    QString currencyString = QStringLiteral("$");
    int currencyFormat = 0;          // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int negativeCurrencyFormat = 0;  // 0..15, as the regional settings number them
    int currencyDecimals = 2;
    QString shortDateFormat = QStringLiteral("m/d/yyyy");
    QString longDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    QString shortTimeFormat = QStringLiteral("h:mm AM/PM");
    QString longTimeFormat = QStringLiteral("h:mm:ss AM/PM");

    QString amText() const { return settings.amText.isEmpty() ? QStringLiteral("AM") : settings.amText; }
    QString pmText() const { return settings.pmText.isEmpty() ? QStringLiteral("PM") : settings.pmText; }

    // Derived from the program's locale settings (QDate-style pictures converted).
    static NumberFormatLocale fromSettings(const LocaleSettings& settings);
};

// A date or time picture in QDate/QTime letters ("M/d/yyyy", "h:mm AP") in the workbook's format language.
QString workbookPictureFromQt(const QString& qtFormat);

// The built-in number formats, ids 0..49 (General for ids without one).
QString builtInNumberFormat(int id, const NumberFormatLocale& locale);
constexpr int kBuiltInFormatCount = 50;
constexpr int kFirstCustomFormatId = 164;

// The FORMAT records of a workbook with the lookups between ids and format strings.
class XlsFormatTable {
public:
    explicit XlsFormatTable(NumberFormatLocale locale = {}) : locale_(std::move(locale)) {}

    void addRecord(int id, const QString& format) { records_.append({id, format}); }
    const QList<QPair<int, QString>>& records() const { return records_; }

    // The FORMAT record's string, else the built-in one, else empty.
    QString formatString(int id) const;
    // The first FORMAT record with the string, else the first built-in id, else a new record.
    int formatId(const QString& format);

private:
    NumberFormatLocale locale_;
    QList<QPair<int, QString>> records_;
};

}  // namespace tabulon
