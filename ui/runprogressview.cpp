/*
 * Shows a run's progress as a bar above a grid of figures. The same bar serves three states:
 * cleared, estimating, and showing a snapshot of a run. Each of them sets the range, value and
 * text anew, because the busy bar of an unknown share changes the range and would otherwise
 * linger. A negative share in a snapshot means that the share is not known.
 */
#include "ui/runprogressview.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "solver/formats/transcript.h"
#include "solver/run/estimate.h"
#include "ui/runstore.h"

namespace tessal::ui {

namespace {

// The bar counts in ten-thousandths, so that a long run's progress still moves.
constexpr int BarSteps = 10'000;

// The parent owns the label. Its text can be selected with the mouse, so that figures can be
// copied.
QLabel* Value(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

RunProgressView::RunProgressView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("barShare"));
    bar->setRange(0, BarSteps);
    bar->setFormat(QStringLiteral("%p% done"));
    layout->addWidget(bar);

    auto* grid = new QGridLayout;
    lblMoves = Value(this, "lblMoves");
    lblCoverings = Value(this, "lblCoverings");
    lblRate = Value(this, "lblRate");
    lblElapsed = Value(this, "lblElapsed");
    lblLeft = Value(this, "lblLeft");
    const std::pair<const char*, QLabel*> rows[] = {
        {"Moves:", lblMoves},     {"Coverings:", lblCoverings}, {"Rate:", lblRate},
        {"Elapsed:", lblElapsed}, {"Time left:", lblLeft},
    };
    // Two pairs a row: the window stays low enough for a small screen.
    int at = 0;
    for (const auto& [caption, value] : rows) {
        // The fourth entry, Elapsed, has `at` = 3: row 1, caption in column 2 and value in column
        // 3.
        const int row = at / 2;
        const int column = (at % 2) * 2;
        grid->addWidget(new QLabel(QString::fromLatin1(caption), this), row, column, Qt::AlignTop);
        grid->addWidget(value, row, column + 1, Qt::AlignTop);
        ++at;
    }
    // Only the value columns stretch, leaving the captions at their own width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    clear();
}

void RunProgressView::clear() {
    bar->setRange(0, BarSteps);
    bar->setValue(0);
    bar->setFormat(QStringLiteral("%p% done"));
    for (QLabel* label : {lblMoves, lblCoverings, lblRate, lblElapsed, lblLeft})
        label->setText(QStringLiteral("-"));
}

// Touches the bar alone; the figures below keep what they last showed.
void RunProgressView::showEstimating(double share) {
    bar->setRange(0, BarSteps);
    bar->setValue(static_cast<int>(share * BarSteps));
    bar->setFormat(
        QStringLiteral("estimating: %1% of the probes made").arg(share * 100, 0, 'f', 0));
}

void RunProgressView::showSnapshot(const RunSnapshot& s, bool searching) {
    if (s.share < 0) {
        // Not known in this order: a busy bar while it runs.
        bar->setRange(0, searching ? 0 : BarSteps);
        bar->setValue(0);
        bar->setFormat(searching ? QString() : QStringLiteral("share done not known"));
    } else {
        bar->setRange(0, BarSteps);
        // The percentage is written out here because the bar's own %p gives whole numbers only. A
        // share of 0.25 reads "25.00% done" and sets the bar to 2500 of 10,000.
        bar->setFormat(QStringLiteral("%1% done").arg(s.share * 100, 0, 'f', 2));
        bar->setValue(static_cast<int>(s.share * BarSteps));
    }
    lblMoves->setText(Grouped(s.moves));
    lblCoverings->setText(Grouped(s.coverings));
    // The rate divides the session's moves by the session's seconds, not by the total elapsed time
    // shown below. With no session time yet there is nothing to divide by, and a dash stands in.
    if (s.sessionSeconds > 0)
        lblRate->setText(
            QStringLiteral("%1 M moves/s")
                .arg(static_cast<double>(s.sessionMoves) / s.sessionSeconds / 1e6, 0, 'f', 2));
    else
        lblRate->setText(QStringLiteral("-"));
    lblElapsed->setText(QString::fromStdString(ClockText(s.elapsedSeconds)));
    // The time left assumes that the rest goes at the pace so far: 600 seconds for a share of 0.25
    // leave 600 * 0.75 / 0.25 = 1800. A share of exactly 0 would divide by zero, so it falls
    // through to "not known yet".
    if (s.share >= 1)
        lblLeft->setText(QStringLiteral("none"));
    else if (s.share > 0)
        lblLeft->setText(QStringLiteral("about %1")
                             .arg(QString::fromStdString(
                                 RoughDuration(s.elapsedSeconds * (1 - s.share) / s.share))));
    else if (s.share < 0)
        lblLeft->setText(QStringLiteral("not known in this order"));
    else
        lblLeft->setText(QStringLiteral("not known yet"));
}

} // namespace tessal::ui
