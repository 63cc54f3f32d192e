#include "ui/frmhoera.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "ui/formfont.h"

using tessal::ui::FormFont;

TfrmHoera::TfrmHoera(QWidget& owner)
    // No close box: the box is left through Next or Stop.
    : QDialog(&owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      owner_(owner) {
    setObjectName(QStringLiteral("frmHoera"));
    setWindowTitle(QStringLiteral("Solution!"));
    setFont(FormFont(8));
    setFixedSize(185, 108);
    setModal(true);

    cmdOk = new QPushButton(QStringLiteral("Next"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setGeometry(17, 64, 65, 33);

    chbNonStop = new QCheckBox(QStringLiteral("Non-stop processing"), this);
    chbNonStop->setObjectName(QStringLiteral("chbNonStop"));
    chbNonStop->setGeometry(16, 40, 169, 17);

    lblOplNr = new QLabel(QStringLiteral("Opl."), this);
    lblOplNr->setObjectName(QStringLiteral("lblOplNr"));
    lblOplNr->setGeometry(0, 0, 185, 16);
    lblOplNr->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    lblOplNr->setFont(FormFont(10, true));

    cmdCancel = new QPushButton(QStringLiteral("Stop"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(105, 64, 65, 33);

    // Neither button is the default: Enter presses whichever has the focus.
    cmdOk->setDefault(false);
    cmdCancel->setDefault(false);
    setTabOrder(cmdOk, chbNonStop);
    setTabOrder(chbNonStop, cmdCancel);

    connect(cmdOk, &QPushButton::clicked, this, &TfrmHoera::cmdOkClick);
    connect(cmdCancel, &QPushButton::clicked, this, &TfrmHoera::cmdCancelClick);
    connect(chbNonStop, &QCheckBox::toggled, this, &TfrmHoera::chbNonStopClick);
}

void TfrmHoera::announce(const QString& label) {
    lblOplNr->setText(label);
    exec();
}

void TfrmHoera::setNonStop(bool on) {
    chbNonStop->setChecked(on);
}

void TfrmHoera::cmdOkClick() {
    accept();
}

void TfrmHoera::cmdCancelClick() {
    emit stopRequested();
    reject();
}

void TfrmHoera::chbNonStopClick() {
    // Setting the other box to a new state sends its change straight back here, where the
    // states now agree, so the exchange ends after one round.
    emit nonStopChanged(chbNonStop->isChecked());
}

void TfrmHoera::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        // Every announcement starts on Next, whichever button ended the last one, so that
        // Enter never stops a run by surprise.
        cmdOk->setFocus(Qt::OtherFocusReason);
        const QRect frame = frameGeometry();
        const QPoint centre = owner_.frameGeometry().center();
        move(centre.x() - frame.width() / 2, centre.y() - frame.height() / 2);
    }
}
