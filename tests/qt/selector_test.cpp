// SPDX-License-Identifier: GPL-3.0-or-later
// The frame selector of the main window on the offscreen platform, driven as a
// user does: an arrow pressed, held until it repeats and let go, and the keys.
// Failures end in the real modal box, which a timer answers like a user who
// reads it first.

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <memory>

#include "fake_desktop.h"
#include "mainwindow.h"
#include "rowname.h"
#include "satframes.h"
#include "updown.h"

namespace velkor::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

ByteVector Good(std::uint8_t messageType) {
    return BeaconFrame(Beacon{.messageType = messageType});
}

// Too short to hold a message type: every step onto it fails.
ByteVector TooShort() {
    const ByteVector beacon = BeaconBytes(Beacon{});
    return DataFrame(ByteVector(beacon.begin(), beacon.begin() + 20));
}

ByteVector Repeated(const ByteVector& frame, int count) {
    ByteVector capture;
    for (int i = 0; i < count; ++i) capture = Join({capture, frame});
    return capture;
}

// Answers the modal box a while after it appears, as a user who reads it.
// Past the time budget it lets go of the arrows and answers at once, so that
// a window that nests boxes without end still gives the test back.
class BoxAnswerer : public QObject {
  public:
    explicit BoxAnswerer(qt::UpDownWidget& selector) : selector_(selector) {
        connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start(20);
    }
    void Budget(std::chrono::milliseconds budget) { deadline_ = Clock::now() + budget; }
    bool OverBudget() const { return overBudget_; }

  private:
    void Look() {
        if (Clock::now() > deadline_ && !overBudget_) {
            overBudget_ = true;
            for (auto arrow : {UpDownButton::Up, UpDownButton::Down}) {
                selector_.Arrow(arrow).setDown(false);
            }
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != seen_) {
            seen_ = box;
            seenAt_ = Clock::now();
        }
        if (box && (overBudget_ || Clock::now() - seenAt_ > kReadingTime)) {
            box->button(QMessageBox::Ok)->click();
        }
    }

    static constexpr auto kReadingTime = 400ms;
    qt::UpDownWidget& selector_;
    QTimer timer_;
    Clock::time_point deadline_ = Clock::now() + 30s;
    bool overBudget_ = false;
    QMessageBox* seen_ = nullptr;
    Clock::time_point seenAt_;
};

}  // namespace

class SelectorTest : public QObject {
    Q_OBJECT

  private:
    FakeDesktop desktop_;
    std::unique_ptr<qt::MainWindow> window_;
    std::unique_ptr<BoxAnswerer> answerer_;
    std::unique_ptr<TempDir> folder_;
    // What the boxes saw: their texts, how deep they were nested, and the
    // steps taken while one was up.
    std::vector<QString> boxes_;
    int depth_ = 0, deepest_ = 0, stepsBehindABox_ = 0;

    TForm1& Form() { return window_->Form(); }
    qt::UpDownWidget& Selector() {
        return *static_cast<qt::UpDownWidget*>(window_->WidgetOf("UpDown1"));
    }
    QString Text(const std::string& label) {
        return static_cast<QLabel*>(window_->WidgetOf(label))->text();
    }
    std::int32_t Position() { return Form().UpDown1.Position(); }

    void ShowBox(QWidget* parent, const QString& title, const QString& text) {
        boxes_.push_back(text);
        deepest_ = std::max(deepest_, ++depth_);
        const std::int32_t before = Position();
        qt::ShowErrorBox(parent, title, text);
        if (Position() != before) ++stepsBehindABox_;
        --depth_;
    }

    void Open(const ByteVector& capture) {
        desktop_.answers = {folder_->Write("pass.kss", capture)};
        window_->ActionOf("OpenKSSfile1")->trigger();
        Settle();
        QVERIFY(Form().UpDown1.Visible());
        boxes_.clear();
    }

