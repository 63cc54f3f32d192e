#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

#include "model/veld.h"

namespace tessal::ui {

// A picture box that shows the top-left part of an off-screen bitmap of its own. The
// bitmap is made on the first drawing with the box's size at that moment and from then
// on only ever grows, so a later, larger board is still drawn whole.
//
// The bitmap always holds the board at its full scale, which is what is copied and saved;
// where the screen is too small for that, the box shows the board with fewer pixels a
// square instead (setSquarePixels).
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

    // How the box shows the bitmap: `squarePixels` for each of the bitmap's `fullSquare`
    // pixels a square, for a board of `squares` (columns, rows). Equal sizes show the
    // bitmap as it is.
    void setScale(int squarePixels, int fullSquare, QSize squares);
    int squarePixels() const { return squarePixels_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void paintScaled(QPainter& painter);

    QImage bitmap_;
    tessal::Veld shown_;
    int squarePixels_ = 0; // 0: as the bitmap is
    int fullSquare_ = 0;
    QSize squares_;
};

} // namespace tessal::ui
