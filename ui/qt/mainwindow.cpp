#include "mainwindow.h"

#include <QFrame>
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
QLabel* MakeLabel(QWidget* parent, const std::string& name, const Placement& place) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(FontFor(place.font));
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
}

void MainWindow::BuildClientArea() {
    auto* client = new QWidget(this);
    client->setFixedSize(TForm1::kClientWidth, TForm1::kClientHeight);
    client->setFont(FontFor(FontRole::Window));
    setCentralWidget(client);
    // Created in the designed stacking order: a later sibling is drawn over an
    // earlier one.
    for (Control* control : form_.Controls()) {
        const Placement place = PlacementOf(control->Name());
        QWidget* widget = nullptr;
        if (auto* label = dynamic_cast<Label*>(control)) {
            auto* shown = MakeLabel(client, label->Name(), place);
            shown->move(place.rect.topLeft());
            Mirror(*label, *shown);
            widget = shown;
        } else if (auto* edit = dynamic_cast<Edit*>(control)) {
            auto* box = new QLineEdit(client);
            box->setReadOnly(true);
            box->setGeometry(place.rect);
            Mirror(*edit, *box);
            widget = box;
        } else if (auto* upDown = dynamic_cast<UpDown*>(control)) {
            widget = new UpDownWidget(client, [this, upDown](UpDownButton button) {
                Run([upDown, button] { upDown->Click(button); });
            });
            widget->move(place.rect.topLeft());
            Mirror(*control, *widget);
        } else if (dynamic_cast<Image*>(control)) {
            auto* picture = new QLabel(client);
            picture->setAlignment(Qt::AlignCenter);
            picture->setPixmap(QPixmap::fromImage(SplashPicture()));
            picture->setGeometry(place.rect);
            widget = picture;
            Mirror(*control, *widget);
        } else {
            widget = MakeBevel(client);
            widget->setGeometry(place.rect);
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
    Guarded(platform_, this, handler);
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
