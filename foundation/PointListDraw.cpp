// Drawing point lists as chains of one-pixel lines.
#include "foundation/PointList.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

// Works on a copy, so drawing does not thin the stroke itself. A line thinned to fewer than three
// points draws nothing.
void PointList::drawIntoMask(SxImageAlphaByte& mask) const
{
    PointList line(*this);
    line.thin(1.0f);
    for (size_t i = 2; i < line.points.size(); ++i)
        mask.drawLine(line.points[i - 1].x, line.points[i - 1].y, line.points[i].x, line.points[i].y, 255);
}

void PointList::drawIntoImage(SxImageRgbaBytes& image) const
{
    PointList line(*this);
    line.thin(1.0f);
    // Starts at 2 as in drawIntoMask, so both draw the same segments.
    for (size_t i = 2; i < line.points.size(); ++i)
        image.drawLine(line.points[i - 1].x, line.points[i - 1].y, line.points[i].x, line.points[i].y, 0xffffffffu);
}
