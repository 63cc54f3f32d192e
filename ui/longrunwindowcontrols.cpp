/*
 * Builds the window's widget tree and wires it to the handlers. A scroll area holds one body,
 * which stacks the form, the buttons, the progress view and the message. Values are set before the
 * signals are connected, because those signals lead to showState, which needs the timer and the
 * estimator that the constructor makes only afterwards. What a signal would have done at the
 * start, such as filling in the order's help, is therefore called by hand at the end.
 */
#include "ui/longrunwindow.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include "ui/runorders.h"
#include "ui/runprogressview.h"
#include "ui/runstore.h"

// The long-run window's controls, made once: their captions, tips, places and handlers.

namespace tessal::ui {

// Must run once, before anything else touches the control pointers, which have no initial value in
// the class. The widgets have Qt parents, so they are deleted with the window.
void LongRunWindow::createControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // On a screen too small for it all, the window scrolls rather than cut anything off.
    scroll_ = new QScrollArea(this);
    QScrollArea* scroll = scroll_;
    // The body follows the viewport's width, so long labels wrap instead of running off sideways.
    // growToContent relies on this when it asks for the height at that width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    body_ = new QWidget(scroll);
    QWidget* body = body_;
    scroll->setWidget(body);
    auto* layout = new QVBoxLayout(body);

    auto* what = new QGroupBox(QStringLiteral("What to run"), body);
    // Four columns: captions in 0, the choice in 1, a path field in 2 and its Choose button in 3.
    // Controls without a path span columns 1 to 3.
    auto* form = new QGridLayout(what);
    lblBoard = new QLabel(what);
    lblBoard->setObjectName(QStringLiteral("lblBoard"));
    lblBoard->setWordWrap(true);
    form->addWidget(new QLabel(QStringLiteral("Board:"), what), 0, 0);
    form->addWidget(lblBoard, 0, 1, 1, 3);

    cmbOrder = new QComboBox(what);
    cmbOrder->setObjectName(QStringLiteral("cmbOrder"));
    // Items are added in the order of Orders, so the box's index is also the index into that
    // table. cmdStartClick, cmdEstimateClick and showOrderHelp depend on it.
    for (const OrderEntry& entry : Orders)
        cmbOrder->addItem(QString::fromLatin1(entry.name));
    auto* orderCaption = new QLabel(QStringLiteral("&Order:"), what);
    // The buddy makes the caption's shortcut, Alt+O, move the focus to the box.
    orderCaption->setBuddy(cmbOrder);
    form->addWidget(orderCaption, 1, 0);
    form->addWidget(cmbOrder, 1, 1, 1, 3);
    lblOrderHelp = new QLabel(what);
    lblOrderHelp->setObjectName(QStringLiteral("lblOrderHelp"));
    lblOrderHelp->setWordWrap(true);
    form->addWidget(lblOrderHelp, 2, 1, 1, 3);

    spnThreads = new QSpinBox(what);
    spnThreads->setObjectName(QStringLiteral("spnThreads"));
    // The range must come before the value: a spin box starts with a maximum of 99, so on a
    // machine with 128 cores the default would be cut to 99.
    spnThreads->setRange(1, 1024);
    spnThreads->setValue(std::max(1, QThread::idealThreadCount()));
    spnThreads->setToolTip(QStringLiteral("Threads to search on; the default is every core"));
    auto* threadsCaption = new QLabel(QStringLiteral("&Threads:"), what);
    threadsCaption->setBuddy(spnThreads);
    form->addWidget(threadsCaption, 3, 0);
    auto* threadsRow = new QHBoxLayout;
    threadsRow->addWidget(spnThreads);
    // The stretch of 1 gives the rest of the row to this label, so the spin box keeps its natural
    // width.
    threadsRow->addWidget(new QLabel(QStringLiteral("(this machine has %1 cores)")
                                         .arg(std::max(1, QThread::idealThreadCount())),
                                     what),
                          1);
    form->addLayout(threadsRow, 3, 1, 1, 3);

