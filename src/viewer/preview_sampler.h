#pragma once
// A preview of a large bitmap without the bitmap: the rows a picture of the
// preview's size shows are sampled as the file is read, and nothing else of
// the picture is kept.

#include <QImage>
#include <QSize>

namespace graphics {
class TRowSource;
}

namespace viewer {

// The source's picture at `target` size, each pixel the one StretchDraw
// picks for a view of that size (the centre of the target pixel mapped back),
// opaque. Rows the preview does not show are skipped where the source can.
// A null image for an empty picture or target, or one Qt would not hold.
QImage SampleRows(graphics::TRowSource& source, const QSize& target);

}  // namespace viewer
