#include "ui/boardviewlayout.h"

#include <algorithm>

#include "render/boardrenderer.h"

namespace tessal::ui {

BoardViewLayout LayOutBoardView(int veldWidth, int veldHeight, int squarePixels) {
    BoardViewLayout l;
    l.fullPicture = QSize(render::PictureWidth(veldWidth), render::PictureHeight(veldHeight));
    l.squarePixels = std::clamp(squarePixels, 1, FullSquarePixels);
    const int w = veldWidth * l.squarePixels + 2;
    const int h = veldHeight * l.squarePixels + 2;
    l.picture = QSize(w, h);
    l.veldPos = QPoint(ImgVeldLeft, ImgVeldTop);
    // A picture more than 1.2 times as wide as high goes below, anything else beside. The
    // full-scale picture decides, so that a smaller scale never turns the window around.
    const int fw = l.fullPicture.width();
    const int fh = l.fullPicture.height();
    l.copyBelow = 6 * fh < 5 * fw;
    l.copyPos = l.copyBelow ? QPoint(ImgVeldLeft, ImgVeldTop + h + PictureGap)
                            : QPoint(ImgVeldLeft + w + PictureGap, ImgVeldTop);
    l.outer = QSize(std::max(MinWindowWidth, l.copyPos.x() + w + PictureGap),
                    l.copyPos.y() + h + PictureGap);
    l.authorLeft = l.outer.width() - AuthorWidth - AuthorRightMargin;
    return l;
}

} // namespace tessal::ui
