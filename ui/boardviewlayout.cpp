#include "ui/boardviewlayout.h"

#include <algorithm>

#include "render/boardrenderer.h"

namespace tessal::ui {

BoardViewLayout LayOutBoardView(int veldWidth, int veldHeight) {
    BoardViewLayout l;
    const int w = render::PictureWidth(veldWidth);
    const int h = render::PictureHeight(veldHeight);
    l.picture = QSize(w, h);
    l.veldPos = QPoint(ImgVeldLeft, ImgVeldTop);
    // A picture more than 1.2 times as wide as high goes below, anything else beside.
    l.copyBelow = 6 * h < 5 * w;
    l.copyPos = l.copyBelow ? QPoint(ImgVeldLeft, ImgVeldTop + h + PictureGap)
                            : QPoint(ImgVeldLeft + w + PictureGap, ImgVeldTop);
    l.outer = QSize(std::max(MinWindowWidth, l.copyPos.x() + w + PictureGap),
                    l.copyPos.y() + h + PictureGap);
    l.authorLeft = l.outer.width() - AuthorWidth - AuthorRightMargin;
    return l;
}

} // namespace tessal::ui
