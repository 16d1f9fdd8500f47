// SPDX-License-Identifier: GPL-3.0-or-later
// The Help and About windows: shown non-modally, hidden on close, placed on
// the main window once; Help rebuilt only when it goes from hidden to shown.

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <cstdlib>
#include <memory>

#include "aboutwindow.h"
#include "fake_desktop.h"
#include "helpwindow.h"
#include "rowname.h"

namespace velkor::test {

class CompanionsTest : public QObject {
    Q_OBJECT

  private:
    // Members are destroyed in reverse order, so both windows go before the widget and the
    // platform they were built with.
    std::unique_ptr<FakeDesktop> desktop_;
    std::unique_ptr<QWidget> main_;
    std::unique_ptr<qt::AboutWindow> about_;
    std::unique_ptr<qt::HelpWindow> help_;

  private slots:
    void init() {
        desktop_ = std::make_unique<FakeDesktop>();
        main_ = std::make_unique<QWidget>();
        main_->setGeometry(100, 80, 561, 571);
        main_->show();
        about_ = std::make_unique<qt::AboutWindow>(desktop_->platform, *main_);
        help_ = std::make_unique<qt::HelpWindow>(desktop_->platform, *main_);
    }

    void cleanup() {
        help_.reset();
        about_.reset();
        main_.reset();
        desktop_.reset();
    }

    void helpShowsTheSeventeenLines() {
        help_->ShowAndRaise();
        QVERIFY(help_->isVisible());
        QCOMPARE(help_->windowTitle(), QString(" Help"));
        // The raw text keeps the no-break space that the plain text turns into a blank.
        const QStringList lines = help_->Memo1().document()->toRawText().split(QChar(0x2029));
        // The count is of pieces between paragraph separators, the empty first and last included,
        // so 15 lines lie between those two.
        QCOMPARE(lines.size(), 17);
        QVERIFY(lines.first().isEmpty() && lines.last().isEmpty());
        QVERIFY(lines[13].startsWith(QChar(0xA0)));
        QVERIFY(!help_->Memo1().isReadOnly());
        QCOMPARE(help_->Memo1().lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }

    void helpIsRebuiltOnlyWhenShownAgain() {
        help_->ShowAndRaise();
        // Kept as the reference for the rebuilt text, so the test need not know the wording.
        const QString designed = help_->Memo1().toPlainText();
        help_->Memo1().setPlainText("typed by the user");
        help_->ShowAndRaise();  // already showing: only brought to the front
        QCOMPARE(help_->Memo1().toPlainText(), QString("typed by the user"));
        // Closing must only hide the window: help_ still owns the object and shows it again below.
        help_->close();
        QVERIFY(help_->isHidden());
        help_->ShowAndRaise();
        QCOMPARE(help_->Memo1().toPlainText(), designed);
    }

    void centredOnTheMainWindowOnceThenKeptWhereLeft() {
        for (qt::CompanionWindow* window : {static_cast<qt::CompanionWindow*>(help_.get()),
                                            static_cast<qt::CompanionWindow*>(about_.get())}) {
            const RowName row(window->windowTitle());
            window->ShowAndRaise();
            const QPoint off = window->frameGeometry().center() - main_->frameGeometry().center();
            // Within the frame's border, which is known only once the window shows.
            QVERIFY(std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2);
            // Far from the centred place: the main window's middle is near (380, 365), so a 352 x
            // 145 About would start near (205, 293). Centring a second time would therefore show.
            window->move(10, 20);
            window->close();
            window->ShowAndRaise();
            QCOMPARE(window->pos(), QPoint(10, 20));
            // Without this attribute an open companion does not keep the program running once the
            // main window has closed.
            QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
        }
    }

    void aboutShowsItsTextsAndOnlyTheLinkReacts() {
        about_->ShowAndRaise();
        QCOMPARE(about_->windowTitle(), QString(" About"));
        QCOMPARE(about_->size(), QSize(352, 145));
        QCOMPARE(about_->StaticText(3).text(), QString("V 1.3    04-09-2024"));
        QVERIFY(about_->StaticText(1).text().startsWith("by  "));
        QVERIFY(about_->StaticText(1).text().endsWith("   KELDON"));

        // These clicks come before the one on the link because the list of URLs only grows; one
        // opened by either text would show up here.
        QTest::mouseClick(&about_->StaticText(1), Qt::LeftButton);
        QTest::mouseClick(&about_->StaticText(3), Qt::LeftButton);
        QVERIFY(desktop_->urls.empty());
        QLabel& link = about_->StaticText(2);
        QTest::mouseClick(&link, Qt::LeftButton);
        // Comparing the whole list also proves that one click opens the address once.
        QCOMPARE(desktop_->urls, std::vector<std::string>{TForm2::AuthorUrl()});

        QVERIFY(link.font().underline());
        QCOMPARE(link.palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
    }
};

}  // namespace velkor::test

// The moc output has to be included below, since the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(velkor::test::CompanionsTest)
#include "companions_test.moc"
