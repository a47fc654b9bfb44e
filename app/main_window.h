#pragma once

#include "app/main_window_events.h"
#include "app/program_window.h"

class QMenu;

namespace lorevane::app {

// The catalogue window. Its events are signals: a combo box's choice is raised only when the
// user confirms it, never when the program writes the box's text or chosen item. Enter in the
// search box is a click of the search button; Enter on a row of the list or a double click on it
// is a click of the download button. The list's context menu and its keys (main_list_actions)
// download, queue the selected rows and open the queue and the library.
class MainWindow : public ProgramWindow {
    Q_OBJECT

  public:
    MainWindow();

    // The list's context menu; it pops up where the list asks for it.
    QMenu* list_menu() const { return list_menu_; }

  signals:
    void category_chosen();
    void page_chosen();
    void previous_page_clicked();
    void next_page_clicked();
    void search_clicked();
    void current_row_changed();
    void download_clicked();
    void queue_clicked();
    void queue_window_requested();
    void library_requested();
    void read_requested();

  private:
    QMenu* list_menu_ = nullptr;
};

// Sends each event of the window to its handler; `events` must outlive the window.
void route_events(MainWindow& window, MainWindowEvents& events);

}  // namespace lorevane::app
