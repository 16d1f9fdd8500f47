// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the offscreen platform: its widgets follow TForm1's
// controls, its menu runs the handlers, failures end in the message box.

#include "mainwindow.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "aboutwindow.h"
#include "fake_desktop.h"
#include "fixtures.h"
#include "helpwindow.h"
#include "rowname.h"
#include "satframes.h"
#include "updown.h"

namespace velkor::test {
namespace {

// A beacon of the satellite of the given message type, framed for a capture.
ByteVector SatelliteFrame(int messageType) {
    // The other fields keep their defaults. The cast narrows to one byte, so only 0 to 255 come
    // through unchanged.
    Beacon beacon;
    beacon.messageType = static_cast<std::uint8_t>(messageType);
    return BeaconFrame(beacon);
}

}  // namespace

// Tests work from both ends: some set the form's controls directly and read the widgets, others
// trigger menu actions or click arrows and read what the handlers left behind. Widgets and actions
// are looked up by their control's name. The fake desktop supplies the file to open and keeps the
// error texts, so no test waits on a dialog.
class MainWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<FakeDesktop> desktop_;
    std::unique_ptr<qt::MainWindow> window_;
    std::unique_ptr<qt::AboutWindow> about_;
    std::unique_ptr<qt::HelpWindow> help_;

    TForm1& Form() { return window_->Form(); }
    QWidget& Widget(const std::string& name) {
        QWidget* widget = window_->WidgetOf(name);
        // Ends the test program at once, so a misspelt control name is reported by name instead of
        // being dereferenced as null.
        if (!widget) qFatal("no widget for %s", name.c_str());
        return *widget;
    }
    // The cast is unchecked: pass only names of controls whose widget is a QLabel.
    QString Text(const std::string& label) { return static_cast<QLabel&>(Widget(label)).text(); }
    // Asks relative to the window, so the answer reflects what was hidden or shown inside it, not
    // whether the window itself is on screen.
    bool Shown(const std::string& name) { return Widget(name).isVisibleTo(window_.get()); }
    bool Shown(QAction* action) { return action->isVisible(); }
    void Choose(const std::string& item) { window_->ActionOf(item)->trigger(); }
    void ClickArrow(UpDownButton button) {
        // Casts to the selector's own type to reach its two arrow buttons, which have no control
        // name of their own here.
        auto& selector = static_cast<qt::UpDownWidget&>(Widget("UpDown1"));
        QTest::mouseClick(&selector.Arrow(button), Qt::LeftButton);
    }

