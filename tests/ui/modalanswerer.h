#pragma once

// Answers the modal boxes that the windows under test open, so a test can drive a whole
// run from one synchronous click. Every box that becomes the active modal widget is
// recorded and handed once to `answer`, which must close it (a nested box that its
// action opens is answered in turn). A box left open for too long is closed and recorded
// as hung, so a faulty test fails instead of hanging.

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "ui/frmhoera.h"

struct SeenBox {
    QString kind; // "message", "hoera", "save" or the class name
    QString title;
    QString text; // message text, or the solution label of the solution dialog
    QMessageBox::StandardButtons buttons; // a message box's buttons
};

class ModalAnswerer {
public:
    std::function<void(QWidget*)> answer = DefaultAnswer;
    // Which modal windows are this answerer's to record and answer; others (a dialog the
    // test runs itself) are left alone.
    std::function<bool(QWidget*)> watches = [](QWidget*) { return true; };
    QList<SeenBox> seen;
    int hung = 0;

    ModalAnswerer() {
        qApp->installEventFilter(&counter_);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    ~ModalAnswerer() {
        qApp->removeEventFilter(&counter_);
        // Nothing may stay open for the next test.
        while (QWidget* w = QApplication::activeModalWidget()) {
            ++hung;
            w->close();
            QApplication::processEvents();
        }
    }

    QStringList texts() const {
        QStringList list;
        for (const SeenBox& box : seen)
            list << box.text;
        return list;
    }
    QStringList kinds() const {
        QStringList list;
        for (const SeenBox& box : seen)
            list << box.kind;
        return list;
    }

    static void Click(QMessageBox* box, QMessageBox::StandardButton which) {
        box->button(which)->click();
    }

    static bool IsMessageBox(QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }

    // Presses `which` in every message box (or closes one without it), the default
    // answer for anything else.
    static std::function<void(QWidget*)> Press(QMessageBox::StandardButton which) {
        return [which](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return DefaultAnswer(w);
            if (QAbstractButton* button = box->button(which))
                button->click();
            else
                box->reject();
        };
    }

    // Where the user types the file's name in a file dialog.
    static QLineEdit* FileNameField(QFileDialog* dialog) {
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!field) qFatal("the file dialog has no file name field");
        return field;
    }

    // Types `path` into every file dialog, to open or to save, and accepts it with the
    // dialog's own checks (an added extension, the question before replacing a file); the
    // file the dialog then holds goes to `chosen` when given. The default answer for
    // anything else.
    static std::function<void(QWidget*)> ChooseFile(const QString& path,
                                                    QString* chosen = nullptr) {
        return [path, chosen](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog) return DefaultAnswer(w);
            FileNameField(dialog)->setText(path);
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, with its checks
            if (chosen) *chosen = dialog->selectedFiles().value(0);
        };
    }

    // OK (or Yes) for message boxes, Next for the solution dialog, Cancel for anything else.
    static void DefaultAnswer(QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (box->button(QMessageBox::Yes))
                Click(box, QMessageBox::Yes);
            else
                Click(box, QMessageBox::Ok);
        } else if (auto* hoera = qobject_cast<TfrmHoera*>(w)) {
            hoera->cmdOk->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->reject();
        } else {
            w->close();
        }
    }

private:
    // Counts the showings of windows, so a box shown again (the solution dialog is one
    // object shown once per solution) is told apart from a box that is still open.
    class ShowCounter : public QObject {
    public:
        int showings = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->isWindow())
                ++showings;
            return false;
        }
    };

    void tick() {
        if (pending_) return;
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !watches(w)) return;
        if (w == last_ && counter_.showings == lastShowing_) {
            // Answered, yet still the same showing: the answer did not close it.
            if (++ticksOnSame_ > 2000) {
                ++hung;
                w->close();
            }
            return;
        }
        last_ = w;
        lastShowing_ = counter_.showings;
        ticksOnSame_ = 0;
        // The answer runs from its own zero timer, so that a box it opens in turn (a
        // nested modal loop) is seen and answered by this timer as well. A box that has
        // closed in the meantime (seen between the closing of a nested box and its own)
        // is neither recorded nor answered.
        pending_ = true;
        QTimer::singleShot(0, [this, target = QPointer<QWidget>(w)] {
            pending_ = false;
            if (!target || !target->isVisible() || QApplication::activeModalWidget() != target)
                return;
            record(target);
            answer(target);
        });
    }

    void record(QWidget* w) {
        SeenBox box{QString::fromLatin1(w->metaObject()->className()), w->windowTitle(), {}, {}};
        if (auto* message = qobject_cast<QMessageBox*>(w)) {
            box.kind = QStringLiteral("message");
            box.text = message->text();
            box.buttons = message->standardButtons();
        } else if (auto* hoera = qobject_cast<TfrmHoera*>(w)) {
            box.kind = QStringLiteral("hoera");
            box.text = hoera->lblOplNr->text();
        } else if (auto* file = qobject_cast<QFileDialog*>(w)) {
            box.kind = file->acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("save")
                                                                     : QStringLiteral("open");
        }
        seen << box;
    }

    ShowCounter counter_;
    QTimer timer_;
    bool pending_ = false;
    QWidget* last_ = nullptr;
    int lastShowing_ = -1;
    int ticksOnSame_ = 0;
};
