/*
 * Names the places where runs, logs and pictures are kept, and words a saved run for display. The
 * paths all start from RunDataFolder, so asking for any of them also creates that folder.
 */
#include "ui/runstore.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

#include "solver/formats/transcript.h"

namespace tessal::ui {

QString RunDataFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Does nothing when the folder exists. The result is not checked, so a folder that could not
    // be made shows only when a file in it is used.
    QDir().mkpath(folder);
    return folder;
}

std::string SavedRunPath() {
    return QFile::encodeName(RunDataFolder() + QStringLiteral("/long-run.ckpt")).toStdString();
}

QString DefaultLogPath() {
    return RunDataFolder() + QStringLiteral("/long-run-coverings.txt");
}

QString DefaultPictureFolder() {
    return RunDataFolder() + QStringLiteral("/pictures");
}

QString Grouped(std::int64_t value) {
    // The English locale is fixed, so the commas do not change with the user's language settings.
    return QLocale(QLocale::English).toString(static_cast<qlonglong>(value));
}

// `distinct` has no effect on the name of the scan order.
QString OrderName(Order order, bool distinct) {
    if (order == Order::Scan) return QStringLiteral("scan order");
    return distinct ? QStringLiteral("fast order, different only") : QStringLiteral("fast order");
}

QString DescribeRun(const Checkpoint& run) {
    return QStringLiteral("%1 by %2 board, %3, %4 coverings, %5 moves, %6 searched")
        .arg(run.board.VeldWidth)
        .arg(run.board.VeldHeight)
        .arg(OrderName(run.order, run.distinct), Grouped(run.position.solutionCount),
             Grouped(run.position.headMoveCount()),
             QString::fromStdString(ClockText(run.elapsedSeconds)));
}

} // namespace tessal::ui
