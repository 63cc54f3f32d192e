#include "render/picturefiles.h"

#include <array>
#include <cstdio>
#include <map>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include "model/pieces.h"
#include "render/boardrenderer.h"

namespace tessal::render {

namespace {

constexpr int PictureDotsPerMeter = 3937; // 100 dots an inch

} // namespace

QImage BoardImage(const Veld& veld) {
    QImage image(PictureWidth(veld.VeldWidth), PictureHeight(veld.VeldHeight),
                 QImage::Format_RGB32);
    // The resolution the file records is Qt's default without a screen (100 dots an inch),
    // fixed: with a screen Qt would take the screen's, and the desktop program's file of a
    // covering would differ from tessal-cli's in that one field.
    image.setDotsPerMeterX(PictureDotsPerMeter);
    image.setDotsPerMeterY(PictureDotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawBoard(painter, veld);
    return image;
}

namespace {

// A corner of the squares, in squares: column k, row j.
struct Corner {
    int k = 0;
    int j = 0;
    bool operator<(const Corner& o) const { return k != o.k ? k < o.k : j < o.j; }
    bool operator==(const Corner& o) const { return k == o.k && j == o.j; }
};

// Where an outline along a corner line lies in the picture, at the centre of its pixels:
// inside the board on the last pixel of the square before it, on the far edges on the
// frame (the raster picture draws the same pixels).
std::string Coordinate(int line, int lineCount) {
    const int pixel = line * SquarePixels + (line == lineCount ? 1 : 0);
    std::string text = std::to_string(pixel);
    text += ".5";
    return text;
}

std::string HexColour(std::int32_t code) {
    const std::size_t entry = code < 0 ? 0 : static_cast<std::size_t>(code % 12 + 1);
    const std::uint32_t bgr = CellColourTable[entry];
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", bgr & 0xFF, (bgr >> 8) & 0xFF,
                  (bgr >> 16) & 0xFF);
    return text;
}

// The outline of all squares holding `code`: closed loops of corners, clockwise on the
// screen, each corner a turn (straight runs are merged).
std::vector<std::vector<Corner>> Outline(const Veld& veld, std::int32_t code) {
    auto holds = [&](int r, int c) {
        return r >= 0 && c >= 0 && r < veld.VeldHeight && c < veld.VeldWidth &&
               veld.cellAt(r, c) == code;
    };
    // Every unit edge with `code` on its right-hand side, keyed by its start.
    std::multimap<Corner, Corner> edges;
    for (int r = 0; r < veld.VeldHeight; ++r)
        for (int c = 0; c < veld.VeldWidth; ++c) {
            if (!holds(r, c)) continue;
            if (!holds(r - 1, c)) edges.insert({{c, r}, {c + 1, r}});
            if (!holds(r, c + 1)) edges.insert({{c + 1, r}, {c + 1, r + 1}});
            if (!holds(r + 1, c)) edges.insert({{c + 1, r + 1}, {c, r + 1}});
            if (!holds(r, c - 1)) edges.insert({{c, r + 1}, {c, r}});
        }
    std::vector<std::vector<Corner>> loops;
    while (!edges.empty()) {
        std::vector<Corner> path;
        auto edge = edges.begin();
        const Corner start = edge->first;
        Corner at = start;
        do {
            const Corner next = edge->second;
            edges.erase(edge);
            path.push_back(at);
            at = next;
            // Where the shape touches itself at a corner two edges leave it; either closes
            // a loop, and the even-odd fill makes the union right whichever is taken.
            edge = edges.find(at);
        } while (!(at == start) && edge != edges.end());
        // Only the turns are kept.
        std::vector<Corner> turns;
        const std::size_t n = path.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Corner& before = path[(i + n - 1) % n];
            const Corner& here = path[i];
            const Corner& after = path[(i + 1) % n];
            const bool straight = (before.k == here.k && here.k == after.k) ||
                                  (before.j == here.j && here.j == after.j);
            if (!straight) turns.push_back(here);
        }
        loops.push_back(turns);
    }
    return loops;
}

std::string PathData(const Veld& veld, const std::vector<std::vector<Corner>>& loops) {
    std::string d;
    for (const auto& loop : loops) {
        if (loop.empty()) continue;
        if (!d.empty()) d += ' ';
        d += 'M';
        d += Coordinate(loop[0].k, veld.VeldWidth);
        d += ' ';
        d += Coordinate(loop[0].j, veld.VeldHeight);
        for (std::size_t i = 1; i < loop.size(); ++i) {
            // Corners alternate between horizontal and vertical runs.
            if (loop[i].j == loop[i - 1].j) {
                d += 'H';
                d += Coordinate(loop[i].k, veld.VeldWidth);
            } else {
                d += 'V';
                d += Coordinate(loop[i].j, veld.VeldHeight);
            }
        }
        d += 'Z';
    }
    return d;
}

} // namespace

