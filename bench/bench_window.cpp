// A count-only long run through the long-run window's job on two threads against the run
// layer on one thread, side by side: each iteration runs both on the 8 by 6 rectangle, rich
// in coverings, to a limit of coverings, back to back and in turns first, so that both see
// the same machine, and the run layer on two threads as well, which shows what the machine
// allows. The counters give the coverings per second of each and the ratios, and
// how the window kept up while its run went on: the longest gap between two ticks of a
// 10 ms timer on its event loop, and between two redraws of its progress bar (it refreshes
// four times a second), in milliseconds.
//
//   tessal-bench-window [--limit=N] [Google Benchmark flags]
//
// Runs without a display (the offscreen platform unless QT_QPA_PLATFORM says otherwise),
// and in Qt's test locations, so that no saved run of the user's is touched.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>

#include "model/analysis.h"
#include "model/boardtext.h"
#include "model/puzzels.h"
#include "solver/run/longrun.h"
#include "ui/longrunwindow.h"
#include "ui/runprogressview.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t Limit = 3'000'000;

tessal::Veld Rectangle(int width, int height) {
    std::string text;
    for (int row = 0; row < height; ++row)
        text += std::string(static_cast<std::size_t>(width), '.') + "\n";
    tessal::Veld veld;
    if (tessal::ParseBoardText(text, veld)) std::abort();
    return veld;
}

class Counting : public tessal::LongRunListener {
public:
    bool solution(std::int64_t, std::int64_t, std::string_view) override { return true; }
};

// The longest time between two events of one kind on a widget: its redraws.
class GapWatch : public QObject {
public:
    explicit GapWatch(QEvent::Type type) : type_(type) {}
    void start() {
        last_.start();
        longest_ = 0;
    }
    double longestMs() const { return longest_; }
    void tick() {
        longest_ = std::max(longest_, static_cast<double>(last_.nsecsElapsed()) / 1e6);
        last_.restart();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == type_) tick();
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
    QElapsedTimer last_;
    double longest_ = 0;
};

struct Timed {
    double seconds = 0;
    std::int64_t coverings = 0;
    std::int64_t moves = 0;
};

Timed RunLayerAlone(const tessal::Veld& board, int jobs) {
    tessal::RunRequest request;
    request.board = board;
    request.pieces = tessal::MakeCatalogue().pieces;
    tessal::AnalyseBoard(request.board, request.pieces);
    request.jobs = jobs;
    request.maxSolutions = Limit;
    Counting counting;
    const auto begin = Clock::now();
    tessal::LongRun run(std::move(request));
    const tessal::LongRunResult result = run.run(counting, nullptr);
    Timed t;
    t.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    t.coverings = result.solutionCount;
    t.moves = result.moveCount;
    return t;
}

struct WindowTimed : Timed {
    double loopGapMs = 0;
    double redrawGapMs = 0;
};

WindowTimed ThroughTheWindow(tessal::ui::LongRunWindow& window, const tessal::Veld& board) {
    tessal::ui::LongRunSetup setup;
    setup.run.board = board;
    setup.run.maxSolutions = Limit;
    setup.jobs = 2;
    // The event loop's turns: a timer due every 10 ms (a timer due at every turn would keep
    // the window's thread busy, a core taken from the search).
    GapWatch loop(QEvent::None);
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(10);
    QObject::connect(&turn, &QTimer::timeout, [&loop] { loop.tick(); });
    GapWatch redraws(QEvent::Paint);
    window.progress->bar->installEventFilter(&redraws);
    QEventLoop wait;
    QObject::connect(&window.job(), &tessal::ui::LongRunJob::stateChanged, &wait, [&] {
        if (!window.job().unfinished()) wait.quit();
    });
    loop.start();
    redraws.start();
    turn.start();
    const auto begin = Clock::now();
    WindowTimed t;
    if (auto error = window.job().start(setup)) {
        t.coverings = -1;
        return t;
    }
    wait.exec();
    t.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    turn.stop();
    window.progress->bar->removeEventFilter(&redraws);
    t.coverings = window.job().result().solutionCount;
    t.moves = window.job().result().moveCount;
    t.loopGapMs = loop.longestMs();
    t.redrawGapMs = redraws.longestMs();
    return t;
}

void WindowAgainstOneThread(benchmark::State& state) {
    const tessal::Veld board = Rectangle(8, 6);
    tessal::ui::LongRunWindow window([board] {
        return tessal::ui::BoardChoice{board, QStringLiteral("8 by 6")};
    });
    window.show();
    double oneSeconds = 0, twoSeconds = 0, windowSeconds = 0, loopGap = 0, redrawGap = 0;
    std::int64_t oneCoverings = 0, twoCoverings = 0, windowCoverings = 0;
    int turn = 0;
    for (auto _ : state) {
        Timed one, two;
        WindowTimed window2;
        // Each goes first in turn.
        for (int k = 0; k < 3; ++k) {
            switch ((turn + k) % 3) {
            case 0:
                one = RunLayerAlone(board, 1);
                break;
            case 1:
                two = RunLayerAlone(board, 2);
                break;
            default:
                window2 = ThroughTheWindow(window, board);
                break;
            }
        }
        ++turn;
        if (window2.coverings != one.coverings || window2.moves != one.moves ||
            two.coverings != one.coverings || two.moves != one.moves) {
            state.SkipWithError("the runs counted otherwise");
            break;
        }
        oneSeconds += one.seconds;
        twoSeconds += two.seconds;
        windowSeconds += window2.seconds;
        oneCoverings += one.coverings;
        twoCoverings += two.coverings;
        windowCoverings += window2.coverings;
        loopGap = std::max(loopGap, window2.loopGapMs);
        redrawGap = std::max(redrawGap, window2.redrawGapMs);
    }
    auto rate = [](std::int64_t coverings, double seconds) {
        return seconds > 0 ? static_cast<double>(coverings) / seconds : 0.0;
    };
    const double oneRate = rate(oneCoverings, oneSeconds);
    const double twoRate = rate(twoCoverings, twoSeconds);
    const double windowRate = rate(windowCoverings, windowSeconds);
    state.counters["one_thread_coverings_per_s"] = oneRate;
    state.counters["two_threads_coverings_per_s"] = twoRate;
    state.counters["window_2_threads_coverings_per_s"] = windowRate;
    state.counters["ratio"] = oneRate > 0 ? windowRate / oneRate : 0;
    // What the machine allows: the run layer itself on two threads against one.
    state.counters["ratio_run_layer_2"] = oneRate > 0 ? twoRate / oneRate : 0;
    state.counters["longest_loop_gap_ms"] = loopGap;
    state.counters["longest_redraw_gap_ms"] = redrawGap;
}

BENCHMARK(WindowAgainstOneThread)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--limit=", 8) == 0) Limit = std::atoll(argv[i] + 8);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
