#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

class QDialog;

namespace tabulon {

enum class ModalResult { None, Ok, Cancel, Yes, No };

QString ModalResultName(ModalResult result);
// "OK", "Cancel", "Yes", "No", "None" in any letter case; nullopt for anything else.
std::optional<ModalResult> ModalResultFromName(QStringView name);

// One modal dialog the program is about to show.
struct DialogRequest {
    QString kind;          // "ShowMessageBox", "AskYesNo", ... or the name of a dialog
    QString caption;
    QString title;
    QString text;
    QStringList buttons;   // the buttons offered, in order
    QString value;         // preset text of an input or file dialog
    QDialog* dialog = nullptr;  // a dialog window of the program, for in-process answers
};

struct DialogReply {
    ModalResult result = ModalResult::None;
    QString value;         // the text entered or the file chosen
};

// The one way every modal dialog of the program is shown, so that it can be answered
// without a person: in-process by a test's responder, or from outside by an answer file
// (TABULON_DIALOG_ANSWERS) with every dialog written to a log (TABULON_DIALOG_LOG).
//
// Answer file: one answer a line, used in order; empty lines and lines starting with
// "#" are skipped. A line is  [Kind:] Result [value]  where Result is OK, Cancel, Yes,
// No or None (the dialog was closed) and the value is the rest of the line. With a Kind
// the answer only fits a dialog of that kind. When the answers run out, or one does not
// fit, the dialog gets its safe default answer (never a real dialog that would wait).
//
// Log: one line a dialog, tab-separated: kind, caption, title, text, answer, value, with
// backslash, tab, CR and LF written as \\ \t \r \n. "!" before the answer marks a default
// that no answer line gave.
class DialogSeam {
public:
    using Responder = std::function<DialogReply(const DialogRequest&)>;

    static DialogSeam& instance();

    void setResponder(Responder responder) { responder_ = std::move(responder); }
    bool hasResponder() const { return bool(responder_); }
    // Reads the whole file at once; false when it cannot be read (no answers are then used).
    bool setAnswerFile(const QString& path);
    void setAnswers(const QStringList& lines);
    void clearAnswers();
    void setLogFile(const QString& path) { logPath_ = path; }
    // Forgets responder, answers and log; the environment is not read again.
    void reset();

    // Answers a request: the responder, else the answer file, else the real dialog that
    // `present` shows. `fallback` is the answer when the answer file has none that fits.
    DialogReply ask(const DialogRequest& request, const std::function<DialogReply()>& present,
                    ModalResult fallback);

private:
    DialogSeam();
    void writeLog(const DialogRequest& request, const DialogReply& reply, bool defaulted) const;

    Responder responder_;
    bool answersFromFile_ = false;
    QStringList answers_;
    qsizetype nextAnswer_ = 0;
    QString logPath_;
};

// A dialog window of the program, shown modally through the seam; Ok when accepted.
DialogReply ExecModalDialog(QDialog& dialog, const QString& kind);

}  // namespace tabulon
