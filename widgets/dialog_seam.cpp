/*
 * Routes modal dialogs through one process-wide DialogSeam so that scripts and tests can answer
 * them without showing them. ask takes its reply from the first source available: an installed
 * responder, then scripted answer lines, then the real presenter, then the given fallback. Each
 * reply can be appended to a log file as one tab-separated line. The answer file and log path can
 * come from environment variables read when the singleton is first built. ExecModalDialog wraps
 * QDialog::exec in this seam, mapping Accepted to Ok and any other result to Cancel.
 */
#include "widgets/dialog_seam.h"

#include <QDialog>
#include <QFile>
#include <QTextStream>

namespace tabulon {

namespace {

// Escapes the characters that would break a tab-separated log line; the backslash itself is
// doubled so that an escaped tab and a literal backslash-t can be told apart.
QString escapeField(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

QString ModalResultName(ModalResult result) {
    switch (result) {
    case ModalResult::Ok: return QStringLiteral("OK");
    case ModalResult::Cancel: return QStringLiteral("Cancel");
    case ModalResult::Yes: return QStringLiteral("Yes");
    case ModalResult::No: return QStringLiteral("No");
    // None falls through to the shared return, which also covers any value outside the enum.
    case ModalResult::None: break;
    }
    return QStringLiteral("None");
}

// Compares case-insensitively against the names from ModalResultName, so "yes" gives Yes; an
// unknown word gives nullopt.
std::optional<ModalResult> ModalResultFromName(QStringView name) {
    for (ModalResult r : {ModalResult::None, ModalResult::Ok, ModalResult::Cancel, ModalResult::Yes, ModalResult::No}) {
        if (name.compare(ModalResultName(r), Qt::CaseInsensitive) == 0) return r;
    }
    return std::nullopt;
}

DialogSeam& DialogSeam::instance() {
    // A function-local static, built on first use with initialisation that C++11 makes
    // thread-safe.
    static DialogSeam seam;
    return seam;
}

DialogSeam::DialogSeam() {
    const QString answers = qEnvironmentVariable("TABULON_DIALOG_ANSWERS");
    // A named answer file that cannot be read still keeps real dialogs away: a script waits for none.
    if (!answers.isEmpty() && !setAnswerFile(answers)) answersFromFile_ = true;
    logPath_ = qEnvironmentVariable("TABULON_DIALOG_LOG");
}

bool DialogSeam::setAnswerFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        clearAnswers();
        return false;
    }
    // Answer files are short; a huge one is cut rather than read whole.
    const QByteArray data = file.read(1 << 20);
    // setAnswers drops blank lines and # comments and rewinds to the first answer.
    setAnswers(QString::fromUtf8(data).split(u'\n'));
    return true;
}

void DialogSeam::setAnswers(const QStringList& lines) {
    answers_.clear();
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(u'#')) answers_ << trimmed;
    }
    nextAnswer_ = 0;
    answersFromFile_ = true;
}

void DialogSeam::clearAnswers() {
    answers_.clear();
    nextAnswer_ = 0;
    answersFromFile_ = false;
}

void DialogSeam::reset() {
    responder_ = nullptr;
    clearAnswers();
    logPath_.clear();
}

DialogReply DialogSeam::ask(const DialogRequest& request, const std::function<DialogReply()>& present,
                            ModalResult fallback) {
    DialogReply reply;
    bool defaulted = false;
    if (responder_) {
        reply = responder_(request);
    } else if (answersFromFile_) {
        defaulted = true;
        reply.result = fallback;
        if (nextAnswer_ < answers_.size()) {
            QString line = answers_[nextAnswer_++];
            bool fits = true;
            // "Kind: Result value" names the dialog the answer is meant for.
            const qsizetype colon = line.indexOf(u':');
            const qsizetype space = line.indexOf(u' ');
            // A colon before the first space marks a kind prefix: "Confirm: Yes keep" fits only a
            // request of kind Confirm and leaves "Yes keep".
            if (colon > 0 && (space < 0 || colon < space)) {
                fits = line.left(colon).compare(request.kind, Qt::CaseInsensitive) == 0;
                line = line.mid(colon + 1).trimmed();
            }
            // The first word is the result and the trimmed rest is the value, so "Ok 42" gives Ok
            // with the value "42".
            const qsizetype split = line.indexOf(u' ');
            const QString word = split < 0 ? line : line.left(split);
            const std::optional<ModalResult> result = ModalResultFromName(word);
            if (fits && result) {
                reply.result = *result;
                reply.value = split < 0 ? QString() : line.mid(split + 1).trimmed();
                defaulted = false;
            }
        }
    } else if (present) {
        // Without a script the real dialog is shown; without a presenter the fallback is returned.
        reply = present();
    } else {
        reply.result = fallback;
    }
    writeLog(request, reply, defaulted);
    return reply;
}

void DialogSeam::writeLog(const DialogRequest& request, const DialogReply& reply, bool defaulted) const {
    if (logPath_.isEmpty()) return;
    QFile file(logPath_);
    // The file is opened for appending on each call, so each reply lands as one line even across
    // runs; if it cannot be opened, nothing is logged.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
    const QStringList fields{request.kind,
                             request.caption,
                             request.title,
                             request.text,
                             (defaulted ? QStringLiteral("!") : QString()) + ModalResultName(reply.result),
                             reply.value};
    QStringList escaped;
    for (const QString& field : fields) escaped << escapeField(field);
    QTextStream(&file) << escaped.join(u'\t') << '\n';
}

DialogReply ExecModalDialog(QDialog& dialog, const QString& kind) {
    DialogRequest request;
    request.kind = kind;
    request.caption = dialog.windowTitle();
    request.dialog = &dialog;
    return DialogSeam::instance().ask(
        request,
        [&dialog] {
            DialogReply reply;
            // Any result other than Accepted, such as closing the window, counts as Cancel, which
            // is also the fallback when answers are scripted.
            reply.result = dialog.exec() == QDialog::Accepted ? ModalResult::Ok : ModalResult::Cancel;
            return reply;
        },
        ModalResult::Cancel);
}

}  // namespace tabulon
