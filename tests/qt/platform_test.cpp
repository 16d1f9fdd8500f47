// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop pieces: the real error box, the Open dialog's filter, the
// conversion of the forms' 8-bit texts.

#include "platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <new>
#include <stdexcept>

#include "failure.h"
#include "fixtures.h"
#include "rowname.h"
#include "text.h"

namespace velkor::test {

// Runs the real platform functions, whose error box and Open dialog block their caller in a nested
// event loop. A test therefore arms a timer first and makes the blocking call second; the timer
// fires inside the nested loop, finds the active modal widget, notes what it shows and answers it.
// The notes go into the test's local variables and are compared once the call has returned. The
// text conversion opens no window and is checked from a table.
class PlatformTest : public QObject {
    Q_OBJECT

  private:
    // Filled by position in AnswerNextBox, so the order of the fields matters. It stays empty
    // until a box has been answered.
    struct SeenBox {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
    };

    // Answers the next message box as a user would, after noting what it shows.
    static void AnswerNextBox(SeenBox& seen) {
        // Holds a reference to the caller's variable, which must live until the box has been
        // answered.
        QTimer::singleShot(10, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No message box is up yet, so look again in another 10 ms.
            if (!box) return AnswerNextBox(seen);
            // Read before the click, since the click closes the box.
            seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
            box->button(QMessageBox::Ok)->click();
        });
    }

  private slots:
    void failureEndsInTheErrorBoxAndTheProgramGoesOn() {
        // The title comes from this path: folder and extension are dropped and the letter case is
        // evened out, so VELKOR-Decoder.bin becomes Velkor-decoder.
        const qt::Platform desktop = qt::DesktopPlatform("/usr/bin/VELKOR-Decoder.bin");
        // One handler per kind of exception. The runtime_error row shows a full stop being added:
        // "out of order" is displayed as "out of order."
        const struct {
            std::function<void()> handler;
            const char* text;
        } cases[] = {
            {[] { throw ConvertError("$"); }, "'$' is not a valid integer value."},
            {[] { throw IoError(kFileNotFound); }, "File not found."},
            {[] { throw std::runtime_error("out of order"); }, "out of order."},
            {[] { throw std::bad_alloc(); }, "Out of memory."},
        };
        for (const auto& c : cases) {
            const RowName row(c.text);
            SeenBox seen;
            // Has to be armed first, because Guarded returns only after the box is answered.
            AnswerNextBox(seen);
            qt::Guarded(desktop, nullptr, c.handler);
            QCOMPARE(seen.title, QString("Velkor-decoder"));
            QCOMPARE(seen.text, QString(c.text));
            QCOMPARE(seen.icon, QMessageBox::Critical);
            QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        // A handler that does not throw must run without a box; nothing is armed to answer one
        // here.
        bool ran = false;
        qt::Guarded(desktop, nullptr, [&] { ran = true; });
        QVERIFY(ran);
    }

    void openDialogListsCapturesInAnyLetterCase() {
        TempDir folder;
        // Three of the five match. The last holds .kss but does not end in it, so the pattern has
        // to cover the whole name.
        for (const char* name : {"a.kss", "b.KSS", "c.Kss", "d.txt", "e.kss.bak"}) {
            folder.Write(name, Hex("C0"));
        }
        QFileDialog dialog;
        // The part before the bar is the text the user sees, the part after it the pattern; only
        // the first ends up in the name filters.
        qt::ConfigureOpenDialog(dialog, "Kiss files (*.kss)|*.KSS");
        QCOMPARE(dialog.nameFilters(), QStringList{"Kiss files (*.kss)"});
        dialog.setDirectory(QString::fromStdString(folder.Path().string()));
        // This model belongs to Qt's own file dialog, so finding it also shows that the native one
        // is not in use.
        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model);
        const QModelIndex root = model->index(QString::fromStdString(folder.Path().string()));
        // The model reads the folder in the background, so the count is polled until it arrives.
        QTRY_COMPARE(model->rowCount(root), 3);
        QStringList listed;
        for (int row = 0; row < 3; ++row) listed << model->index(row, 0, root).data().toString();
        listed.sort();
        QCOMPARE(listed, QStringList({"a.kss", "b.KSS", "c.Kss"}));
    }

    void openDialogGivesTheFullPathAndStartsThereNextTime() {
        TempDir folder;
        const std::string capture = folder.Write("pass1.KSS", Hex("C0"));
        const qt::Platform desktop = qt::DesktopPlatform("velkor-decoder");
        QStringList offered;
        // Waits for the dialog to be up (a loaded machine may take a while),
        // then answers it as a user would: types the name into the file name
        // box and presses Open. selectFile() would not do: it leaves the box
        // alone once the box has the focus, and whether it has it yet depends
        // on how fast the window manager is.
        std::function<void(const QString&)> answer = [&offered, &answer](const QString& name) {
            // The name is copied into the timer's function because the parameter may be gone when
            // it fires. The function itself is captured by reference so that it can call itself
            // again.
            QTimer::singleShot(10, [&offered, &answer, name] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                auto* nameBox = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
                if (!nameBox) return answer(name);
                // Noted before anything is typed, so it is what the dialog offered by itself;
                // value(0) gives an empty string when nothing is selected.
                offered << dialog->selectedFiles().value(0);
                if (name.isEmpty()) return dialog->reject();
                nameBox->setText(name);
                // accept() is protected in QFileDialog but public in QDialog; being virtual, it
                // still runs the file dialog's version.
                static_cast<QDialog*>(dialog)->accept();  // accept() as the Open button does
            });
        };
        answer(QString::fromStdString(capture));
        QCOMPARE(desktop.openDialog(nullptr, "Kiss files (*.kss)|*.KSS"), capture);
        answer({});  // cancelled
        QCOMPARE(desktop.openDialog(nullptr, "Kiss files (*.kss)|*.KSS"), std::nullopt);
        // Entry 1 belongs to the second dialog, the cancelled one: it came up with the file chosen
        // in the first.
        QCOMPARE(offered.value(1), QString::fromStdString(capture));
    }

    void textsAreShownAsTheyAreMeant_data() {
        // The rows mix two encodings: a lone \xB0, \xB5 or \xA0 is not valid UTF-8 and stands for
        // the character with that code.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("degree sign") << QByteArray(
                                            " OBC temperature: 23.5 \xB0"
                                            "C")
                                     << QString::fromUtf8(" OBC temperature: 23.5 \u00B0C");
        QTest::newRow("micro sign") << QByteArray(" Radiation: 0.12 \xB5Sv/h")
                                    << QString::fromUtf8(" Radiation: 0.12 \u00B5Sv/h");
        QTest::newRow("no-break space")
            << QByteArray("\xA0      Note:") << QString::fromUtf8("\u00A0      Note:");
        // Valid UTF-8 is kept as such: the bytes C3 B8 become the single letter U+00F8, not two
        // characters.
        QTest::newRow("UTF-8 file name") << QByteArray("/home/j\xC3\xB8rn/pass.kss")
                                         << QString::fromUtf8("/home/j\u00F8rn/pass.kss");
        // A null QString compares equal to an empty one, so either result passes.
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void textsAreShownAsTheyAreMeant() {
        QFETCH(QByteArray, text);
        QFETCH(QString, shown);
        QCOMPARE(qt::WindowText(text.toStdString()), shown);
    }
};

}  // namespace velkor::test

QTEST_MAIN(velkor::test::PlatformTest)
#include "platform_test.moc"
