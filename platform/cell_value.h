#pragma once

#include <QString>

namespace tabulon {

// The value of a cell or of a formula: empty, a double, a text or a date-time
// (days since 30 December 1899, the time of day as the fraction).
class CellValue {
public:
    enum class Type : unsigned char { Empty, Number, Text, DateTime };

    CellValue() = default;
    static CellValue number(double d) { CellValue v; v.type_ = Type::Number; v.number_ = d; return v; }
    static CellValue text(QString s) { CellValue v; v.type_ = Type::Text; v.text_ = std::move(s); return v; }
    static CellValue dateTime(double d) { CellValue v; v.type_ = Type::DateTime; v.number_ = d; return v; }

    Type type() const { return type_; }
    bool isEmpty() const { return type_ == Type::Empty; }
    bool isNumber() const { return type_ == Type::Number; }
    bool isText() const { return type_ == Type::Text; }
    bool isDateTime() const { return type_ == Type::DateTime; }
    // Numbers and date-times are numeric; an empty value reads as 0.
    bool isNumeric() const { return type_ == Type::Number || type_ == Type::DateTime; }

    double toDouble() const { return isNumeric() ? number_ : 0.0; }
    const QString& toText() const { return text_; }

    bool operator==(const CellValue& o) const {
        if (type_ != o.type_) return false;
        if (type_ == Type::Text) return text_ == o.text_;
        if (type_ == Type::Empty) return true;
        return number_ == o.number_;
    }

private:
    Type type_ = Type::Empty;
    double number_ = 0.0;
    QString text_;
};

}  // namespace tabulon
