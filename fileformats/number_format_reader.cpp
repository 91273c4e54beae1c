/*
 * Renders a cell value as text under a spreadsheet-style number format. RenderNumberFormat sends
 * texts to renderText and numbers and date-times to renderNumber. renderNumber splits the format
 * into up to four ";" sections, picks one by condition or sign, and walks it left to right: date
 * and time runs go to SectionRenderer::dateTimeRun, fraction pictures and number runs go to
 * number_picture's renderers, and literals are copied. A colour name opening a section sets the
 * result's colour, and "[$text-id]" tags can swap in another locale's month and day names. A
 * character the walk does not understand drops everything built and falls back to defaultText, and
 * NumberFormatShowsDateTime renders a sample value only to learn whether a format shows a date or
 * a time.
 */
#include "fileformats/number_format_reader.h"

#include <cmath>

#include <QDate>
#include <QLocale>

#include "fileformats/number_picture.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

// Shown for a section index past the list and for a negative date-time.
const QString kOverflow = QStringLiteral("###################");  // 19 "#"
// Shown when a date or an elapsed count cannot be formed from the value.
const QString kBadDate = QStringLiteral("##");
// Added to the value before the date split when dates1904 is set; elapsed counts and number
// pictures use the value without it.
constexpr double k1904Offset = 1462;

// Colour names at the start of a section, as red, green, blue.
struct ColourName {
    const char* name;
    quint32 rgb;
};
// Names are matched exactly, case included, against the bracket at a section's start. The values
// hold red, green and blue from the highest byte down.
const ColourName kColours[] = {{"Black", 0x000000}, {"Cyan", 0x00FFFF},    {"Blue", 0x0000FF},
                               {"Green", 0x008000}, {"Magenta", 0xFF00FF}, {"Red", 0xFF0000},
                               {"White", 0xFFFFFF}, {"Yellow", 0xFFFF00}};

