#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QDialog>
#include <QString>

#include "model/veld.h"
#include "render/picturefiles.h"
#include "solver/formats/logreader.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace tessal::ui {

// Writes coverings `first` to `last` of the log as picture files in `folder`, named as
// tessal-cli --png or --svg names them, reading them in order, one at a time.
// `progress` is told each number before it is written and may return false to stop.
// Returns what went wrong, if anything.
std::optional<QString> ExportCoverings(LogReader& reader, const Veld& board, std::int64_t first,
                                       std::int64_t last, const QString& folder,
                                       render::PictureFormat format,
                                       const std::function<bool(std::int64_t)>& progress);

// Asks for the range, the format and the folder of an export, and writes the files with a
// progress dialog.
class ExportRangeDialog : public QDialog {
    Q_OBJECT
public:
    ExportRangeDialog(LogReader& reader, const Veld& board, std::int64_t shown,
                      QWidget* parent = nullptr);

    QSpinBox* spnFirst;
    QSpinBox* spnLast;
    QComboBox* cmbFormat;
    QLineEdit* edtFolder;

public slots:
    void accept() override;

private:
    LogReader& reader_;
    Veld board_;
};

} // namespace tessal::ui
