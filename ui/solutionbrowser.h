#pragma once

#include <cstdint>
#include <memory>

#include <QDialog>
#include <QImage>

#include "model/veld.h"
#include "solver/formats/logreader.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace tessal::ui {

// Shows a picture scaled to fit the box, keeping its shape.
class FittedPicture : public QWidget {
public:
    explicit FittedPicture(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

// The coverings a long run has found so far, numbered as in its log, one at a time: first,
// previous, next, last or any number; each drawn as the main window draws a covering, with
// its transcript, to copy or save. They are read back from the run's log, so the browser
// holds one covering however many there are.
class SolutionBrowser : public QDialog {
    Q_OBJECT
public:
    explicit SolutionBrowser(QWidget* parent = nullptr);
    ~SolutionBrowser() override;

    // The log to read (empty: the run keeps none) and the run's board.
    void setRun(const QString& logPath, const Veld& board);
    // Shows covering `number`, within those found so far.
    void showCovering(std::int64_t number);
    std::int64_t shownNumber() const { return shown_; }
    std::int64_t count() const;
    // The covering shown, as its log entry's rows.
    const LoggedCovering* shownCovering() const { return covering_ ? &*covering_ : nullptr; }
    const Veld& shownBoard() const { return shownVeld_; }

    QPushButton* cmdFirst;
    QPushButton* cmdPrevious;
    QSpinBox* spnNumber;
    QPushButton* cmdNext;
    QPushButton* cmdLast;
    QLabel* lblCount;
    FittedPicture* picture;
    QPlainTextEdit* txtTranscript;
    QPushButton* cmdCopyPicture;
    QPushButton* cmdCopyText;
    QPushButton* cmdSavePicture;
    QPushButton* cmdExport; // a range of coverings as picture files
    QLabel* lblSource;      // where the coverings come from

public slots:
    // Reads what the log holds now.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateControls();
    bool fitted_ = false; // sized to the screen, once, when first shown

    std::unique_ptr<LogReader> reader_;
    Veld board_;
    Veld shownVeld_;
    std::optional<LoggedCovering> covering_;
    std::int64_t shown_ = 0;
    QTimer* timer_;
};

} // namespace tessal::ui
