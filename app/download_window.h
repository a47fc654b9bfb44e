#pragma once

#include "app/program_window.h"
#include "download/download_handlers.h"

namespace lorevane::app {

// The download window: the address, the folder with its browse button, the progress bar and
// the download button.
class DownloadWindow : public ProgramWindow {
    Q_OBJECT

  public:
    DownloadWindow();

  signals:
    void browse_clicked();
    void download_clicked();
};

// Sends each event of the window, its close query included, to its handler; `handlers` must
// outlive the window.
void route_events(DownloadWindow& window, download::DownloadHandlers& handlers);

}  // namespace lorevane::app
