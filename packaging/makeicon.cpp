// Draws the program's icon with the drawing code of its pictures: six hexominoes covering a
// 6 by 6 square, in their colours and outlines. Writes tessal.svg and, rendered from it,
// PNG pictures of the sizes given. Run by the build; usage:
//   tessal-makeicon FOLDER SIZE...
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QImage>
#include <QPainter>
#ifdef TESSAL_HAVE_QTSVG
#include <QSvgRenderer>
#endif

#include "model/veld.h"
#include "render/picturefiles.h"
#include "solver/formats/logreader.h"

using namespace tessal;

namespace {

// A covering of the 6 by 6 square by six pieces in six different colours, in the text of a
// run's solutions: a digit or letter per square naming its piece.
const char* const IconCovering = "112229\n"
                                 "111229\n"
                                 "31k299\n"
                                 "3kkk99\n"
                                 "333kku\n"
                                 "3uuuuu\n";

Veld IconBoard() {
    Veld square;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            square.setCell(CellIndex(r, c), Empty);
    square.VeldWidth = 6;
    square.VeldHeight = 6;
    const auto covering = CoveringFromRows(square, IconCovering);
    if (!covering) {
        std::fputs("tessal-makeicon: the icon's covering does not fit its square\n", stderr);
        std::exit(1);
    }
    return *covering;
}

QImage IconImage(const std::string& svg, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
#ifdef TESSAL_HAVE_QTSVG
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    QPainter painter(&image);
    renderer.render(&painter);
#else
    // Without Qt's SVG renderer: the raster picture, scaled.
    (void)svg;
    image = render::BoardImage(IconBoard())
                .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
#endif
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: tessal-makeicon FOLDER SIZE...\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string svg = render::BoardSvg(IconBoard());
    std::ofstream(folder / "tessal.svg", std::ios::binary) << svg;
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const std::string name = "tessal-" + std::to_string(size) + ".png";
        if (size <= 0 ||
            !IconImage(svg, size).save(QString::fromStdString((folder / name).string()))) {
            std::fprintf(stderr, "tessal-makeicon: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
