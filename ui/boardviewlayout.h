#pragma once

#include <QPoint>
#include <QSize>

namespace tessal::ui {

// Where the main window puts the two pictures of a board and how large the window gets.
// The window size is the outer size, frame and caption included.
struct BoardViewLayout {
    QSize picture;        // each picture as the window shows it
    QSize fullPicture;    // each picture at the full scale: the bitmap, files and clipboard
    int squarePixels = 0; // of a square as shown
    QPoint veldPos;       // the live picture, which never moves
    QPoint copyPos;       // the solution picture, beside or below it
    bool copyBelow = false;
    QSize outer;        // the window, frame included
    int authorLeft = 0; // the credit line's left edge, client coordinates
};

constexpr int ImgVeldLeft = 32;
constexpr int ImgVeldTop = 116;
constexpr int PictureGap = 40; // between the pictures and to the window's far edges
constexpr int MinWindowWidth = 440;
constexpr int AuthorWidth = 132;
constexpr int AuthorRightMargin = 20;
constexpr int FullSquarePixels = 20;
// Below this a square no longer shows which piece covers it.
constexpr int SmallestSquarePixels = 4;

// The layout of a board of `veldWidth` columns and `veldHeight` rows, shown with
// `squarePixels` a square (the full 20 unless the screen is too small for it).
BoardViewLayout LayOutBoardView(int veldWidth, int veldHeight, int squarePixels = FullSquarePixels);

} // namespace tessal::ui
