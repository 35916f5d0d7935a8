/*
 * Runs the scanner as a child process behind a console window and turns its end into an
 * ExecResult. A ProcessWatcher owned by the console passes the output on to it. The program's end,
 * the console's closing and its destruction all lead to one shared End record, marked as reached
 * once, whose event loop they quit. A waiting caller sits in that loop; otherwise the call returns
 * at once and the callbacks keep the record alive.
 */
#include "launch/exec_wait.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <csignal>
#include <memory>

#include "launch/process_watcher.h"
#include "launch/scan_console.h"
#include "platform/error_text.h"

namespace mirelt {

namespace {

// Qt keeps override cursors on a stack, so each one set needs exactly one restore; a copy would
// pop a cursor it had not pushed.
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The map's name with .log for .mxt: where a saved console text is looked for.
QString log_path(const std::string& map_path) {
    QString path = QString::fromStdString(map_path);
    // "a.MXT" gives "a.log"; another ending is kept, so "a.dat" gives "a.dat.log".
    if (path.endsWith(QStringLiteral(".mxt"), Qt::CaseInsensitive)) path.chop(4);
    return path + QStringLiteral(".log");
}

// The console titled with the drive, over the middle of its owner's window.
ScanConsole* centred_console(const ScannerCommand& cmd, QWidget* owner, bool keep_output) {
    const QString drive = QString::fromStdString(cmd.drive).toUpper();
    auto* console = new ScanConsole(QStringLiteral("ドライブ %1 を検索中").arg(drive), owner);
    console->setAttribute(Qt::WA_DeleteOnClose);
    if (!keep_output) console->hide_output_until_needed();
    if (!cmd.map_path.empty()) console->propose_save_path(log_path(cmd.map_path));
    if (owner) {
        const QRect over = owner->window()->frameGeometry();
        // Uses the console's present size, so hiding the output, which shrinks it, has to come
        // first.
        console->move(over.center() - console->rect().center());
    }
    return console;
}

Result<ExecResult> launch_scanner(const ScannerCommand& cmd, bool wait, QWidget* owner,
                                  bool keep_output, int device_fd) {
    auto child = std::make_unique<ChildProcess>();
    // Started before the console is made, so a failed start leaves no window to take down.
    if (const Result<> started = child->start(cmd.argv, device_fd, cmd.progress); !started)
        return Error{started.error().code, error_text(started.error().code)};

    auto* console = centred_console(cmd, owner, keep_output);
    QPointer<ScanConsole> alive(console);

    struct End {
        bool reached = false;
        bool cancelled = false;
        bool process_ended = false;
        ExecResult result;
        QEventLoop loop;
    };
    auto end = std::make_shared<End>();
    auto* watcher = new ProcessWatcher(
        std::move(child),
        [alive](OutputStream stream, std::string_view bytes) {
            if (alive) alive->append(stream, bytes);
        },
        [alive, end, keep_output](const ExecResult& result) {
            end->process_ended = true;
            end->result = result;
            end->result.cancelled = end->cancelled;
            if (alive) alive->scan_ended(end->result.succeeded());
            // Without keep_output, exit code 0 plus a line on standard error keeps the console
            // open. Exit code 1 does not, since warned() requires success: the console closes and
            // the caller gets the result.
            if (alive && !end->cancelled && (keep_output || end->result.warned())) {
                alive->stay_open();  // the end is reached when the user closes it
                return;
            }
            // Set before close(), so that the closed handler finds the end already reached.
            // allow_close() also has to precede close(), or the close would count as a request to
            // cancel.
            end->reached = true;
            end->loop.quit();
            if (alive) {
                alive->allow_close();
                alive->close();
            }
        },
        console);
    QObject::connect(console, &ScanConsole::cancel_requested, watcher, [watcher, end] {
        // Set first, because cancel() can run the finish callback before it returns, and that
        // copies the flag into the result.
        end->cancelled = true;
        watcher->cancel();
    });
    QObject::connect(console, &ScanConsole::closed, [end] {
        if (end->reached) return;
        end->reached = true;
        end->loop.quit();
    });
    // Should the console go with its owner mid-scan, the watcher kills the scanner.
    QObject::connect(console, &QObject::destroyed, [end] {
        if (end->reached) return;
        end->reached = true;
        // No result came from the watcher; exited stays false, so this cannot pass for a success.
        if (!end->process_ended) end->result.signal = SIGKILL;
        end->loop.quit();
    });

    if (!wait) {
        console->show();
        return ExecResult{};
    }

    // Modal rather than a loop that skips input events: those would be queued and
    // replayed on the viewer's windows once the scan is over.
    console->setWindowModality(Qt::ApplicationModal);
    console->show();
    BusyCursor busy;
    // A quit() before exec() is lost, so entering the loop after the end was reached would wait
    // forever.
    if (!end->reached) end->loop.exec();
    return end->result;
}

}  // namespace

Result<ExecResult> run_scanner(const ScannerCommand& cmd, QWidget* owner, bool keep_output,
                               int device_fd) {
    return launch_scanner(cmd, true, owner, keep_output, device_fd);
}

Result<ExecResult> start_scanner(const ScannerCommand& cmd, QWidget* owner) {
    return launch_scanner(cmd, false, owner, false, -1);
}

}  // namespace mirelt