  private slots:
    void init() {
        desktop_ = std::make_unique<FakeDesktop>();
        window_ = std::make_unique<qt::MainWindow>(desktop_->platform, RegionalSettings{});
        about_ = std::make_unique<qt::AboutWindow>(desktop_->platform, *window_);
        help_ = std::make_unique<qt::HelpWindow>(desktop_->platform, *window_);
        // The companions take the window in their constructors, so the window can learn of them
        // only afterwards; the Help and About entries are used to show them.
        window_->SetCompanions(*help_, *about_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanup() {
        // Undoes init backwards: the companions were built on the window, and all three on the
        // desktop's platform, which therefore goes last.
        help_.reset();
        about_.reset();
        window_.reset();
        desktop_.reset();
    }

    void firstShowingIsTheClearedView() {
        for (Control* control : Form().Controls()) {
            // Walks the form's own list, so a control added later that shows at the start fails
            // here too. Each listed control needs a widget, because Shown() goes through Widget().
            const bool expected = control->Name() == "Edit1" || control->Name() == "Image1";
            QVERIFY2(Shown(control->Name()) == expected, control->Name().c_str());
        }
        QVERIFY(static_cast<QLineEdit&>(Widget("Edit1")).text().isEmpty());
        QVERIFY(!window_->ActionOf("Writehexfile1")->isEnabled());
    }

    void frameIsFixedWithTheDesignedClientArea() {
        // Measures the central widget, so the menu bar and the frame do not count towards the 561
        // x 571.
        QCOMPARE(window_->centralWidget()->size(), QSize(561, 571));
        // Equal limits are what keep the user from resizing the window.
        QCOMPARE(window_->minimumSize(), window_->maximumSize());
        QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(window_->windowTitle(), QString(" VELKOR  decoder  V 1.3  by KELDON"));
    }

    void menuHasTheDesignedEntries() {
        QStringList bar, file;
        for (QAction* action : window_->menuBar()->actions()) bar << action->text();
        QCOMPARE(bar, QStringList({" File", " Help", " About"}));
        QMenu* drop = window_->ActionOf("File1")->menu();
        QVERIFY(drop);
        for (QAction* action : drop->actions()) file << action->text();
        QCOMPARE(file, QStringList({"Open .KSS file", "Write .HEX file", "Exit"}));
        // Help and About are plain entries that act when chosen; of the three in the bar, only
        // File opens a menu.
        QVERIFY(!window_->ActionOf("help")->menu());
        QVERIFY(!window_->ActionOf("About1")->menu());
    }

    void labelsUseTheirDesignedFonts() {
        const struct {
            const char* label;
            bool bold, fixedPitch;
        } cases[] = {{"Label5", true, false},
                     {"Label14", false, false},
                     {"Label31", false, true},
                     {"Label32", false, true}};
        for (const auto& c : cases) {
            // QFontInfo describes the font the system actually matched, not the one asked for, so
            // the fixed-pitch rows need such a font to be available.
            const QFontInfo font(Widget(c.label).font());
            QVERIFY2(font.bold() == c.bold, c.label);
            QVERIFY2(font.fixedPitch() == c.fixedPitch, c.label);
        }
        QCOMPARE(Widget("Label6").palette().color(QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(Widget("Label4").toolTip(),
                 QString("List of received thumbnails, puzzles or other scheduled images"));
        QCOMPARE(Widget("Label5").pos(), QPoint(24, 144));
        QVERIFY(Widget("Label5").autoFillBackground());
    }

    void widgetsFollowTheControls() {
        // No event loop runs between setting a control and reading its widget, so each change has
        // to arrive at once.
        Form().Label5.SetText("from:  SPRKD       to:  CQ    ");
        Form().Label5.Show();
        QCOMPARE(Text("Label5"), QString("from:  SPRKD       to:  CQ    "));
        QVERIFY(Shown("Label5"));
        // The label grows to fit its text, the trailing blanks included.
        QCOMPARE(Widget("Label5").width(), Widget("Label5").sizeHint().width());

        // The literal is split because a hex escape takes every hex digit that follows: C would be
        // read as part of \xB0 and the value would no longer fit a char.
        Form().Label10.SetText(
            " OBC temperature: 23.5 \xB0"
            "C");
        QCOMPARE(Text("Label10"), QString::fromUtf8(" OBC temperature: 23.5 \u00B0C"));
        Form().Label5.Hide();
        QVERIFY(!Shown("Label5"));

        Form().Edit1.SetText("/data/pass1.kss");
        QCOMPARE(static_cast<QLineEdit&>(Widget("Edit1")).text(), QString("/data/pass1.kss"));
        Form().UpDown1.Show();
        QVERIFY(Shown("UpDown1"));
        Form().Image1.Hide();
        QVERIFY(!Shown("Image1"));

        // Switched on and off again, so that an action which only ever follows one direction is
        // caught.
        Form().Writehexfile1.SetEnabled(true);
        QVERIFY(window_->ActionOf("Writehexfile1")->isEnabled());
        Form().Writehexfile1.SetEnabled(false);
        QVERIFY(!window_->ActionOf("Writehexfile1")->isEnabled());
    }

    void menuItemsRunTheirHandlers() {
        Choose("help");
        QVERIFY(help_->isVisible());
        Choose("About1");
        QVERIFY(about_->isVisible());
        Choose("OpenKSSfile1");  // no answer queued: the user cancels
        // The filter is recorded before the answer is looked up, so a cancelled dialog still shows
        // what it was asked for.
        QCOMPARE(desktop_->filters, std::vector<std::string>{"Kiss files (*.kss)|*.KSS"});
        // Exit ends the event loop even with Help and About open.
        QTimer::singleShot(0, this, [this] { Choose("Exit1"); });
        // A fallback: if Exit does not end the loop, this does after 3 seconds with code 1, so the
        // comparison below fails instead of hanging.
        QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(1); });
        // The choice of Exit waits in a timer because it has to run inside this loop; a request to
        // quit made before exec() starts would have no effect.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!window_->isVisible());
        QVERIFY(desktop_->boxes.empty());
    }

    void failureInAHandlerIsReportedAndTheProgramGoesOn() {
        TempDir folder;
        // Answers are taken from the front, one per dialog: first a path with no file behind it,
        // then a good capture of one frame.
        desktop_->answers = {folder.File("missing.kss"),
                             folder.Write("one.kss", SatelliteFrame(1))};
        Choose("OpenKSSfile1");
        QCOMPARE(desktop_->boxes.size(), std::size_t{1});
        QCOMPARE(desktop_->boxes[0].first, QString("velkor-decoder"));
        QCOMPARE(desktop_->boxes[0].second, QString("File not found."));
        QVERIFY(window_->isVisible());

        Choose("OpenKSSfile1");
        // Still the one box from before, so the second opening reported nothing.
        QCOMPARE(desktop_->boxes.size(), std::size_t{1});
        QCOMPARE(Text("Label4"), QString(" This file contains  1  frame"));
        QVERIFY(Shown("Label4"));
    }

    void openThenStepWithTheArrows() {
        TempDir folder;
        // Three frames of types 1, 2 and 1, so that stepping passes from a decoded frame to one
        // without decoding and back.
        desktop_->answers = {folder.Write(
            "pass.kss", Join({SatelliteFrame(1), SatelliteFrame(2), SatelliteFrame(1)}))};
        Choose("OpenKSSfile1");
        QVERIFY(desktop_->boxes.empty());
        QCOMPARE(Text("Label1"), QString("1"));
        QCOMPARE(Text("Label7"), QString(" Message type:  1"));
        // Opening already shows frame 1 and replaces the picture; no arrow has been clicked yet.
        QVERIFY(Shown("UpDown1") && Shown("Label8") && !Shown("Image1"));
        QVERIFY(window_->ActionOf("Writehexfile1")->isEnabled());

        // Each row starts where the one before it ended: 1 to 2, 2 to 3, 3 stays 3, then 3 to 2.
        // Reordering rows changes the expected frames.
        const struct {
            UpDownButton arrow;
            const char* frame;
            const char* messageType;
            bool decoded;
        } steps[] = {
            {UpDownButton::Up, "2", " Message type:  2      Decoding not implemented.", false},
            {UpDownButton::Up, "3", " Message type:  1", true},
            {UpDownButton::Up, "3", " Message type:  1", true},  // past the end: nothing
            {UpDownButton::Down, "2", " Message type:  2      Decoding not implemented.", false},
        };
        int n = 0;
        for (const auto& step : steps) {
            const RowName row(QString("step %1: %2 to frame %3")
                                  .arg(++n)
                                  .arg(step.arrow == UpDownButton::Up ? "up" : "down")
                                  .arg(step.frame));
            ClickArrow(step.arrow);
            QCOMPARE(Text("Label1"), QString(step.frame));
            QCOMPARE(Text("Label7"), QString(step.messageType));
            // Label8 follows the decoding, shown for type 1 and hidden for type 2, whereas Label31
            // below stays visible for both.
            QCOMPARE(Shown("Label8"), step.decoded);
            QVERIFY(Shown("Label31"));
        }
        // Enabled after opening on a type 1 frame, disabled now that the steps have gone over type
        // 2 and ended on it.
        QVERIFY(!window_->ActionOf("Writehexfile1")->isEnabled());
        QVERIFY(desktop_->boxes.empty());
    }
};

}  // namespace velkor::test

QTEST_MAIN(velkor::test::MainWindowTest)
#include "mainwindow_test.moc"
