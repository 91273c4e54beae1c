#include "platform/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tabulon {

namespace {

constexpr qsizetype kMaxNumberChars = 400;

}  // namespace

bool parseDecimal(QStringView text, double& out) {
    text = text.trimmed();
    if (text.isEmpty() || text.size() > kMaxNumberChars) return false;
    char buf[kMaxNumberChars + 1];
    qsizetype n = 0;
    qsizetype i = 0;
    if (text[0] == u'+' || text[0] == u'-') {
        if (text[0] == u'-') buf[n++] = '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        buf[n++] = char(text[i].unicode());
        ++i;
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == u'.') {
        buf[n++] = '.';
        ++i;
        while (i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9') {
            buf[n++] = char(text[i].unicode());
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        buf[n++] = 'e';
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            buf[n++] = char(text[i].unicode());
            ++i;
        }
        int expDigits = 0;
        while (i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9') {
            buf[n++] = char(text[i].unicode());
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) return false;
    }
    if (i != text.size()) return false;
    double value = 0;
    const auto result = std::from_chars(buf, buf + n, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, which is no number; underflow reads as 0.
        bool tiny = false;
        for (qsizetype k = 0; k < n; ++k) {
            if (buf[k] == 'e') { tiny = buf[k + 1] == '-'; break; }
        }
        if (!tiny) return false;
        value = 0;
    } else if (result.ec != std::errc() || result.ptr != buf + n) {
        return false;
    }
    out = value;
    return true;
}

QString canonicalNumberText(double d) {
    if (!std::isfinite(d) || std::fabs(d) >= 1e16) return QString();
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (result.ec != std::errc()) return QString();
    return QString::fromLatin1(buf, result.ptr - buf);
}

bool readCanonicalNumber(QStringView text, double& out) {
    // Cheap shape check first: only "-", digits and one "." can be canonical.
    if (text.isEmpty() || text.size() > 40) return false;
    qsizetype i = text[0] == u'-' ? 1 : 0;
    if (i == text.size()) return false;
    for (qsizetype k = i; k < text.size(); ++k) {
        const char16_t c = text[k].unicode();
        if ((c < '0' || c > '9') && c != '.') return false;
    }
    char buf[48];
    for (qsizetype k = 0; k < text.size(); ++k) buf[k] = char(text[k].unicode());
    double value = 0;
    const auto result = std::from_chars(buf, buf + text.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != buf + text.size()) return false;
    // Up to 15 digits in normal form (no leading zero before other digits, no trailing zero
    // after the point) are the shortest form of their double: two such decimals never share one.
    {
        const qsizetype start = i;
        qsizetype digits = 0;
        qsizetype dot = -1;
        for (qsizetype k = start; k < text.size(); ++k) {
            if (buf[k] == '.') dot = k;
            else ++digits;
        }
        const bool leadingZero = buf[start] == '0' && text.size() > start + 1 && buf[start + 1] != '.';
        const bool pointAtEdge = dot == start || dot == text.size() - 1;
        const bool trailingZero = dot >= 0 && buf[text.size() - 1] == '0';
        if (digits <= 15 && !leadingZero && !pointAtEdge && !trailingZero) {
            out = value;
            return true;
        }
    }
    char back[64];
    const auto written = std::to_chars(back, back + sizeof back, value, std::chars_format::fixed);
    if (written.ec != std::errc()) return false;
    if (written.ptr - back != text.size()) return false;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (back[k] != buf[k]) return false;
    }
    out = value;
    return true;
}

QString formatGeneral(double d, QChar decimalSeparator) {
    if (std::isnan(d)) return QStringLiteral("NAN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (d == 0) d = 0;  // no "-0"
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    QString s = QString::fromLatin1(buf, result.ptr - buf);
    if (decimalSeparator != u'.') s.replace(u'.', decimalSeparator);
    return s;
}

QString formatShortest(double d) {
    if (d == 0) d = 0;
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, d);
    return QString::fromLatin1(buf, result.ptr - buf);
}

std::size_t writeRoundTrip(double d, char* out) {
    if (d == 0) d = 0;
    // Plain notation where the shortest scientific form's exponent is -4 to 15. That exponent is
    // the decimal magnitude of the double itself (a shortest form reads back as the same double,
    // so it never rounds up to the next power of ten unless that is the double), and the doubles
    // nearest 1E-4 and 1E16 lie on the right sides of those bounds: compared without formatting.
    const double magnitude = std::fabs(d);
    // A whole number below 1E15 is its digits: written as an integer, which is the same text.
    if (magnitude < 1e15 && d == std::trunc(d)) {
        return std::size_t(std::to_chars(out, out + kRoundTripChars, static_cast<long long>(d)).ptr - out);
    }
    const bool plain = d == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    const auto result =
        std::to_chars(out, out + kRoundTripChars, d, plain ? std::chars_format::fixed : std::chars_format::scientific);
    return std::size_t(result.ptr - out);
}

QString formatRoundTrip(double d) {
    char buf[kRoundTripChars];
    return QString::fromLatin1(buf, qsizetype(writeRoundTrip(d, buf)));
}

bool IsPlainNumber(QStringView text, QChar decimal, QChar thousand) {
    if (text.isEmpty()) return false;
    qsizetype i = text[0] == u'-' ? 1 : 0;
    bool digit = false;
    bool grouped = false;
    qsizetype groupDigits = 0;  // digits since the start of the integer part or the last separator
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            digit = true;
            ++groupDigits;
        } else if (c == thousand) {
            // A separator follows a group of one to three digits, or of exactly three after another separator.
            if (groupDigits == 0 || groupDigits > 3 || (grouped && groupDigits != 3)) return false;
            grouped = true;
            groupDigits = 0;
        } else {
            break;
        }
    }
    // The last group before the decimal separator (or the end) has exactly three digits.
    if (grouped && groupDigits != 3) return false;
    if (i < text.size() && text[i] == decimal) {
        for (++i; i < text.size(); ++i) {
            if (text[i] < u'0' || text[i] > u'9') return false;
            digit = true;
        }
    }
    // Without a digit it is no number: a lone separator must not be normalised away.
    return i == text.size() && digit;
}

QString NumberTextForParsing(QStringView text, QChar decimal, QChar thousand) {
    QString t = text.toString();
    if (!thousand.isNull() && t.contains(thousand)) {
        // White space and a plus sign around the digits do not change what the groups are.
        QStringView digits = QStringView(t).trimmed();
        if (digits.startsWith(u'+')) digits = digits.mid(1);
        if (!IsPlainNumber(digits, decimal, thousand)) return {};
        t.remove(thousand);
    }
    if (decimal != u'.') t.replace(decimal, u'.');
    return t;
}

}  // namespace tabulon