// Swaps the red and blue bytes and keeps green: Red 0xFF0000 becomes 0x0000FF, while Green
// 0x008000 is unchanged.
quint32 toWindowsColour(quint32 rgb) {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// The names date and time pieces are written with.
struct DateNames {
    QStringList shortMonths, longMonths, shortDays, longDays;  // days from Sunday
    QString am, pm;

    // QLocale numbers weekdays from Monday 1 to Sunday 7, so index 0 asks for day 7 to put Sunday
    // first.
    static DateNames fromLocale(const QLocale& locale) {
        DateNames n;
        for (int m = 1; m <= 12; ++m) {
            n.shortMonths << locale.monthName(m, QLocale::ShortFormat);
            n.longMonths << locale.monthName(m, QLocale::LongFormat);
        }
        for (int d = 0; d < 7; ++d) {
            n.shortDays << locale.dayName(d == 0 ? 7 : d, QLocale::ShortFormat);
            n.longDays << locale.dayName(d == 0 ? 7 : d, QLocale::LongFormat);
        }
        n.am = locale.amText();
        n.pm = locale.pmText();
        return n;
    }
    static DateNames fromSettings(const NumberFormatLocale& l) {
        const LocaleSettings& s = l.settings;
        // The settings' names are used only when there are 12 short month names and 7 long day
        // names; otherwise all four lists come from en-US. The AM and PM texts always come from
        // the NumberFormatLocale.
        DateNames n = s.shortMonthNames.size() == 12 && s.longDayNames.size() == 7
                          ? DateNames{s.shortMonthNames, s.longMonthNames, s.shortDayNames, s.longDayNames, {}, {}}
                          : fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        n.am = l.amText();
        n.pm = l.pmText();
        return n;
    }
};

// The locales a "[$-xxx]" tag names most often; others keep the user's names.
QLocale localeOfId(quint32 id) {
    // Only the low ten bits choose the language. 0x809 alone gets the United Kingdom, and every
    // other English id gets the United States. An unlisted id gives QLocale::c(), which
    // renderNumber takes as "keep the current names".
    switch (id & 0x3FF) {
    case 0x07: return QLocale(QLocale::German);
    case 0x09: return QLocale(QLocale::English, id == 0x809 ? QLocale::UnitedKingdom : QLocale::UnitedStates);
    case 0x0A: return QLocale(QLocale::Spanish);
    case 0x0C: return QLocale(QLocale::French);
    case 0x10: return QLocale(QLocale::Italian);
    case 0x13: return QLocale(QLocale::Dutch);
    case 0x16: return QLocale(QLocale::Portuguese);
    case 0x19: return QLocale(QLocale::Russian);
    case 0x1D: return QLocale(QLocale::Swedish);
    case 0x06: return QLocale(QLocale::Danish);
    case 0x14: return QLocale(QLocale::NorwegianBokmal);
    case 0x0B: return QLocale(QLocale::Finnish);
    case 0x15: return QLocale(QLocale::Polish);
    default: return QLocale::c();
    }
}

struct Section {
    QString text;
    bool hasCondition = false;
    QString op;
    double limit = 0;
    // Whether the condition is true for the value splitSections was given.
    bool holds = false;
};

bool compare(const QString& op, double v, double limit) {
    if (op == QLatin1String("<")) return v < limit;
    if (op == QLatin1String("<=")) return v <= limit;
    if (op == QLatin1String("<>")) return v != limit;
    if (op == QLatin1String("=")) return v == limit;
    if (op == QLatin1String(">")) return v > limit;
    // Any operator not matched above, ">=" included, compares with >=.
    return v >= limit;
}

// Splits the format into at most four sections and reads their conditions.
QList<Section> splitSections(const QString& format, double value) {
    // Starts with one section, so an empty format still yields one empty section.
    QList<Section> sections(1);
    qsizetype start = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // Quoted text and backslash-escaped characters are skipped, so a ";" or "[" inside them
        // neither splits the format nor starts a condition. An unclosed quote runs to the end.
        if (c == u'"') {
            const qsizetype close = format.indexOf(u'"', i + 1);
            i = close < 0 ? format.size() - 1 : close;
        } else if (c == u'\\') {
            ++i;
        } else if (c == u'[') {
            qsizetype close = format.indexOf(u']', i + 1);
            if (close < 0) close = format.size();
            const QString inner = format.mid(i + 1, close - i - 1);
            // Only brackets starting with "<", "=" or ">" are conditions, and the operator takes
            // one or two characters: "[<=10]" gives "<=" with limit 10. A limit that does not
            // parse leaves the section without a condition. A second condition in the same section
            // replaces the first.
            if (!inner.isEmpty() && (inner[0] == u'<' || inner[0] == u'=' || inner[0] == u'>')) {
                QString op = inner.left(1);
                if (inner.size() > 1 && (inner[1] == u'=' || (inner[0] == u'<' && inner[1] == u'>'))) op = inner.left(2);
                double limit = 0;
                if (parseDecimal(inner.mid(op.size()), limit)) {
                    Section& s = sections.last();
                    s.hasCondition = true;
                    s.op = op;
                    s.limit = limit;
                    s.holds = compare(op, value, limit);
                }
            }
            i = close;
        } else if (c == u';') {
            sections.last().text = format.mid(start, i - start);
            // A fourth ";" ends the split: "0;-0;;@;x" gives "0", "-0", "" and "@", and the rest
            // is dropped.
            if (sections.size() == 4) return sections;
            sections.append(Section());
            start = i + 1;
        }
    }
    sections.last().text = format.mid(start);
    return sections;
}

