/*
 * Builds the Ok, Cancel and Help row at a dialog's foot: the buttons are parented to the dialog,
 * Ok accepts and Cancel rejects.
 */
#include "widgets/dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace tabulon {

QPushButton* AddOkCancelHelpRow(QDialog& dialog, QBoxLayout& layout, std::function<void()> help) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), &dialog);
    ok->setObjectName(QStringLiteral("okbtn"));
    // Ok is the default button, so Enter accepts the dialog.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("cancelbtn"));
    auto* helpButton = new QPushButton(QStringLiteral("&Help"), &dialog);
    helpButton->setObjectName(QStringLiteral("helpbtn"));
    for (QPushButton* button : {ok, cancel, helpButton}) row->addWidget(button);
    layout.addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // help is moved into the lambda; when the function is empty, the Help button does nothing.
    QObject::connect(helpButton, &QPushButton::clicked, &dialog, [help = std::move(help)] {
        if (help) help();
    });
    return helpButton;
}

}  // namespace tabulon
