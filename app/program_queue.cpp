/*
 * Ties the download queue stored in the history's file to a single runner and an optional window.
 * The hooks hand queue_novels and open_window to the rest of the program; both open the queue
 * lazily through queue(), reload the window if it exists and start or wake the runner through
 * run(). Runner reports are reposted as queued calls to this object's thread, where on_event tells
 * the item-ended listener and then the window, if there is one. Closing the window pauses all the
 * runner's work, and the next run() replaces that paused runner with a fresh one.
 */
#include "app/program_queue.h"

#include <QMetaObject>
#include <utility>

#include "history/queue_state.h"
#include "text/gbk_text.h"
#include "ui/window_layout.h"

namespace lorevane::app {

using history::QueueState;

ProgramQueue::ProgramQueue(ProgramQueueSources sources) : sources_(std::move(sources)) {
    // The runner's options carry their own history path; copying it here keeps the runner and the
    // queue on the same file whatever the caller put in the options.
    sources_.runner.history_path = sources_.history_path;
}

ProgramQueue::~ProgramQueue() {
    // The runner goes first, explicitly, while the window, the queue and the item-ended listener
    // still exist, so nothing it does as it stops meets a half-destroyed member.
    runner_.reset();
}

QueueHooks ProgramQueue::hooks() {
    // Both hooks capture this, so they must not be called once this object is gone.
    return {[this](const std::vector<site::Novel>& novels) { queue_novels(novels); },
            [this] { open_window(); }};
}

history::DownloadQueue* ProgramQueue::queue() {
    if (!queue_opened_) {
        // Set before opening, so an open that yields null is not retried on each call; the queue
        // then stays null for this object's life.
        queue_opened_ = true;
        queue_ = history::DownloadQueue::open(sources_.history_path);
    }
    return queue_.get();
}

void ProgramQueue::offer_unfinished() {
    history::DownloadQueue* const queue = this->queue();
    if (queue == nullptr) return;
    std::vector<std::int64_t> unfinished;
    // A failed read of the items counts as no items, so nothing is offered.
    for (const history::QueueItem& item :
         queue->items().value_or(std::vector<history::QueueItem>{})) {
        // A running item's runner ended with its program without saying so.
        const bool stranded =
            item.state == QueueState::running && !history::claimer_alive(item.claimed_by);
        // For example, three waiting items and one running item whose claimer is gone make the
        // question name 4.
        if (item.state == QueueState::waiting || item.state == QueueState::paused || stranded)
            unfinished.push_back(item.item);
    }
    // Without a UI nothing is asked and every item keeps its state.
    if (unfinished.empty() || sources_.ui == nullptr) return;
    const std::string question =
        "有 " + std::to_string(unfinished.size()) + " 个未完成的下载，继续吗？";
    // Any answer but OK, closing the box included, counts as no: every listed item is then paused,
    // waiting ones too, so they are not taken up by a later run.
    const bool go_on = sources_.ui->message_box(text::to_gbk(question), ui::style_ok_cancel,
                                                text::gbk(ui::queue_title)) == ui::answer_ok;
    for (const std::int64_t item : unfinished) {
        if (go_on) {
            queue->resume(item);
        } else {
            queue->pause(item);
        }
    }
    // The window is reloaded so that its rows show the resumed or paused states.
    if (window_) window_->reload();
    if (go_on) run();
}

void ProgramQueue::queue_novels(const std::vector<site::Novel>& novels) {
    history::DownloadQueue* const queue = this->queue();
    // GBK: the titles of the novels the queue did not take.
    std::string refused;
    for (const site::Novel& novel : novels) {
        // A null queue takes nothing, so every novel's title ends up in the message.
        if (queue != nullptr && queue->add({sources_.site_base_url, novel.id, novel.title,
                                            sources_.folder, novel.time, novel.size, novel.author}))
            continue;
        // Titles are joined by the Chinese list comma: two refused novels A and B read 《A》、《B》.
        if (!refused.empty()) refused += text::gbk("、");
        refused += text::gbk("《") + novel.title + text::gbk("》");
    }
    if (!refused.empty() && sources_.ui != nullptr) {
        sources_.ui->message_box(text::gbk("下载队列无法写入，未加入：") + refused,
                                 ui::style_information, text::gbk(ui::queue_title));
    }
    // Without a queue there is nothing to reload or run; the message above has already named every
    // novel.
    if (queue == nullptr) return;
    if (window_) window_->reload();
    run();
}

void ProgramQueue::open_window() {
    if (!window_) {
        // The window is made once and keeps the queue pointer as it was opened, which may be null.
        window_ = std::make_unique<QueueWindow>(QueueWindowSources{queue(),
                                                                   [this](std::int64_t item) {
                                                                       // Pausing goes through the runner when there is one;
                                                                       // otherwise it is written straight to the queue, so
                                                                       // an item can be paused while nothing runs.
                                                                       if (runner_) {
                                                                           runner_->pause(item);
                                                                       } else if (queue_) {
                                                                           queue_->pause(item);
                                                                       }
                                                                   },
                                                                   [this](std::int64_t item) {
                                                                       // Without a runner nothing is downloading, so there
                                                                       // is nothing to stop.
                                                                       if (runner_)
                                                                           runner_->stop(item);
                                                                   },
                                                                   [this] { run(); },
                                                                   [this] { window_closed(); }});
    }
    // Each opening reloads the rows and brings the window to the front, also when it was already
    // shown.
    window_->reload();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ProgramQueue::run() {
    // A live runner that was not told to pause all is only woken, to pick up newly queued or
    // resumed items.
    if (runner_ && !runner_paused_) {
        runner_->wake();
        return;
    }
    // A runner told to pause all claims nothing more; its transfers have stopped meanwhile.
    runner_.reset();
    runner_paused_ = false;
    runner_ = std::make_unique<queue::QueueRunner>(
        sources_.runner, [this](const queue::RunnerEvent& event) {
            // The report may come from another thread; the event is copied into the call, which
            // runs later on this object's thread with this as its context.
            QMetaObject::invokeMethod(
                this, [this, event] { on_event(event); }, Qt::QueuedConnection);
        });
}

void ProgramQueue::on_event(const queue::RunnerEvent& event) {
    // The item-ended listener is told even when no window has been opened.
    if (event.kind == queue::RunnerEvent::Kind::ended && item_ended_) item_ended_();
    if (!window_) return;
    switch (event.kind) {
        case queue::RunnerEvent::Kind::started:
            window_->reload();
            break;
        case queue::RunnerEvent::Kind::progress:
            window_->item_progress(event.item);
            break;
        case queue::RunnerEvent::Kind::ended:
            window_->item_ended(event.item);
            break;
    }
}

void ProgramQueue::window_closed() {
    // Pausing all happens once per runner; runner_paused_ then makes the next run() replace the
    // runner instead of waking it.
    if (!runner_ || runner_paused_) return;
    runner_->pause_all();
    runner_paused_ = true;
}

}  // namespace lorevane::app
