// SPDX-License-Identifier: GPL-3.0-or-later
#include "formdialog.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace velkor::telemetry {

// Builds the common frame of a settings dialog from top to bottom, with the error line above the
// buttons; the dialog's own accept calls ShowProblem to fill that line and stay open.
void LayOutFormDialog(QDialog& dialog, QFormLayout* form, const QList<QWidget*>& below,
                      QLabel* problem, QDialogButtonBox::StandardButton ok, const QString& okText) {
    problem->setStyleSheet("color: #b00000");
    problem->setWordWrap(true);
    problem->hide();
    auto* buttons = new QDialogButtonBox(ok | QDialogButtonBox::Cancel);
    if (!okText.isEmpty()) buttons->button(ok)->setText(okText);
    // accept is virtual, so a dialog that overrides it can check its form before closing.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    for (QWidget* widget : below) layout->addWidget(widget);
    layout->addWidget(problem);
    layout->addWidget(buttons);
}

void ShowProblem(QLabel* problem, const QString& text) {
    problem->setText(text);
    problem->show();
}

}  // namespace velkor::telemetry
