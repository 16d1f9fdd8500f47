// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's settings dialogs all read alike: a form, what goes below it, a
// line in red saying what is wrong with the form, and the buttons.

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QList>
#include <QString>

namespace velkor::telemetry {

// Lays `dialog` out as above: `problem` is hidden until ShowProblem, `ok`
// accepts (named `okText` when given) and Cancel rejects.
void LayOutFormDialog(QDialog& dialog, QFormLayout* form, const QList<QWidget*>& below,
                      QLabel* problem, QDialogButtonBox::StandardButton ok,
                      const QString& okText = {});

void ShowProblem(QLabel* problem, const QString& text);

}  // namespace velkor::telemetry