// The section for a value, and whether its minus sign is suppressed; -1 for none.
int chooseSection(const QList<Section>& s, double v, bool& suppressSign) {
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i].hasCondition && s[i].holds) {
            const QString& op = s[i].op;
            suppressSign = op == QLatin1String("=") ||
                           ((op == QLatin1String("<") || op == QLatin1String("<=")) && s[i].limit <= 0);
            return int(i);
        }
    }
    suppressSign = false;
    if ((!s[0].hasCondition && v > 0) || n == 1 || (v == 0 && n <= 2)) return 0;
    // With three sections and no conditions, zero goes to section 2. The 3 returned when section 2
    // has a condition lies past a three-section list, and renderNumber then shows kOverflow.
    if ((n > 1 && s[1].hasCondition) || (v >= 0 && n > 2)) return n > 2 && s[2].hasCondition ? 3 : 2;
    suppressSign = true;
    // Example "[>=0]0;0" with -3: the first condition fails and no branch above takes the value.
    // ">=" with limit 0 hides the sign, so section 1 shows 3.
    if (n == 2 && s[0].hasCondition) {
        const QString& op = s[0].op;
        suppressSign = op == QLatin1String("<") || op == QLatin1String("<=") || op == QLatin1String("<>") ||
                       ((op == QLatin1String(">") || op == QLatin1String(">=")) && s[0].limit <= 0);
    }
    return 1;
}

// These three sets steer renderNumber's walk: literals are copied, date-run characters (in any
// case) go to dateTimeRun, and number-run characters go to readNumberRun.
bool isLiteral(QChar c) {
    static const QString literals = QStringLiteral(" !$&'()<=>^{}~\u00B4");
    return literals.contains(c);
}
bool isDateRunChar(QChar c) {
    static const QString chars = QStringLiteral("./:ACDHMNPQSTWY\\");
    return chars.contains(c.toUpper());
}
bool isNumberRunChar(QChar c) {
    static const QString chars = QStringLiteral(" \"#%*+,-.0?Ee\\");
    return chars.contains(c);
}

bool startsWithCi(const QString& s, qsizetype pos, const char* what) {
    return QStringView(s).mid(pos).startsWith(QLatin1String(what), Qt::CaseInsensitive);
}

// Whether the section shows hours on a 12-hour clock.
bool hasAmPm(const QString& section) {
    // Quoted text is skipped, and the markers match in any case, so "am/pm" and "a/p" count too.
    bool quoted = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        if (section[i] == u'"') quoted = !quoted;
        if (quoted) continue;
        if (startsWithCi(section, i, "AM/PM") || startsWithCi(section, i, "A/P") || startsWithCi(section, i, "AMPM")) {
            return true;
        }
    }
    return false;
}

// The calendar date and the time of day of a day count; false when out of range.
bool splitDateTime(double v, QDate& date, qint64& millis) {
    // Values outside the range fail. The day is the value truncated toward zero and the time is
    // the fraction's size in milliseconds, so -1.25 gives 29 December 1899 at 06:00. A fraction
    // that rounds to a whole day carries into the next day, away from zero.
    if (!std::isfinite(v) || v > 2958466.0 || v < -693593.0) return false;
    double day = std::trunc(v);
    millis = std::llround(std::fabs(v - day) * 86400000.0);
    if (millis >= 86400000) {
        millis -= 86400000;
        day += v >= 0 ? 1 : -1;
    }
    date = QDate(1899, 12, 30).addDays(qint64(day));
    // Years past 9999 fail even though QDate could hold them.
    return date.isValid() && date.year() <= 9999;
}

// Zero-pads to the width: pad(7, 2) is "07".
QString pad(qint64 n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); }

// Keeps state across the date-time runs of one section. minutesNext says the next "m" follows
// hours, the shown flags report what was written, and failed marks a value that gives no date.
struct SectionRenderer {
    const NumberFormatLocale& locale;
    bool dates1904;
    DateNames names;
    bool twelveHour = false;
    bool minutesNext = false;
    bool dateShown = false;
    bool timeShown = false;
    bool failed = false;

    QString dateTimeRun(const QString& run, double value, int depth = 0);
};

