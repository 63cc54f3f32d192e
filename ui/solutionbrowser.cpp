/*
 * Lets the user step through the coverings in a run's log, reading back one at a time and drawing
 * it beside its transcript. setRun opens the reader and drops the former covering; a move by
 * button, key or spin box goes through showCovering, which checks the number, reads the entry,
 * rebuilds the board and then updates picture, text and controls. While the dialog is visible a
 * one-second timer calls refresh, so the count follows the log. shown_ is 0 while no covering is
 * shown, and a null reader_ means the run has no log.
 */
#include "ui/solutionbrowser.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "render/picturefiles.h"
#include "ui/exportrange.h"
#include "ui/picturesavedialog.h"
#include "ui/runstore.h"

namespace tessal::ui {

namespace {

constexpr int MaxTranscriptWidth = 29; // the widest board's columns

} // namespace

FittedPicture::FittedPicture(QWidget* parent) : QWidget(parent) {
    setMinimumSize(120, 80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void FittedPicture::setImage(const QImage& image) {
    image_ = image;
    update();
}

QSize FittedPicture::sizeHint() const {
    // Each side is capped by itself, so the hint may lose the picture's shape; paintEvent restores
    // it.
    return image_.isNull() ? QSize(240, 200) : image_.size().boundedTo(QSize(480, 400));
}

void FittedPicture::paintEvent(QPaintEvent*) {
    // This also keeps the divisions by the image's width and height below from dividing by zero.
    if (image_.isNull()) return;
    QPainter painter(this);
    // A picture too large is made smaller to fit; a small one larger by a whole factor,
    // so that its squares stay sharp.
    QSize size = image_.size();
    if (size.width() > width() || size.height() > height()) {
        // One side too long is enough to come here: 1000x500 in a 400x300 widget is drawn at
        // 400x200.
        size.scale(this->size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    } else {
        // Integer division gives the whole factor: 120x90 in 500x400 gives min(4, 4) = 4, so it is
        // drawn at 480x360.
        const int factor =
            std::max(1, std::min(width() / image_.width(), height() / image_.height()));
        size *= factor;
    }
    // Centred across but kept at the top, level with the start of the transcript.
    const QRect target(QPoint((width() - size.width()) / 2, 0), size);
    painter.drawImage(target, image_);
}

SolutionBrowser::SolutionBrowser(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlgCoverings"));
    setWindowTitle(QStringLiteral("Coverings found"));
    auto* layout = new QVBoxLayout(this);

    auto* nav = new QHBoxLayout;
    auto button = [this](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        // Buttons in a QDialog are auto-default otherwise, and Enter in the spin box would then
        // click one of them.
        b->setAutoDefault(false);
        return b;
    };
    cmdFirst = button("cmdFirst", QStringLiteral("|<"), QStringLiteral("First covering"));
    cmdPrevious = button("cmdPrevious", QStringLiteral("<"), QStringLiteral("Previous covering"));
    spnNumber = new QSpinBox(this);
    spnNumber->setObjectName(QStringLiteral("spnNumber"));
    spnNumber->setToolTip(QStringLiteral("Go to this covering"));
    // Without this, typing 123 would report 1, 12 and 123 in turn, and each would be read from the
    // log.
    spnNumber->setKeyboardTracking(false);
    cmdNext = button("cmdNext", QStringLiteral(">"), QStringLiteral("Next covering"));
    cmdLast = button("cmdLast", QStringLiteral(">|"), QStringLiteral("Last covering found"));
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setWordWrap(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{cmdFirst, cmdPrevious, spnNumber, cmdNext, cmdLast})
        nav->addWidget(w);
    nav->addWidget(lblCount, 1);
    layout->addLayout(nav);

    // The picture beside its transcript: the rows are never wider than 29 characters, and
    // the picture takes the rest.
    auto* shown = new QHBoxLayout;
    picture = new FittedPicture(this);
    picture->setObjectName(QStringLiteral("imgCovering"));
    shown->addWidget(picture, 3);
    txtTranscript = new QPlainTextEdit(this);
    txtTranscript->setObjectName(QStringLiteral("txtTranscript"));
    txtTranscript->setReadOnly(true);
    txtTranscript->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtTranscript->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Wide enough for a full row in the fixed font, since wrapping is off, plus 24 pixels to
    // spare.
    txtTranscript->setMinimumWidth(txtTranscript->fontMetrics().horizontalAdvance(
                                       QString(MaxTranscriptWidth, QLatin1Char('0'))) +
                                   24);
    shown->addWidget(txtTranscript, 2);
    layout->addLayout(shown, 1);

    auto* actions = new QHBoxLayout;
    cmdCopyPicture = button("cmdCopyPicture", QStringLiteral("Copy &picture"),
                            QStringLiteral("Put the picture on the clipboard"));
    cmdCopyText = button("cmdCopyText", QStringLiteral("Copy &text"),
                         QStringLiteral("Put the transcript on the clipboard"));
    cmdSavePicture = button("cmdSavePicture", QStringLiteral("&Save picture as\u2026"),
                            QStringLiteral("Save the picture as PNG or SVG"));
    actions->addWidget(cmdCopyPicture);
    actions->addWidget(cmdCopyText);
    actions->addWidget(cmdSavePicture);
    cmdExport = button("cmdExport", QStringLiteral("E&xport\u2026"),
                       QStringLiteral("Save a range of the coverings as picture files"));
    actions->addWidget(cmdExport);
    actions->addStretch(1);
    layout->addLayout(actions);
    lblSource = new QLabel(this);
    lblSource->setObjectName(QStringLiteral("lblSource"));
    lblSource->setWordWrap(true);
    lblSource->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblSource);

    connect(cmdFirst, &QPushButton::clicked, this, [this] { showCovering(1); });
    // The steps need no range check here, because showCovering ignores a number outside 1 to
    // count().
    connect(cmdPrevious, &QPushButton::clicked, this, [this] { showCovering(shown_ - 1); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { showCovering(shown_ + 1); });
    connect(cmdLast, &QPushButton::clicked, this, [this] {
        // Reads the log first, so that the jump reaches coverings found since the last timer tick.
        refresh();
        showCovering(count());
    });
    connect(spnNumber, &QSpinBox::valueChanged, this, [this](int n) {
        if (n != shown_) showCovering(n);
    });
    // Copies the picture at its own size, not as scaled for the widget.
    connect(cmdCopyPicture, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setImage(picture->image()); });
    connect(cmdCopyText, &QPushButton::clicked, this, [this] {
        if (covering_)
            QGuiApplication::clipboard()->setText(
                QString::fromLatin1(covering_->rows).remove(QLatin1Char('\r')) +
                QString::fromLatin1(covering_->timingLine) + QLatin1Char('\n'));
    });
    connect(cmdSavePicture, &QPushButton::clicked, this, [this] {
        if (!covering_) return;
        SavePictureAs(this, picture->image(), shownVeld_,
                      QStringLiteral("Solution %1").arg(covering_->number));
    });
    connect(cmdExport, &QPushButton::clicked, this, [this] {
        if (!reader_ || count() == 0) return;
        // exec() runs its own event loop, so the timer's refresh goes on behind the open dialog.
        ExportRangeDialog dialog(*reader_, board_, shown_, this);
        dialog.exec();
    });
    resize(640, 480);
    // Keys for stepping, whatever has the focus.
    const std::pair<QPushButton*, QKeySequence> keys[] = {
        {cmdFirst, QKeySequence(Qt::CTRL | Qt::Key_Home)},
        {cmdPrevious, QKeySequence(Qt::Key_PageUp)},
        {cmdNext, QKeySequence(Qt::Key_PageDown)},
        {cmdLast, QKeySequence(Qt::CTRL | Qt::Key_End)},
    };
    for (const auto& [b, key] : keys) {
        b->setShortcut(key);
        b->setToolTip(
            QStringLiteral("%1 (%2)").arg(b->toolTip(), key.toString(QKeySequence::NativeText)));
    }
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &SolutionBrowser::refresh);
    // Needs all the widgets above; with no reader yet, it starts the dialog with its controls
    // disabled.
    updateControls();
}

SolutionBrowser::~SolutionBrowser() = default;

void SolutionBrowser::setRun(const QString& logPath, const Veld& board) {
    board_ = board;
    // The old covering and number go before the new log is opened, so that refresh below sees
    // shown_ at 0 and starts from covering 1.
    covering_.reset();
    shown_ = 0;
    reader_.reset();
    if (!logPath.isEmpty())
        reader_ = std::make_unique<LogReader>(QFile::encodeName(logPath).toStdString(), board);
    picture->setImage(QImage());
    txtTranscript->clear();
    refresh();
    if (count() > 0) showCovering(1);
}

std::int64_t SolutionBrowser::count() const {
    return reader_ ? reader_->count() : 0;
}

void SolutionBrowser::refresh() {
    if (reader_) reader_->refresh();
    // A log cut back by a resumed run may no longer hold the covering shown.
    if (shown_ > count()) {
        covering_.reset();
        shown_ = 0;
        if (count() > 0) showCovering(count());
    }
    // Catches the first covering to arrive while the dialog is open. A failed read leaves shown_
    // at 0, so the next refresh tries again.
    if (shown_ == 0 && count() > 0) showCovering(1);
    updateControls();
}

void SolutionBrowser::showCovering(std::int64_t number) {
    if (!reader_ || number < 1 || number > count()) return;
    std::optional<LoggedCovering> covering = reader_->read(number);
    std::optional<Veld> veld = covering ? CoveringFromRows(board_, covering->rows) : std::nullopt;
    if (!veld) {
        txtTranscript->setPlainText(
            QStringLiteral("Covering %1 cannot be read from the log.").arg(number));
        return;
    }
    // Members are assigned only once the entry has been read and turned into a board, so
    // covering_, shownVeld_ and shown_ always change together.
    covering_ = std::move(covering);
    shownVeld_ = *veld;
    shown_ = number;
    picture->setImage(render::BoardImage(shownVeld_));
    txtTranscript->setPlainText(
        QStringLiteral("Solution %1:\n%2%3")
            .arg(number)
            .arg(QString::fromLatin1(covering_->rows).remove(QLatin1Char('\r')),
                 QString::fromLatin1(covering_->timingLine)));
    updateControls();
}

void SolutionBrowser::updateControls() {
    const std::int64_t n = count();
    const bool any = n > 0 && shown_ > 0;
    cmdFirst->setEnabled(any && shown_ > 1);
    cmdPrevious->setEnabled(any && shown_ > 1);
    cmdNext->setEnabled(any && shown_ < n);
    // Stays enabled on the last covering too, because a click reads the log again and may find
    // more.
    cmdLast->setEnabled(n > 0);
    spnNumber->setEnabled(n > 0);
    {
        // Changing the range can clamp the old value and emit valueChanged. Going from covering 12
        // of one run to a log of 3 would clamp to 3 while shown_ is 1, and the handler would call
        // showCovering(3) in the middle of this update.
        const QSignalBlocker block(spnNumber);
        // The spin box holds an int, so the 64-bit count is capped; with no coverings the range is
        // 0 to 0.
        spnNumber->setRange(n > 0 ? 1 : 0, static_cast<int>(std::min<std::int64_t>(n, INT_MAX)));
        spnNumber->setValue(static_cast<int>(shown_));
    }
    cmdCopyPicture->setEnabled(any);
    cmdCopyText->setEnabled(any);
    cmdSavePicture->setEnabled(any);
    cmdExport->setEnabled(any);
    if (!reader_) {
        lblCount->setText(QString());
        lblSource->setText(QStringLiteral("This run counts only: it keeps no coverings."));
    } else {
        lblCount->setText(QStringLiteral("of %1 found so far").arg(Grouped(n)));
        lblSource->setText(QStringLiteral("Read back from the run's log, one at a time: %1")
                               .arg(QString::fromLocal8Bit(reader_->path().c_str())));
    }
}

void SolutionBrowser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done once only, so that a size the user chooses later survives hiding and showing again.
    if (!fitted_) {
        fitted_ = true;
        // Never larger than the screen (a small one, or a large scale factor): the picture
        // is drawn smaller instead.
        constexpr QSize Frame(16, 48); // a usual window frame and caption
        const QRect room = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        // On a free area of 800x480 the room is 784x432, so 640x480 becomes 640x432; the layout's
        // minimum wins if that is larger.
        resize(size().boundedTo(room.size() - Frame).expandedTo(minimumSizeHint()));
    }
    // The timer first fires after a second, so what the log gained while the dialog was hidden is
    // read now.
    refresh();
    timer_->start();
}

void SolutionBrowser::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A hidden browser does not poll the log; showEvent catches up.
    timer_->stop();
}

} // namespace tessal::ui
