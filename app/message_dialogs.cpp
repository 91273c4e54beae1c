/*
 * Shows the program's message boxes as five functions, each a wrapper around QMessageBox. Each
 * function fills a DialogRequest with its kind, caption, title, text and button labels. It hands
 * that request to DialogSeam::instance().ask, together with a lambda that builds and runs the real
 * box, and a ModalResult matching that dialog's OK, No, Cancel or None answer. prepare gives every
 * box the same look: plain text, "\r" line breaks turned into "\n", a larger bold title and
 * optional placement. Each caller maps the reply back to only the results its own dialog can
 * produce.
 */
#include "app/message_dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace tabulon {

namespace {

// Messages use "\r" for line breaks, as they are written throughout the program.
QString displayText(QString text) {
    // CRLF is replaced first so that it becomes one break. For "a\r\nb", doing the single "\r"
    // first would give "a\n\nb", a blank line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Keeps Escape from closing a dialog that must be answered.
class EscapeBlocker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true consumes the key press, so the box never handles Escape; every other
        // event passes through unchanged.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
        return QObject::eventFilter(watched, event);
    }
};

// x and y of -1 mean no explicit position. relativeToWindow picks both the owner window and
// whether the box is re-centred on the screen.
struct BoxSetup {
    QString caption;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool relativeToWindow = true;
    int x = -1;
    int y = -1;
};

// The title goes into the main text label. The text goes into the informative line only when it is
// non-empty, so an empty text adds no second line.
void prepare(QMessageBox& box, const BoxSetup& setup) {
    box.setWindowTitle(setup.caption);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(setup.icon);
    box.setText(displayText(setup.title));
    if (!setup.text.isEmpty()) box.setInformativeText(displayText(setup.text));
    QFont titleFont = box.font();
    // For example, a 9 pt box font gives a 10.8 pt bold title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setBold(true);
    // The title font is applied to the child that QMessageBox names "qt_msgbox_label". If no such
    // child is found, the title keeps the box's font.
    if (auto* label = box.findChild<QWidget*>(QStringLiteral("qt_msgbox_label"))) label->setFont(titleFont);
    // A position is used only when both coordinates are 0 or more. When the box is relative to a
    // window and has no position, it is not moved, and Qt centres it over its owner.
    if (setup.x >= 0 && setup.y >= 0) {
        box.move(setup.x, setup.y);
    } else if (!setup.relativeToWindow) {
        // adjustSize runs first so that rect() has the final size before centring. For example, on
        // a 1920x1040 available area with a 400x200 box, the centres (960,520) and (199,99) give a
        // move to (761,421).
        box.adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            box.move(screen->availableGeometry().center() - box.rect().center());
        }
    }
}

// A null owner makes the box a top-level window with no parent.
QWidget* ownerFor(bool relativeToWindow) { return relativeToWindow ? QApplication::activeWindow() : nullptr; }

// The application's title, which the program sets at start-up and never changes.
QString applicationTitle() { return QStringLiteral("Tabulon"); }

}  // namespace

void ShowMessageBox(const QString& title, const QString& text, const QString& caption, bool relativeToWindow, int x,
                    int y) {
    DialogRequest request{QStringLiteral("ShowMessageBox"), caption.isEmpty() ? applicationTitle() : caption, title,
                          text, {QStringLiteral("OK")}, {}};
    // The lambda captures by reference, which is sound only because ask runs it before this
    // function returns.
    DialogSeam::instance().ask(
        request,
        [&] {
            QMessageBox box(ownerFor(relativeToWindow));
            // request.caption is used so that an empty caption has already become the application
            // title.
            prepare(box, {request.caption, title, text, QMessageBox::NoIcon, relativeToWindow, x, y});
            box.setStandardButtons(QMessageBox::Ok);
            box.exec();
            return DialogReply{ModalResult::Ok, {}};
        },
        ModalResult::Ok);
}