// Each run splits the value again and applies the 1904 offset itself. A token is a run of one
// repeated letter in any case, so "mmm" is one token of length 3.
QString SectionRenderer::dateTimeRun(const QString& run, double value, int depth) {
    QDate date;
    qint64 millis = 0;
    const double v = dates1904 ? value + k1904Offset : value;
    if (!splitDateTime(v, date, millis)) {
        failed = true;
        return QString();
    }
    const int hour = int(millis / 3600000), minute = int(millis / 60000 % 60), second = int(millis / 1000 % 60);
    const int ms = int(millis % 1000);
    auto designator = [&](bool lower) {
        QString s = hour < 12 ? names.am : names.pm;
        return lower ? s.toLower() : s;
    };
    QString out;
    for (qsizetype i = 0; i < run.size();) {
        const QChar c = run[i];
        if (c == u'\\') {
            if (i + 1 < run.size()) out += run[i + 1];
            i += 2;
            continue;
        }
        if (startsWithCi(run, i, "AM/PM")) {
            // The designator is lower-cased when the marker starts with "a"; "AMPM" always keeps
            // the locale's case.
            out += designator(run[i] == u'a');
            i += 5;
            continue;
        }
        if (startsWithCi(run, i, "AMPM")) {
            out += designator(false);
            i += 4;
            continue;
        }
        if (startsWithCi(run, i, "A/P")) {
            const QString s = hour < 12 ? QStringLiteral("A") : QStringLiteral("P");
            out += run[i] == u'a' ? s.toLower() : s;
            i += 3;
            continue;
        }
        // "/" and ":" become the locale's date and time separators, not the characters themselves.
        if (c == u'/') { out += locale.settings.dateSeparator; ++i; continue; }
        if (c == u':') { out += locale.settings.timeSeparator; ++i; continue; }
        const QChar l = c.toLower();
        qsizetype n = 1;
        while (i + n < run.size() && run[i + n].toLower() == l) ++n;
        if (l == u'm') {
            // Minutes right after hours, or right before seconds.
            qsizetype k = i + n;
            while (k < run.size() && !run[k].isLetter()) ++k;
            // An "m" token means minutes when it follows an hour token or when the next letter
            // after it is "s": "h:mm" and "mm:ss" give minutes, and "mm/dd" gives the month. For
            // months, one or two m's give numbers, three give the short name and four or more the
            // long name.
            const bool beforeSeconds = k < run.size() && run[k].toLower() == u's';
            if (minutesNext || beforeSeconds) {
                out += n == 1 ? QString::number(minute) : pad(minute, 2);
                timeShown = true;
                minutesNext = false;
            } else {
                const int m = date.month();
                out += n == 1 ? QString::number(m) : n == 2 ? pad(m, 2) : n == 3 ? names.shortMonths.value(m - 1)
                                                                          : names.longMonths.value(m - 1);
                dateShown = true;
            }
        } else if (l == u'd') {
            // dayOfWeek runs from Monday 1 to Sunday 7, and % 7 turns Sunday into 0 to match the
            // name lists.
            const int dow = date.dayOfWeek() % 7;  // Sunday 0
            out += n == 1 ? QString::number(date.day()) : n == 2 ? pad(date.day(), 2) : n == 3 ? names.shortDays.value(dow)
                                                                                       : names.longDays.value(dow);
            dateShown = true;
            minutesNext = false;
        } else if (l == u'y') {
            // One or two y's give two digits and three or more give four, so "yyy" prints like
            // "yyyy".
            out += n <= 2 ? pad(date.year() % 100, 2) : pad(date.year(), 4);
            dateShown = true;
            minutesNext = false;
        } else if (l == u'h') {
            int h = hour;
            // On a 12-hour clock, hours 0 and 12 show as 12 and hour 13 shows as 1.
            if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
            out += n == 1 ? QString::number(h) : pad(h, 2);
            timeShown = true;
            // A later "m" becomes minutes; day and year tokens clear this again.
            minutesNext = true;
        } else if (l == u'n') {
            out += n == 1 ? QString::number(minute) : pad(minute, 2);
            timeShown = true;
        } else if (l == u's') {
            out += n == 1 ? QString::number(second) : pad(second, 2);
            timeShown = true;
        } else if (l == u'z') {
            // Fewer than three z's show the milliseconds unpadded, and three or more pad them to 3
            // digits.
            out += n < 3 ? QString::number(ms) : pad(ms, 3);
            timeShown = true;
        } else if ((l == u'c' || l == u't') && depth == 0) {
            const bool saved = minutesNext;
            minutesNext = false;
            if (l == u'c') {
                out += dateTimeRun(locale.shortDateFormat, value, depth + 1);
                if (millis != 0) out += u' ' + dateTimeRun(locale.longTimeFormat, value, depth + 1);
            } else {
                out += dateTimeRun(n == 1 ? locale.shortTimeFormat : locale.longTimeFormat, value, depth + 1);
            }
            minutesNext = saved;
        } else {
            // Any other letter run, and "c" or "t" inside a locale picture, is copied as it is.
            out += run.mid(i, n);
        }
        i += n;
    }
    return out;
}

