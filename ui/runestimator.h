#pragma once

#include <atomic>
#include <cstdint>

#include <QObject>
#include <QString>

#include "model/veld.h"
#include "solver/run/order.h"

class QThread;

namespace tessal::ui {

// The size of a search before it runs, as tessal-cli --estimate gives it: moves,
// coverings and time with their ranges, worked out on a thread of its own.
class RunEstimator : public QObject {
    Q_OBJECT
public:
    explicit RunEstimator(QObject* parent = nullptr);
    ~RunEstimator() override;

    // Starts estimating a run of `board` in `order` on `threads` threads; `finished`
    // follows with the text.
    void start(const Veld& board, Order order, bool distinct, int threads);
    bool busy() const { return thread_ != nullptr; }
    // The share of the probes made, 0 to 1, while it is busy.
    double progress() const;
    // Ends the estimate early; `finished` follows, saying it was cancelled.
    void cancel() { cancel_.store(true); }

signals:
    void finished(const QString& text);

private:
    QThread* thread_ = nullptr;
    std::atomic<std::int64_t> probesDone_{0};
    std::int64_t probes_ = 1;
    std::atomic<bool> cancel_{false};
};

} // namespace tessal::ui