    rdoCountOnly = new QRadioButton(QStringLiteral("&Count only (fastest)"), what);
    rdoCountOnly->setObjectName(QStringLiteral("rdoCountOnly"));
    rdoKeep = new QRadioButton(QStringLiteral("&Keep every covering in a log:"), what);
    rdoKeep->setObjectName(QStringLiteral("rdoKeep"));
    // Checked while its partner's signal is not yet connected, so showState is not called too
    // early.
    rdoCountOnly->setChecked(true);
    form->addWidget(new QLabel(QStringLiteral("Coverings:"), what), 4, 0);
    form->addWidget(rdoCountOnly, 4, 1, 1, 3);
    form->addWidget(rdoKeep, 5, 1);
    edtLog = new QLineEdit(DefaultLogPath(), what);
    edtLog->setObjectName(QStringLiteral("edtLog"));
    edtLog->setMinimumWidth(60);
    form->addWidget(edtLog, 5, 2);
    cmdChooseLog = new QPushButton(QStringLiteral("C&hoose\u2026"), what);
    cmdChooseLog->setObjectName(QStringLiteral("cmdChooseLog"));
    form->addWidget(cmdChooseLog, 5, 3);
    // Picture files, each kind in a folder of its own choosing (one folder may hold both).
    form->addWidget(new QLabel(QStringLiteral("Pictures:"), what), 6, 0);
    // Makes one row and stores its widgets through the references, so the class members themselves
    // are set. The name completes the object names: "Png" gives chkPng, edtPng and cmdChoosePng.
    auto pictureRow = [&](int row, const char* name, const QString& caption, QCheckBox*& check,
                          QLineEdit*& edit, QPushButton*& choose) {
        check = new QCheckBox(caption, what);
        check->setObjectName(QStringLiteral("chk%1").arg(QLatin1String(name)));
        check->setToolTip(QStringLiteral("Write a picture file of every covering found, named "
                                         "solution-000001 and on, as tessal-cli does"));
        // Both rows start with the same default folder; the user can part them.
        edit = new QLineEdit(DefaultPictureFolder(), what);
        edit->setObjectName(QStringLiteral("edt%1").arg(QLatin1String(name)));
        edit->setMinimumWidth(60);
        choose = new QPushButton(QStringLiteral("Choose\u2026"), what);
        choose->setObjectName(QStringLiteral("cmdChoose%1").arg(QLatin1String(name)));
        form->addWidget(check, row, 1);
        form->addWidget(edit, row, 2);
        form->addWidget(choose, row, 3);
        connect(check, &QCheckBox::toggled, this, &LongRunWindow::showState);
        // The pointers are captured by value, since the references end with this call while the
        // handler lives as long as the button.
        connect(choose, &QPushButton::clicked, this, [this, edit, check] {
            const QString folder = QFileDialog::getExistingDirectory(
                this, QStringLiteral("Folder of the pictures"), edit->text(),
                QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
            // An empty answer means the dialog was cancelled, and the row stays as it was.
            if (folder.isEmpty()) return;
            edit->setText(folder);
            // Choosing a folder implies wanting the pictures. If the box was unticked, its toggled
            // signal runs showState, which enables the field.
            check->setChecked(true);
        });
    };
    pictureRow(6, "Png", QStringLiteral("P&NG in folder:"), chkPng, edtPng, cmdChoosePng);
    pictureRow(7, "Svg", QStringLiteral("SV&G in folder:"), chkSvg, edtSvg, cmdChooseSvg);
    // Extra width goes to the path fields alone.
    form->setColumnStretch(2, 1);
    layout->addWidget(what);

    auto button = [&](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, body);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        return b;
    };
    cmdStart = button("cmdStart", QStringLiteral("&Start"),
                      QStringLiteral("Start a new run of the main window's board"));
    cmdPause = button("cmdPause", QStringLiteral("&Pause"),
                      QStringLiteral("Pause the run, saved; Resume goes on"));
    cmdStop = button("cmdStop", QStringLiteral("St&op"),
                     QStringLiteral("End the run, saved: Open run\u2026 continues it"));
    cmdEstimate = button("cmdEstimate", QStringLiteral("&Estimate"),
                         QStringLiteral("Estimate the moves, coverings and time of the run"));
    cmdOpenRun = button("cmdOpenRun", QStringLiteral("Open r&un\u2026"),
                        QStringLiteral("Continue a saved run (also one of tessal-cli)"));
    cmdSaveRunAs = button("cmdSaveRunAs", QStringLiteral("Save run &as\u2026"),
                          QStringLiteral("Save the run as it stands, for tessal-cli --resume too"));
    cmdBrowse = button("cmdBrowse", QStringLiteral("Co&verings\u2026"),
                       QStringLiteral("Browse the coverings found so far"));
    auto* buttons = new QGridLayout;
    // The order on screen, row by row, independent of the order in which the buttons are made.
    const QPushButton* order[] = {cmdStart,   cmdPause,     cmdStop,  cmdEstimate,
                                  cmdOpenRun, cmdSaveRunAs, cmdBrowse};
    int at = 0;
    for (const QPushButton* b : order) {
        // Four to a row: cmdEstimate, at 3, ends row 0; cmdOpenRun, at 4, begins row 1; cmdBrowse,
        // at 6, lands in row 1, column 2. The cast only undoes the const that the array added, as
        // addWidget takes a plain pointer.
        buttons->addWidget(const_cast<QPushButton*>(b), at / 4, at % 4);
        ++at;
    }
    layout->addLayout(buttons);