    // Presses an arrow, holds it for `held` (it repeats after 300 ms) and lets
    // it go; then gives a box that is due time to be answered.
    void Hold(UpDownButton button, std::chrono::milliseconds held) {
        QToolButton& arrow = Selector().Arrow(button);
        answerer_->Budget(held + 3s);
        QTest::mousePress(&arrow, Qt::LeftButton);
        QTest::qWait(static_cast<int>(held.count()));
        QTest::mouseRelease(&arrow, Qt::LeftButton);
        Settle();
    }

    void Click(UpDownButton button) {
        QTest::mouseClick(&Selector().Arrow(button), Qt::LeftButton);
        Settle();
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window_.get(), static_cast<Qt::Key>(key), modifiers);
        Settle();
    }

    // Until what is queued (keys, a released arrow) has been handled and no
    // box is up any more: a box it opens is answered while it is handled. The
    // offscreen platform has no window manager to hand the activation back to
    // the window after a box.
    void Settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 10000);
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

  private slots:
    void init() {
        desktop_.platform.showError = [this](QWidget* parent, const QString& title,
                                             const QString& text) { ShowBox(parent, title, text); };
        window_ = std::make_unique<qt::MainWindow>(desktop_.platform, RegionalSettings{});
        answerer_ = std::make_unique<BoxAnswerer>(Selector());
        folder_ = std::make_unique<TempDir>();
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        boxes_.clear();
        depth_ = deepest_ = stepsBehindABox_ = 0;
    }

    void cleanup() {
        window_.reset();
        answerer_.reset();
        folder_.reset();
    }

    // Holding the up arrow onto a failing step: one box, the arrow let go, no
    // step and no other box behind it; afterwards both arrows step once a click.
    void aHeldArrowStopsAtTheFirstFailingStep_data() {
        QTest::addColumn<QByteArray>("capture");
        QTest::addColumn<int>("stoppedAt");  // the failing step
        QTest::addColumn<bool>("everyStepFails");
        const auto bytes = [](const ByteVector& capture) {
            return QByteArray(reinterpret_cast<const char*>(capture.data()),
                              static_cast<qsizetype>(capture.size()));
        };
        QTest::newRow("a trailing CR LF: the capture could not be read")
            << bytes(Join({Good(1), Good(1), Good(2), Hex("0D 0A")})) << 2 << true;
        QTest::newRow("200 frames too short to hold their type")
            << bytes(Repeated(TooShort(), 200)) << 2 << true;
        QTest::newRow("one bad frame among good ones")
            << bytes(Join({Good(1), Good(2), TooShort(), Repeated(Good(1), 20)})) << 3 << false;
    }

    void aHeldArrowStopsAtTheFirstFailingStep() {
        QFETCH(QByteArray, capture);
        QFETCH(int, stoppedAt);
        QFETCH(bool, everyStepFails);
        Open(ByteVector(capture.begin(), capture.end()));
        Hold(UpDownButton::Up, 1500ms);
        QVERIFY(!answerer_->OverBudget());
        QCOMPARE(boxes_, std::vector<QString>{"'$' is not a valid integer value."});
        QCOMPARE(deepest_, 1);
        QCOMPARE(stepsBehindABox_, 0);
        QCOMPARE(Position(), stoppedAt);
        QCOMPARE(Text("Label1"), QString::number(stoppedAt));
        QVERIFY(!Selector().Arrow(UpDownButton::Up).isDown());
        QVERIFY(Selector().isEnabled());

        // Both arrows work again, one step a click, and nothing repeats.
        Click(UpDownButton::Down);
        QCOMPARE(Position(), stoppedAt - 1);
        QTest::qWait(500);
        QCOMPARE(Position(), stoppedAt - 1);
        Click(UpDownButton::Up);
        QCOMPARE(Position(), stoppedAt);
        QCOMPARE(boxes_.size(), std::size_t{everyStepFails ? 3u : 2u});
        QCOMPARE(deepest_, 1);
    }

    // A held arrow over good frames steps on by itself, as it always did.
    void aHeldArrowOverGoodFramesRepeats() {
        Open(Repeated(Good(1), 40));
        Hold(UpDownButton::Up, 1000ms);
        QVERIFY(Position() > 3);
        QVERIFY(boxes_.empty());
        QVERIFY(Selector().isEnabled());
    }

    // Up and Down are the arrows, Page Up and Page Down ten of their clicks,
    // Home and End the first and the last frame; whichever widget has the focus.
    void keysStepTheSelectorAsItsArrowsDo() {
        ByteVector capture;
        for (int frame = 1; frame <= 25; ++frame)
            capture = Join({capture, Good(frame % 5 ? 1 : 2)});
        Open(capture);
        window_->WidgetOf("Edit1")->setFocus();
        const struct {
            int key;
            Qt::KeyboardModifiers modifiers;
            int position;
        } steps[] = {
            {Qt::Key_End, Qt::NoModifier, 25},  // the first step: the maximum was the designed 100
            {Qt::Key_Home, Qt::NoModifier, 1},       {Qt::Key_PageUp, Qt::NoModifier, 11},
            {Qt::Key_Up, Qt::KeypadModifier, 12},    {Qt::Key_PageUp, Qt::NoModifier, 22},
            {Qt::Key_PageUp, Qt::NoModifier, 25},  // no further than the last frame
            {Qt::Key_PageDown, Qt::NoModifier, 15},  {Qt::Key_Down, Qt::NoModifier, 14},
            {Qt::Key_Home, Qt::ControlModifier, 14},  // not a key of the selector
            {Qt::Key_Down, Qt::ShiftModifier, 14},   {Qt::Key_Home, Qt::NoModifier, 1},
            {Qt::Key_Down, Qt::NoModifier, 1},  // before the first frame: nothing
            {Qt::Key_End, Qt::NoModifier, 25},
        };
        int n = 0;
        for (const auto& step : steps) {
            const RowName row(
                QString("step %1: %2")
                    .arg(++n)
                    .arg(QKeySequence(QKeyCombination(step.modifiers, Qt::Key(step.key)))
                             .toString()));
            Key(step.key, step.modifiers);
            QCOMPARE(Position(), step.position);
            QCOMPARE(Form().CurrentFrame, step.position);
            QCOMPARE(Text("Label1"), QString::number(step.position));
            const bool decoded = step.position % 5 != 0;
            QCOMPARE(Text("Label7"), decoded ? QString(" Message type:  1")
                                             : QString(" Message type:  2      Decoding not "
                                                       "implemented."));
        }
        QVERIFY(boxes_.empty());
        QVERIFY(!window_->ActionOf("Writehexfile1")->isEnabled());  // a type-2 frame was shown
    }

    void keysDoNothingWithoutACapture() {
        for (int key : {Qt::Key_Up, Qt::Key_End, Qt::Key_PageUp}) Key(key);
        QCOMPARE(Position(), 1);
        QCOMPARE(Form().CurrentFrame, 0);
        QCOMPARE(Form().UpDown1.Max(), 100);
        QVERIFY(boxes_.empty());
    }

    // A page stops at a failing step with its one box, as ten clicks would; a
    // held key (its repeats come in while the box is due) gives one box too.
    void keysFailAsTheArrowsDo() {
        Open(Join({Repeated(Good(1), 4), TooShort(), Repeated(Good(2), 20)}));
        Key(Qt::Key_PageUp);
        QCOMPARE(Position(), 5);
        QCOMPARE(boxes_, std::vector<QString>{"'$' is not a valid integer value."});
        QCOMPARE(Text("Label7"), QString(" Message type:  1"));  // frame 4 stays on screen
        Key(Qt::Key_PageUp);
        QCOMPARE(Position(), 15);
        QCOMPARE(boxes_.size(), std::size_t{1});

        Open(Repeated(TooShort(), 50));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
        for (int repeat = 0; repeat < 20; ++repeat) {
            QCoreApplication::postEvent(
                focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, {}, true));
        }
        Settle();
        QCOMPARE(boxes_.size(), std::size_t{1});
        QCOMPARE(Position(), 2);
        QCOMPARE(deepest_, 1);
    }
};

}  // namespace velkor::test

QTEST_MAIN(velkor::test::SelectorTest)
#include "selector_test.moc"