// A date-time shows its short date when the day part is not 0 and its long time when there is a
// fraction. 45000.5 gives the short date, a space and the long time, and 0.25 gives only the time.
// A value of exactly 0, a failed split or a plain number falls to formatGeneral.
QString defaultText(const FormatValue& value, double number, const NumberFormatLocale& locale, bool dates1904) {
    if (value.kind == FormatValue::Kind::DateTime) {
        SectionRenderer r{locale, dates1904, DateNames::fromSettings(locale)};
        r.twelveHour = hasAmPm(locale.shortTimeFormat);
        QString text;
        if (std::trunc(number) != 0) text = r.dateTimeRun(locale.shortDateFormat, number);
        if (number != std::trunc(number)) {
            r.twelveHour = hasAmPm(locale.longTimeFormat);
            const QString time = r.dateTimeRun(locale.longTimeFormat, number);
            text = text.isEmpty() ? time : text + u' ' + time;
        }
        if (!r.failed && !text.isEmpty()) return text;
    }
    return formatGeneral(number, locale.settings.decimalSeparator);
}

// Reads a number run into a picture; returns the factor the "%" signs multiply by.
double readNumberRun(const QString& section, qsizetype& pos, QList<NumberPictureItem>& picture) {
    using Kind = NumberPictureItem::Kind;
    // Consumes characters while they belong to number runs. A quote at the very start stops the
    // run, and later quotes add their text as a literal with its backslashes removed. "E+" or "e-"
    // becomes an exponent item that records whether "+" was given. "?" is read like "#", and "*"
    // keeps the next character as a plain literal.
    double factor = 1;
    const qsizetype start = pos;
    while (pos < section.size() && isNumberRunChar(section[pos])) {
        const QChar c = section[pos];
        if (c == u'"') {
            if (pos == start) break;
            const qsizetype close = section.indexOf(u'"', pos + 1);
            const qsizetype end = close < 0 ? section.size() : close;
            QString text = section.mid(pos + 1, end - pos - 1);
            text.remove(u'\\');
            picture.append({Kind::Literal, text});
            pos = end + 1;
            continue;
        }
        if (c == u'\\' || c == u'*') {
            if (pos + 1 < section.size()) picture.append({Kind::Literal, QString(section[pos + 1])});
            pos += 2;
            continue;
        }
        if ((c == u'E' || c == u'e') && pos + 1 < section.size() && (section[pos + 1] == u'+' || section[pos + 1] == u'-')) {
            picture.append({Kind::Exponent, QString(c), section[pos + 1] == u'+'});
            pos += 2;
            continue;
        }
        switch (c.unicode()) {
        case '0': picture.append({Kind::Zero, {}}); break;
        case '#': case '?': picture.append({Kind::Hash, {}}); break;
        case '.': picture.append({Kind::Point, {}}); break;
        case ',': picture.append({Kind::Thousands, {}}); break;
        case '%':
            // Each "%" multiplies the factor by 100, so "0%%" scales by 10000.
            factor *= 100;
            picture.append({Kind::Literal, QStringLiteral("%")});
            break;
        default: picture.append({Kind::Literal, QString(c)}); break;
        }
        ++pos;
    }
    return factor;
}

