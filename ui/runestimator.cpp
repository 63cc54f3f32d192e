/*
 * Estimates how large a search will be and tells the result as one line of text. start runs
 * EstimateText on a worker thread, which shares just two atomics with the caller: the count of
 * probes made, read by progress, and the cancel flag. The text then returns through a queued call
 * to the estimator's own thread, where the worker is cleaned up before finished is emitted. One
 * estimate runs at a time.
 */
#include "ui/runestimator.h"

#include <algorithm>
#include <cstdio>

#include <QThread>

#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/run/estimate.h"

namespace tessal::ui {

namespace {

// Two significant digits, as an estimate deserves no more: 1234567 becomes "1.2e+06".
QString Rough(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", value);
    return QString::fromLatin1(text);
}

QString Range(const Estimate& estimate) {
    return QStringLiteral("%1 (%2 to %3)")
        .arg(Rough(estimate.mean), Rough(estimate.low()), Rough(estimate.high()));
}

// The probes the estimate of that order makes.
std::int64_t Probes(Order order) {
    return order == Order::Fewest ? FewestProbes : EstimateOptions{}.probes;
}

QString EstimateText(Veld board, Order order, bool distinct, int threads,
                     std::atomic<std::int64_t>& probesDone, const std::atomic<bool>& cancel) {
    // The worker builds its own catalogue and takes the board by value, so analysing them touches
    // nothing the windows are using.
    PieceCatalogue pieces = MakeCatalogue().pieces;
    AnalyseBoard(board, pieces);
    const bool fewest = order == Order::Fewest;
    EstimateOptions options;
    options.probes = Probes(order);
    // The probes are shared among the run's threads; the answer is the same on any number.
    options.jobs = std::max(threads, 1);
    options.probesDone = &probesDone;
    options.cancel = &cancel;
    const SearchEstimate estimate = fewest ? EstimateFewestSearch(board, pieces, options, distinct)
                                           : EstimateSearch(board, pieces, options);
    // Checked before the estimate is read, since a cancelled one may rest on only part of its
    // probes.
    if (cancel.load()) return QStringLiteral("Estimate cancelled.");
    if (estimate.nothingToSearch)
        return QStringLiteral("Nothing to search: the board has no square.");
    QString text = QStringLiteral("Estimated moves: %1. Estimated coverings: %2. ")
                       .arg(Range(estimate.moves), Range(estimate.solutions));
    const double rate = fewest ? MeasureFewestRate(board, pieces, 0.3, distinct)
                               : MeasureSearchRate(board, pieces, 0.3);
    // Also keeps the division below from a rate of zero.
    if (rate <= 0) return text + QStringLiteral("The search makes no move.");
    // The threads share the work with little waiting, so the time is taken as divided.
    const double seconds = estimate.moves.mean / rate / std::max(threads, 1);
    return text + QStringLiteral("Estimated time: %1 on %2 thread(s), at %3 M moves/s each.")
                      .arg(QString::fromStdString(RoughDuration(seconds)))
                      .arg(threads)
                      .arg(Rough(rate / 1e6));
}

} // namespace

RunEstimator::RunEstimator(QObject* parent) : QObject(parent) {}

// The worker uses this object's members, so it must have ended before they go. A result still
// queued at that point is dropped with the object, and finished is not emitted.
RunEstimator::~RunEstimator() {
    if (thread_) {
        cancel_.store(true);
        thread_->wait();
        delete thread_;
    }
}

double RunEstimator::progress() const {
    return std::clamp(static_cast<double>(probesDone_.load()) / static_cast<double>(probes_), 0.0,
                      1.0);
}

void RunEstimator::start(const Veld& board, Order order, bool distinct, int threads) {
    // A call while an estimate is under way is ignored; the running one keeps its board and
    // settings.
    if (thread_) return;
    probesDone_.store(0);
    cancel_.store(false);
    // At least 1, because progress divides by it.
    probes_ = std::max<std::int64_t>(Probes(order), 1);
    thread_ = QThread::create([this, board, order, distinct, threads] {
        QString text;
        try {
            text = EstimateText(board, order, distinct, threads, probesDone_, cancel_);
        } catch (const std::exception& error) {
            // An exception must not leave the thread's function, which would end the program; it
            // becomes the result text instead.
            text =
                QStringLiteral("The estimate failed: %1").arg(QString::fromLocal8Bit(error.what()));
        }
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                // The call was queued from inside the worker, which may still be returning, so it
                // is waited for before being deleted.
                thread_->wait();
                delete thread_;
                // Cleared before the signal, so that busy() is false in its slots and they may
                // call start again.
                thread_ = nullptr;
                emit finished(text);
            },
            Qt::QueuedConnection);
    });
    thread_->start();
}

} // namespace tessal::ui
