// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>

#include "aboutwindow.h"
#include "helpwindow.h"
#include "layout.h"
#include "mirror.h"
#include "pictures.h"
#include "updown.h"

namespace velkor::qt {

namespace {

constexpr const char* kLabel4Tip = "List of received thumbnails, puzzles or other scheduled images";

// Labels are opaque: the window's colour fills the box behind their text.
QLabel* MakeLabel(QWidget* parent, const std::string& name, FontRole font) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(FontFor(font));
    label->setAutoFillBackground(true);
    label->setContentsMargins(0, 0, 0, 0);
    if (name == "Label6") {  // the beacon's call sign is always black
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
    }
    if (name == "Label4") {
        label->setToolTip(kLabel4Tip);
    }
    return label;
}

// The keys of the selector, as a spin box has them: Up and Down are its
// arrows, Page Up and Page Down ten clicks of them (stopping at a step that
// fails, as clicking does), Home the first frame, End the last. Nothing for
// any other key.
std::function<void(UpDown&)> SelectorMove(int key) {
    constexpr int kPage = 10;
    const auto clicks = [](UpDownButton button, int count) {
        return [button, count](UpDown& upDown) {
            for (int i = 0; i < count && upDown.Click(button); ++i) {
            }
        };
    };
    switch (key) {
        case Qt::Key_Up:
            return clicks(UpDownButton::Up, 1);
        case Qt::Key_Down:
            return clicks(UpDownButton::Down, 1);
        case Qt::Key_PageUp:
            return clicks(UpDownButton::Up, kPage);
        case Qt::Key_PageDown:
            return clicks(UpDownButton::Down, kPage);
        case Qt::Key_Home:
            return [](UpDown& upDown) { upDown.JumpTo(upDown.Min()); };
        case Qt::Key_End:
            // The maximum is the loaded capture's only once the handler has
            // run for it: one click first, then on to the end.
            return [](UpDown& upDown) {
                if (upDown.Click(UpDownButton::Up)) upDown.JumpTo(upDown.Max());
            };
        default:
            return nullptr;
    }
}

QFrame* MakeBevel(QWidget* parent) {
    auto* bevel = new QFrame(parent);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);  // an etched outline
    bevel->setLineWidth(1);
    bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
    return bevel;
}

}  // namespace

MainWindow::MainWindow(const Platform& platform, RegionalSettings settings)
    : platform_(platform), form_(*this, std::move(settings)) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(TForm1::kCaption);
    setWindowIcon(WindowIcon());
    BuildMenu();
    BuildClientArea();
    layout()->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
    qApp->installEventFilter(this);
}

void MainWindow::BuildClientArea() {
    auto* client = new QWidget(this);
    client->setFixedSize(TForm1::kClientWidth, TForm1::kClientHeight);
    client->setFont(FontFor(FontRole::Window));
    setCentralWidget(client);
    // Created in the designed stacking order: a later sibling is drawn over an
    // earlier one.
    for (Control* control : form_.Controls()) {
        const ControlPlace place = PlaceOf(control->Name());
        const QRect rect = RectOf(place);
        QWidget* widget = nullptr;
        if (auto* label = dynamic_cast<Label*>(control)) {
            auto* shown = MakeLabel(client, label->Name(), place.font);
            shown->move(rect.topLeft());
            Mirror(*label, *shown);
            widget = shown;
        } else if (auto* edit = dynamic_cast<Edit*>(control)) {
            auto* box = new QLineEdit(client);
            box->setReadOnly(true);
            box->setGeometry(rect);
            Mirror(*edit, *box);
            widget = box;
        } else if (dynamic_cast<UpDown*>(control)) {
            selector_ = new UpDownWidget(client, [this](UpDownButton button) {
                MoveSelector([button](UpDown& upDown) { upDown.Click(button); });
            });
            widget = selector_;
            widget->move(rect.topLeft());
            Mirror(*control, *widget);
        } else if (dynamic_cast<Image*>(control)) {
            auto* picture = new QLabel(client);
            picture->setAlignment(Qt::AlignCenter);
            picture->setPixmap(QPixmap::fromImage(SplashPicture()));
            picture->setGeometry(rect);
            widget = picture;
            Mirror(*control, *widget);
        } else {
            widget = MakeBevel(client);
            widget->setGeometry(rect);
            Mirror(*control, *widget);
        }
        widget->setObjectName(QString::fromStdString(control->Name()));
        widgets_[control->Name()] = widget;
    }
}

