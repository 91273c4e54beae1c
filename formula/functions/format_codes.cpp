/*
 * Formats values with spreadsheet number format codes and date-time codes. A number code is parsed
 * once per thread into up to three sections, for positive, negative and zero values. Each section
 * is split into integer, fraction and exponent-tail parts made of 0 and # placeholders and literal
 * text. FormatWithNumberCode picks the section by sign, and writeSection fills it from digits
 * rounded by roundedDigits or from scientific digits. A date-time code is read directly: the
 * serial is split into a date and a second of the day, then each letter run, separator and quoted
 * text is written in turn; IsDateTimeCode tells the two kinds of code apart.
 */
#include "formula/functions/format_codes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include <QDate>
#include <QVarLengthArray>

#include "formula/value_reader.h"

namespace tabulon {

namespace {

// ---- number codes -----------------------------------------------------------------

struct CodePart {
    // Zero is 0, which shows a digit even when that digit is 0; Hash is #, which shows one only
    // when needed; Literal parts carry text.
    enum Kind : unsigned char { Zero, Hash, Literal } kind;
    QString text;  // literals only
};

struct NumberSection {
    std::vector<CodePart> integer;   // before the decimal point: placeholders and literals
    std::vector<CodePart> fraction;  // after it, up to the exponent
    std::vector<CodePart> tail;      // after the exponent's digits
    bool point = false;
    bool grouping = false;
    int integerPlaceholders = 0;
    int integerZeros = 0;
    int fractionPlaceholders = 0;
    // The last 0 in the fraction sets the minimum number of fraction digits shown: in 0.0## it is
    // index 0, so at least one digit is shown.
    int lastFractionZero = -1;  // index among the fraction placeholders, -1 for none
    bool scientific = false;
    bool exponentAlwaysSigned = false;  // "E+" rather than "E-"
    QChar exponentLetter = u'E';
    int exponentDigits = 0;
};

struct NumberCode {
    std::vector<NumberSection> sections;
};

// Adjacent literal characters merge into one part, so writing walks fewer parts.
void appendLiteral(std::vector<CodePart>& parts, QChar c) {
    if (!parts.empty() && parts.back().kind == CodePart::Literal) parts.back().text += c;
    else parts.push_back(CodePart{CodePart::Literal, QString(c)});
}

void appendLiteral(std::vector<CodePart>& parts, QStringView text) {
    if (text.isEmpty()) return;
    if (!parts.empty() && parts.back().kind == CodePart::Literal) parts.back().text += text;
    else parts.push_back(CodePart{CodePart::Literal, text.toString()});
}

// Fails on an unclosed quote or a fourth section; every other unrecognised character becomes
// literal text.
bool parseNumberCode(QStringView code, NumberCode& out) {
    out.sections.assign(1, NumberSection{});
    NumberSection* s = &out.sections.back();
    enum { Integer, Fraction, Tail } where = Integer;
    auto parts = [&]() -> std::vector<CodePart>& {
        return where == Integer ? s->integer : where == Fraction ? s->fraction : s->tail;
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        // Text in double or single quotes is copied literally, placeholder characters included.
        if (c == u'"' || c == u'\'') {
            const qsizetype close = code.indexOf(c, i + 1);
            if (close < 0) return false;
            appendLiteral(parts(), code.mid(i + 1, close - i - 1));
            i = close;
            continue;
        }
        if (c == u';') {
            // At most three sections: positive;negative;zero.
            if (out.sections.size() == 3) return false;
            out.sections.push_back(NumberSection{});
            s = &out.sections.back();
            where = Integer;
            continue;
        }
        // In the tail after an exponent, 0 and # are just text.
        if ((c == u'0' || c == u'#') && where != Tail) {
            const bool zero = c == u'0';
            parts().push_back(CodePart{zero ? CodePart::Zero : CodePart::Hash, {}});
            if (where == Integer) {
                ++s->integerPlaceholders;
                if (zero) ++s->integerZeros;
            } else {
                if (zero) s->lastFractionZero = s->fractionPlaceholders;
                ++s->fractionPlaceholders;
            }
            continue;
        }
        // Only the first point counts; a later one falls in the fraction and is literal.
        if (c == u'.' && where == Integer) {
            s->point = true;
            where = Fraction;
            continue;
        }
        // A comma anywhere before the point only turns on grouping and shows nothing itself; after
        // the point it is literal.
        if (c == u',' && where == Integer) {
            s->grouping = true;
            continue;
        }
        // E or e starts an exponent only when followed by a sign and a 0. In 0.00E+00 it sets two
        // exponent digits and a sign that is always shown; a bare E stays literal.
        if ((c == u'E' || c == u'e') && where != Tail && !s->scientific && i + 2 < code.size() &&
            (code[i + 1] == u'+' || code[i + 1] == u'-') && code[i + 2] == u'0') {
            s->scientific = true;
            s->exponentLetter = c;
            s->exponentAlwaysSigned = code[i + 1] == u'+';
            i += 2;
            while (i < code.size() && code[i] == u'0') {
                ++s->exponentDigits;
                ++i;
            }
            // Steps back onto the last zero, since the loop's ++i moves past it.
            --i;
            where = Tail;
            continue;
        }
        appendLiteral(parts(), c);
    }
    return true;
}

// The parse of the code used last: a formula filled down formats every row with the same code.
const NumberCode* cachedNumberCode(QStringView code) {
    // Each thread keeps its own copy, so threads formatting at the same time do not share the
    // parse. A failed parse is remembered too and gives nullptr until the code changes. The
    // returned pointer is good only until the next call on this thread.
    thread_local QString lastText;
    thread_local NumberCode last;
    thread_local bool valid = false;
    thread_local bool parsedOk = false;
    if (!valid || lastText != code) {
        lastText = code.toString();
        parsedOk = parseNumberCode(code, last);
        valid = true;
    }
    return parsedOk ? &last : nullptr;
}

// The decimal digits of a finite value >= 0 with `decimals` fraction digits, the last rounded half
// away from zero from the shortest text that reads back as the value (2.675 gives 2.68, as typed).
// whole receives the integer digits without leading zeros, fraction exactly `decimals` digits.
struct Digits {
    std::array<char, 400> whole{};
    int wholeCount = 0;
    std::array<char, 400> fraction{};
    int fractionCount = 0;
};

// Rounds from the shortest round-trip decimal text, not from the binary value: 2.675 is stored
// slightly below 2.675 but is written 2.675, so it gives 2.68.
void roundedDigits(double value, int decimals, Digits& d) {
    std::array<char, 400> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // A failed conversion gives length 0, which yields all-zero digits.
    const int length = written.ec == std::errc() ? int(written.ptr - text.data()) : 0;
    int point = length;
    for (int k = 0; k < length; ++k) {
        if (text[std::size_t(k)] == '.') {
            point = k;
            break;
        }
    }
    std::array<char, 800> all{};  // integer digits then exactly `decimals` fraction digits
    int n = 0;
    for (int k = 0; k < point; ++k) all[std::size_t(n++)] = text[std::size_t(k)];
    const int wholeCount = n;
    bool up = false;
    for (int k = 0; k < decimals; ++k) {
        const int at = point + 1 + k;
        all[std::size_t(n++)] = at < length ? text[std::size_t(at)] : '0';
    }
    // Rounds half up on the first dropped digit only; later digits are not looked at.
    if (point + 1 + decimals < length) up = text[std::size_t(point + 1 + decimals)] >= '5';
    int carryInto = wholeCount;
    // A carry can ripple all the way: for 9.995 with 2 decimals, the digits 999 become 000, then a
    // leading 1 is inserted, giving whole 10 and fraction 00.
    if (up) {
        int k = n - 1;
        while (k >= 0 && all[std::size_t(k)] == '9') all[std::size_t(k--)] = '0';
        if (k >= 0) {
            ++all[std::size_t(k)];
        } else {
            std::move_backward(all.begin(), all.begin() + n, all.begin() + n + 1);
            all[0] = '1';
            ++n;
            ++carryInto;
        }
    }
    // Leading zeros go, so a value below 1 has wholeCount 0: 0.25 with one decimal gives an empty
    // whole part and fraction 3.
    int start = 0;
    while (start < carryInto && all[std::size_t(start)] == '0') ++start;
    d.wholeCount = carryInto - start;
    std::copy(all.begin() + start, all.begin() + carryInto, d.whole.begin());
    d.fractionCount = decimals;
    std::copy(all.begin() + carryInto, all.begin() + carryInto + decimals, d.fraction.begin());
}

// Writes the integer placeholders right to left; the leftmost one takes every digit left over.
void writeInteger(const NumberSection& s, const char* digits, int count, const LocaleSettings& locale, QString& out) {
    // The text is built reversed and turned round at the end, so separators can be counted from
    // the units. For #,##0 and 1234567, the three right placeholders take 7, 6 and 5, then the
    // leftmost takes 1234, giving 1,234,567.
    QVarLengthArray<QChar, 128> reversed;
    int used = 0;  // digits written, from the units on
    int placeholdersLeft = s.integerPlaceholders;
    auto putDigit = [&](char digit) {
        // A separator comes after every third digit written, padding zeros included, so 0,000
        // shows 5 as 0,005.
        if (s.grouping && used > 0 && used % 3 == 0) reversed.append(locale.thousandSeparator);
        reversed.append(QChar(digit));
        ++used;
    };
    for (auto part = s.integer.rbegin(); part != s.integer.rend(); ++part) {
        if (part->kind == CodePart::Literal) {
            // Literal characters are added reversed too, so they come out in their own order.
            for (auto c = part->text.crbegin(); c != part->text.crend(); ++c) reversed.append(*c);
            continue;
        }
        --placeholdersLeft;
        // The leftmost placeholder writes every remaining digit, so 000 shows 12345 in full.
        if (placeholdersLeft == 0) {
            if (used < count) {
                while (used < count) putDigit(digits[count - 1 - used]);
            } else if (part->kind == CodePart::Zero) {
                putDigit('0');
            }
        } else if (used < count) {
            putDigit(digits[count - 1 - used]);
        } else if (part->kind == CodePart::Zero) {
            putDigit('0');
        }
    }
    std::reverse(reversed.begin(), reversed.end());
    out.append(reversed.constData(), reversed.size());
}

// digits holds count digits; placeholders past them show 0.
void writeFraction(const NumberSection& s, const char* digits, int count, QString& out) {
    auto digitAt = [&](int k) { return k < count ? digits[k] : '0'; };
    int lastShown = s.lastFractionZero;  // # shows a digit up to the last one that is not 0
    // Starting from the last 0 placeholder, this finds the rightmost non-zero digit among the #
    // places: 0.0## shows 1.5 as 1.5 and 1.25 as 1.25.
    for (int k = std::min(s.fractionPlaceholders, count) - 1; k > lastShown; --k) {
        if (digits[k] != '0') {
            lastShown = k;
            break;
        }
    }
    int index = 0;
    for (const CodePart& part : s.fraction) {
        if (part.kind == CodePart::Literal) {
            out += part.text;
            continue;
        }
        // Placeholders past lastShown are dropped, but literals after them are still written.
        if (index <= lastShown) out += QChar(digitAt(index));
        ++index;
    }
}

void writeLiterals(const std::vector<CodePart>& parts, QString& out) {
    for (const CodePart& part : parts) {
        if (part.kind == CodePart::Literal) out += part.text;
    }
}

bool hasNonZeroDigit(const char* digits, int count) {
    return std::any_of(digits, digits + count, [](char c) { return c != '0'; });
}

// A value of 0 written where every integer placeholder is "#" still shows one "0".
NumberSection zeroShown(const NumberSection& s) {
    // The rightmost placeholder becomes a 0, so #.## writes zero as 0 followed by the point.
    NumberSection copy = s;
    for (auto part = copy.integer.rbegin(); part != copy.integer.rend(); ++part) {
        if (part->kind != CodePart::Literal) {
            part->kind = CodePart::Zero;
            ++copy.integerZeros;
            break;
        }
    }
    return copy;
}

// Writes the magnitude with one section; true when some digit shown is not 0.
bool writeSection(const NumberSection& section, double magnitude, const LocaleSettings& locale, QString& out) {
    const NumberSection* s = &section;
    // A section without placeholders is plain text, such as a quoted word as the zero section. It
    // returns false, so no minus sign is added.
    if (s->integerPlaceholders == 0 && s->fractionPlaceholders == 0 && !s->scientific) {
        writeLiterals(s->integer, out);  // a code without placeholders is text
        writeLiterals(s->fraction, out);
        return false;
    }
    if (s->scientific) {
        // to_chars puts one digit before the point, so extra integer placeholders lower the
        // exponent instead. 12345 gives 1.23E+04 under 0.00E+00, and the same mantissa 123 gives
        // 12.3E+3 under 00.0E+0.
        const int wholeDigits = std::max(1, s->integerPlaceholders);
        const int precision = std::min(wholeDigits - 1 + s->fractionPlaceholders, 300);
        std::array<char, 400> text{};
        const auto written = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                           std::chars_format::scientific, precision);
        const int length = int(written.ptr - text.data());
        std::array<char, 400> mantissa{};
        int m = 0;
        int k = 0;
        for (; k < length && text[std::size_t(k)] != 'e'; ++k) {
            if (text[std::size_t(k)] != '.') mantissa[std::size_t(m++)] = text[std::size_t(k)];
        }
        int exponent = 0;
        // The exponent text follows the e; a leading + is skipped for from_chars, which reads a -
        // by itself.
        std::from_chars(text.data() + k + 1 + (text[std::size_t(k + 1)] == '+' ? 1 : 0), text.data() + length, exponent);
        // Zero keeps exponent 0 rather than getting a negative one.
        if (magnitude != 0) exponent -= wholeDigits - 1;
        writeInteger(*s, mantissa.data(), wholeDigits, locale, out);
        if (s->point) out += locale.decimalSeparator;
        writeFraction(*s, mantissa.data() + wholeDigits, std::max(0, m - wholeDigits), out);
        out += s->exponentLetter;
        if (exponent < 0) out += u'-';
        else if (s->exponentAlwaysSigned) out += u'+';
        out += QString::number(std::abs(exponent)).rightJustified(s->exponentDigits, u'0');
        writeLiterals(s->tail, out);
        return hasNonZeroDigit(mantissa.data(), m);
    }
    Digits d;
    // Decimals are capped so the digit buffers cannot overflow.
    roundedDigits(magnitude, std::min(s->fractionPlaceholders, 340), d);
    NumberSection zero;
    // A value that rounds to zero in every shown place, under a code whose integer places are all
    // #, uses the zeroShown copy.
    if (d.wholeCount == 0 && s->integerZeros == 0 && s->integerPlaceholders > 0 &&
        !hasNonZeroDigit(d.fraction.data(), d.fractionCount)) {
        zero = zeroShown(*s);
        s = &zero;
    }
    if (s->integerPlaceholders > 0) {
        writeInteger(*s, d.whole.data(), d.wholeCount, locale, out);
    } else {
        writeLiterals(s->integer, out);
        // With no integer placeholders, as in .00, the integer literals come first and the whole
        // digits follow without grouping, so 12.5 shows as 12.50.
        out += QString::fromLatin1(d.whole.data(), d.wholeCount);
    }
    if (s->point) out += locale.decimalSeparator;
    writeFraction(*s, d.fraction.data(), d.fractionCount, out);
    writeLiterals(s->tail, out);
    // This result decides the minus sign: -0.001 under 0.00 shows 0.00, not -0.00.
    return d.wholeCount > 0 || hasNonZeroDigit(d.fraction.data(), d.fractionCount);
}

// ---- date-time codes ------------------------------------------------------------------

QString padded(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

// An index outside the list gives an empty name.
QString nameAt(const QStringList& names, int index) {
    return index >= 0 && index < names.size() ? names[index] : QString();
}

bool isDateTimeLetter(QChar c) {
    switch (c.toLower().unicode()) {
    case 'd': case 'm': case 'y': case 'h': case 'n': case 's': return true;
    default: return false;
    }
}

}  // namespace

bool FormatWithNumberCode(double value, QStringView code, const LocaleSettings& locale, QString& out) {
    out.clear();
    const NumberCode* parsed = cachedNumberCode(code);
    if (!parsed || !std::isfinite(value)) return false;
    const auto& sections = parsed->sections;
    const NumberSection* section = &sections[0];
    bool ownSign = false;  // the negative section writes the value without a minus sign
    // The negative section, when present, writes the magnitude without a minus; the third section
    // serves only an exact zero.
    if (value < 0 && sections.size() >= 2) {
        section = &sections[1];
        ownSign = true;
    } else if (value == 0 && sections.size() == 3) {
        section = &sections[2];
    }
    out.reserve(32);
    const bool shown = writeSection(*section, std::fabs(value), locale, out);
    // With a single section, the minus is added only when some shown digit is not 0.
    if (value < 0 && !ownSign && shown) out.prepend(u'-');
    return true;
}

bool IsDateTimeCode(QStringView code) {
    // A code holding #, $ or 0 is numeric. Otherwise, from the second character on, a date or time
    // letter, a colon, or an a or p followed by m marks it as date-time.
    if (code.contains(u'#') || code.contains(u'$') || code.contains(u'0')) return false;
    for (qsizetype i = 1; i < code.size(); ++i) {
        const QChar c = code[i].toLower();
        if (c == u'd' || c == u'm' || c == u'y' || c == u's' || c == u'h' || c == u':') return true;
        if (i + 1 < code.size() && code[i + 1].toLower() == u'm' && (c == u'a' || c == u'p')) return true;
    }
    return false;
}

bool FormatWithDateTimeCode(double serial, QStringView code, const LocaleSettings& locale, QString& out) {
    out.clear();
    if (!std::isfinite(serial)) return false;
    // Rounded to the second, the smallest unit a code shows.
    double seconds = std::round(serial * 86400.0);
    // Seconds are rounded before days are split off, so 0.99999999 becomes second 0 of day 1
    // instead of showing 23:59:59.
    double days = std::floor(seconds / 86400.0);
    // Days out of range fail before SerialToDate is asked.
    if (days < kFirstSerialDate || days > kLastSerialDate) return false;
    const int secondOfDay = int(seconds - days * 86400.0);
    const QDate date = SerialToDate(days);
    if (!date.isValid()) return false;
    const int hour = secondOfDay / 3600;
    const int minute = secondOfDay / 60 % 60;
    const int second = secondOfDay % 60;
    bool twelveHour = false;
    // Any AM/PM in the code, found before writing starts, switches every h to the 12-hour clock.
    for (qsizetype i = 0; i + 5 <= code.size(); ++i) {
        if (code.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0) twelveHour = true;
    }
    bool afterHour = false;  // m and mm are minutes right after h or hh
    for (qsizetype i = 0; i < code.size();) {
        const QChar c = code[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype close = code.indexOf(c, i + 1);
            // An unclosed quote fails, leaving what was written so far in out.
            if (close < 0) return false;
            out += code.mid(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        if (code.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0) {
            out += hour < 12 ? locale.amText : locale.pmText;
            i += 5;
            continue;
        }
        if (!isDateTimeLetter(c)) {
            // / and : become the locale's separators; other characters are copied unchanged.
            if (c == u'/') out += locale.dateSeparator;
            else if (c == u':') out += locale.timeSeparator;
            else out += c;
            ++i;
            continue;
        }
        const QChar letter = c.toLower();
        qsizetype run = 1;
        while (i + run < code.size() && code[i + run].toLower() == letter) ++run;
        // Only a letter ends the minute reading: in h:mm the colon keeps it, so mm means minutes,
        // while in dd/mm it means the month.
        const bool wasAfterHour = afterHour;
        afterHour = false;
        switch (letter.unicode()) {
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, so % 7 gives Sunday index 0 in the
        // name lists. d and dd give the day number; ddd and longer give names.
        case 'd':
            if (run == 1) out += QString::number(date.day());
            else if (run == 2) out += padded(date.day(), 2);
            else out += nameAt(run == 3 ? locale.shortDayNames : locale.longDayNames, date.dayOfWeek() % 7);
            break;
        case 'm':
            if (wasAfterHour && run <= 2) out += run == 1 ? QString::number(minute) : padded(minute, 2);
            else if (run == 1) out += QString::number(date.month());
            else if (run == 2) out += padded(date.month(), 2);
            else out += nameAt(run == 3 ? locale.shortMonthNames : locale.longMonthNames, date.month() - 1);
            break;
        case 'y':
            // y and yy give two digits, while yyy and longer give the four-digit year, so 2024
            // gives 24 or 2024.
            out += run <= 2 ? padded(date.year() % 100, 2) : padded(date.year(), 4);
            break;
        case 'h': {
            // On the 12-hour clock, hour 0 shows as 12 and hour 13 as 1.
            const int shownHour = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
            out += run == 1 ? QString::number(shownHour) : padded(shownHour, 2);
            afterHour = true;
            break;
        }
        case 'n': out += run == 1 ? QString::number(minute) : padded(minute, 2); break;
        case 's': out += run == 1 ? QString::number(second) : padded(second, 2); break;
        default: break;
        }
        i += run;
    }
    return true;
}

}  // namespace tabulon
