/*
 * Asks for a name in a file dialog and writes the board's picture there, as PNG from the finished
 * image or as SVG drawn from the board. The ending of the chosen name alone decides the format;
 * the filter only supplies an ending for a name typed without one. Cancelling returns without a
 * word, while an ending of another kind or a failed write is reported over the parent.
 */
#include "ui/picturesavedialog.h"

#include <QFileDialog>
#include <QMessageBox>

#include "render/picturefiles.h"
#include "ui/settings.h"

namespace tessal::ui {

void SavePictureAs(QWidget* parent, const QImage& png, const Veld& board, const QString& name) {
    QFileDialog dialog(parent, QStringLiteral("Save picture as"));
    dialog.setObjectName(QStringLiteral("dlgSavePicture"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = {QStringLiteral("PNG picture (*.png)"),
                                 QStringLiteral("SVG picture (*.svg)")};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // Keeps the default suffix in step with the filter, so that "board" typed under the SVG filter
    // comes back as "board.svg".
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, filters](const QString& filter) {
                         dialog.setDefaultSuffix(filter == filters.at(1) ? QStringLiteral("svg")
                                                                         : QStringLiteral("png"));
                     });
    if (const QString folder = LastFolder(); !folder.isEmpty()) dialog.setDirectory(folder);
    dialog.selectFile(name + QStringLiteral(".png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;

    const QString path = dialog.selectedFiles().constFirst();
    // Remembered before the ending is checked, so the next dialog opens in this folder even if
    // nothing gets saved.
    RememberFolderOf(path);
    const auto format = render::PictureFormatOf(path);
    if (!format) {
        QMessageBox::warning(
            parent, QStringLiteral("Save picture"),
            QStringLiteral("Pictures are saved as PNG or SVG: the name must end in .png or .svg."));
        return;
    }
    // The PNG is what the box holds; the SVG draws the same board as shapes.
    const QByteArray bytes = *format == render::PictureFormat::Png
                                 ? render::PngBytes(png)
                                 : QByteArray::fromStdString(render::BoardSvg(board));
    if (auto reason = render::WriteFileSafely(path, bytes))
        QMessageBox::critical(parent, QStringLiteral("Error"),
                              QStringLiteral("Cannot save the picture %1:\n%2").arg(path, *reason));
}

} // namespace tessal::ui