bool AskYesNo(const QString& title, const QString& text, bool relativeToWindow, bool allowCancel) {
    DialogRequest request{QStringLiteral("AskYesNo"), QStringLiteral("Verify"), title, text,
                          {QStringLiteral("Yes"), QStringLiteral("No")}, {}};
    const DialogReply reply = DialogSeam::instance().ask(
        request,
        [&] {
            QMessageBox box(ownerFor(relativeToWindow));
            prepare(box, {request.caption, title, text, QMessageBox::Question, relativeToWindow});
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            // The blocker lives on the stack for the whole of exec, and it is installed only when
            // Escape must not close the box.
            EscapeBlocker blocker;
            if (!allowCancel) box.installEventFilter(&blocker);
            const int answer = box.exec();
            return DialogReply{answer == QMessageBox::Yes ? ModalResult::Yes : ModalResult::No, {}};
        },
        ModalResult::No);
    // Anything other than Yes, including any reply that comes from the seam, counts as false.
    return reply.result == ModalResult::Yes;
}

ModalResult AskYesNoCancel(const QString& title, const QString& text, bool relativeToWindow) {
    DialogRequest request{QStringLiteral("AskYesNoCancel"), QStringLiteral("Verify"), title, text,
                          {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}, {}};
    const DialogReply reply = DialogSeam::instance().ask(
        request,
        [&] {
            QMessageBox box(ownerFor(relativeToWindow));
            prepare(box, {request.caption, title, text, QMessageBox::Question, relativeToWindow});
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // With Cancel as the escape button, pressing Escape or closing the window both return
            // Cancel.
            box.setEscapeButton(QMessageBox::Cancel);
            const int answer = box.exec();
            ModalResult result = ModalResult::Cancel;
            if (answer == QMessageBox::Yes) result = ModalResult::Yes;
            if (answer == QMessageBox::No) result = ModalResult::No;
            return DialogReply{result, {}};
        },
        ModalResult::Cancel);
    // Whatever else an answer says, only Yes and No go on; anything else is Cancel.
    return reply.result == ModalResult::Yes || reply.result == ModalResult::No ? reply.result : ModalResult::Cancel;
}

void ShowInformation(const QString& title, const QString& text, bool relativeToWindow) {
    DialogRequest request{QStringLiteral("ShowInformation"), QStringLiteral("Information"), title, text,
                          {QStringLiteral("OK")}, {}};
    DialogSeam::instance().ask(
        request,
        [&] {
            QMessageBox box(ownerFor(relativeToWindow));
            prepare(box, {request.caption, title, text, QMessageBox::Information, relativeToWindow});
            box.setStandardButtons(QMessageBox::Ok);
            box.exec();
            return DialogReply{ModalResult::Ok, {}};
        },
        ModalResult::Ok);
}

ModalResult AskTwoChoices(const QString& caption, const QString& title, const QString& text,
                          const QString& firstButton, const QString& secondButton) {
    DialogRequest request{QStringLiteral("AskTwoChoices"), caption, title, text, {firstButton, secondButton}, {}};
    const DialogReply reply = DialogSeam::instance().ask(
        request,
        [&] {
            // This box is always owned by the active window; there is no relativeToWindow
            // parameter.
            QMessageBox box(QApplication::activeWindow());
            prepare(box, {caption, title, text, QMessageBox::NoIcon, true});
            QPushButton* first = box.addButton(firstButton, QMessageBox::YesRole);
            QPushButton* second = box.addButton(secondButton, QMessageBox::NoRole);
            // Closing the dialog is its own answer, not the second button.
            QPushButton* closer = box.addButton(QMessageBox::Cancel);
            // The hidden button keeps only the two named buttons on screen, but it still receives
            // Escape and window close.
            closer->hide();
            box.setEscapeButton(closer);
            // The value returned by exec is ignored: buttons added with a role are told apart by
            // clickedButton, and the hidden closer maps to None.
            box.exec();
            ModalResult result = ModalResult::None;
            if (box.clickedButton() == first) result = ModalResult::Yes;
            if (box.clickedButton() == second) result = ModalResult::No;
            return DialogReply{result, {}};
        },
        ModalResult::None);
    return reply.result == ModalResult::Yes || reply.result == ModalResult::No ? reply.result : ModalResult::None;
}

}  // namespace tabulon
