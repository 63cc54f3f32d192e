/*
 * Writes a range of logged coverings to picture files, one by one, behind a dialog that asks what
 * to write. The dialog checks the range and the folder first, then hands the export loop a
 * callback that moves the progress bar and reports a cancel. The loop itself knows no widgets: a
 * failure comes back as text, which the dialog shows while staying open for another try.
 */
#include "ui/exportrange.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>

#include "solver/formats/transcript.h"
#include "ui/settings.h"

namespace tessal::ui {

namespace {

const char* Extension(render::PictureFormat format) {
    return format == render::PictureFormat::Png ? "png" : "svg";
}

} // namespace

std::optional<QString> ExportCoverings(LogReader& reader, const Veld& board, std::int64_t first,
                                       std::int64_t last, const QString& folder,
                                       render::PictureFormat format,
                                       const std::function<bool(std::int64_t)>& progress) {
    for (std::int64_t n = first; n <= last; ++n) {
        // A stop returns the same nullopt as a finished range, so the result does not tell the two
        // apart. Pictures already written stay in the folder.
        if (progress && !progress(n)) return std::nullopt;
        const std::optional<LoggedCovering> covering = reader.read(n);
        // A failed read and rows that give no board both leave veld empty, and end the export with
        // the same message.
        const std::optional<Veld> veld =
            covering ? CoveringFromRows(board, covering->rows) : std::nullopt;
        if (!veld) return QStringLiteral("covering %1 cannot be read from the log").arg(n);
        const QString path =
            QDir(folder).filePath(QString::fromStdString(PictureFileName(n, Extension(format))));
        if (auto reason = render::WriteFileSafely(path, render::PictureBytes(*veld, format)))
            return QStringLiteral("%1: %2").arg(path, *reason);
    }
    return std::nullopt;
}

ExportRangeDialog::ExportRangeDialog(LogReader& reader, const Veld& board, std::int64_t shown,
                                     QWidget* parent)
    : QDialog(parent), reader_(reader), board_(board) {
    setObjectName(QStringLiteral("dlgExport"));
    setWindowTitle(QStringLiteral("Export pictures"));
    auto* form = new QFormLayout(this);
    // A spin box holds an int, so the count of a longer log is capped before it becomes the upper
    // limit.
    const int count = static_cast<int>(std::min<std::int64_t>(reader.count(), INT_MAX));
    spnFirst = new QSpinBox(this);
    spnFirst->setObjectName(QStringLiteral("spnFirst"));
    spnFirst->setRange(1, std::max(count, 1));
    spnFirst->setValue(static_cast<int>(std::clamp<std::int64_t>(shown, 1, count)));
    spnLast = new QSpinBox(this);
    spnLast->setObjectName(QStringLiteral("spnLast"));
    spnLast->setRange(1, std::max(count, 1));
    spnLast->setValue(count);
    form->addRow(QStringLiteral("&From covering:"), spnFirst);
    form->addRow(QStringLiteral("&To covering:"), spnLast);
    cmbFormat = new QComboBox(this);
    cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
    cmbFormat->addItems({QStringLiteral("PNG"), QStringLiteral("SVG")});
    form->addRow(QStringLiteral("F&ormat:"), cmbFormat);
    auto* folderRow = new QHBoxLayout;
    edtFolder = new QLineEdit(LastFolder().isEmpty() ? QDir::homePath() : LastFolder(), this);
    edtFolder->setObjectName(QStringLiteral("edtFolder"));
    auto* choose = new QPushButton(QStringLiteral("C&hoose\u2026"), this);
    folderRow->addWidget(edtFolder, 1);
    folderRow->addWidget(choose);
    // This row's field is a layout, which addRow cannot tie a text caption to, so the label is
    // made by hand and given its buddy: Alt+L then reaches the folder box.
    auto* folderCaption = new QLabel(QStringLiteral("Fo&lder:"), this);
    folderCaption->setBuddy(edtFolder);
    form->addRow(folderCaption, folderRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportRangeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ExportRangeDialog::reject);
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Folder for the pictures"), edtFolder->text(),
            QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (!folder.isEmpty()) edtFolder->setText(folder);
    });
}

void ExportRangeDialog::accept() {
    const std::int64_t first = spnFirst->value();
    const std::int64_t last = spnLast->value();
    const QString folder = edtFolder->text().trimmed();
    // Each box is limited on its own, so 5 to 3 can be entered and is refused here. On an empty
    // log the last box still holds 1, which is more than 0.
    if (first > last || last > reader_.count()) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Choose a range of the coverings found, from the "
                                            "first to the last."));
        return;
    }
    // mkpath makes missing parent folders too, and succeeds when the folder already exists.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Cannot make the folder %1.").arg(folder));
        return;
    }
    // Index 0 means PNG only through the order in which the constructor adds the items; change
    // both together.
    const auto format =
        cmbFormat->currentIndex() == 0 ? render::PictureFormat::Png : render::PictureFormat::Svg;
    // Files of an earlier export are replaced only when the user says so.
    const QString firstName =
        QDir(folder).filePath(QString::fromStdString(PictureFileName(first, Extension(format))));
    if (QFile::exists(firstName) &&
        QMessageBox::question(
            this, windowTitle(),
            QStringLiteral("%1 exists. Replace the pictures in %2?").arg(firstName, folder),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    RememberFolderOf(QDir(folder).filePath(QStringLiteral("x")));
    QProgressDialog progress(QStringLiteral("Writing the pictures\u2026"), QStringLiteral("Cancel"),
                             0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    const double span = static_cast<double>(last - first + 1);
    const auto error =
        ExportCoverings(reader_, board_, first, last, folder, format, [&](std::int64_t n) {
            // The bar has 1000 steps whatever the range. For coverings 11 to 14 span is 4 and the
            // values are 0, 250, 500 and 750; as 1000 is not reached, the bar does not reset
            // itself before the last picture is written. With a modal progress dialog setValue
            // also processes events, which lets a click on Cancel show up in wasCanceled.
            progress.setValue(static_cast<int>(1000.0 * static_cast<double>(n - first) / span));
            return !progress.wasCanceled();
        });
    progress.reset();
    if (error) {
        QMessageBox::critical(this, windowTitle(),
                              QStringLiteral("Cannot write the pictures: %1").arg(*error));
        return;
    }
    QDialog::accept();
}

} // namespace tessal::ui
