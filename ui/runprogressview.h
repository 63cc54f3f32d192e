#pragma once

#include <QWidget>

#include "ui/longrunjob.h"

class QLabel;
class QProgressBar;

namespace tessal::ui {

// A long run's progress: a bar with the share done (a busy bar where the order does not
// know it), and moves, coverings, rate, elapsed time and time left in a grid whose values
// wrap rather than be cut off.
class RunProgressView : public QWidget {
    Q_OBJECT
public:
    explicit RunProgressView(QWidget* parent = nullptr);

    // `searching`: the run is under way, so an unknown share shows as a busy bar.
    void showSnapshot(const RunSnapshot& snapshot, bool searching);
    void clear();
    // An estimate's probes under way: the share of them made.
    void showEstimating(double share);

    QProgressBar* bar;
    QLabel* lblMoves;
    QLabel* lblCoverings;
    QLabel* lblRate;
    QLabel* lblElapsed;
    QLabel* lblLeft;
};

} // namespace tessal::ui