void MainWindow::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setNativeMenuBar(false);
    QMenu* file = bar->addMenu(QString());
    Mirror(form_.File1, *file->menuAction());
    actions_[form_.File1.Name()] = file->menuAction();
    AddItem(form_.OpenKSSfile1, file);
    AddItem(form_.Writehexfile1, file);
    AddItem(form_.Exit1, file);
    // Help and About are commands in the bar itself, with no drop-down.
    AddItem(form_.help, nullptr);
    AddItem(form_.About1, nullptr);
}

QAction* MainWindow::AddItem(MenuItem& item, QMenu* menu) {
    QAction* action = menu ? menu->addAction(QString()) : menuBar()->addAction(QString());
    Mirror(item, *action);
    connect(action, &QAction::triggered, this, [this, &item] { Run([&item] { item.Click(); }); });
    actions_[item.Name()] = action;
    return action;
}

void MainWindow::Run(const std::function<void()>& handler) {
    if (busy_) return;  // a click that reached us from inside another handler's box
    busy_ = true;
    Guarded(platform_, this, handler);
    busy_ = false;
}

void MainWindow::MoveSelector(const std::function<void(UpDown&)>& move) {
    if (busy_) return;  // a repeat or a key that came while a step's box is due
    busy_ = true;
    const std::optional<QString> failure = FailureOf([&] { move(form_.UpDown1); });
    if (!failure) {
        busy_ = false;
        return;
    }
    // The box waits until the arrow's click has returned, and the held arrow
    // is let go first: otherwise it repeats behind the modal box, each repeat
    // a step and a box of its own, and no release ever reaches it.
    selector_->Hold();
    QMetaObject::invokeMethod(
        this,
        [this, text = *failure] {
            platform_.showError(this, platform_.title, text);
            selector_->Resume();
            busy_ = false;
        },
        Qt::QueuedConnection);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Only while a capture is loaded, which is while the selector is shown.
    if (!plain || static_cast<QWidget*>(watched)->window() != this || !isActiveWindow() ||
        !form_.UpDown1.Visible()) {
        return false;
    }
    const std::function<void(UpDown&)> move = SelectorMove(key->key());
    if (!move) return false;
    MoveSelector(move);
    return true;
}

void MainWindow::SetCompanions(HelpWindow& help, AboutWindow& about) {
    help_ = &help;
    about_ = &about;
}

QWidget* MainWindow::WidgetOf(const std::string& controlName) const {
    const auto found = widgets_.find(controlName);
    return found == widgets_.end() ? nullptr : found->second;
}

QAction* MainWindow::ActionOf(const std::string& itemName) const {
    const auto found = actions_.find(itemName);
    return found == actions_.end() ? nullptr : found->second;
}

std::optional<std::string> MainWindow::OpenDialogExecute(const std::string& filter) {
    return platform_.openDialog(this, filter);
}

void MainWindow::Repaint() {
    repaint();
}

void MainWindow::ShowHelp() {
    if (help_) help_->ShowAndRaise();
}

void MainWindow::ShowAbout() {
    if (about_) about_->ShowAndRaise();
}

void MainWindow::CloseMain() {
    close();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownBefore_ || event->spontaneous()) {
        return;  // restoring from the task bar is no first showing
    }
    shownBefore_ = true;
    Run([this] { form_.FormShow(); });
    if (const QScreen* shownOn = screen()) {
        CentreOn(*this, shownOn->availableGeometry());
    }
}

}  // namespace velkor::qt