RenderedValue renderNumber(const FormatValue& value, double v, const QString& format, bool dates1904,
                           const NumberFormatLocale& locale, quint32 colour) {
    RenderedValue result;
    result.colour = colour;
    const QList<Section> sections = splitSections(format, v);
    bool suppressSign = false;
    const int chosen = chooseSection(sections, v, suppressSign);
    // Negative date-times and section indexes past the list both show kOverflow.
    if (chosen < 0 || chosen >= sections.size() || (value.kind == FormatValue::Kind::DateTime && v < 0)) {
        result.text = kOverflow;
        return result;
    }
    const QString& section = sections[chosen].text;
    // An empty chosen section shows nothing: "0;-0;" gives an empty text for 0.
    if (section.isEmpty()) return result;
    // A hidden sign makes shown the absolute value; otherwise a negative value reaches the
    // pictures with its sign.
    const double shown = suppressSign && v < 0 ? -v : v;

    SectionRenderer r{locale, dates1904, DateNames::fromSettings(locale)};
    // These two tags replace the whole section with the locale's long date or long time picture,
    // rendered from the raw value. A failed split gives kBadDate.
    if (section.contains(QLatin1String("[$-F800]"), Qt::CaseInsensitive) ||
        section.contains(QLatin1String("[$-F400]"), Qt::CaseInsensitive)) {
        const bool longDate = section.contains(QLatin1String("[$-F800]"), Qt::CaseInsensitive);
        const QString picture = longDate ? locale.longDateFormat : locale.longTimeFormat;
        r.twelveHour = hasAmPm(picture);
        result.text = r.dateTimeRun(picture, v);
        result.dateShown = longDate;
        result.timeShown = !longDate;
        if (r.failed) result.text = kBadDate;
        return result;
    }
    r.twelveHour = hasAmPm(section);
    qsizetype pos = 0;
    // A colour counts only as the section's first bracket and only with an exactly matching name.
    // "[red]" is left to the loop, which skips it as an unknown bracket.
    if (section.startsWith(u'[')) {
        const qsizetype close = section.indexOf(u']');
        if (close > 0) {
            const QString name = section.mid(1, close - 1);
            for (const ColourName& c : kColours) {
                if (name == QLatin1String(c.name)) {
                    result.colour = toWindowsColour(c.rgb);
                    pos = close + 1;
                }
            }
        }
    }
    QString out;
    while (pos < section.size()) {
        const QChar c = section[pos];
        if (c == u'[') {
            qsizetype close = section.indexOf(u']', pos);
            if (close < 0) close = section.size();
            const QString inner = section.mid(pos + 1, close - pos - 1);
            // "[$text-id]" writes the text before "-" and reads up to four hex digits after it. A
            // known id swaps in that locale's month and day names and keeps AM and PM. "[$kr-41D]"
            // writes "kr" and, since 0x41D & 0x3FF is 0x1D, uses Swedish names.
            if (inner.startsWith(u'$')) {
                const qsizetype dash = inner.indexOf(u'-');
                out += dash < 0 ? inner.mid(1) : inner.mid(1, dash - 1);
                if (dash >= 0) {
                    QString hex;
                    for (qsizetype k = dash + 1; k < inner.size() && hex.size() < 4 && isxdigit(inner[k].toLatin1()); ++k) {
                        hex += inner[k];
                    }
                    bool ok = false;
                    const uint id = hex.toUInt(&ok, 16);
                    if (ok && localeOfId(id) != QLocale::c()) {
                        const DateNames named = DateNames::fromLocale(localeOfId(id));
                        r.names.shortMonths = named.shortMonths;
                        r.names.longMonths = named.longMonths;
                        r.names.shortDays = named.shortDays;
                        r.names.longDays = named.longDays;
                    }
                }
            } else if (!inner.isEmpty() && (inner[0].toLower() == u'h' || inner[0].toLower() == u'm' ||
                                            inner[0].toLower() == u's') &&
                       inner.count(inner[0]) + inner.count(inner[0].isUpper() ? inner[0].toLower() : inner[0].toUpper()) ==
                           inner.size()) {
                // A bracket of one letter h, m or s, in any case and any count, is an elapsed
                // counter: the value's whole hours, minutes or seconds, zero-padded to the
                // bracket's width. 1.5 in "[hh]" gives 36, and 0.01 in "[mmm]" gives trunc(14.4),
                // shown as "014". After "[h]", minutesNext makes a following ":mm" show minutes.
                const QChar kind = inner[0].toLower();
                const double factor = kind == u'h' ? 24 : kind == u'm' ? 1440 : 86400;
                const double elapsed = std::trunc(shown * factor);
                // Non-finite counts and counts above 1e15 give kBadDate before the qint64
                // conversion.
                if (!std::isfinite(elapsed) || std::fabs(elapsed) > 1e15) {
                    result.text = kBadDate;
                    return result;
                }
                QString digits = QString::number(qint64(std::fabs(elapsed)));
                while (digits.size() < inner.size()) digits.prepend(u'0');
                out += (elapsed < 0 ? QStringLiteral("-") : QString()) + digits;
                result.timeShown = true;
                r.minutesNext = kind == u'h';
            }
            pos = close + 1;
            continue;
        }
        if (isLiteral(c)) {
            out += c;
            ++pos;
            continue;
        }
        if (c == u'\\' || c == u'*') {
            if (pos + 1 < section.size()) out += section[pos + 1];
            pos += 2;
            continue;
        }
        // "_" writes a space in place of the next character, which it skips.
        if (c == u'_') {
            out += u' ';
            pos += 2;
            continue;
        }
        if (c == u'"') {
            const qsizetype close = section.indexOf(u'"', pos + 1);
            const qsizetype end = close < 0 ? section.size() : close;
            out += section.mid(pos + 1, end - pos - 1);
            pos = end + 1;
            continue;
        }
        if (isDateRunChar(c)) {
            qsizetype end = pos;
            while (end < section.size() && isDateRunChar(section[end])) end += section[end] == u'\\' ? 2 : 1;
            // The whole run of date characters, backslash pairs included, goes to one dateTimeRun
            // call, so an "m" can see the hours or seconds around it. A backslash at the very end
            // may step past the text, hence the min.
            end = std::min(end, section.size());
            out += r.dateTimeRun(section.mid(pos, end - pos), shown);
            if (r.failed) {
                result.text = kBadDate;
                return result;
            }
            pos = end;
            continue;
        }
        // Fraction pictures are tried before plain number runs.
        if (FractionPicture fraction; readFractionPicture(section, pos, fraction)) {
            out += renderFraction(fraction, shown, locale.settings.thousandSeparator);
            continue;
        }
        if (isNumberRunChar(c)) {
            QList<NumberPictureItem> picture;
            // The "%" factor applies before rendering: 0.25 in "0%" renders 25 followed by "%".
            const double factor = readNumberRun(section, pos, picture);
            out += renderNumberPicture(picture, shown * factor, locale.settings.decimalSeparator,
                                       locale.settings.thousandSeparator);
            continue;
        }
        // Nothing here is understood: the value's own text.
        result.text = defaultText(value, shown, locale, dates1904);
        // A character no branch takes drops what was built and shows the value's default text. An
        // example is the "G" of "General" when no fraction picture starts there, since none of the
        // character sets lists "G". Flags set by elapsed counters are cleared along with it.
        result.dateShown = result.timeShown = false;
        return result;
    }
    result.text = out;
    // Elapsed counters set result.timeShown directly, and the renderer's flags are merged in here.
    result.dateShown = result.dateShown || r.dateShown;
    result.timeShown = result.timeShown || r.timeShown;
    return result;
}