    progress = new RunProgressView(body);
    layout->addWidget(progress);
    lblMessage = new QLabel(body);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    // Lets the user copy a path or an error out of the message.
    lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblMessage);
    // Takes up spare height at the bottom, so the content stays together at the top.
    layout->addStretch(1);

    // Fires also when startRun selects the order of an opened run, so the help keeps up with it.
    connect(cmbOrder, &QComboBox::currentIndexChanged, this, &LongRunWindow::showOrderHelp);
    // One connection covers both choices: the two buttons exclude each other, so picking Count
    // only unchecks this one and fires it too.
    connect(rdoKeep, &QRadioButton::toggled, this, &LongRunWindow::showState);
    connect(cmdChooseLog, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("Log of the run"), edtLog->text(),
                                         QStringLiteral("Text files (*.txt);;All files (*)"),
                                         nullptr, QFileDialog::DontUseNativeDialog);
        if (path.isEmpty()) return;
        edtLog->setText(path);
        // Naming a log selects keeping the coverings, and through the signal above the field
        // becomes editable.
        rdoKeep->setChecked(true);
    });
    connect(cmdStart, &QPushButton::clicked, this, &LongRunWindow::cmdStartClick);
    connect(cmdPause, &QPushButton::clicked, this, &LongRunWindow::cmdPauseClick);
    connect(cmdStop, &QPushButton::clicked, this, &LongRunWindow::cmdStopClick);
    connect(cmdEstimate, &QPushButton::clicked, this, &LongRunWindow::cmdEstimateClick);
    connect(cmdOpenRun, &QPushButton::clicked, this, &LongRunWindow::cmdOpenRunClick);
    connect(cmdSaveRunAs, &QPushButton::clicked, this, &LongRunWindow::cmdSaveRunAsClick);
    connect(cmdBrowse, &QPushButton::clicked, this, &LongRunWindow::cmdBrowseClick);
    // The first item was selected while the box was being filled, before its signal was connected,
    // so the help is set here once.
    showOrderHelp();
}

// An empty selection, index -1, shows the help of entry 0, matching the order that Start would
// then use.
void LongRunWindow::showOrderHelp() {
    const int index = std::clamp(cmbOrder->currentIndex(), 0, 2);
    lblOrderHelp->setText(QString::fromLatin1(Orders[index].help));
}

} // namespace tessal::ui
