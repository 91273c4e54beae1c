#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

#include "formula/functions/libraries/free_notice.h"

namespace tabulon {

class TAdvSpreadGrid;

// The numbers a library function is called with, in argument order (ranges expanded).
class TParamList {
public:
    TParamList() = default;
    explicit TParamList(std::vector<double> items) : items_(std::move(items)) {}
    void Add(double value) { items_.push_back(value); }
    double GetItem(int index) const { return items_[std::size_t(index)]; }
    void SetItem(int index, double value) { items_[std::size_t(index)] = value; }
    int Count() const { return int(items_.size()); }
    const std::vector<double>& Items() const { return items_; }

private:
    std::vector<double> items_;
};

// A function library: answers whether it knows a constant or function (names arrive in upper
// case) and computes it. Errors are the evaluator's error types; ErrParam, when not 0, is shown
// as "Param " N.
class TMathLib {
public:
    TMathLib() = default;
    TMathLib(const TMathLib&) = delete;
    TMathLib& operator=(const TMathLib&) = delete;
    virtual ~TMathLib() { freeNotice_.NotifyFreed(); }

    virtual bool HandlesConstant(const QString& constant) const;
    virtual double GetConstant(const QString& constant) const;
    virtual bool HandlesFunction(const QString& funcName) const;
    virtual bool HandlesStrFunction(const QString& funcName) const;
    virtual double CalcFunction(const QString& funcName, const TParamList& params, int& errParam, int& errType) const;
    virtual void CalcStrFunction(const QString& funcName, const QStringList& params, QString& result, int& errParam,
                                 int& errType) const;
    // The HTML hint shown while the function's arguments are typed; empty for none.
    virtual QString GetEditHint(const QString& funcName, int paramIndex) const;
    // The text of a library's own error numbers (above 100).
    QString GetErrorMessage(int errType) const;

    FreeNotifier& FreeNotice() const { return freeNotice_; }

private:
    mutable FreeNotifier freeNotice_;
};

// How the first library of a binder that knows a name handles it.
enum class LibraryKind : std::uint8_t { None, Constant, Function, StrFunction };
struct LibraryResolution {
    int library = -1;  // index in the binder's list
    LibraryKind kind = LibraryKind::None;
};

// An ordered list of libraries, asked in order before the built-in functions. A library that is
// destroyed leaves the list.
class TLibBinder final : private FreeWatcher {
public:
    TLibBinder() = default;
    TLibBinder(const TLibBinder&) = delete;
    TLibBinder& operator=(const TLibBinder&) = delete;
    ~TLibBinder();

    void Add(TMathLib* library);
    void Remove(int index);
    void Clear();
    int Count() const { return int(libs_.size()); }
    TMathLib* Lib(int index) const { return libs_[std::size_t(index)].lib; }

    // The first library that knows the upper-case name: as a constant, a function or a text function.
    LibraryResolution Resolve(const QString& upperName) const;
    // Changes with every change of the list, and differs between binders (never 0), so a formula
    // parsed with one state of the list knows whether its resolved names still hold.
    std::uint64_t Stamp() const { return stamp_; }

    FreeNotifier& FreeNotice() const { return freeNotice_; }

private:
    void Freed(const FreeNotifier* notifier) override;
    void changed();
    struct Item {
        TMathLib* lib;
        FreeNotifier* notice;
    };
    std::vector<Item> libs_;
    std::uint64_t stamp_ = NextStamp();
    mutable FreeNotifier freeNotice_;
    static std::uint64_t NextStamp();
};

// The stamp of a binder, 0 for none.
inline std::uint64_t LibraryStamp(const TLibBinder* binder) { return binder ? binder->Stamp() : 0; }

// Grids listed under names; a grid that is destroyed leaves the list.
class TGridBinder final : private FreeWatcher {
public:
    TGridBinder() = default;
    TGridBinder(const TGridBinder&) = delete;
    TGridBinder& operator=(const TGridBinder&) = delete;
    ~TGridBinder();

    void Add(TAdvSpreadGrid* grid, const QString& name);
    void Clear();
    int Count() const { return int(grids_.size()); }
    TAdvSpreadGrid* Grid(int index) const { return grids_[std::size_t(index)].grid; }
    const QString& Name(int index) const { return grids_[std::size_t(index)].name; }
    // The grid of the first item whose name equals name ignoring case, or nullptr.
    TAdvSpreadGrid* GetGridByName(const QString& name) const;

    FreeNotifier& FreeNotice() const { return freeNotice_; }

private:
    void Freed(const FreeNotifier* notifier) override;
    struct Item {
        TAdvSpreadGrid* grid;
        FreeNotifier* notice;
        QString name;
    };
    std::vector<Item> grids_;
    mutable FreeNotifier freeNotice_;
};

}  // namespace tabulon