RenderedValue renderText(const QString& text, const QString& format, quint32 colour) {
    RenderedValue result{text, colour};
    // Conditions play no part for texts, so the split uses 0. The fourth section is used when
    // there are four, otherwise the first.
    QList<Section> sections = splitSections(format, 0);
    const bool fourth = sections.size() == 4;
    const QString section = sections[fourth ? 3 : 0].text;
    qsizetype pos = 0;
    quint32 named = colour;
    bool hasColour = false;
    if (section.startsWith(u'[')) {
        const qsizetype close = section.indexOf(u']');
        if (close > 0) {
            const QString name = section.mid(1, close - 1);
            for (const ColourName& c : kColours) {
                if (name == QLatin1String(c.name)) {
                    named = toWindowsColour(c.rgb);
                    hasColour = true;
                    pos = close + 1;
                }
            }
        }
    }
    // A first section without "@" leaves the text unchanged. Its colour applies only when nothing,
    // or only "General", follows it: "[Red]General" turns the text red and "[Red]0" does not.
    if (!fourth && !section.contains(u'@')) {
        const QString rest = section.mid(pos).trimmed();
        if (hasColour && (rest.isEmpty() || rest.compare(QLatin1String("GENERAL"), Qt::CaseInsensitive) == 0)) {
            result.colour = named;
        }
        return result;
    }
    // From here on, the section's colour applies even if the walk gives up below.
    result.colour = named;
    QString out;
    while (pos < section.size()) {
        const QChar c = section[pos];
        if (c == u'[') {
            qsizetype close = section.indexOf(u']', pos);
            if (close < 0) close = section.size();
            // "[$text-id]" writes only its text, and unlike with numbers no locale names are
            // swapped. Other brackets are dropped.
            if (section.mid(pos + 1, 1) == QLatin1String("$")) {
                const QString inner = section.mid(pos + 2, close - pos - 2);
                const qsizetype dash = inner.indexOf(u'-');
                out += dash < 0 ? inner : inner.left(dash);
            }
            pos = close + 1;
        } else if (isLiteral(c)) {
            out += c;
            ++pos;
        } else if (c == u'\\' || c == u'*') {
            if (pos + 1 < section.size()) out += section[pos + 1];
            pos += 2;
        } else if (c == u'_') {
            out += u' ';
            pos += 2;
        } else if (c == u'"') {
            const qsizetype close = section.indexOf(u'"', pos + 1);
            const qsizetype end = close < 0 ? section.size() : close;
            out += section.mid(pos + 1, end - pos - 1);
            pos = end + 1;
        } else if (c == u'@') {
            out += text;
            ++pos;
        } else {
            return result;  // the text unchanged
        }
    }
    result.text = out;
    return result;
}

}  // namespace

