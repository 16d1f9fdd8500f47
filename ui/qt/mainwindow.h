// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Form1 on the screen: the Qt main window that mirrors TForm1's controls and
// menu, forwards clicks to its handlers and provides the platform it needs.

#include <QMainWindow>
#include <map>
#include <string>

#include "Unit1.h"
#include "platform.h"

class QMenu;

namespace velkor::qt {

class AboutWindow;
class HelpWindow;
class UpDownWidget;

class MainWindow : public QMainWindow, public TForm1Host {
    Q_OBJECT
  public:
    MainWindow(const Platform& platform, RegionalSettings settings);

    TForm1& Form() { return form_; }
    // The Help and About windows that the Help and About commands show.
    void SetCompanions(HelpWindow& help, AboutWindow& about);

    // The widget that mirrors the named control, or nullptr.
    QWidget* WidgetOf(const std::string& controlName) const;
    // The menu entry that mirrors the named menu item, or nullptr.
    QAction* ActionOf(const std::string& itemName) const;

    // TForm1Host
    std::optional<std::string> OpenDialogExecute(const std::string& filter) override;
    void Repaint() override;
    void ShowHelp() override;
    void ShowAbout() override;
    void CloseMain() override;

  protected:
    void showEvent(QShowEvent* event) override;
    // The frame selector's keys, whichever widget of the window has the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildClientArea();
    void BuildMenu();
    QAction* AddItem(MenuItem& item, QMenu* menu);
    void Run(const std::function<void()>& handler);
    // Moves the frame selector by `move`, which runs its handler.
    void MoveSelector(const std::function<void(UpDown&)>& move);

    const Platform& platform_;
    TForm1 form_;
    std::map<std::string, QWidget*> widgets_;
    std::map<std::string, QAction*> actions_;
    HelpWindow* help_ = nullptr;
    AboutWindow* about_ = nullptr;
    bool shownBefore_ = false;
    UpDownWidget* selector_ = nullptr;
    // A handler runs, or the box of a failed selector step is still to be
    // answered: no other handler may start.
    bool busy_ = false;
};

}  // namespace velkor::qt
