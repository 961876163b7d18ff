#pragma once
// Views of a run of rows of one image, for the filters that split their rows between threads. A
// view shares the image's buffer; its pointer is cleared before the view goes, so the buffer
// survives. The image must outlive the view, and any thread writing through a view must be joined
// before the view goes.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

/** Rows firstRow .. firstRow + rows - 1 of a mask (rows may be 0). */
struct MaskBandView
{
    SxImageAlphaByte view;

    MaskBandView(SxImageAlphaByte& mask, int firstRow, int rows) noexcept
    {
        view.data = mask.data + size_t(firstRow) * size_t(mask.width);
        view.width = mask.width;
        view.height = rows;
    }
    ~MaskBandView()
    {
        view.data = nullptr;
        view.width = 0;
        view.height = 0;
    }
    MaskBandView(const MaskBandView&) = delete;
    MaskBandView& operator=(const MaskBandView&) = delete;
};

/** Rows firstRow .. firstRow + rows - 1 of a colour image, wrapping its buffer without owning it. */
struct RgbaBandView
{
    SxImageRgbaBytes view;

    RgbaBandView(SxImageRgbaBytes& image, int firstRow, int rows) noexcept
        : view(image.width, rows, image.getLinePointer(firstRow))
    {
    }
    RgbaBandView(const RgbaBandView&) = delete;
    RgbaBandView& operator=(const RgbaBandView&) = delete;
};