RenderedValue RenderNumberFormat(const FormatValue& value, const QString& format, bool dates1904,
                                 const NumberFormatLocale& locale, quint32 colour) {
    // Booleans ignore the format and always read TRUE or FALSE. With an empty format, texts show
    // as they are and numbers go through defaultText.
    switch (value.kind) {
    case FormatValue::Kind::Empty:
        return {QString(), colour};
    case FormatValue::Kind::Boolean:
        return {value.boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), colour};
    case FormatValue::Kind::Text:
        if (format.isEmpty()) return {value.text, colour};
        return renderText(value.text, format, colour);
    case FormatValue::Kind::Number:
    case FormatValue::Kind::DateTime:
        if (format.isEmpty()) return {defaultText(value, value.number, locale, dates1904), colour};
        return renderNumber(value, value.number, format, dates1904, locale, colour);
    }
    // Reached only for a kind outside the listed enumerators.
    return {QString(), colour};
}

DateTimeShown NumberFormatShowsDateTime(const QString& format, const NumberFormatLocale& locale) {
    // A positive sample picks the first section of a format without conditions, so the answer
    // describes that section. No 1904 offset is applied.
    const RenderedValue r = RenderNumberFormat(FormatValue::fromNumber(10), format, false, locale);
    return {r.dateShown, r.timeShown};
}

}  // namespace tabulon
