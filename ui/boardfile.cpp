/*
 * Converts boards between text files and the grid: reading checks the path, the size and then the
 * syntax, and assigns the caller's board only once all have passed. Both functions return an empty
 * optional on success and a message to show otherwise.
 */
#include "ui/boardfile.h"

#include <QFile>
#include <QFileInfo>

#include "model/boardtext.h"
#include "render/picturefiles.h"

namespace tessal::ui {

namespace {

// The largest board is 32 lines of 29 characters; anything far beyond that is not a board,
// and a device that never ends must not be read for ever.
constexpr qint64 MaxBoardFileSize = 1 << 20;

} // namespace

std::optional<QString> ReadBoardFile(const QString& path, Veld& board) {
    const QString name = QFileInfo(path).fileName();
    if (QFileInfo(path).isDir())
        return QStringLiteral("%1 is a folder, not a board file.").arg(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read %1:\n%2").arg(name, file.errorString());
    // Asking for one byte past the limit tells a file of exactly 1048576 bytes, which passes, from
    // a larger one, without reading the rest.
    const QByteArray text = file.read(MaxBoardFileSize + 1);
    // A failed read can still return an empty or shortened array, so the error state has to be
    // asked for separately.
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("Cannot read %1:\n%2").arg(name, file.errorString());
    if (text.size() > MaxBoardFileSize)
        return QStringLiteral("%1 is not a board: it is larger than %2 bytes.")
            .arg(name)
            .arg(MaxBoardFileSize);

    Veld read;
    if (auto error = ParseBoardText(text.toStdString(), read)) {
        const QString what = QString::fromStdString(error->message);
        if (error->line == 0) return QStringLiteral("%1 is not a board: %2.").arg(name, what);
        if (error->column == 0)
            return QStringLiteral("%1 is not a board: line %2: %3.")
                .arg(name)
                .arg(error->line)
                .arg(what);
        return QStringLiteral("%1 is not a board: line %2, column %3: %4.")
            .arg(name)
            .arg(error->line)
            .arg(error->column)
            .arg(what);
    }
    board = read;
    return std::nullopt;
}

std::optional<QString> WriteBoardFile(const QString& path, const Veld& board) {
    return render::WriteFileSafely(path, QByteArray::fromStdString(BoardToText(board)));
}

} // namespace tessal::ui
