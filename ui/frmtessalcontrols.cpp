#include "ui/frmtessal.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QToolButton>

#include "ui/boardpicture.h"
#include "ui/boardviewlayout.h"
#include "ui/buttonicons.h"
#include "ui/formfont.h"

// The main window's controls, made once: their designed places, captions, keys and the
// handlers they call.

using tessal::ui::BoardPicture;
using tessal::ui::FormFont;

namespace {

QToolButton* PictureButton(QWidget* parent, const char* name, const QString& caption,
                           const QIcon& icon, QRect geometry) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFocusPolicy(Qt::StrongFocus);
    // Widened about its designed centre where the caption would not fit otherwise.
    const int width = std::max(geometry.width(), button->sizeHint().width());
    button->setGeometry(geometry.center().x() - (width - 1) / 2, geometry.y(), width,
                        geometry.height());
    return button;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry.x(), geometry.y(),
                     std::max(geometry.width(), box->sizeHint().width()), geometry.height());
    return box;
}

} // namespace

void TfrmTessal::createControls() {
    imgVeld = new BoardPicture(this);
    imgVeld->setObjectName(QStringLiteral("imgVeld"));
    imgVeld->setGeometry(tessal::ui::ImgVeldLeft, 116, 233, 381);

    cmbPuzzels = new QComboBox(this);
    cmbPuzzels->setObjectName(QStringLiteral("cmbPuzzels"));
    cmbPuzzels->setGeometry(104, 13, 161, 21);
    cmbPuzzels->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    Label1 = new QLabel(QStringLiteral("Wich puzzle?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The list's caption ends just before the list, however wide the face draws it.
    const QSize label1(std::max(64, Label1->sizeHint().width()),
                       std::max(13, Label1->sizeHint().height()));
    Label1->setGeometry(98 - label1.width(), 18 + (13 - label1.height()) / 2, label1.width(),
                        label1.height());

    imgCopy = new BoardPicture(this);
    imgCopy->setObjectName(QStringLiteral("imgCopy"));
    imgCopy->setGeometry(272, 116, 233, 381);

    lblOplNr = new QLabel(this);
    lblOplNr->setObjectName(QStringLiteral("lblOplNr"));
    lblOplNr->setGeometry(271, 87, 161, 22);
    lblOplNr->setFont(FormFont(10, true));

    chbNonStop = CheckBox(this, "chbNonStop", QStringLiteral("&Non-stop processing"),
                          QRect(280, 27, 137, 17));

    lblSyms = new QLabel(QStringLiteral("Symmetricity"), this);
    lblSyms->setObjectName(QStringLiteral("lblSyms"));
    lblSyms->move(32, 40);
    lblSyms->adjustSize();

    dlgSave = new QFileDialog(this);
    dlgSave->setObjectName(QStringLiteral("dlgSave"));
    dlgSave->setAcceptMode(QFileDialog::AcceptSave);
    dlgSave->setFileMode(QFileDialog::AnyFile);
    dlgSave->setDefaultSuffix(QStringLiteral("txt"));
    dlgSave->setNameFilters(
        {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    // The same dialog on every platform; it asks before replacing an existing file.
    dlgSave->setOption(QFileDialog::DontUseNativeDialog);

    chbSaveIt = CheckBox(this, "chbSaveIt", QStringLiteral("&Write solutions to textfile"),
                         QRect(280, 51, 145, 25));

    lblAuthor = new QLabel(QStringLiteral("\u00a9 tessal team"), this);
    lblAuthor->setObjectName(QStringLiteral("lblAuthor"));
    lblAuthor->setGeometry(279, 3, tessal::ui::AuthorWidth, 16);
    lblAuthor->setFont(FormFont(10, true));

    cmdEditVeld = PictureButton(this, "cmdEditVeld", QStringLiteral("Edit..."),
                                tessal::ui::EditIcon(), QRect(35, 64, 49, 41));
    cmdStop = PictureButton(this, "cmdStop", QStringLiteral("Stop"), tessal::ui::StopIcon(),
                            QRect(151, 64, 49, 41));
    cmdStop->setEnabled(false);
    cmdStart = PictureButton(this, "cmdStart", QStringLiteral("Start"), tessal::ui::StartIcon(),
                             QRect(93, 64, 49, 41));
    cmdClipImage = PictureButton(this, "cmdClipImage", QStringLiteral("Copy pict."),
                                 tessal::ui::ClipIcon(), QRect(210, 64, 49, 41));
    cmdClipImage->setToolTip(QStringLiteral("Copy picture to clipboard"));
    // Escape stops a run as Stop does; the keys are named in the buttons' tooltips.
    auto shortcut = [](QToolButton* button, const QKeySequence& keys, const QString& tip) {
        button->setShortcut(keys);
        button->setToolTip(
            QStringLiteral("%1 (%2)").arg(tip, keys.toString(QKeySequence::NativeText)));
    };
    shortcut(cmdStart, QKeySequence(Qt::Key_F5), QStringLiteral("Start a run"));
    shortcut(cmdStop, QKeySequence(Qt::Key_Escape), QStringLiteral("Stop the run"));
    shortcut(cmdEditVeld, QKeySequence(Qt::CTRL | Qt::Key_E), QStringLiteral("Edit the board"));

    cbxStepMode =
        CheckBox(this, "cbxStepMode", QStringLiteral("Step mode"), QRect(464, 32, 105, 25));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Below the pictures, above the status line, where every layout has room for them; the
    // layout step places them.
    chbFast = CheckBox(this, "chbFast", QStringLiteral("Fast search"), QRect(0, 0, 105, 17));
    chbFast->setToolTip(QStringLiteral(
        "Branch on the square with the fewest fitting pieces; finds every covering"));
    chbDistinct =
        CheckBox(this, "chbDistinct", QStringLiteral("Different only"), QRect(0, 0, 105, 17));
    chbDistinct->setToolTip(
        QStringLiteral("One covering of each set of turned or mirrored copies"));
    chbDistinct->setEnabled(false);
    // The long searches: on every core, saved and resumed, with their coverings to browse.
    cmdLongRun = new QToolButton(this);
    cmdLongRun->setObjectName(QStringLiteral("cmdLongRun"));
    cmdLongRun->setText(QStringLiteral("&Long run\u2026"));
    cmdLongRun->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cmdLongRun->setFocusPolicy(Qt::StrongFocus);
    cmdLongRun->setToolTip(QStringLiteral(
        "Count or keep every covering on every core, with progress, pause and resume"));

    setTabOrder(cmbPuzzels, chbNonStop);
    setTabOrder(chbNonStop, cmdEditVeld);
    setTabOrder(cmdEditVeld, cmdStop);
    setTabOrder(cmdStop, cmdStart);
    setTabOrder(cmdStart, chbSaveIt);
    setTabOrder(chbSaveIt, cmdClipImage);
    setTabOrder(cmdClipImage, cbxStepMode);
    setTabOrder(cbxStepMode, chbFast);
    setTabOrder(chbFast, chbDistinct);
    setTabOrder(chbDistinct, cmdLongRun);
    // The pictures last, reached with Tab for their menus; the window opens on the list.
    setTabOrder(cmdLongRun, imgVeld);
    setTabOrder(imgVeld, imgCopy);
    cmbPuzzels->setFocus();
    // "Different only" is a choice of the fast search alone, and goes with it.
    connect(chbFast, &QCheckBox::toggled, this, [this](bool on) {
        chbDistinct->setEnabled(on);
        if (!on) chbDistinct->setChecked(false);
    });

    // `activated` comes only from the user: selecting from code must not load a board.
    connect(cmbPuzzels, &QComboBox::activated, this, &TfrmTessal::cmbPuzzelsChange);
    connect(cmdStart, &QToolButton::clicked, this, &TfrmTessal::cmdStartClick);
    connect(cmdStop, &QToolButton::clicked, this, &TfrmTessal::cmdStopClick);
    connect(cmdEditVeld, &QToolButton::clicked, this, &TfrmTessal::cmdEditVeldClick);
    connect(cmdClipImage, &QToolButton::clicked, this, &TfrmTessal::cmdClipImageClick);
    connect(cmdLongRun, &QToolButton::clicked, this, &TfrmTessal::longRunRequested);
    // `toggled` also follows changes made from code, which is how the dialog's box
    // passes its state on.
    connect(chbNonStop, &QCheckBox::toggled, this, &TfrmTessal::chbNonStopClick);
}

void TfrmTessal::createPictureActions() {
    auto action = [this](const char* name, const QString& text, BoardPicture* picture) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        picture->addAction(a);
        // The picture opens its menu itself, from the mouse, the Menu key or Shift+F10.
        picture->setContextMenuPolicy(Qt::DefaultContextMenu);
        return a;
    };
    actCopyPicture = action("actCopyPicture", QStringLiteral("Copy picture"), imgCopy);
    actSavePicture = action("actSavePicture", QStringLiteral("Save picture as\u2026"), imgCopy);
    actCopyLivePicture = action("actCopyLivePicture", QStringLiteral("Copy picture"), imgVeld);
    actSaveLivePicture =
        action("actSaveLivePicture", QStringLiteral("Save picture as\u2026"), imgVeld);
    // The keys act on the right-hand picture wherever the focus is in the window.
    actCopyPicture->setShortcut(QKeySequence::Copy);
    actSavePicture->setShortcut(QKeySequence::Save);
    addAction(actCopyPicture);
    addAction(actSavePicture);

    connect(actCopyPicture, &QAction::triggered, this, &TfrmTessal::cmdClipImageClick);
    connect(actSavePicture, &QAction::triggered, this, [this] { savePicture(imgCopy); });
    connect(actCopyLivePicture, &QAction::triggered, this, [this] {
        QGuiApplication::clipboard()->setImage(imgVeld->picture(layout_.fullPicture));
    });
    connect(actSaveLivePicture, &QAction::triggered, this, [this] { savePicture(imgVeld); });
}
