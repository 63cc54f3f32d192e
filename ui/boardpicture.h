#pragma once

#include <QImage>
#include <QWidget>

#include "model/veld.h"

namespace tessal::ui {

// A picture box that shows the top-left part of an off-screen bitmap of its own. The
// bitmap is made on the first drawing with the box's size at that moment and from then
// on only ever grows, so a later, larger board is still drawn whole.
class BoardPicture : public QWidget {
    Q_OBJECT
public:
    explicit BoardPicture(QWidget* parent = nullptr);

    // The bitmap, made or grown to hold at least `size` first; new pixels are white.
    QImage& bitmap(QSize size);
    const QImage& bitmap() const { return bitmap_; }

    // The top-left `size` pixels of the bitmap: one board's picture.
    QImage picture(QSize size) const;

    // The grid as it was when the picture was last drawn, for saving it in other forms.
    const tessal::Veld& shownBoard() const { return shown_; }
    void setShownBoard(const tessal::Veld& veld) { shown_ = veld; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage bitmap_;
    tessal::Veld shown_;
};

} // namespace tessal::ui