std::string BoardSvg(const Veld& veld) {
    const int w = PictureWidth(veld.VeldWidth);
    const int h = PictureHeight(veld.VeldHeight);
    const std::string width = std::to_string(w);
    const std::string height = std::to_string(h);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + width +
           "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height + "\">\n";
    // Non-squares are hatched in white on the window's white picture: they stay white.
    svg += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"#ffffff\"/>\n";
    svg += "<g stroke=\"#000000\" stroke-width=\"1\" stroke-linejoin=\"miter\" "
           "fill-rule=\"evenodd\">\n";
    std::array<bool, PieceCount + 1> present{};
    bool anyEmpty = false;
    for (int r = 0; r < veld.VeldHeight; ++r)
        for (int c = 0; c < veld.VeldWidth; ++c) {
            const std::int32_t code = veld.cellAt(r, c);
            if (code >= 1 && code <= PieceCount) present[static_cast<std::size_t>(code)] = true;
            if (code == Empty || code > PieceCount) anyEmpty = true;
        }
    auto shape = [&](const std::string& id, std::int32_t code,
                     const std::vector<std::vector<Corner>>& loops) {
        svg += "<path id=\"";
        svg += id;
        svg += "\" fill=\"";
        svg += HexColour(code);
        svg += "\" d=\"";
        svg += PathData(veld, loops);
        svg += "\"/>\n";
    };
    if (anyEmpty) {
        // Every square that is neither a wall nor a piece, as one shape.
        Veld rest = veld;
        for (int r = 0; r < rest.VeldHeight; ++r)
            for (int c = 0; c < rest.VeldWidth; ++c)
                if (rest.cellAt(r, c) > PieceCount) rest.setCell(CellIndex(r, c), Empty);
        shape("empty", Empty, Outline(rest, Empty));
    }
    for (std::int32_t piece = 1; piece <= PieceCount; ++piece)
        if (present[static_cast<std::size_t>(piece)])
            shape(std::string("piece-").append(std::to_string(piece)), piece, Outline(veld, piece));
    svg += "</g>\n";
    // The frame as a one-pixel ring, filled: its corners are as square as the PNG's.
    svg += "<path id=\"frame\" fill=\"#000000\" fill-rule=\"evenodd\" d=\"M0 0H";
    svg += width;
    svg += 'V';
    svg += height;
    svg += "H0Z M1 1V";
    svg += std::to_string(h - 1);
    svg += 'H';
    svg += std::to_string(w - 1);
    svg += "V1Z\"/>\n";
    svg += "</svg>\n";
    return svg;
}

std::optional<PictureFormat> PictureFormatOf(const QString& path) {
    if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) return PictureFormat::Png;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) return PictureFormat::Svg;
    return std::nullopt;
}

QByteArray PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray PictureBytes(const Veld& veld, PictureFormat format) {
    if (format == PictureFormat::Svg) return QByteArray::fromStdString(BoardSvg(veld));
    return PngBytes(BoardImage(veld));
}

namespace {

// What a failed write reports; a short write without an error is a full disk.
QString WriteError(const QFileDevice& file) {
    if (file.error() == QFileDevice::NoError || file.errorString().isEmpty())
        return QStringLiteral("the disk is full");
    return file.errorString();
}

} // namespace

std::optional<QString> WriteFileSafely(const QString& path, const QByteArray& data) {
    const QFileInfo target(path);
    if (target.isDir()) return QStringLiteral("it is a folder");
    if (target.exists() && !target.isFile()) {
        // A device or a pipe (/dev/null, /dev/stdout) cannot be replaced by renaming a file
        // over it, which would put a plain file in its place: it is written to as it is.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
        if (file.write(data) != data.size()) return WriteError(file);
        file.close();
        if (file.error() != QFileDevice::NoError) return file.errorString();
        return std::nullopt;
    }
    QSaveFile file(path);
    // Unbuffered, a short write shows in what write() returns: flushed from a buffer at
    // commit, a file cut short by a full disk was taken for a whole one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    if (file.write(data) != data.size()) {
        const QString reason = WriteError(file);
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

std::optional<std::string> WritePictureFile(const std::string& path, const Veld& covering,
                                            PictureFormat format) {
    if (auto reason =
            WriteFileSafely(QFile::decodeName(path.c_str()), PictureBytes(covering, format)))
        return reason->toStdString();
    return std::nullopt;
}

} // namespace tessal::render
